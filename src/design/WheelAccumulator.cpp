/*
 * Adds each event's delta to one of two running sums, pixels or angle, takes the whole steps out
 * and leaves the remainder for the next event.
 */
#include "design/WheelAccumulator.h"

#include <QWheelEvent>

#include <cmath>

namespace quillo {

namespace {

template <typename T> T chosenAxis(T vertical, T horizontal, bool altHeld)
{
    if (vertical != T(0))
        return vertical;
    return altHeld ? horizontal : -horizontal;
}

} // namespace

int WheelAccumulator::steps(const QWheelEvent &event)
{
    return steps(event.angleDelta(), event.pixelDelta(),
                 event.modifiers().testFlag(Qt::AltModifier));
}

int WheelAccumulator::steps(QPoint angleDelta, QPointF pixelDelta, bool altHeld)
{
    // An event with a pixel delta leaves m_angle alone, so one movement is not counted in both
    // sums.
    if (!pixelDelta.isNull()) {
        m_pixels += chosenAxis(pixelDelta.y(), pixelDelta.x(), altHeld);
        const double whole = std::trunc(m_pixels / kPixelsPerStep);
        // With 5 carried, a delta of 14 makes 19: two steps go out and 3 stays; -19 gives -2 and
        // keeps -3.
        m_pixels -= whole * kPixelsPerStep;
        return int(whole);
    }
    m_angle += chosenAxis(angleDelta.y(), angleDelta.x(), altHeld);
    const int whole = m_angle / kAnglePerNotch; // C++ division truncates toward zero
    m_angle -= whole * kAnglePerNotch;
    return whole;
}

void WheelAccumulator::reset()
{
    m_angle = 0;
    m_pixels = 0.0;
}

} // namespace quillo
