/*
 * Turns channel levels into two timestamped marks per lane, a peak hold and a falling bar. Each
 * changed update first works out where the old mark has got to by `now`, then keeps that or takes
 * the new peak.
 */
#include "design/components/M8MeterBallistics.h"

#include <algorithm>
#include <chrono>

namespace quillo {

void M8MeterBallistics::update(const std::vector<Channel> &channels, Clock::TimePoint now)
{
    // Unchanged levels leave the marks and their times alone.
    if (channels == m_last)
        return;
    m_last = channels;

    if (channels.empty()) {
        m_holds.fill(std::nullopt);
        m_falls.fill(std::nullopt);
        return;
    }

    // Channels past the second are ignored.
    const int lanes = std::min<int>(int(channels.size()), kLaneCount);
    for (int i = 0; i < lanes; ++i) {
        const double peak = channels[std::size_t(i)].peakDB;

        std::optional<Mark> &hold = m_holds[std::size_t(i)];
        if (hold) {
            // A NaN on either side keeps the hold.
            if (hold->shown(now) <= peak)
                hold = Mark{peak, now};
        } else if (peak >= kFloorDB) {
            hold = Mark{peak, now};
        }

        std::optional<Mark> &fall = m_falls[std::size_t(i)];
        double decayed = kFloorDB;
        if (fall) {
            const double elapsed = std::chrono::duration<double>(now - fall->at).count();
            // A bar at −10 has fallen 2 dB to −12 after 0.17 s: a peak of −20 leaves it there, one
            // of −5 lifts it. An earlier `now` counts as no time passed.
            decayed = fall->value - kBarFallDBPerSecond * std::max(0.0, elapsed);
        }
        double level = peak <= decayed ? decayed : peak;
        if (level <= kFloorDB)
            level = kFloorDB;
        fall = Mark{level, now};
    }
}

std::optional<M8MeterBallistics::Mark> M8MeterBallistics::hold(int lane) const
{
    if (lane < 0 || lane >= kLaneCount)
        return std::nullopt;
    return m_holds[std::size_t(lane)];
}

std::optional<M8MeterBallistics::Mark> M8MeterBallistics::fall(int lane) const
{
    if (lane < 0 || lane >= kLaneCount)
        return std::nullopt;
    return m_falls[std::size_t(lane)];
}

} // namespace quillo
