#pragma once

#include <QString>

#include <optional>

namespace quillo {

// A chip tune's window: a closed range of seconds from the start of the song.
struct ChipTimeRange {
    double lower = 0;
    double upper = 0;

    bool operator==(const ChipTimeRange &) const = default;
};

// The parts of a chip tune's window that the pointer can take: its left edge, its right edge and
// the stretch between them.
enum class ChipRangeHandle { start, end, body };

// How far (in points) from an edge the pointer still takes that edge.
inline constexpr double kChipRangeHandleReach = 6.0;

// What lies under the pointer at `x`, with the window's edges drawn at `startX` and `endX`: the
// nearer edge within kChipRangeHandleReach (the end on a tie, so also when the edges coincide),
// else the body strictly between the edges, else nothing.
std::optional<ChipRangeHandle> hitChipRangeHandle(double x, double startX, double endX);

// "m:ss.t": whole minutes (not wrapped at an hour), seconds and tenths, rounded down. Negative
// times and NaN read as 0; times whose tenths do not fit a 64-bit count (infinity) read as the
// largest count.
QString formatChipTime(double seconds);

} // namespace quillo
