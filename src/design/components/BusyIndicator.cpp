/*
 * Draws a three-quarter arc whose start angle comes from an endlessly looping animation. Each new
 * value asks for a repaint, and paintControl() reads the angle from the animation. Showing the
 * widget and a change of the reduced motion setting both go through updateTurning(), which decides
 * whether it runs; hiding stops it.
 */
#include "design/components/BusyIndicator.h"

#include "design/ReduceMotion.h"
#include "design/Theme.h"

#include <QPainter>

#include <cmath>

namespace quillo {

BusyIndicator::BusyIndicator(QWidget *parent) : M8Control(parent)
{
    m_turn.setStartValue(0.0);
    m_turn.setEndValue(360.0);
    m_turn.setDuration(kTurnMs);
    m_turn.setLoopCount(-1);
    connect(&m_turn, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connect(&ReduceMotionNotifier::instance(), &ReduceMotionNotifier::changed, this,
            &BusyIndicator::updateTurning);
}

QSize BusyIndicator::boundsSizeHint() const
{
    const int side = static_cast<int>(std::ceil(kSide));
    return QSize(side, side);
}

QString BusyIndicator::accessibleFallbackName() const
{
    return QStringLiteral("Busy");
}

void BusyIndicator::addAccessibleStates(QAccessible::State &state) const
{
    state.busy = true;
}

void BusyIndicator::paintControl(QPainter &painter)
{
    // The pen is 2.0 wide and reaches 1.0 outside the box, so an inset of 1.5 keeps the stroke
    // within the bounds.
    const QRectF box = bounds().adjusted(1.5, 1.5, -1.5, -1.5);
    QPen pen(theme().m8Accent(), 2.0, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    // Negated below to turn clockwise: at 90 the arc starts at -1440 sixteenths, which is 6
    // o'clock.
    const double angle = m_turn.currentValue().toDouble();
    // Qt counts angles counter-clockwise in sixteenths of a degree.
    painter.drawArc(box, static_cast<int>(-angle * 16), 270 * 16);
}

void BusyIndicator::showEvent(QShowEvent *event)
{
    M8Control::showEvent(event);
    updateTurning();
}

void BusyIndicator::hideEvent(QHideEvent *event)
{
    m_turn.stop();
    M8Control::hideEvent(event);
}

void BusyIndicator::updateTurning()
{
    // Starting a running animation does nothing, so a repeated call does not throw the arc back to
    // 0.
    if (isVisible() && !reduceMotion())
        m_turn.start();
    else
        m_turn.stop();
}

} // namespace quillo
