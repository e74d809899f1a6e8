/*
 * Shows the options as rows that scroll, and lets the user highlight one by arrows, typing or
 * pointer and pick it by Return or click. The static geometry functions work in content
 * coordinates, where the first row starts at kPadding whatever the scroll position; painting, hit
 * testing and accessibility each convert with m_offset. Highlight changes go through
 * setHighlighted(), which scrolls the row into view and tells assistive technologies, except for
 * the first one, set in showEvent(). The list never changes its own selection: it emits picked()
 * or closeRequested() and leaves the rest to its owner.
 */
#include "design/components/M8DropdownList.h"

#include "design/M8AccentTextModifier.h"
#include "design/Theme.h"
#include "design/components/M8Dropdown.h"
#include "design/components/M8DropdownButton.h"
#include "design/components/OptionRowAccessible.h"
#include "design/components/Paint.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace quillo {

namespace {

// Lower case makes the match ignore case, and form C makes an accented letter equal whether it is
// stored as one character or as a letter plus a combining mark.
QString folded(const QString &text)
{
    return text.toLower().normalized(QString::NormalizationForm_C);
}

// Keeps a match from ending inside a visible character: a typed "x" does not match a label that
// starts with x plus a combining circumflex. The end of the text counts as a boundary.
bool isGraphemeBoundary(const QString &text, qsizetype position)
{
    if (position >= text.size())
        return true;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(position);
    return finder.isAtBoundary();
}

// One list item per option, named by its spoken label, selected where the row is highlighted
// (as the arrows move it, like the current row of Qt's lists; the selection's row before any
// is), focused there while the list has the focus, whose press picks it as a click does. Its
// parent is the dropdown that opened it, if one did.
class DropdownListAccessible : public OptionRowAccessible
{
public:
    // The callbacks read the list each time they are called, so new options, scrolling and
    // highlight changes show up without rebuilding the interface.
    explicit DropdownListAccessible(M8DropdownList *list)
        : OptionRowAccessible(list, QAccessible::List,
                              {QAccessible::ListItem,
                               [list] { return int(list->options().size()); },
                               [list](int i) { return list->options().at(i).spokenLabel(); },
                               [](int) { return QString(); },
                               [list](int i) {
                                   if (const std::optional<int> highlighted = list->highlighted())
                                       return i == *highlighted;
                                   return list->options().at(i).value == list->selection();
                               },
                               [](int) { return true; },
                               [list](int i) {
                                   // Moves the row from content to widget coordinates: the bounds'
                                   // corner is added and the scroll offset taken away, the reverse
                                   // of rowAtWidgetPoint().
                                   const QRectF bounds = list->bounds();
                                   return M8DropdownList::rowRect(i, bounds.width())
                                       .translated(bounds.left(),
                                                   bounds.top() - list->scrollOffset())
                                       .toAlignedRect();
                               },
                               [list](int i) { Q_EMIT list->picked(list->options().at(i).value); },
                               {},
                               [list] { return list->highlighted().value_or(-1); }})
    {}

    // The list sits in a popup window, so the owner is sought at that window's parent. If there is
    // no parent, or it is not a dropdown, the usual parent is used.
    QAccessibleInterface *parent() const override
    {
        QWidget *window = widget()->window();
        if (auto *owner = qobject_cast<M8Dropdown *>(window->parentWidget()))
            return QAccessible::queryAccessibleInterface(owner);
        return OptionRowAccessible::parent();
    }
};

} // namespace

// Tells typed text from keys such as Tab or Backspace, whose text is a control character. Working
// on whole code points keeps surrogate pairs together. Format characters count as non-text, and so
// does the private use range E000 to F8FF.
bool containsNonTextCharacters(QStringView text)
{
    const QList<uint> scalars = text.toUcs4();
    return std::any_of(scalars.begin(), scalars.end(), [](uint scalar) {
        const QChar::Category category = QChar::category(char32_t(scalar));
        return category == QChar::Other_Control || category == QChar::Other_Format ||
               (scalar >= 0xE000 && scalar <= 0xF8FF);
    });
}

// The first label in list order wins: among "Kick", "Snare" and "Sine", typing "s" gives 1 and
// "si" gives 2. Empty input matches nothing, although every label starts with it.
std::optional<int> typeAheadMatch(const QString &typed, const QStringList &labels)
{
    if (typed.isEmpty())
        return std::nullopt;
    const QString prefix = folded(typed);
    for (int index = 0; index < labels.size(); ++index) {
        const QString label = folded(labels[index]);
        if (label.startsWith(prefix) && isGraphemeBoundary(label, prefix.size()))
            return index;
    }
    return std::nullopt;
}

M8DropdownList::M8DropdownList(const M8MenuOptions &options, const QVariant &selection,
                               double minWidth, QWidget *parent)
    : M8Control(parent), m_options(options), m_selection(selection), m_minWidth(minWidth)
{
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, move events come only while a button is held, and the highlight would not
    // follow a plain hover.
    setMouseTracking(true);
    OptionRowAccessible::tellFocusOnCurrent(*this);
}

QAccessibleInterface *M8DropdownList::createAccessibleInterface(QWidget *self)
{
    Q_UNUSED(self);
    return new DropdownListAccessible(this);
}

void M8DropdownList::setOptions(const M8MenuOptions &options)
{
    m_options = options;
    // Clamps the old offset again, since fewer rows may leave it beyond the new end.
    setScrollOffset(m_offset);
    updateGeometry();
    update();
}

// Grows with the number of rows up to kVisibleRows and then stays put; further rows are reached by
// scrolling. An empty list is just its padding.
double M8DropdownList::listHeight(qsizetype count)
{
    return double(std::min<qsizetype>(count, kVisibleRows)) * kRowHeight + 2 * kPadding;
}

QRectF M8DropdownList::rowRect(int index, double width)
{
    return {kPadding, kPadding + index * kRowHeight, std::max(width - 2 * kPadding, 0.0),
            kRowHeight};
}

// Each row owns its top edge but not its bottom one: a point at kPadding + 2 * kRowHeight is in
// row 2, not row 1. The padding on all four sides belongs to no row; below the last row the index
// reaches `count` and is refused.
std::optional<int> M8DropdownList::rowAt(const QPointF &contentPoint, double width, qsizetype count)
{
    if (contentPoint.x() < kPadding || contentPoint.x() >= width - kPadding ||
        contentPoint.y() < kPadding)
        return std::nullopt;
    const int index = int(std::floor((contentPoint.y() - kPadding) / kRowHeight));
    if (index >= count)
        return std::nullopt;
    return index;
}

// Zero while all rows fit; beyond that it is kRowHeight for each row over kVisibleRows.
double M8DropdownList::maxScrollOffset(qsizetype count)
{
    const double content = double(count) * kRowHeight + 2 * kPadding;
    return std::max(content - listHeight(count), 0.0);
}

// Puts the row's middle at the middle of the view. Near either end of the list the clamp wins, so
// the row sits off centre rather than leaving blank space.
double M8DropdownList::centredOffset(int index, qsizetype count)
{
    const double centre = kPadding + (index + 0.5) * kRowHeight;
    return std::clamp(centre - listHeight(count) / 2, 0.0, maxScrollOffset(count));
}

// Moves as little as possible: a row above the view is aligned with its top, one below with its
// bottom, and a fully visible row leaves the offset alone.
double M8DropdownList::revealOffset(double offset, int index, qsizetype count)
{
    const double top = kPadding + index * kRowHeight;
    const double bottom = top + kRowHeight;
    const double viewport = listHeight(count);
    if (top < offset)
        offset = top;
    else if (bottom > offset + viewport)
        offset = bottom - viewport;
    return std::clamp(offset, 0.0, maxScrollOffset(count));
}

// Returns whether the key was used; the caller passes that on as the event's acceptance. Arrows,
// Home, End, Return, Enter and Escape count as used even when the list is empty.
bool M8DropdownList::handleKey(const QKeyEvent &event)
{
    const auto count = int(m_options.size());
    switch (event.key()) {
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const int step = event.key() == Qt::Key_Up ? -1 : 1;
        if (count == 0)
            setHighlighted(std::nullopt);
        else if (!m_highlighted)
            setHighlighted(step < 0 ? count - 1 : 0);
        else
            setHighlighted(std::clamp(*m_highlighted + step, 0, count - 1));
        return true;
    }
    case Qt::Key_Home:
    case Qt::Key_End:
        if (count > 0)
            setHighlighted(event.key() == Qt::Key_Home ? 0 : count - 1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The range is checked because setOptions() keeps the highlight, which can lie past the
        // end of a shorter list.
        if (m_highlighted && *m_highlighted >= 0 && *m_highlighted < count)
            Q_EMIT picked(m_options[*m_highlighted].value);
        return true;
    case Qt::Key_Escape:
        Q_EMIT closeRequested();
        return true;
    default:
        break;
    }

    // Combinations with these modifiers are left unused so they can act as shortcuts. Shift is not
    // among them, since it is needed to type capitals. Space has no case of its own above, so it
    // counts as typed text and does not pick.
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString characters = event.text();
    if (characters.isEmpty() || containsNonTextCharacters(characters))
        return false;
    const ControlClock::TimePoint now = clock().now();
    // The window runs from the latest character, not the first, so steady typing can go on as long
    // as it likes: "s" then "n" in time searches for "sn", and after a longer pause for "n" alone.
    if (m_typedAt && now - *m_typedAt <= kTypeAheadWindow)
        m_typed += characters;
    else
        m_typed = characters;
    m_typedAt = now;

    QStringList labels;
    labels.reserve(count);
    for (const M8MenuOption &option : m_options)
        labels.append(option.label);
    // Without a match the highlight stays, but the characters remain in m_typed, so later ones
    // extend the same failed prefix until a pause starts afresh.
    if (const std::optional<int> match = typeAheadMatch(m_typed, labels))
        setHighlighted(match);
    return true;
}

void M8DropdownList::setHighlighted(std::optional<int> index)
{
    if (index == m_highlighted)
        return;
    m_highlighted = index;
    if (index)
        setScrollOffset(revealOffset(m_offset, *index, m_options.size()));
    update();
    // Told after scrolling, so the rectangle reported for the row is already its place on screen.
    // The early return above keeps repeated mouse moves within one row from announcing it again.
    if (index)
        OptionRowAccessible::tellChosen(*this, *index);
}

// Changes to the offset pass through here, which keeps it between 0 and the maximum for the
// current options.
void M8DropdownList::setScrollOffset(double offset)
{
    offset = std::clamp(offset, 0.0, maxScrollOffset(m_options.size()));
    if (offset == m_offset)
        return;
    m_offset = offset;
    update();
}

std::optional<int> M8DropdownList::rowAtWidgetPoint(const QPointF &point) const
{
    const QRectF box = bounds();
    // Needed because scrolled-out rows still exist in content coordinates: a point just outside
    // the box would otherwise hit one of them.
    if (!box.contains(point))
        return std::nullopt;
    // With the list scrolled down by exactly one row, a point on the first visible row gives index
    // 1.
    const QPointF content = point - box.topLeft() + QPointF(0, m_offset);
    return rowAt(content, box.width(), m_options.size());
}

QSize M8DropdownList::boundsSizeHint() const
{
    const QFontMetricsF metrics(M8DropdownButton::labelFont());
    double widest = 0;
    for (const M8MenuOption &option : m_options)
        widest = std::max(widest, metrics.horizontalAdvance(option.label));
    // Labels need the row inset and the list padding on both sides; the owner's minimum width
    // applies when it is larger.
    const double width = std::max(m_minWidth, widest + 2 * kRowInset + 2 * kPadding);
    return {int(std::ceil(width)), int(std::ceil(listHeight()))};
}

void M8DropdownList::paintControl(QPainter &painter)
{
    const M8Theme::Palette &palette = theme().m8Palette();
    const QRectF box = bounds();
    painter.fillRect(box, palette.bg1);

    painter.save();
    painter.setClipRect(box);
    // From here on the painter works in content coordinates, so rowRect() can be used as it is and
    // the clip cuts off rows that are partly scrolled out.
    painter.translate(box.topLeft() - QPointF(0, m_offset));
    const QFont font = M8DropdownButton::labelFont();
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    // Starts at the first row that can be visible, and the loop stops at the first one below the
    // view, so a long list costs no more to paint than the rows it shows. The max() covers offsets
    // smaller than the padding.
    const int first = std::max(0, int((m_offset - kPadding) / kRowHeight));
    for (int index = first; index < m_options.size(); ++index) {
        const QRectF row = rowRect(index, box.width());
        if (row.top() > m_offset + box.height())
            break;
        if (m_highlighted == index)
            painter.fillPath(Paint::roundedRect(row, kRowRadius), palette.bg3);
        const QRectF labelBox = row.adjusted(kRowInset, 0, -kRowInset, 0);
        const QString text =
            metrics.elidedText(m_options[index].label, Qt::ElideRight, labelBox.width());
        const Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
        // The selection and the highlight are independent: the selected row has accent text, the
        // highlighted one a filled background, and one row may have both.
        if (m_options[index].value == m_selection) {
            M8AccentTextModifier::drawText(painter, labelBox, alignment, text, glowCache());
        } else {
            painter.setPen(m_highlighted == index ? palette.ink0 : palette.ink1);
            painter.drawText(labelBox, alignment | Qt::TextSingleLine, text);
        }
    }
    // The indicator below is placed in widget coordinates, so the translation has to be undone
    // first.
    painter.restore();

    if (showsScrollIndicator()) {
        const double viewport = box.height();
        const double content = viewport + maxScrollOffset(m_options.size());
        // The thumb takes the same share of the view as the view takes of the content. A view of
        // 200 over content of 800 gives 50, and at offset 300 of 600 it starts at (200 - 50) * 0.5
        // = 75. The minimum of 16 keeps it visible in very long lists.
        const double thumb = std::max(viewport * viewport / content, 16.0);
        const double y = (viewport - thumb) * (m_offset / maxScrollOffset(m_options.size()));
        const QRectF indicator(box.right() - 6, box.top() + y + 2, 4, thumb - 4);
        painter.fillPath(Paint::roundedRect(indicator, 2), palette.ink3);
    }
}

void M8DropdownList::showEvent(QShowEvent *event)
{
    M8Control::showEvent(event);
    // Only the first show places the highlight and takes the focus; a later one keeps what the
    // user has reached.
    if (m_appeared)
        return;
    m_appeared = true;
    for (int index = 0; index < m_options.size(); ++index) {
        if (m_options[index].value == m_selection) {
            // Set directly rather than through setHighlighted(), which would only scroll the row
            // into view and announce it; here it is centred instead. The focus is taken
            // afterwards, when the current row is already known.
            m_highlighted = index;
            setScrollOffset(centredOffset(index, m_options.size()));
            break;
        }
    }
    setFocus(Qt::PopupFocusReason);
}

void M8DropdownList::keyPressEvent(QKeyEvent *event)
{
    // Auto-repeats are neither handled nor accepted, so holding an arrow moves the highlight by
    // one row.
    event->setAccepted(!event->isAutoRepeat() && handleKey(*event));
}

void M8DropdownList::mouseMoveEvent(QMouseEvent *event)
{
    // Over the padding or outside the list the last highlight stays, so the arrow keys carry on
    // from there.
    if (const std::optional<int> row = rowAtWidgetPoint(event->position()))
        setHighlighted(row);
}

void M8DropdownList::mousePressEvent(QMouseEvent *event)
{
    m_pressedRow =
        event->button() == Qt::LeftButton ? rowAtWidgetPoint(event->position()) : std::nullopt;
    event->setAccepted(m_pressedRow.has_value());
}

void M8DropdownList::mouseReleaseEvent(QMouseEvent *event)
{
    // Emptied before the signal, since picking may close the list. The press counts only if the
    // release is over the same row: pressing on row 2 and letting go on row 3 picks nothing, and
    // neither does scrolling another row under the pointer in between.
    const std::optional<int> pressed = std::exchange(m_pressedRow, std::nullopt);
    if (!pressed || event->button() != Qt::LeftButton ||
        rowAtWidgetPoint(event->position()) != pressed)
        return;
    // The index is in range even if the options changed after the press, because
    // rowAtWidgetPoint() has just checked it against the current count.
    Q_EMIT picked(m_options[*pressed].value);
}

void M8DropdownList::wheelEvent(QWheelEvent *event)
{
    // Pixel deltas are used as they are when the device gives them. Otherwise an ordinary wheel
    // notch, 120 units in Qt, moves one row and a half notch half a row.
    const double delta = !event->pixelDelta().isNull()
                             ? event->pixelDelta().y()
                             : event->angleDelta().y() / 120.0 * kRowHeight;
    setScrollOffset(m_offset - delta);
    // Accepted even at either end, so the wheel does not go on to scroll a parent.
    event->accept();
}

} // namespace quillo
