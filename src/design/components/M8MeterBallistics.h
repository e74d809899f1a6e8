#pragma once

#include "core/Clock.h"
#include "design/components/M8LevelHold.h"

#include <array>
#include <optional>
#include <vector>

namespace quillo {

// One meter channel's levels in dBFS. Equal only when both levels are equal (NaN never is).
struct M8LevelMeterChannel {
    double peakDB = -120.0;
    double rmsDB = -120.0;

    bool operator==(const M8LevelMeterChannel &) const = default;
};

// The level meter's peak holds and falling bars, per lane (left and right). A hold keeps the
// highest recent peak for a second and then falls at 20 dB/s; the bar rises at once with a new
// peak and falls at 20 dB per 1.7 s, never below the −48 dB floor. Fed with the meter's channel
// levels; an update with the same levels as the last one changes nothing. GUI thread.
class M8MeterBallistics
{
public:
    using Mark = M8LevelHold;
    using Channel = M8LevelMeterChannel;

    static constexpr int kLaneCount = 2;
    static constexpr double kFloorDB = -48.0;
    static constexpr double kBarFallDBPerSecond = 20.0 / 1.7;

    // Moves both marks of the first two lanes to `now` from `channels`. An empty list clears
    // every mark.
    void update(const std::vector<Channel> &channels, Clock::TimePoint now);

    // Lane `lane`'s hold and bar; none beyond the lanes or before a level arrived.
    std::optional<Mark> hold(int lane) const;
    std::optional<Mark> fall(int lane) const;
    // The levels of the last update that changed anything.
    const std::vector<Channel> &last() const { return m_last; }

private:
    std::array<std::optional<Mark>, kLaneCount> m_holds;
    std::array<std::optional<Mark>, kLaneCount> m_falls;
    std::vector<Channel> m_last;
};

} // namespace quillo
