/*
 * Turns pointer, key and accessibility input into proposals and paints the value it was last
 * given. The input handlers leave m_value alone: they emit valueProposed(), and the thumb moves
 * only when setValue() is called with the answer. layout() maps a value to a position and
 * valueAt() maps a position back over the same inset travel, so the two must change together.
 * Presses and drags both end in report(), which chooses between a value and a reset.
 */
#include "design/components/M8Slider.h"

#include "design/Theme.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/M8AdjustKeys.h"
#include "design/components/Paint.h"
#include "design/components/Range.h"

#include <QKeyEvent>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <limits>

namespace quillo {

M8Slider::Layout M8Slider::layout(double width, double value, double lower, double upper)
{
    Layout layout{};
    // The travel is at least 1, so a slider narrower than its two insets causes no division by
    // zero in valueAt(). At width 108 with range 0 to 50, value 20 gives travel 100, fraction 0.4
    // and a thumb centre at 44.
    layout.trackWidth = std::max(width - 2 * kInset, 1.0);
    const double span = upper - lower;
    // The epsilon stands in for an empty span when lower equals upper; a value equal to both then
    // gives fraction 0, the left end.
    layout.fraction = std::clamp(
        (value - lower) / std::max(span, std::numeric_limits<double>::epsilon()), 0.0, 1.0);
    layout.thumbX = kInset + layout.trackWidth * layout.fraction;
    // Hairlines on whole pixels stay sharp; the thumb is centred exactly.
    const double lineY = std::floor((kHeight - 1.0) / 2.0);
    // With height 32 the lines fill the pixel row from 15 to 16, and the thumb spans 12 to 20. The
    // track runs the full width, beyond the thumb's travel.
    layout.track = QRectF(0, lineY, width, 1.0);
    layout.fill = QRectF(0, lineY, layout.thumbX, 1.0);
    layout.thumb =
        QRectF(layout.thumbX - kThumbSize / 2, (kHeight - kThumbSize) / 2, kThumbSize, kThumbSize);
    return layout;
}

double M8Slider::valueAt(double x, double width, double lower, double upper)
{
    const double trackWidth = std::max(width - 2 * kInset, 1.0);
    // Clamping lets a drag run past either end and stay at the limit. At width 108 and range 0 to
    // 50, x = 54 gives fraction 0.5 and value 25.
    const double fraction = std::clamp((x - kInset) / trackWidth, 0.0, 1.0);
    return clamped(lower + (upper - lower) * fraction, lower, upper);
}

double M8Slider::adjusted(double value, double delta, double lower, double upper)
{
    return clamped(value + delta, lower, upper);
}

M8Slider::M8Slider(QWidget *parent) : M8Control(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Tab focus only: a click does not take the focus.
    setFocusPolicy(Qt::TabFocus);
}

void M8Slider::setValue(double value)
{
    // An owner that hands back the value already shown causes no repaint and no announcement.
    if (value == m_value)
        return;
    m_value = value;
    update();
    accessibleValueChanged();
}

void M8Slider::setRange(double lower, double upper)
{
    // The value is not pulled into the new range: 80 in a range of 0 to 50 is drawn at the right
    // end, while value() still returns 80.
    m_lower = lower;
    m_upper = upper;
    update();
}

void M8Slider::setStep(double step)
{
    m_step = step;
}

void M8Slider::setFormat(Format format)
{
    m_format = std::move(format);
}

QString M8Slider::formattedValue() const
{
    return m_format ? m_format(m_value) : QString::number(m_value);
}

void M8Slider::increment()
{
    // At the upper end this still emits, proposing the upper limit again.
    Q_EMIT valueProposed(adjusted(m_value, accessibilityStep(), m_lower, m_upper));
}

void M8Slider::decrement()
{
    Q_EMIT valueProposed(adjusted(m_value, -accessibilityStep(), m_lower, m_upper));
}

void M8Slider::accessibleSetValue(double value)
{
    if (value != m_value)
        Q_EMIT valueProposed(value);
}

double M8Slider::accessibilityStep() const
{
    // With no step set, a range of 0 to 1 moves by 0.1.
    return m_step > 0 ? m_step : (m_upper - m_lower) / 10;
}

QSize M8Slider::boundsSizeHint() const
{
    return {96, int(kHeight)};
}

QSize M8Slider::boundsMinimumSizeHint() const
{
    // 9 wide: both insets and one pixel of travel, the same minimum that layout() uses.
    return {int(2 * kInset + 1), int(kHeight)};
}

void M8Slider::paintControl(QPainter &painter)
{
    const M8Theme::Palette &palette = theme().m8Palette();
    const QRectF area = bounds();
    const Layout geometry = layout(area.width(), m_value, m_lower, m_upper);
    painter.translate(area.topLeft());
    painter.fillRect(geometry.track, palette.border1);
    painter.fillRect(geometry.fill, isEnabled() ? theme().m8Accent() : palette.ink3);
    // The thumb's centre falls anywhere; its edges go on device pixels so that it stays sharp.
    painter.fillRect(Paint::snapped(painter, geometry.thumb),
                     Paint::mix(palette.ink1, palette.ink0, hoverAmount()));
    if (KeyboardFocus::showsRing(*this))
        drawFocusRing(painter, geometry.thumb, 1);
}

void M8Slider::keyPressEvent(QKeyEvent *event)
{
    const std::optional<M8AdjustKey> adjust = M8AdjustKey::of(*event);
    if (!adjust) {
        M8Control::keyPressEvent(event);
        return;
    }
    switch (adjust->move) {
    case M8AdjustKey::Move::step:
    case M8AdjustKey::Move::coarseStep: {
        const int steps = adjust->move == M8AdjustKey::Move::coarseStep ? kCoarseSteps : 1;
        // With step 1, a coarse step in direction -1 from 20 proposes 10.
        Q_EMIT valueProposed(
            adjusted(m_value, adjust->direction * steps * accessibilityStep(), m_lower, m_upper));
        break;
    }
    case M8AdjustKey::Move::toLower:
        Q_EMIT valueProposed(m_lower);
        break;
    case M8AdjustKey::Move::toUpper:
        Q_EMIT valueProposed(m_upper);
        break;
    }
}

void M8Slider::mousePressEvent(QMouseEvent *event)
{
    if (!inBounds(event->position()) ||
        !(event->button() == Qt::LeftButton || event->button() == Qt::MiddleButton)) {
        // Ignoring the event lets Qt offer it to the parent widget.
        event->ignore();
        return;
    }
    report(*event);
}

void M8Slider::mouseMoveEvent(QMouseEvent *event)
{
    // There is no bounds check here, so a drag goes on after the pointer leaves the slider.
    if (!(event->buttons() & (Qt::LeftButton | Qt::MiddleButton))) {
        event->ignore();
        return;
    }
    report(*event);
}

void M8Slider::report(const QMouseEvent &event)
{
    // The middle button only ever resets; Alt turns a drag into resetting while it is held.
    const bool middle = !event.buttons().testFlag(Qt::LeftButton);
    if (middle || event.modifiers().testFlag(Qt::AltModifier)) {
        // With resetRequested() unconnected, a left drag with Alt falls through and proposes
        // values as usual, while a middle drag does nothing. With left and middle both held, the
        // drag counts as a left one.
        if (resettable()) {
            Q_EMIT resetRequested();
            return;
        }
        if (middle)
            return;
    }
    const double x = event.position().x() - bounds().left();
    Q_EMIT valueProposed(valueAt(x, bounds().width(), m_lower, m_upper));
}

bool M8Slider::resettable() const
{
    // The signal is looked up once, but its connections are checked on each call, so connecting or
    // disconnecting later takes effect at once.
    static const QMetaMethod signal = QMetaMethod::fromSignal(&M8Slider::resetRequested);
    return isSignalConnected(signal);
}

} // namespace quillo
