/*
 * Picks the delta a wheel event carries and turns it into a scroll distance or whole zoom steps,
 * keeping the zoom remainder for the next call.
 */
#include "editor/ui/waveform/WaveformWheel.h"

#include <cmath>

namespace quillo {

WaveformWheel::Result WaveformWheel::take(QPointF pixelDelta, QPointF angleDelta,
                                          Qt::KeyboardModifiers modifiers)
{
    const bool precise = !pixelDelta.isNull();
    const QPointF delta = precise ? pixelDelta : angleDelta;
    if (modifiers & Qt::AltModifier) {
        const double dy = delta.y() != 0 ? delta.y() : delta.x();
        if (dy == 0)
            return {true, 0, 0};
        double &pending = precise ? m_pendingPrecise : m_pendingUnits;
        const double perStep = precise ? kPointsPerStep : kUnitsPerNotch;
        pending += dy;
        // Truncation goes toward zero in both directions: a pending 10 at 4 per step gives 2 steps
        // and leaves 2, while -10 gives -2 and leaves -2.
        const double steps = std::trunc(pending / perStep);
        pending -= steps * perStep;
        return {true, 0, static_cast<int>(steps)};
    }
    double dx = delta.x();
    if (dx == 0 && (modifiers & Qt::ShiftModifier))
        dx = delta.y();
    if (dx == 0)
        return {};
    return {true, precise ? -dx : -kPointsPerNotch * dx / kUnitsPerNotch, 0};
}

} // namespace quillo
