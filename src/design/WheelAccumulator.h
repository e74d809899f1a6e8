#pragma once

#include <QPoint>
#include <QPointF>

class QWheelEvent;

namespace quillo {

// Turns wheel events into whole steps. A notched wheel moves one step per notch (120 units of
// angle), however finely a high-resolution wheel splits the notch; a touchpad (pixel deltas)
// moves one step per 8 pixels. Fractions carry over to the next event, truncated toward zero.
// One per control; GUI thread.
class WheelAccumulator
{
public:
    static constexpr int kAnglePerNotch = 120;
    static constexpr double kPixelsPerStep = 8.0;

    // Steps for one event: positive for scrolling up (away from the user). The vertical delta
    // counts; when it is 0 the horizontal one does, negated, except while Alt is held: X11 then
    // reports a vertical wheel as horizontal, and it keeps its sign.
    int steps(const QWheelEvent &event);
    int steps(QPoint angleDelta, QPointF pixelDelta, bool altHeld);

    // Drops the carried fractions.
    void reset();

private:
    int m_angle = 0;
    double m_pixels = 0.0;
};

} // namespace quillo
