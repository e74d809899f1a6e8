/*
 * Turns zoom, recipe and view sizes into waveform bins, frame runs, grid levels and ruler steps.
 * Zoom is first rounded to a rung by zoomRung(), so bin counts change only when the zoom crosses a
 * power of two. frameMapping() reduces a recipe's reversals to whole frames; segments() then cuts
 * a display range into runs of constant source step, while displayOrder() does a like reordering
 * on coarse cells. Results come from the arguments alone; TapTempo is the one type that carries
 * data from call to call.
 */
#include "editor/EditorViewportMath.h"

#include "samples/dsp/RecordHasher.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillo::EditorViewportMath {

using EngineFrames::clampedFrames;

namespace {

// Slack for comparing zooms, so that one a rounding error away from a stop counts as on it:
// 2.0000000001 still gives rung 2.
constexpr double kEpsilon = 1e-9;

// Points per bin at a rung: finer bins once the view is zoomed past 8.
double pointsPerBin(double rung)
{
    return rung > 8 ? 2.0 : 3.0;
}

} // namespace

std::optional<GridLevel> gridLevelFromRaw(int raw)
{
    if (raw < 1 || raw > 8)
        return std::nullopt;
    return static_cast<GridLevel>(raw);
}

std::optional<double> TapTempo::tap(double time)
{
    // A tap at or before the last would make a zero or negative interval, and a long pause would
    // drag the mean down, so both start over with this tap as the first.
    if (!taps.empty() && (time <= taps.back() || time - taps.back() > 2.0))
        taps.clear();
    taps.push_back(time);
    // Keeps the newest eight taps, so the mean spans at most seven intervals and follows a
    // changing tempo.
    if (taps.size() > 8)
        taps.erase(taps.begin(), taps.end() - 8);
    if (taps.size() < 2)
        return std::nullopt;
    // The inner taps cancel out of the mean: taps at 0, 0.5, 1.1 and 1.5 s give 1.5 / 3 = 0.5 s,
    // which is 120 BPM.
    const double interval = (taps.back() - taps.front()) / static_cast<double>(taps.size() - 1);
    // Written as a negation so that NaN is refused too.
    if (!(interval > 0))
        return std::nullopt;
    return 60.0 / interval;
}

double sourceTime(const SampleProcessing &processing, double outputTime)
{
    const double s = processing.trim.lower;
    const double length = processing.trim.upper - s;
    // An inverted trim collapses to its lower edge.
    if (length < 0)
        return s;
    // NaN fails the comparison and becomes 0, as negative times do.
    const double t = outputTime > 0 ? std::min(outputTime, length) : 0.0;
    // With a trim of 2 … 5 s, output time 1 s gives 3 s forwards and 4 s reversed.
    return processing.reverse ? s + length - t : s + t;
}

double zoomRung(double zoom)
{
    // The negated test also catches NaN, and keeps zero and negative values away from log2().
    if (!(zoom > 1 + kEpsilon))
        return 1;
    // Zoom 3 has a log2 of about 1.58, rounded up to 2, so its rung is 4.
    return std::exp2(std::ceil(std::log2(zoom - kEpsilon)));
}

std::vector<double> zoomRungs(double maxZoom)
{
    std::vector<double> rungs;
    // A maximum of 10 gives 1, 2, 4, 8 and then 10. The finiteness test ends the loop when the
    // maximum is infinite.
    for (double r = 1; r < maxZoom - kEpsilon && std::isfinite(r); r *= 2)
        rungs.push_back(r);
    // Added unconditionally, so the list is never empty; steppedZoom() relies on that for front()
    // and back().
    rungs.push_back(std::max(maxZoom, 1.0));
    return rungs;
}

double steppedZoom(int direction, double current, double maxZoom)
{
    if (direction == 0)
        return current;
    const std::vector<double> rungs = zoomRungs(maxZoom);
    // A zoom between stops moves to the neighbouring stop: with stops 1, 2, 4, 8 and 10, zoom 3
    // goes in to 4 and out to 2.
    if (direction > 0) {
        for (const double rung : rungs) {
            if (rung > current + kEpsilon)
                return rung;
        }
        return rungs.back();
    }
    for (auto it = rungs.rbegin(); it != rungs.rend(); ++it) {
        if (*it < current - kEpsilon)
            return *it;
    }
    return rungs.front();
}

int geometryBins(std::optional<int> peakCount, double width, double zoom)
{
    const double rung = zoomRung(zoom);
    // 900 points at zoom 3 use rung 4 and 3 points per bin, giving 1200 bins; at rung 16 the same
    // width gives 7200.
    const double bins = std::trunc(width * rung / pointsPerBin(rung));
    constexpr double kMaxBins = std::numeric_limits<int>::max();
    // Limited while still a double, because converting a value outside the range of int is
    // undefined.
    const int result = std::max(24, static_cast<int>(std::clamp(bins, 0.0, kMaxBins)));
    if (peakCount && *peakCount > 0)
        return std::min(std::max(*peakCount, 24), result);
    return result;
}

bool needsDetail(int peakCount, double width, double zoom)
{
    if (peakCount < 1)
        return false;
    const double rung = zoomRung(zoom);
    // The same quotient as in geometryBins(), before truncation: 900 points at rung 4 want 1200
    // bins, so 1000 peaks are too few.
    return width * rung / pointsPerBin(rung) > peakCount;
}

FrameMapping frameMapping(const SampleProcessing &processing, std::int64_t frameCount,
                          double sampleRate)
{
    FrameMapping mapping;
    mapping.frameCount = std::max<std::int64_t>(frameCount, 0);
    // Returns before `reverse` is set, so such a mapping is the plain identity whatever the recipe
    // says.
    if (!(sampleRate > 0) || frameCount < 1)
        return mapping;
    const auto frameOf = [&](double seconds) {
        return std::clamp<std::int64_t>(clampedFrames(std::round(sampleRate * seconds)), 0,
                                        frameCount);
    };
    const std::int64_t lower = frameOf(processing.trim.lower);
    // An inverted trim becomes an empty range here instead of one of negative length.
    const std::int64_t upper = std::max(frameOf(processing.trim.upper), lower);
    const std::int64_t length = upper - lower;
    const double trimmed = std::max(0.0, processing.trim.upper - processing.trim.lower);
    for (const SampleProcessing::SliceRegion &region : processing.sliceRegions(trimmed)) {
        if (!region.reverse)
            continue;
        const std::int64_t a = std::min(length, frameOf(region.start));
        const std::int64_t b = std::max(std::min(length, frameOf(region.end)), a);
        // Mirroring fewer than two frames changes nothing; leaving such regions out keeps
        // equivalent mappings equal.
        if (b - a >= 2)
            mapping.reversedRegions.push_back({a, b});
    }
    mapping.reverse = processing.reverse;
    if (!mapping.reversedRegions.empty())
        mapping.trim = {lower, upper};
    return mapping;
}

std::vector<FrameSegment> segments(FrameRange display, const FrameMapping &mapping)
{
    const std::int64_t count = mapping.frameCount;
    const std::int64_t start = std::clamp<std::int64_t>(display.lower, 0, count);
    const std::int64_t end = std::clamp<std::int64_t>(display.upper, 0, count);
    std::vector<FrameSegment> result;
    if (start >= end)
        return result;
    const bool regions = !mapping.reversedRegions.empty();
    // Without reversed regions the trim is empty, so this is 0 and the window plays no part below.
    const std::int64_t length = mapping.trim.size();
    // Where the trim window begins on the display: in a mirrored file of 1000 frames, a trim of
    // 100 ..< 400 begins at 600.
    const std::int64_t windowStart =
        mapping.reverse ? count - mapping.trim.upper : mapping.trim.lower;

    std::vector<std::int64_t> cuts{start, end};
    if (regions) {
        cuts.reserve(4 + 2 * mapping.reversedRegions.size());
        cuts.push_back(windowStart);
        cuts.push_back(windowStart + length);
        for (const FrameRange &region : mapping.reversedRegions) {
            cuts.push_back(windowStart + region.lower);
            cuts.push_back(windowStart + region.upper);
        }
        // Cuts beyond the request go, but `start` and `end` stay and become first and last after
        // sorting. Removing duplicates prevents runs of zero length.
        std::erase_if(cuts, [&](std::int64_t cut) { return cut < start || cut > end; });
        std::sort(cuts.begin(), cuts.end());
        cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    }

    result.reserve(cuts.size() - 1);
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
        const std::int64_t a = cuts[i];
        const std::int64_t d = a - windowStart;
        FrameSegment segment{{a, cuts[i + 1]}, a, 1};
        // The cuts fall on every window and region edge, so a run lies wholly inside or outside
        // each, and testing its first frame is enough.
        if (regions && d >= 0 && d < length) {
            std::int64_t inner = d;
            int step = 1;
            for (const FrameRange &region : mapping.reversedRegions) {
                if (region.lower <= d && d < region.upper) {
                    // In region 10 ..< 20, offset 10 shows 19, offset 11 shows 18, and so on down.
                    inner = region.lower + region.upper - 1 - d;
                    step = -1;
                    break;
                }
            }
            if (mapping.reverse) {
                // The whole-sample reverse is applied on top of the region's, so a reversed region
                // runs forwards again: with length 100, the 19 above becomes 80 with step +1.
                inner = length - 1 - inner;
                step = -step;
            }
            segment.source = mapping.trim.lower + inner;
            segment.step = step;
        } else if (mapping.reverse) {
            segment.source = count - 1 - a;
            segment.step = -1;
        }
        result.push_back(segment);
    }
    return result;
}

std::vector<int> displayOrder(int count, int trimLower, int trimUpper,
                              const SampleProcessing &processing)
{
    count = std::max(count, 0);
    const int lower = std::clamp(trimLower, 0, count);
    const int upper = std::clamp(trimUpper, lower, count);
    const int length = upper - lower;

    std::vector<int> order(static_cast<std::size_t>(length));
    for (int i = 0; i < length; ++i)
        order[static_cast<std::size_t>(i)] = i;
    const double trimmed = std::max(0.0, processing.trim.upper - processing.trim.lower);
    if (length > 0 && trimmed > 0) {
        const auto cell = [&](double seconds) {
            // Cells are relative to the window: with 100 cells over 2 s, 0.5 s falls on cell 25.
            // The cap keeps std::reverse() inside `order`.
            return std::min<std::int64_t>(length,
                                          clampedFrames(std::trunc(seconds / trimmed * length)));
        };
        for (const SampleProcessing::SliceRegion &region : processing.sliceRegions(trimmed)) {
            if (!region.reverse)
                continue;
            const std::int64_t lo = std::max<std::int64_t>(cell(region.start), 0);
            const std::int64_t hi = std::max(cell(region.end), lo);
            if (hi - lo >= 2)
                std::reverse(order.begin() + lo, order.begin() + hi);
        }
    }

    std::vector<int> result(static_cast<std::size_t>(count));
    int base = lower;
    if (processing.reverse) {
        // The whole file mirrored; the window's output order runs backwards inside it.
        for (int i = 0; i < count; ++i)
            result[static_cast<std::size_t>(i)] = count - 1 - i;
        for (int &entry : order)
            entry = length - 1 - entry;
        // Ten cells with trim 2 ..< 6 put the mirrored window at cell 4. Without reversed slices
        // it shows 2 + 3 = 5, just as the plain mirror does (10 − 1 − 4).
        base = count - upper;
    } else {
        for (int i = 0; i < count; ++i)
            result[static_cast<std::size_t>(i)] = i;
    }
    for (int i = 0; i < length; ++i)
        result[static_cast<std::size_t>(base + i)] = lower + order[static_cast<std::size_t>(i)];
    return result;
}

GridLevel gridLevel(std::optional<GridLevel> chosen, int beatUnit, double bpm,
                    double pointsPerSecond)
{
    if (chosen)
        return *chosen;
    if (beatUnit < 1 || !(bpm > 0))
        return GridLevel::bar;
    struct Step {
        GridLevel level;
        int divisor; // 0: the beat unit itself
    };
    constexpr Step kFinestFirst[] = {
        {GridLevel::sixtyFourth, 64}, {GridLevel::thirtySecond, 32}, {GridLevel::sixteenth, 16},
        {GridLevel::eighth, 8},       {GridLevel::quarter, 4},       {GridLevel::half, 2},
        {GridLevel::beat, 0},
    };
    for (const Step &step : kFinestFirst) {
        if (step.divisor != 0 && step.divisor <= beatUnit)
            continue; // not finer than the beat
        const int divisor = step.divisor != 0 ? step.divisor : beatUnit;
        // A quarter note lasts 60 / bpm seconds, a whole note four times that. At 120 BPM a
        // sixteenth is 0.125 s; at 200 points per second that is 25 points, so it is chosen, after
        // the thirty-second failed with 12.5.
        const double spacing = 60.0 / bpm * 4.0 / divisor;
        if (spacing * pointsPerSecond >= 24)
            return step.level;
    }
    return GridLevel::bar;
}

double tickInterval(double secondsPerPoint, double minimumSpacing)
{
    constexpr double kLadder[] = {0.0001, 0.0002, 0.0005, 0.001, 0.002, 0.005, 0.01,
                                  0.05,   0.1,    0.5,    1,     5,     10};
    if (!(secondsPerPoint > 0))
        return kLadder[0];
    // At 0.002 s per point and 60 points of spacing, 0.12 s is wanted and the step becomes 0.5 s.
    const double wanted = secondsPerPoint * minimumSpacing;
    for (const double step : kLadder) {
        if (step >= wanted)
            return step;
    }
    return 10;
}

ScaledEnvelope scaledEnvelope(double low, double high, double baseFactor, double displayFactor)
{
    if (displayFactor == 1.0) {
        return {std::clamp(high * baseFactor, -1.0, 1.0), std::clamp(low * baseFactor, -1.0, 1.0),
                false, false};
    }
    // A low of −0.8 with factors 1 and 2 scales to −1.6: the bottom is drawn at −1 and flagged as
    // clipped.
    const double g = baseFactor * displayFactor;
    return {std::clamp(high * g, -1.0, 1.0), std::clamp(low * g, -1.0, 1.0), high * g > 1,
            -low * g > 1};
}

float channelSum(std::int64_t frame, const std::vector<std::vector<float>> &channels)
{
    // Not divided by the channel count, so two channels at 0.8 give 1.6.
    float sum = 0;
    for (const std::vector<float> &channel : channels)
        sum += channel[static_cast<std::size_t>(frame)];
    return sum;
}

float channelPeak(std::int64_t frame, const std::vector<std::vector<float>> &channels)
{
    float peak = 0;
    for (const std::vector<float> &channel : channels)
        peak = std::max(peak, std::fabs(channel[static_cast<std::size_t>(frame)]));
    return peak;
}

} // namespace quillo::EditorViewportMath

std::size_t std::hash<quillo::EditorViewportMath::FrameMapping>::operator()(
    const quillo::EditorViewportMath::FrameMapping &mapping) const noexcept
{
    // Takes in the same fields that operator== compares, so equal mappings hash alike. A field
    // added to FrameMapping belongs here only if equality looks at it too.
    quillo::RecordHasher hasher;
    hasher.add(mapping.frameCount);
    hasher.add(mapping.reverse);
    hasher.add(mapping.trim.lower);
    hasher.add(mapping.trim.upper);
    hasher.add(static_cast<std::uint64_t>(mapping.reversedRegions.size()));
    for (const auto &region : mapping.reversedRegions) {
        hasher.add(region.lower);
        hasher.add(region.upper);
    }
    return static_cast<std::size_t>(hasher.value());
}
