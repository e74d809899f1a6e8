/*
 * Converts between seconds and frames and maps output time back to source time through the trim
 * and the reverse setting.
 */
#include "audio/EditorViewportMath.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillo::EditorViewportMath {

namespace {

// Frames as an integer, NaN as 0; beyond ±2^62 clamped so later arithmetic cannot overflow.
std::int64_t clampedFrames(double frames)
{
    constexpr double kLimit = 4611686018427387904.0; // 2^62
    if (std::isnan(frames))
        return 0;
    return static_cast<std::int64_t>(std::clamp(frames, -kLimit, kLimit));
}

} // namespace

FrameRange frameRange(double start, double end, double rate)
{
    const std::int64_t lower = std::max<std::int64_t>(0, clampedFrames(std::round(start * rate)));
    const std::int64_t upper = std::max(lower + 1, clampedFrames(std::round(end * rate)));
    return {lower, upper};
}

double sourceTime(const SampleProcessing &processing, double outputTime)
{
    const double s = processing.trim.lower;
    const double length = processing.trim.upper - s;
    // An inverted trim has no length to map into, so every output time gives its start.
    if (length < 0)
        return s;
    // NaN fails the comparison and becomes 0.
    const double t = outputTime > 0 ? std::min(outputTime, length) : 0.0;
    // With a trim of 2 to 10 and t = 3, forward gives 5 and reversed gives 2 + 8 - 3 = 7.
    return processing.reverse ? s + length - t : s + t;
}

std::int64_t truncatedFrames(double seconds, double rate)
{
    return clampedFrames(std::trunc(seconds * rate));
}

} // namespace quillo::EditorViewportMath
