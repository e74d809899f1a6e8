/*
 * Draws a row of accent dots and turns clicks, arrow keys and assistive actions into a choice. All
 * three end in pick(), which updates the selection through setSelection() and then emits the
 * signal; setSelection() alone stays silent towards slots. The static geometry is relative to the
 * row's top left, so painting, tooltips and hit tests shift by the origin of bounds(). An index in
 * M8Theme::kAccents is the swatch's place everywhere.
 */
#include "design/components/M8SwatchPicker.h"

#include "design/GlowCache.h"
#include "design/Theme.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/OptionRowAccessible.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace quillo {

namespace {

// The swatch's place in the row.
int indexOf(M8Theme::Accent accent)
{
    const auto &accents = M8Theme::kAccents;
    return int(std::find(accents.begin(), accents.end(), accent) - accents.begin());
}

} // namespace

M8SwatchPicker::M8SwatchPicker(M8Theme::Accent selection, QWidget *parent)
    : M8Control(parent), m_selection(selection)
{
    // Glow and focus ring both extend past the swatches, so the overhang takes the larger reach of
    // the two.
    setOverhang(std::max(int(GlowCache::reach(kGlowRadius)), kFocusRingReach));
    setFocusPolicy(Qt::TabFocus);
}

void M8SwatchPicker::setSelection(M8Theme::Accent selection)
{
    if (selection == m_selection)
        return;
    // The new selection is stored before the announcement, because the accessible interface reads
    // m_selection live when asked which button is checked.
    const M8Theme::Accent before = std::exchange(m_selection, selection);
    update();
    OptionRowAccessible::tellSelectionChanged(*this, QAccessible::RadioButton,
                                              {indexOf(before), indexOf(selection)});
}

QColor M8SwatchPicker::swatchColor(M8Theme::Accent accent)
{
    return M8Theme::toColor(M8Theme::components(accent));
}

QString M8SwatchPicker::helpText(M8Theme::Accent accent)
{
    QString name = M8Theme::rawValue(accent);
    // Indexing an empty string is not allowed, hence the check.
    if (!name.isEmpty())
        name[0] = name[0].toUpper();
    return name;
}

QRectF M8SwatchPicker::cellRect(int index)
{
    // Cells start 36 apart: index 2 begins at x 72 and ends at 100.
    return {index * (kCell + kSpacing), 0, kCell, kCell};
}

QRectF M8SwatchPicker::dotRect(int index)
{
    // The dot sits 4 inside its cell on each side: at index 1 it spans x 40 to 60.
    const QPointF centre = cellRect(index).center();
    return {centre.x() - kDot / 2, centre.y() - kDot / 2, kDot, kDot};
}

QRectF M8SwatchPicker::ringRect(int index)
{
    const QPointF centre = cellRect(index).center();
    return {centre.x() - kRing / 2, centre.y() - kRing / 2, kRing, kRing};
}

std::optional<M8Theme::Accent> M8SwatchPicker::swatchAt(const QPointF &point)
{
    // The whole square cell answers, not just the round dot; the 8 wide gaps between cells belong
    // to no swatch.
    for (int index = 0; index < int(M8Theme::kAccents.size()); ++index) {
        if (cellRect(index).contains(point))
            return M8Theme::kAccents[index];
    }
    return std::nullopt;
}

QSizeF M8SwatchPicker::rowSize()
{
    const auto count = double(M8Theme::kAccents.size());
    // One gap fewer than cells: five swatches give 5 × 28 + 4 × 8 = 172.
    return {count * kCell + (count - 1) * kSpacing, kCell};
}

QSize M8SwatchPicker::boundsSizeHint() const
{
    return rowSize().toSize();
}

void M8SwatchPicker::paintControl(QPainter &painter)
{
    const QPointF origin = bounds().topLeft();
    for (int index = 0; index < int(M8Theme::kAccents.size()); ++index) {
        const M8Theme::Accent accent = M8Theme::kAccents[index];
        const QColor colour = swatchColor(accent);
        QPainterPath dot;
        dot.addEllipse(dotRect(index).translated(origin));
        if (accent == m_selection) {
            // The glow goes down first so that the opaque dot covers its middle.
            QColor glow = colour;
            glow.setAlphaF(float(kGlowOpacity));
            glowCache().draw(painter, dot, kGlowRadius, glow);
        }
        painter.fillPath(dot, colour);
        if (accent == m_selection) {
            // A pen straddles its path, so the ellipse is inset by half the pen width. The ring
            // then runs from diameter 26 in to 22, leaving 1 clear around the 20 wide dot.
            const double half = kRingWidth / 2;
            painter.setPen(QPen(theme().m8Palette().ink0, kRingWidth));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(
                ringRect(index).translated(origin).adjusted(half, half, -half, -half));
        }
    }
    if (KeyboardFocus::showsRing(*this))
        drawFocusRing(painter, bounds(), kCell / 2);
}

std::optional<M8Theme::Accent> M8SwatchPicker::swatchAtWidgetPoint(const QPointF &point) const
{
    return swatchAt(point - bounds().topLeft());
}

bool M8SwatchPicker::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        if (const auto accent = swatchAtWidgetPoint(help->pos())) {
            // Given the cell's rectangle, Qt hides the tip once the pointer leaves that swatch.
            const QRect cell =
                cellRect(indexOf(*accent)).translated(bounds().topLeft()).toAlignedRect();
            QToolTip::showText(help->globalPos(), helpText(*accent), this, cell);
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return M8Control::event(event);
}

void M8SwatchPicker::mousePressEvent(QMouseEvent *event)
{
    m_pressed =
        event->button() == Qt::LeftButton ? swatchAtWidgetPoint(event->position()) : std::nullopt;
    // A press in a gap or with another button stays unaccepted and can go on to the parent.
    event->setAccepted(m_pressed.has_value());
}

void M8SwatchPicker::mouseReleaseEvent(QMouseEvent *event)
{
    // Any release clears the remembered swatch, so releasing another button while the left one is
    // down cancels the click. Press and release must hit the same swatch.
    const auto pressed = std::exchange(m_pressed, std::nullopt);
    if (!pressed || event->button() != Qt::LeftButton ||
        swatchAtWidgetPoint(event->position()) != pressed)
        return;
    pick(*pressed);
}

void M8SwatchPicker::keyPressEvent(QKeyEvent *event)
{
    const int step = event->key() == Qt::Key_Left ? -1 : event->key() == Qt::Key_Right ? 1 : 0;
    // Arrow keys can carry the keypad modifier on some platforms, so that one is tolerated; other
    // modifiers pass the key to the base class.
    if (step == 0 || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        M8Control::keyPressEvent(event);
        return;
    }
    const auto &accents = M8Theme::kAccents;
    const int next = indexOf(m_selection) + step;
    // The choice stops at both ends instead of wrapping round.
    if (next >= 0 && next < std::ssize(accents))
        pick(accents[std::size_t(next)]);
}

void M8SwatchPicker::pick(M8Theme::Accent accent)
{
    if (accent != m_selection) {
        // setSelection() must come first, so that the choice is announced with the new state in
        // place.
        setSelection(accent);
        OptionRowAccessible::tellChosen(*this, indexOf(accent));
    }
    Q_EMIT selectionPicked(accent);
}

QAccessibleInterface *M8SwatchPicker::createAccessibleInterface(QWidget *self)
{
    const auto accent = [](int i) { return M8Theme::kAccents[std::size_t(i)]; };
    // The callbacks query the picker at each call, so enabled state, selection and position are
    // current. Activating a button runs pick(), just as a click does.
    return new OptionRowAccessible(
        self, accessibleRole(),
        {QAccessible::RadioButton, [] { return int(M8Theme::kAccents.size()); },
         [accent](int i) { return helpText(accent(i)); }, [](int) { return QString(); },
         [this, accent](int i) { return m_selection == accent(i); },
         [this](int) { return isEnabled(); },
         [this](int i) { return cellRect(i).translated(bounds().topLeft()).toAlignedRect(); },
         [this, accent](int i) { pick(accent(i)); }});
}

} // namespace quillo
