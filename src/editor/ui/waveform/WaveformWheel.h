#pragma once

#include <QPointF>
#include <Qt>

namespace quillo {

// Turns wheel and touchpad events into a sideways scroll or display-zoom steps. A precise
// delta (touchpad, smooth scrolling) counts in points: 4 points of vertical scroll with Alt make
// one step of 1 dB. A line wheel counts in eighths of a degree: 120 make one notch, and a
// high-resolution wheel's small deltas add up to a notch before they step. With Alt held X11
// hands the vertical wheel in on the horizontal axis, so the vertical amount is y, else x.
// Without Alt a horizontal scroll, or a vertical one with Shift, moves the content: a precise
// delta by its own points, a line notch by 16 points. GUI thread.
class WaveformWheel
{
public:
    static constexpr double kPointsPerStep = 4;
    static constexpr double kUnitsPerNotch = 120;
    static constexpr double kPointsPerNotch = 16;

    struct Result {
        bool consumed = false; // false: the event goes on to the enclosing views
        double scroll = 0;     // points to add to the scroll offset
        int zoomSteps = 0;     // display-zoom steps, 1 dB each
        friend bool operator==(const Result &, const Result &) = default;
    };

    // `pixelDelta` is null for a line wheel.
    Result take(QPointF pixelDelta, QPointF angleDelta, Qt::KeyboardModifiers modifiers);

    double pendingPrecise() const { return m_pendingPrecise; }
    double pendingUnits() const { return m_pendingUnits; }

private:
    double m_pendingPrecise = 0;
    double m_pendingUnits = 0;
};

} // namespace quillo
