/*
 * Turns a held peak into the level to draw: 1.5 s after a −6 dB peak gives −16 dB.
 */
#include "design/components/M8LevelHold.h"

namespace quillo {

double M8LevelHold::shown(Clock::TimePoint now) const
{
    const double elapsed = std::chrono::duration<double>(now - at).count();
    if (elapsed <= kHoldSeconds)
        return value;
    return value - kFallDBPerSecond * (elapsed - kHoldSeconds);
}

} // namespace quillo
