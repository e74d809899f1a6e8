/*
 * Lays out, paints and drives a pill with a number between a minus and a plus sign. Clicks, keys
 * and assistive technology all end in accessibleAdjust() or accessibleSetValue(), which work out a
 * candidate from the value and the range and emit valueProposed() without touching m_value. The
 * shown number moves only through setValue(), so a listener has to hand an accepted proposal back.
 * Painting, hit testing and the size hint share currentLayout(), measured anew at each call, so
 * they agree with one another.
 */
#include "design/components/M8NumberStepper.h"

#include "design/Theme.h"
#include "design/components/KeyboardFocus.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

namespace quillo {

namespace {

const QString kMinus = QStringLiteral("\u2212");
const QString kPlus = QStringLiteral("+");

// Looked up at each call rather than kept, so new typography in the theme takes effect at the next
// paint.
QFont signFont()
{
    return M8Theme::font(M8NumberStepper::signFontChoice(Theme::current().m8Typography()));
}

QFont numberFont()
{
    return M8Theme::font(M8NumberStepper::numberFontChoice(Theme::current().m8Typography()));
}

} // namespace

M8Theme::FontChoice M8NumberStepper::signFontChoice(const M8Theme::Typography &typography)
{
    return typography.fontChoice(M8Theme::TextRole::title, QFont::ExtraBold);
}

M8Theme::FontChoice M8NumberStepper::numberFontChoice(const M8Theme::Typography &typography)
{
    return typography.monoFontChoice(12, QFont::ExtraBold);
}

M8NumberStepper::Layout M8NumberStepper::layout(double textWidth)
{
    // A text 20.3 wide still gets the minimum, for a pill of 28 + 36 + 28 = 92; one 40.2 wide is
    // rounded up to 41, for 97.
    const double numberWidth = std::max(kNumberMinWidth, std::ceil(textWidth));
    const double buttonTop = (kHeight - kButtonHeight) / 2;
    Layout layout;
    layout.decrement = QRectF(0, buttonTop, kButtonWidth, kButtonHeight);
    layout.number = QRectF(kButtonWidth, 0, numberWidth, kHeight);
    layout.increment = QRectF(kButtonWidth + numberWidth, buttonTop, kButtonWidth, kButtonHeight);
    layout.pill = QRectF(0, 0, 2 * kButtonWidth + numberWidth, kHeight);
    return layout;
}

std::optional<qint64> M8NumberStepper::decremented(qint64 value, qint64 lower, qint64)
{
    // lower < value, so value − 1 cannot overflow.
    if (lower < value)
        return value - 1;
    return std::nullopt;
}

// Only the upper end is checked, which also rules out overflow: in a range 0 to 10, −3 gives −2,
// still outside, and 10 gives nothing.
std::optional<qint64> M8NumberStepper::incremented(qint64 value, qint64, qint64 upper)
{
    if (value < upper)
        return value + 1;
    return std::nullopt;
}

M8NumberStepper::M8NumberStepper(QWidget *parent) : M8Control(parent)
{
    setFocusPolicy(Qt::TabFocus);
}

// Takes the number as given: it is not clamped to the range, and no proposal is emitted, so a
// listener to valueProposed() can call this directly.
void M8NumberStepper::setValue(qint64 value)
{
    if (value == m_value)
        return;
    m_value = value;
    textChanged();
}

// The ends must be in order, since accessibleSetValue() hands them to std::clamp, which is
// undefined for a reversed pair. The value stays even if it now lies outside.
void M8NumberStepper::setRange(qint64 lower, qint64 upper)
{
    m_lower = lower;
    m_upper = upper;
}

void M8NumberStepper::setLabel(Label label)
{
    m_label = std::move(label);
    textChanged();
}

QString M8NumberStepper::text() const
{
    return m_label ? m_label(m_value) : QString::number(m_value);
}

M8NumberStepper::Layout M8NumberStepper::currentLayout() const
{
    return layout(QFontMetricsF(numberFont()).horizontalAdvance(text()));
}

QSize M8NumberStepper::boundsSizeHint() const
{
    return currentLayout().pill.size().toSize();
}

void M8NumberStepper::paintControl(QPainter &painter)
{
    const M8Theme::Palette &palette = theme().m8Palette();
    const Layout geometry = currentLayout();
    // Layout rectangles start at (0, 0); partAt() takes the same offset off the pointer's
    // position.
    painter.translate(bounds().topLeft());

    QPen border(palette.border0, 1.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    border.setMiterLimit(10);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.bg2);
    painter.drawRoundedRect(geometry.pill, kCornerRadius, kCornerRadius);
    painter.setPen(border);
    painter.setBrush(Qt::NoBrush);
    // A pen 1 wide is centred on its path, so the path runs 0.5 inside the pill to keep the whole
    // line within it.
    painter.drawRoundedRect(geometry.pill.adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius - 0.5,
                            kCornerRadius - 0.5);

    painter.setPen(palette.ink0);
    painter.setFont(signFont());
    painter.drawText(geometry.decrement, Qt::AlignCenter, kMinus);
    painter.drawText(geometry.increment, Qt::AlignCenter, kPlus);
    painter.setFont(numberFont());
    painter.drawText(geometry.number, Qt::AlignCenter, text());
    if (KeyboardFocus::showsRing(*this))
        // Over the pill's edge: the stepper keeps no overhang.
        drawFocusRing(painter, geometry.pill.adjusted(2, 2, -2, -2), kCornerRadius - 2);
}

void M8NumberStepper::mousePressEvent(QMouseEvent *event)
{
    // Another button going down while the left one is held also clears m_pressed, which cancels
    // the click.
    m_pressed = event->button() == Qt::LeftButton ? partAt(event->position()) : Part::none;
    if (m_pressed == Part::none)
        event->ignore();
}

void M8NumberStepper::mouseReleaseEvent(QMouseEvent *event)
{
    const Part pressed = std::exchange(m_pressed, Part::none);
    // A click: pressed and released on the same button.
    if (event->button() != Qt::LeftButton || pressed == Part::none ||
        partAt(event->position()) != pressed) {
        event->ignore();
        return;
    }
    accessibleAdjust(pressed == Part::decrement ? -1 : +1);
}

void M8NumberStepper::keyPressEvent(QKeyEvent *event)
{
    // Arrows on the keypad carry KeypadModifier, so that one is let through; with any other
    // modifier the key goes to the base class.
    if (event->modifiers() & ~Qt::KeypadModifier) {
        M8Control::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Right:
        accessibleAdjust(+1);
        return;
    case Qt::Key_Down:
    case Qt::Key_Left:
        accessibleAdjust(-1);
        return;
    case Qt::Key_Home:
    case Qt::Key_End:
        accessibleSetValue(double(event->key() == Qt::Key_Home ? m_lower : m_upper));
        return;
    default:
        M8Control::keyPressEvent(event);
    }
}

void M8NumberStepper::accessibleAdjust(int direction)
{
    const std::optional<qint64> next = direction < 0 ? decremented(m_value, m_lower, m_upper)
                                                     : incremented(m_value, m_lower, m_upper);
    if (next)
        Q_EMIT valueProposed(*next);
}

void M8NumberStepper::accessibleSetValue(double value)
{
    // A double above the largest qint64 would not convert: the range's end stands for it.
    qint64 asked = m_upper;
    // In a range 0 to 10, 3.6 proposes 4 and −2 proposes 0, while 12 skips the conversion and
    // proposes 10.
    if (value < double(m_upper))
        asked = std::clamp(qint64(std::llround(value)), m_lower, m_upper);
    if (asked != m_value)
        Q_EMIT valueProposed(asked);
}

M8NumberStepper::Part M8NumberStepper::partAt(const QPointF &widgetPoint) const
{
    const Layout geometry = currentLayout();
    const QPointF point = widgetPoint - bounds().topLeft();
    if (geometry.decrement.contains(point))
        return Part::decrement;
    if (geometry.increment.contains(point))
        return Part::increment;
    // The number between the buttons belongs to neither, so a press on it is ignored.
    return Part::none;
}

void M8NumberStepper::textChanged()
{
    // Callers store the new value or label first, because the accessible text and the size hint
    // are read back from the members. A longer text can widen the pill, hence the geometry update.
    accessibleValueChanged();
    updateGeometry();
    update();
}

} // namespace quillo
