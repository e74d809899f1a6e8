#pragma once

#include "core/Clock.h"

namespace quillo {

// A held peak: the level and when it was taken. It shows its level for a second and then falls
// at 20 dB per second, without end, until a newer peak replaces it.
struct M8LevelHold {
    static constexpr double kHoldSeconds = 1.0;
    static constexpr double kFallDBPerSecond = 20.0;

    double value = 0.0; // dB
    Clock::TimePoint at;

    bool operator==(const M8LevelHold &) const = default;

    // The level shown at `now`. A clock that went backwards shows the held value.
    double shown(Clock::TimePoint now) const;
};

} // namespace quillo
