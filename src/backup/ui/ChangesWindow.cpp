/*
 * Shows what changed on one card since its last backup, in a companion window. The controller
 * builds a detail view for a card id; the view's refresh() turns the registry's cards and the
 * model's freshness into one area, a message or the list. For the list, the quick diffs pass
 * through the memo into a single painted control, which lays them out as lines of headers and
 * changes. Hit tests, keys, painting and the accessible list all work from those same lines and
 * use their index as the common key. The lines must be laid out anew when sections or fonts
 * change. GUI thread only.
 */
#include "backup/ui/ChangesWindow.h"

#include "backup/BackupViewModel.h"
#include "cards/CardRegistry.h"
#include "cardui/ChangeKindWord.h"
#include "design/M8Accessible.h"
#include "design/M8Theme.h"
#include "design/Theme.h"
#include "design/components/ControlScrollArea.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/LineText.h"
#include "design/components/M8Badge.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8Label.h"
#include "design/components/OptionRowAccessible.h"
#include "design/components/ScrollArea.h"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStackedWidget>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace quillo {

namespace {

QFont mono(M8Theme::TextRole role, QFont::Weight weight = QFont::Normal)
{
    return m8Typography().monoFont(M8Theme::baseSize(role), weight);
}

QColor kindColor(FileDiff::Kind kind)
{
    // The switch has no default, so a compiler can warn when a kind is added. The return after it
    // answers for a value outside the enum.
    switch (kind) {
    case FileDiff::Kind::added:
        return m8Palette().ok;
    case FileDiff::Kind::modified:
        return m8Palette().warn;
    case FileDiff::Kind::deleted:
        return m8Palette().err;
    }
    return m8Palette().ink0;
}

M8Tone kindTone(FileDiff::Kind kind)
{
    switch (kind) {
    case FileDiff::Kind::added:
        return M8Tone::ok;
    case FileDiff::Kind::modified:
        return M8Tone::warn;
    case FileDiff::Kind::deleted:
        return M8Tone::err;
    }
    return M8Tone::neutral;
}

// Measuring and painting both take the font from here, tracking included. If they differed, the
// word would not fit the box computed for it.
QFont badgeFont()
{
    QFont font = M8Theme::font(M8Badge::fontChoice(m8Typography()));
    font.setLetterSpacing(QFont::AbsoluteSpacing, M8Badge::kTracking);
    return font;
}

// The order is a contract: index 0 is added, 1 modified and 2 deleted, in ChangesSummaryRow's
// m_counts and in the counts of summaryAccessibilityLabel() alike.
constexpr FileDiff::Kind kKinds[] = {FileDiff::Kind::added, FileDiff::Kind::modified,
                                     FileDiff::Kind::deleted};

} // namespace

// ---- rows -------------------------------------------------------------------------------------

ChangesRows::ChangesRows(QWidget *parent) : M8Control(parent)
{
    // An ignored width lets the scroll area decide it, so a long path is elided and does not widen
    // the list. The height is fixed to the size hint, which is the height of all lines.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // Without tracking, Qt sends moves only while a button is held, and the hover would not follow
    // the pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Changes since last backup"));
    // Line heights come from the theme's fonts, so the tops are computed anew before the new
    // height is announced to the layout.
    connect(&Theme::current(), &Theme::changed, this, [this] {
        layoutLines();
        updateGeometry();
    });
}

void ChangesRows::setSections(const QList<ChangesSection> &sections)
{
    // Compares whether the item lists share their data, not the items themselves, so the cost does
    // not grow with the number of files. It works because the memo hands out the same sections for
    // equal diffs and m_sections is a sharing copy of them. Equal lists with separate data count
    // as changed, which costs one more layout.
    const auto same = [&] {
        if (sections.size() != m_sections.size())
            return false;
        for (qsizetype i = 0; i < sections.size(); ++i) {
            if (sections.at(i).kind != m_sections.at(i).kind ||
                !sections.at(i).items.isSharedWith(m_sections.at(i).items))
                return false;
        }
        return true;
    };
    if (same())
        return;
    m_sections = sections;
    m_hovered = -1;
    layoutLines();
    // The keys go on from the same place in the new lines.
    m_current = m_lines.isEmpty() ? -1 : std::clamp<int>(m_current, 0, int(m_lines.size()) - 1);
    updateGeometry();
    update();
}

void ChangesRows::layoutLines()
{
    // Flattens the sections into lines from top to bottom. Two sections of two and one items give
    // five lines: header, item 0, item 1, header, item 0. The tops rise strictly, which the binary
    // searches in lineAt() and paintControl() rely on.
    const double headerHeight = std::ceil(QFontMetricsF(M8Label::labelFont()).height());
    const QFontMetricsF badge(badgeFont());
    // A row is as high as the taller of the path text and the padded badge, plus the row padding.
    // Rounding up to a whole number keeps neither from being cut.
    const double rowHeight =
        std::ceil(std::max(QFontMetricsF(mono(M8Theme::TextRole::small)).height(),
                           badge.height() + 2 * M8Badge::kPaddingV) +
                  2 * kRowPaddingV);
    m_lines.clear();
    double y = 0;
    for (int s = 0; s < m_sections.size(); ++s) {
        // Separates a section from the one before it; the first has its top padding alone.
        if (s > 0 || y > 0)
            y += kSpacing;
        y += kSectionTopPadding;
        // Item -1 marks a header. diffAt() and the painting tell headers from changes by this
        // sign.
        m_lines.append({s, -1, y, headerHeight});
        y += headerHeight;
        const qsizetype count = m_sections.at(s).items.size();
        for (int i = 0; i < count; ++i) {
            y += kSpacing;
            m_lines.append({s, i, y, rowHeight});
            y += rowHeight;
        }
    }
    // The bottom of the last line, or 0 without lines; boundsSizeHint() reports it.
    m_height = y;
}

int ChangesRows::lineAt(const QPointF &point) const
{
    // Finds the first line that starts below the point, so the line before it is the one
    // candidate. With tops 8, 30 and 52, y = 35 stops at 52 and yields the line at 30.
    const auto it = std::upper_bound(m_lines.cbegin(), m_lines.cend(), point.y(),
                                     [](double y, const Line &line) { return y < line.top; });
    if (it == m_lines.cbegin())
        return -1;
    const Line &line = *std::prev(it);
    // A point past the candidate's height lies in the gap before the next line and hits nothing.
    // If the line at 30 is 20 high, y = 49 hits it and y = 50 does not.
    if (point.y() >= line.top + line.height || point.x() < 0 || point.x() > width())
        return -1;
    return static_cast<int>(std::prev(it) - m_lines.cbegin());
}

const FileDiff *ChangesRows::diffAt(int line) const
{
    // Null for a header as well as for an index out of range, so callers can pass lineAt()'s -1
    // straight in. The pointer leads into m_sections and must not be kept past the next
    // setSections().
    if (line < 0 || line >= m_lines.size() || m_lines.at(line).item < 0)
        return nullptr;
    const Line &l = m_lines.at(line);
    return &m_sections.at(l.section).items.at(l.item);
}

double ChangesRows::badgeWidth(FileDiff::Kind kind) const
{
    // Measures the upper-case word in the badge's own font, exactly as paintControl() draws it.
    const QFontMetricsF metrics(badgeFont());
    return std::ceil(metrics.horizontalAdvance(changeKindWord(kind).toUpper()) +
                     2 * M8Badge::kPaddingH);
}

QRectF ChangesRows::pathRect(const Line &line) const
{
    // The path starts 8 after the badge and ends at the right padding. On a very narrow widget the
    // width stops at 0 and does not turn negative.
    const double left = kRowPaddingH + badgeWidth(m_sections.at(line.section).kind) + 8;
    return QRectF(left, line.top + kRowPaddingV, std::max(0.0, width() - left - kRowPaddingH),
                  line.height - 2 * kRowPaddingV);
}

QString ChangesRows::lineText(int line) const
{
    // What a screen reader is told for a line: the kind in capitals, then the path for a change or
    // the number of items for a header. An index out of range gives an empty text.
    if (line < 0 || line >= m_lines.size())
        return {};
    const ChangesSection &section = m_sections.at(m_lines.at(line).section);
    if (const FileDiff *diff = diffAt(line))
        return changeKindWord(section.kind).toUpper() + QLatin1Char(' ') + diff->path;
    return changeKindWord(section.kind).toUpper() + QLatin1Char(' ') +
           QString::number(section.items.size());
}

QAccessibleInterface *ChangesRows::createAccessibleInterface(QWidget *self)
{
    // The lines are painted and are no widgets, so assistive tools reach them through these
    // callbacks, with the index into m_lines as the child's number. The callbacks capture this
    // control and read its state when asked, so nothing has to be updated after a new layout.
    return new OptionRowAccessible(
        self, QAccessible::List,
        {QAccessible::ListItem,
         [this] { return int(m_lines.size()); },
         [this](int i) { return lineText(i); },
         [](int) { return QString(); },
         [](int) { return false; },
         [](int) { return true; },
         [this](int i) {
             const Line &line = m_lines.at(i);
             // Rounds outwards, so the reported rectangle covers the whole line even where its top
             // is a fraction.
             return QRectF(0, line.top, width(), line.height).toAlignedRect();
         },
         {},
         {},
         [this] { return m_current; }});
}

void ChangesRows::setCurrent(int line)
{
    // An index beyond the ends is held to them; without lines the call changes nothing.
    line = m_lines.isEmpty() ? -1 : std::clamp<int>(line, 0, int(m_lines.size()) - 1);
    if (line < 0)
        return;
    const bool moved = line != m_current;
    m_current = line;
    const Line &shown = m_lines.at(line);
    // The scroll area is not the direct parent, since its viewport lies between, so the search
    // goes up to the nearest one. The line is brought into view even when it is already current,
    // as the user may have scrolled it away.
    for (QWidget *above = parentWidget(); above; above = above->parentWidget()) {
        if (auto *scroll = qobject_cast<QScrollArea *>(above)) {
            // ensureVisible() takes a point, here the line's middle, and the margin widens it to
            // the full line and the gap around it. For a line at 100 with height 20 the point is
            // 110, and the margin is 10 plus the gap.
            const int margin = int(std::ceil(shown.height / 2 + kSpacing));
            scroll->ensureVisible(0, int(shown.top + shown.height / 2), 0, margin);
            break;
        }
    }
    // Telling happens on a real move, so pressing Up on the first line does not make a screen
    // reader repeat it.
    if (moved) {
        update();
        OptionRowAccessible::tellChosen(*this, line);
    }
}

void ChangesRows::keyPressEvent(QKeyEvent *event)
{
    // Arrow keys carry the keypad modifier on macOS, so it is ignored in this test. With any other
    // modifier the key goes to the base class.
    if (m_lines.isEmpty() || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        M8Control::keyPressEvent(event);
        return;
    }
    const int last = int(m_lines.size()) - 1;
    // The handled keys return without reaching the base class, so they stay accepted and the
    // scroll area around the list does not scroll on top. At the first and last line the move
    // stops; it does not wrap around.
    switch (event->key()) {
    case Qt::Key_Up:
        setCurrent(std::max(0, m_current - 1));
        return;
    case Qt::Key_Down:
        setCurrent(std::min(last, m_current + 1));
        return;
    case Qt::Key_Home:
        setCurrent(0);
        return;
    case Qt::Key_End:
        setCurrent(last);
        return;
    default:
        M8Control::keyPressEvent(event);
    }
}

void ChangesRows::mousePressEvent(QMouseEvent *event)
{
    // A click takes the focus (StrongFocus) and the keys on from the clicked line.
    if (const int line = lineAt(event->position()); line >= 0)
        setCurrent(line);
    // The base class sees the press in either case, also when it hit no line.
    M8Control::mousePressEvent(event);
}

void ChangesRows::focusInEvent(QFocusEvent *event)
{
    M8Control::focusInEvent(event);
    if (m_current < 0 && !m_lines.isEmpty())
        m_current = 0;
    update();
}

void ChangesRows::focusOutEvent(QFocusEvent *event)
{
    M8Control::focusOutEvent(event);
    // The current line's highlight depends on hasFocus(), so losing the focus has to repaint it
    // away.
    update();
}

QString ChangesRows::displayedPath(int line) const
{
    const FileDiff *diff = diffAt(line);
    if (!diff)
        return {};
    // Elides in the middle, so the path keeps its beginning and the file name at its end. The
    // width is that of the rectangle the text is painted in.
    return QFontMetricsF(mono(M8Theme::TextRole::small))
        .elidedText(diff->path, Qt::ElideMiddle, pathRect(m_lines.at(line)).width());
}

QSize ChangesRows::boundsSizeHint() const
{
    // The width is nominal, as the size policy ignores it. The height is rounded up so that the
    // last line is not cut.
    return QSize(200, static_cast<int>(std::ceil(m_height)));
}

void ChangesRows::paintControl(QPainter &painter)
{
    if (m_lines.isEmpty())
        return;
    const M8Theme::Palette &palette = m8Palette();
    // Limits the work to the part in view, so a list of thousands of changes costs no more to
    // paint than the lines on screen.
    const QRectF exposed = visibleRegion().boundingRect();
    // From the line at the exposed area's top (or the one above the gap there).
    const auto top = std::upper_bound(m_lines.cbegin(), m_lines.cend(), exposed.top(),
                                      [](double y, const Line &l) { return y < l.top; });
    const int first = std::max<int>(0, static_cast<int>(top - m_lines.cbegin()) - 1);
    const QFont pathFont = mono(M8Theme::TextRole::small);
    const QFont countFont = mono(M8Theme::TextRole::micro);
    const QFont tagFont = badgeFont();
    const QFont labelFont = M8Label::labelFont();
    for (int index = first; index < m_lines.size(); ++index) {
        const Line &line = m_lines.at(index);
        // The tops rise, so once a line starts below the area the rest do too.
        if (line.top > exposed.bottom())
            break;
        const ChangesSection &section = m_sections.at(line.section);
        const QRectF rowRect(0, line.top, width(), line.height);
        // The hovered change, and the current line while the keys move it, lie on bg2.
        const bool current = index == m_current && hasFocus();
        // setHovered() keeps headers out, but the keys can stop on them, so a header may be
        // highlighted as the current line and not as the hovered one.
        if ((index == m_hovered && line.item >= 0) || current) {
            QPainterPath shape;
            shape.addRoundedRect(rowRect, 4, 4);
            painter.fillPath(shape, palette.bg2);
        }
        if (current && KeyboardFocus::showsRing(*this))
            drawFocusRing(painter, rowRect.adjusted(2, 1, -2, -1), 4);
        if (line.item < 0) {
            // The header: the kind's caption after its rule, then the count.
            const QString caption = M8Label::displayed(changeKindWord(section.kind), true);
            painter.setFont(labelFont);
            painter.setPen(palette.ink3);
            const double captionWidth = QFontMetricsF(labelFont).horizontalAdvance(caption);
            // One unit more than the measured width keeps rounding from clipping the last letter.
            const QRectF box(0, line.top, captionWidth + 1, line.height);
            painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, caption);
            painter.setFont(countFont);
            painter.setPen(palette.ink2);
            painter.drawText(QRectF(box.right() + 8, line.top, width(), line.height),
                             Qt::AlignLeft | Qt::AlignVCenter,
                             QString::number(section.items.size()));
            continue;
        }
        // The badge.
        const M8Badge::Colors colours =
            M8Badge::colors(kindTone(section.kind), palette, Theme::current().m8Accent(),
                            Theme::current().m8AccentText());
        const QString word = changeKindWord(section.kind).toUpper();
        const double badgeHeight =
            std::ceil(QFontMetricsF(tagFont).height()) + 2 * M8Badge::kPaddingV;
        // Centres the badge in the row, which may be taller when the path's font sets the height.
        const QRectF badgeBox(kRowPaddingH, line.top + (line.height - badgeHeight) / 2,
                              badgeWidth(section.kind), badgeHeight);
        QPainterPath badgeShape;
        // The half-pixel inset puts the one-pixel border on whole pixels, inside the box.
        badgeShape.addRoundedRect(badgeBox.adjusted(0.5, 0.5, -0.5, -0.5), M8Badge::kRadius,
                                  M8Badge::kRadius);
        painter.fillPath(badgeShape, colours.fill);
        painter.setPen(QPen(colours.border, 1));
        painter.drawPath(badgeShape);
        painter.setFont(tagFont);
        painter.setPen(colours.text);
        painter.drawText(badgeBox, Qt::AlignCenter, word);
        // The path.
        painter.setFont(pathFont);
        painter.setPen(palette.ink1);
        painter.drawText(pathRect(line), Qt::AlignLeft | Qt::AlignVCenter, displayedPath(index));
    }
}

void ChangesRows::setHovered(int line)
{
    // A header counts as no hover, so the highlight and diffAt() agree on what is a change.
    if (line >= 0 && !diffAt(line))
        line = -1;
    // Moves within one line end here and cause no repaint.
    if (line == m_hovered)
        return;
    m_hovered = line;
    update();
}

void ChangesRows::mouseMoveEvent(QMouseEvent *event)
{
    setHovered(lineAt(event->position()));
    M8Control::mouseMoveEvent(event);
}

bool ChangesRows::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ToolTip: {
        // Shows the full path, since the row may show an elided one. Over a header or a gap an
        // open tip is hidden. Returning true ends the event here, so the base class adds no tip of
        // its own.
        auto *help = static_cast<QHelpEvent *>(event);
        if (const FileDiff *diff = diffAt(lineAt(help->pos())))
            QToolTip::showText(help->globalPos(), diff->path, this);
        else
            QToolTip::hideText();
        return true;
    }
    case QEvent::Leave:
        // No move event comes once the pointer is outside, so the last line would otherwise stay
        // highlighted.
        setHovered(-1);
        break;
    default:
        break;
    }
    return M8Control::event(event);
}

// ---- summary ----------------------------------------------------------------------------------

ChangesSummaryRow::ChangesSummaryRow(QWidget *parent) : M8Control(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ChangesSummaryRow::setCounts(int added, int modified, int deleted)
{
    // refresh() sets the counts again on each signal; equal ones return here, so assistive tools
    // are not notified of a value that did not change.
    if (m_counts[0] == added && m_counts[1] == modified && m_counts[2] == deleted)
        return;
    m_counts[0] = added;
    m_counts[1] = modified;
    m_counts[2] = deleted;
    updateGeometry();
    update();
    accessibleValueChanged();
}

QList<std::pair<FileDiff::Kind, QString>> ChangesSummaryRow::entries() const
{
    QList<std::pair<FileDiff::Kind, QString>> entries;
    for (int i = 0; i < 3; ++i) {
        // Kinds with a zero count are left out. Counts of 2, 0 and 1 give two entries, for added
        // and deleted.
        if (m_counts[i] >= 1)
            entries.append({kKinds[i], QString::number(m_counts[i]) + QLatin1Char(' ') +
                                           changeKindWord(kKinds[i]).toUpper()});
    }
    return entries;
}

QString ChangesSummaryRow::accessibleFallbackName() const
{
    // The same wording the view uses for the list's name, so both are spoken alike.
    return ChangesDetailView::summaryAccessibilityLabel(m_counts[0], m_counts[1], m_counts[2]);
}

QSize ChangesSummaryRow::boundsSizeHint() const
{
    const QFontMetricsF metrics(mono(M8Theme::TextRole::micro));
    double width = 0;
    const auto all = entries();
    for (qsizetype i = 0; i < all.size(); ++i) {
        // A bullet with 4 on either side stands between two entries. paintControl() advances x by
        // the same amounts, so a change to one needs the other, or the text is cut.
        if (i > 0)
            width += 2 * 4 + metrics.horizontalAdvance(QStringLiteral("•"));
        width += metrics.horizontalAdvance(all.at(i).second);
    }
    return QSize(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(metrics.height())));
}

void ChangesSummaryRow::paintControl(QPainter &painter)
{
    const QFont font = mono(M8Theme::TextRole::micro);
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    double x = 0;
    // Drawing at a point places the baseline, so the ascent is added to the top of the vertically
    // centred text.
    const double baseline = (height() - metrics.height()) / 2 + metrics.ascent();
    const auto all = entries();
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (i > 0) {
            x += 4;
            painter.setPen(m8Palette().ink2);
            painter.drawText(QPointF(x, baseline), QStringLiteral("•"));
            x += metrics.horizontalAdvance(QStringLiteral("•")) + 4;
        }
        painter.setPen(kindColor(all.at(i).first));
        painter.drawText(QPointF(x, baseline), all.at(i).second);
        x += metrics.horizontalAdvance(all.at(i).second);
    }
}

// ---- the window's content ---------------------------------------------------------------------

ChangesDetailView::ChangesDetailView(BackupViewModel &vm, CardRegistry &cards, QString cardID,
                                     QString cardName, std::function<void()> closeWindow,
                                     QWidget *parent)
    : QWidget(parent), m_vm(vm), m_cards(cards), m_cardID(std::move(cardID)),
      m_cardName(std::move(cardName)), m_closeWindow(std::move(closeWindow))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);

    // Header.
    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(new M8Label(QStringLiteral("Changes since last backup"), true));
    auto *name = new LineText(
        m_cardName, {[] {
                         const double f = M8Theme::factor(m8Typography().scale);
                         // Rounds the scaled size to the nearest half: a factor of 1.1 gives 35.2,
                         // doubled 70.4, rounded 70, and so 35.
                         return M8Theme::font({std::round(2 * 32 * f) / 2, QFont::ExtraBold,
                                               M8Theme::FontDesign::monospaced});
                     },
                     [] { return Theme::current().m8AccentText(); }, Qt::ElideRight});
    name->setObjectName(QStringLiteral("cardName"));
    titles->addWidget(name);
    header->addLayout(titles, 1);
    m_summary = new ChangesSummaryRow;
    header->addWidget(m_summary, 0, Qt::AlignBottom);
    column->addLayout(header);

    // Main area: a message or the list.
    m_mainArea = new QStackedWidget;
    // The colour function reads m_area when it is called, so one label serves all messages.
    // refresh() has to set m_area before it asks for the repaint.
    m_message = new LineText(
        {}, {[] {
                 QFont font = mono(M8Theme::TextRole::caption, QFont::Bold);
                 font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
                 return font;
             },
             [this] { return m_area == MainArea::upToDate ? m8Palette().ok : m8Palette().ink2; }});
    // The window's first stop while it shows no list: it reads the message.
    m_message->setTabStop(true);
    auto *messagePage = new QWidget;
    auto *messageLayout = new QVBoxLayout(messagePage);
    messageLayout->addWidget(m_message, 0, Qt::AlignCenter);
    // Must be the first page added, because refresh() selects the message by index 0.
    m_mainArea->addWidget(messagePage);
    m_scroll = new ScrollArea;
    holdControlsOnly(*m_scroll);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // A bar that is always there keeps the rows' width, and so the elided paths, the same for
    // short and long lists.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Gives the rows the viewport's width; their height follows their size hint, so
    // updateGeometry() in the rows is what changes the scroll range.
    m_scroll->setWidgetResizable(true);
    m_scroll->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_rows = new ChangesRows;
    m_scroll->setWidget(m_rows);
    // Where the rows do not reach, the viewport fills nothing and leaves the background drawn in
    // paintEvent() to show.
    m_scroll->viewport()->setAutoFillBackground(false);
    m_mainArea->addWidget(m_scroll);
    column->addWidget(m_mainArea, 1);

    column->addWidget(new LineText(
        QStringLiteral("Compared by file size and date. The backup itself verifies file contents."),
        {[] { return mono(M8Theme::TextRole::micro); }, [] { return m8Palette().ink2; },
         Qt::ElideRight}));
    auto *footer = new QHBoxLayout;
    footer->addStretch(1);
    m_close = new M8GhostButton(QStringLiteral("Close"), {}, M8ButtonSize::md);
    connect(m_close, &M8GhostButton::clicked, this, [this] {
        // The callback may be empty, in which case the button does nothing.
        if (m_closeWindow)
            m_closeWindow();
    });
    footer->addWidget(m_close);
    column->addLayout(footer);

    connect(&cards, &CardRegistry::detectedCardsChanged, this, &ChangesDetailView::refresh);
    // Freshness and diffs are separate signals and may come in either order; refresh() reads both
    // afresh each time, so the order does not matter.
    for (auto signal :
         {&BackupCardContent::cardFreshnessChanged, &BackupCardContent::cardQuickDiffsChanged})
        connect(&vm.content(), signal, this, &ChangesDetailView::refresh);
    connect(&Theme::current(), &Theme::changed, this, qOverload<>(&QWidget::update));
    // Sets the area, summary and message before the view is first shown.
    refresh();
}

QString ChangesDetailView::summaryAccessibilityLabel(int added, int modified, int deleted)
{
    // Builds the text from the counts that are not 0: for 2, 0 and 1 it holds the added and
    // deleted parts with a bullet between them. With all three at 0 it says so in words, so the
    // name is never empty.
    QStringList parts;
    const int counts[] = {added, modified, deleted};
    for (int i = 0; i < 3; ++i) {
        if (counts[i] != 0)
            parts.append(QString::number(counts[i]) + QLatin1Char(' ') +
                         changeKindWord(kKinds[i]).toUpper());
    }
    return parts.isEmpty() ? QStringLiteral("NO CHANGES") : parts.join(QStringLiteral(" • "));
}

QString ChangesDetailView::messageText(MainArea area)
{
    switch (area) {
    case MainArea::notConnected:
        return QStringLiteral("SD card not connected");
    case MainArea::comparing:
        return QStringLiteral("Comparing…");
    case MainArea::noBackup:
        return QStringLiteral("No backup yet");
    case MainArea::upToDate:
        return QStringLiteral("Backup is up to date");
    case MainArea::list:
        break;
    }
    // The list has no message, so its text is empty.
    return {};
}

ChangesDetailView::MainArea
ChangesDetailView::mainAreaFor(bool connected, const std::optional<BackupFreshness> &freshness)
{
    // The connection is tested first: a card that was pulled shows as not connected even if its
    // last freshness is still in the table. No freshness at all reads as still comparing, so the
    // view never claims a result it does not have.
    if (!connected)
        return MainArea::notConnected;
    if (!freshness)
        return MainArea::comparing;
    switch (freshness->kind) {
    case BackupFreshness::Kind::checking:
        return MainArea::comparing;
    case BackupFreshness::Kind::noBackup:
        return MainArea::noBackup;
    case BackupFreshness::Kind::upToDate:
        return MainArea::upToDate;
    case BackupFreshness::Kind::changes:
        break;
    }
    return MainArea::list;
}

QString ChangesDetailView::stateMessage() const
{
    return messageText(m_area);
}

void ChangesDetailView::refresh()
{
    // Matches by id on each refresh, so a card that is plugged in again while the window is open
    // brings its list back.
    const bool connected =
        std::any_of(m_cards.detectedCards().cbegin(), m_cards.detectedCards().cend(),
                    [&](const SDCard &card) { return card.diskUtilUUID == m_cardID; });
    const auto &freshnessTable = m_vm.content().cardFreshness();
    const auto found = freshnessTable.constFind(m_cardID);
    // Keeps the iterator from being read when the card has no entry. mainAreaFor() gives the list
    // only for a known freshness, yet the uses below test this again before they read `found`.
    const bool known = found != freshnessTable.cend();
    m_area = mainAreaFor(connected, known ? std::optional(*found) : std::nullopt);

    const bool showSummary = m_area == MainArea::list;
    // While hidden, the summary keeps its last counts; they are set anew before the list's next
    // paint.
    m_summary->setVisible(showSummary);
    if (showSummary && known)
        m_summary->setCounts(found->added, found->modified, found->deleted);

    // Has to be read before the page changes: switching hides the message, and a hidden widget
    // loses the focus.
    const bool messageFocused = m_message->hasFocus();
    if (m_area == MainArea::list) {
        // A card without diffs gives an empty list, and so no lines. For unchanged diffs the memo
        // returns the same sections, which setSections() recognises, so the hover and the current
        // line survive a refresh.
        m_rows->setSections(m_memo.sections(m_vm.content().cardQuickDiffs().value(m_cardID)));
        // The list is the window's first stop: its name says how many files changed.
        if (known)
            setAccessibleNameOutsideFocus(*m_rows,
                                          QStringLiteral("Changes since last backup, ") +
                                              accessibleSpokenSeparators(summaryAccessibilityLabel(
                                                  found->added, found->modified, found->deleted)));
        // The list is made the visible page before the focus is moved to it, as a hidden widget
        // cannot take it.
        m_mainArea->setCurrentWidget(m_scroll);
        // The message that had the focus hands it to the list that replaces it.
        if (messageFocused)
            KeyboardFocus::moveInto(*this, m_rows);
    } else {
        // The capitals are for the eye; the accessible name gets the text in its normal case.
        m_message->setText(messageText(m_area).toUpper());
        setAccessibleNameOutsideFocus(*m_message, messageText(m_area));
        // The colour depends on m_area too, so a repaint is asked for apart from the text change.
        m_message->update();
        m_mainArea->setCurrentIndex(0);
    }
}

void ChangesDetailView::keyPressEvent(QKeyEvent *event)
{
    // Escape pressed in a child arrives here when the child leaves it unhandled, as ChangesRows
    // does by passing it to its base class. Without a callback it goes on to QWidget.
    if (event->key() == Qt::Key_Escape && m_closeWindow) {
        m_closeWindow();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ChangesDetailView::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.fillRect(rect(), m8Palette().bg0);
}

// ---- the window -------------------------------------------------------------------------------

CompanionWindowController::Options ChangesWindowController::windowOptions()
{
    return {QSize(720, 540), QSize(520, 360), false, QStringLiteral("m8ChangesWindow")};
}

ChangesWindowController::ChangesWindowController() : CompanionWindowController(windowOptions())
{}

ChangesWindowController &ChangesWindowController::shared()
{
    // Lives until the application quits.
    static ChangesWindowController controller;
    return controller;
}

void ChangesWindowController::open(BackupViewModel &vm, CardRegistry &cards, const SDCard &card)
{
    // The name is resolved now and stays fixed for the window's content; a later rename of the
    // card does not reach it.
    shared().show(vm, cards, card.diskUtilUUID, vm.run().displayName(card));
}

void ChangesWindowController::open(BackupViewModel &vm, CardRegistry &cards, const QString &cardID)
{
    for (const SDCard &card : cards.detectedCards()) {
        if (card.diskUtilUUID == cardID) {
            open(vm, cards, card);
            return;
        }
    }
    // The card is not detected, so its id also serves as the name. The view opens with the
    // not-connected message and switches over once a card with this id appears.
    shared().show(vm, cards, cardID, cardID);
}

void ChangesWindowController::show(BackupViewModel &vm, CardRegistry &cards, const QString &cardID,
                                   const QString &cardName)
{
    // The content calls back through a guarded pointer, so a Close after the controller is gone
    // does nothing. The window is looked up at the click and may be null as well.
    const QPointer<ChangesWindowController> controller(this);
    auto *content = new ChangesDetailView(vm, cards, cardID, cardName, [controller] {
        if (controller && controller->window())
            controller->window()->close();
    });
    // The content is shown before the focus is moved into it, since widgets not yet visible cannot
    // hold it.
    showThemed(content, cardName + QStringLiteral(" — CHANGES"), vm.settings());
    // The list when it shows, else Close.
    KeyboardFocus::moveInto(*content, content->rows());
}

} // namespace quillo
