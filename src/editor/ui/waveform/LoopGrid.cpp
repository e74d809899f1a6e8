/*
 * Works out where the lines of the tempo grid fall, what kind each line is and how strongly it
 * shows. lineSpacing() turns tempo and time signature into seconds, lineRange() uses it to pick
 * the line numbers for a stretch of content, and lineKind() classes such a number by whole-number
 * arithmetic alone. Nothing is stored between calls.
 */
#include "editor/ui/waveform/LoopGrid.h"

#include <algorithm>
#include <cmath>

namespace quillo {

namespace {

// Lines per whole note at a subdivision level; 0 for bar and beat.
int subdivisionDivisor(EditorViewportMath::GridLevel level)
{
    using Level = EditorViewportMath::GridLevel;
    switch (level) {
    case Level::half:
        return 2;
    case Level::quarter:
        return 4;
    case Level::eighth:
        return 8;
    case Level::sixteenth:
        return 16;
    case Level::thirtySecond:
        return 32;
    case Level::sixtyFourth:
        return 64;
    case Level::bar:
    case Level::beat:
        break;
    }
    return 0;
}

} // namespace

double LoopGrid::lineSpacing() const
{
    if (!(bpm > 0) || unit < 1)
        return 0;
    // A whole note lasts four quarter beats: 2 seconds at 120 bpm. In 3/4 that makes a bar 1.5
    // seconds, a beat 0.5 and an eighth 0.25.
    const double whole = 60.0 / bpm * 4;
    switch (level) {
    case EditorViewportMath::GridLevel::bar:
        return whole / unit * std::max(beatsPerBar, 1);
    case EditorViewportMath::GridLevel::beat:
        return whole / unit;
    default:
        // Bar and beat are handled above, so the divisor is not 0 for the named levels that get
        // here.
        return whole / subdivisionDivisor(level);
    }
}

std::pair<std::int64_t, std::int64_t> LoopGrid::lineRange(double lower, double upper,
                                                          double pointsPerSecond) const
{
    const double spacing = lineSpacing();
    if (!(spacing > 0) || !(pointsPerSecond > 0) || !(windowStart < windowEnd))
        return {0, 0};
    const double limit = 1e15; // keeps the conversions below defined
    const auto index = [limit](double value) {
        return static_cast<std::int64_t>(std::clamp(value, -limit, limit));
    };
    // The number of the last line in the window. The small addition keeps a line that falls on the
    // window's end when the division comes out a hair too low.
    const std::int64_t count = index(std::floor((windowEnd - windowStart) / spacing + 1e-6));
    const std::int64_t first = index(std::floor((lower / pointsPerSecond - windowStart) / spacing));
    const std::int64_t last = index(std::ceil((upper / pointsPerSecond - windowStart) / spacing));
    const std::int64_t from = std::max<std::int64_t>(first, 0);
    // One past the last line: with 2 second spacing, a window from 0 to 8, 50 points per second
    // and content 100 to 300, first is 1, last is 3 and the result is {1, 4}.
    const std::int64_t to = std::min(last, count) + 1;
    if (to <= from)
        return {0, 0};
    return {from, std::min(to, from + kMaxLines)};
}

LoopGrid::LineKind LoopGrid::lineKind(std::int64_t k) const
{
    const std::int64_t perBar = std::max(beatsPerBar, 1);
    switch (level) {
    case EditorViewportMath::GridLevel::bar:
        return LineKind::bar;
    case EditorViewportMath::GridLevel::beat:
        return k % perBar == 0 ? LineKind::bar : LineKind::beat;
    default:
        break;
    }
    const std::int64_t d = subdivisionDivisor(level);
    const std::int64_t n = k * (unit > 0 ? unit : 1);
    if (n % (d * perBar) == 0)
        return LineKind::bar;
    return n % d != 0 ? LineKind::subdivision : LineKind::beat;
}

double LoopGrid::contrastOpacity(double contrast)
{
    // Zero, negative and NaN contrast share the lowest value, so the lines fade but do not vanish.
    if (!(contrast > 0))
        return 0.08;
    return 0.08 + 0.92 * std::min(contrast, 1.0);
}

double LoopGrid::lineOpacity(LineKind kind, double contrast)
{
    const double a = contrastOpacity(contrast);
    switch (kind) {
    case LineKind::bar:
        return 0.9 * a;
    case LineKind::beat:
        return 0.72 * a;
    case LineKind::subdivision:
        break;
    }
    return 0.5 * a;
}

} // namespace quillo
