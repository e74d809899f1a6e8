/*
 * Turns a recipe into frame arithmetic. The trim window picks the source range, gainSegments tiles
 * it with adjoining output segments, and FramePlan::make folds normalization, gains and fades into
 * one plan. Per output frame, gain and sourceFrame then look up the segment through a cursor the
 * caller keeps, and outputFrame inverts sourceFrame. Times in seconds become frames through
 * framesFor throughout, so equal times land on equal frames. The last part derives the trim
 * window, the loop and the marker frames.
 */
#include "samples/dsp/FramePlan.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillo {
namespace SampleProcessor {
namespace {

constexpr double kLn4 = 1.3862943611198906;

float dbGain(double dB)
{
    return static_cast<float>(std::pow(10.0, dB / 20));
}

// A zero, negative or NaN duration gives 0 frames, which means no ramp; a long one is cut to the
// frames available.
FadeRamp rampOf(std::int64_t available, double rate, double seconds, double curve)
{
    return {seconds > 0 ? std::min(available, framesFor(rate, seconds)) : 0, curve};
}

// The value of a ramp `frames` long at `offset` frames from its silent end.
double rampValue(const FadeRamp &ramp, std::int64_t offset)
{
    // Callers make sure that ramp.frames is at least 1, so this never divides by zero. A linear
    // ramp of 4 frames yields 0, 0.25, 0.5 and 0.75; full gain starts on the frame after it.
    const double t = std::clamp(static_cast<double>(std::max<std::int64_t>(offset, 0)) /
                                    static_cast<double>(ramp.frames),
                                0.0, 1.0);
    return ramp.shaped(t);
}

// Window and segment ramps: fade-in over the first frames, fade-out over the last.
double rampsAt(const FadeRamp &in, const FadeRamp &out, std::int64_t offset, std::int64_t length)
{
    double w = 1;
    if (in.frames >= 1 && offset < in.frames)
        w = rampValue(in, offset);
    // Counted back from the last frame, so a fade-out ends on exactly 0. Where both ramps cover a
    // frame, their values multiply.
    const std::int64_t rest = (length - 1) - offset;
    if (out.frames >= 1 && rest < out.frames)
        w *= rampValue(out, rest);
    return w;
}

} // namespace

std::int64_t framesFor(double rate, double seconds) noexcept
{
    const double product = std::round(rate * seconds);
    // NaN and infinite products count as frame 0.
    if (!std::isfinite(product))
        return 0;
    // The literal is 2^63, one more than the largest int64. Casting a double outside the integer's
    // range is undefined, so both ends saturate first.
    if (product >= 9.2233720368547758e18)
        return std::numeric_limits<std::int64_t>::max();
    if (product <= -9.2233720368547758e18)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(product);
}

double FadeRamp::shaped(double t) const noexcept
{
    if (curve == 0 || std::isnan(curve))
        return t;
    // The exponent stays within 0.25 … 4. At t = 0.5 a curve of 1 gives 0.5^4 = 0.0625, and a
    // curve of -1 gives 0.5^0.25, about 0.84.
    const double e = curve <= -1 ? 0.25 : std::exp(std::min(curve, 1.0) * kLn4);
    return std::pow(t, e);
}

const Peaks &Peaks::none()
{
    static const Peaks shared;
    return shared;
}

// Walks the regions in order with `cursor` at the end of the tiled part. The result has no gaps or
// overlaps, and a range of at least one frame gives at least one segment, which the plan's lookups
// rely on.
std::vector<GainSegment> gainSegments(const SampleProcessing &recipe, std::int64_t rangeFrames,
                                      double rate)
{
    std::vector<GainSegment> segments;
    const std::int64_t length = rangeFrames;
    if (length < 1)
        return segments;
    const double duration = rate > 0 ? static_cast<double>(length) / rate : 0;
    const auto regions = recipe.sliceRegions(duration);
    // A region adds at most itself and one filler before it; the last filler makes the + 1.
    segments.reserve(regions.size() * 2 + 1);
    std::int64_t cursor = 0;
    const auto filler = [&](std::int64_t end) {
        if (cursor < end)
            segments.push_back({cursor, end, 1, false, false, {}, {}});
    };
    for (const auto &region : regions) {
        // The start can't go back before the cursor, so an overlapping region loses its beginning:
        // with the cursor at 100, a region over 80 … 150 becomes 100 … 150.
        const std::int64_t s = std::min(std::max(framesFor(rate, region.start), cursor), length);
        const std::int64_t e = std::min(std::max(s, framesFor(rate, region.end)), length);
        filler(s);
        // The region rounded or clamped to nothing. The cursor must still move past the filler
        // just added, because filler leaves it alone and the next one would cover the same frames
        // again.
        if (s >= e) {
            cursor = e;
            continue;
        }
        const std::int64_t n = e - s;
        const FadeRamp in = rampOf(n, rate, region.fadeIn, region.fadeInCurve);
        FadeRamp out = rampOf(n, rate, region.fadeOut, region.fadeOutCurve);
        // The fade-in has priority: in 100 frames, fades of 80 and 50 become 80 and 20. rampOf has
        // capped the fade-in at n, so the rest is never negative.
        if (in.frames + out.frames > n)
            out.frames = n - in.frames;
        segments.push_back(
            {s, e, dbGain(region.gainDB), region.reverse, region.normalize, in, out});
        cursor = e;
    }
    filler(length);
    return segments;
}

// The result is the lowest source frame of the segment, whichever way it plays. In a reversed
// range of 100 frames, output frames 0 … 29 come from source frames 70 … 99, so the start is
// rangeFirst + 70.
std::int64_t segmentSourceStart(const GainSegment &segment, std::int64_t rangeFirst,
                                std::int64_t rangeFrames, bool reverse) noexcept
{
    return rangeFirst + (reverse ? rangeFrames - segment.endFrame : segment.startFrame);
}

float peakMagnitude(std::span<const float> samples) noexcept
{
    // A NaN magnitude never compares greater, so NaN samples are skipped.
    float peak = 0;
    for (const float x : samples) {
        const float magnitude = std::fabs(x);
        peak = magnitude > peak ? magnitude : peak;
    }
    return peak;
}

const FramePlan &FramePlan::empty()
{
    static const FramePlan shared;
    return shared;
}

FramePlan FramePlan::make(const SampleProcessing &recipe, std::int64_t fileFrames,
                          const Peaks &peaks, bool clip, double rate)
{
    const auto window = recipe.trimWindow(fileFrames, rate);
    if (!window)
        return empty();
    FramePlan plan;
    plan.startFrame = window->first;
    plan.lengthFrames = window->second;
    const std::int64_t length = plan.lengthFrames;
    plan.segments = gainSegments(recipe, length, rate);

    float m = 0;
    // Peaks are matched by index, so they must be measured on the segments this recipe, window and
    // rate produce. `m` collects the largest peak after segment normalization but before segment
    // gains. With peaks of 0.5 (normalized) and 0.25 (not), the first factor doubles and m is 1.
    for (std::size_t i = 0; i < plan.segments.size() && i < peaks.segments.size(); ++i) {
        GainSegment &segment = plan.segments[i];
        const float p = peaks.segments[i];
        // A silent segment has a peak of 0 and keeps its factor, which also avoids dividing by
        // zero.
        if (segment.normalize && p > 0) {
            const float inverse = 1.0f / p;
            segment.factor *= inverse;
            m = std::max(m, p * inverse);
        } else if (p > m) {
            m = p;
        }
    }
    // The input gain comes on top of normalization and so shifts the normalized level.
    plan.scale = recipe.normalize && m > 0 ? 1.0f / m : 1.0f;
    if (recipe.inputGainDB)
        plan.scale *= dbGain(*recipe.inputGainDB);

    plan.windowFadeIn = rampOf(length, rate, recipe.fadeIn, recipe.fadeInCurve);
    plan.windowFadeOut = rampOf(length, rate, recipe.fadeOut, recipe.fadeOutCurve);
    if (plan.windowFadeIn.frames + plan.windowFadeOut.frames > length)
        plan.windowFadeOut.frames = length - plan.windowFadeIn.frames;
    plan.outputGain = dbGain(recipe.gainDB);
    // With a compressor or tape in the recipe, gain() leaves outputGain out, and it has to be
    // applied after those stages.
    plan.outputAfterCompressor = recipe.compressor.has_value() || recipe.tape.has_value();
    plan.reverse = recipe.reverse;
    plan.clip = clip;
    return plan;
}

// Steps from the last segment found, so consecutive frames cost almost nothing, while a seek walks
// over the segments in between. A cursor left from a longer plan is clamped first. Frames outside
// the plan get the first or last segment, and an empty list gives 0.
std::size_t FramePlan::segmentIndex(std::int64_t frame, std::size_t &cursor) const noexcept
{
    std::size_t c = std::min(cursor, segments.empty() ? 0 : segments.size() - 1);
    while (c + 1 < segments.size() && frame >= segments[c].endFrame)
        ++c;
    while (c > 0 && frame < segments[c].startFrame)
        --c;
    cursor = c;
    return c;
}

float FramePlan::gain(std::int64_t frame, std::size_t &cursor) const noexcept
{
    float g = outputAfterCompressor ? scale : scale * outputGain;
    g *= static_cast<float>(rampsAt(windowFadeIn, windowFadeOut, frame, lengthFrames));
    if (segments.empty())
        return g;
    const GainSegment &segment = segments[segmentIndex(frame, cursor)];
    // Segment fades run in output time, so a reversed segment still fades in where it starts
    // playing.
    const double v = rampsAt(segment.fadeIn, segment.fadeOut, frame - segment.startFrame,
                             segment.endFrame - segment.startFrame);
    return static_cast<float>((g * segment.factor) * v);
}

std::int64_t FramePlan::sourceFrame(std::int64_t frame, std::size_t &cursor) const noexcept
{
    if (segments.empty())
        return startFrame + frame;
    const GainSegment &segment = segments[segmentIndex(frame, cursor)];
    const std::int64_t base = segmentSourceStart(segment, startFrame, lengthFrames, reverse);
    const std::int64_t offset = frame - segment.startFrame;
    const std::int64_t length = segment.endFrame - segment.startFrame;
    // Two reversals cancel out: a reversed segment in a reversed plan plays its source frames
    // forwards, from the base up.
    return segment.reverse == reverse ? base + offset : base + (length - 1 - offset);
}

std::optional<std::int64_t> FramePlan::outputFrame(std::int64_t source) const noexcept
{
    if (segments.empty()) {
        const std::int64_t frame = source - startFrame;
        if (frame >= 0 && frame < lengthFrames)
            return frame;
        return std::nullopt;
    }
    // The segments' source ranges don't overlap, so the first match is the only one.
    for (const GainSegment &segment : segments) {
        const std::int64_t base = segmentSourceStart(segment, startFrame, lengthFrames, reverse);
        const std::int64_t length = segment.endFrame - segment.startFrame;
        if (source < base || source >= base + length)
            continue;
        const std::int64_t k = source - base;
        return segment.reverse == reverse ? segment.startFrame + k
                                          : segment.startFrame + (length - 1 - k);
    }
    return std::nullopt;
}

} // namespace SampleProcessor

using SampleProcessor::framesFor;

namespace {
constexpr std::size_t kMostMarkers = 128;
}

std::optional<std::pair<std::int64_t, std::int64_t>>
SampleProcessing::trimWindow(std::int64_t fileFrames, double rate) const
{
    // Written as a negated comparison so that a NaN rate is rejected too.
    if (!(rate > 0) || fileFrames < 1)
        return std::nullopt;
    const double duration = static_cast<double>(fileFrames) / rate;
    double lo = trim.lower;
    const double hi = trim.upper;
    double bound = 0;
    if (lo >= 0) {
        bound = std::min(hi, duration);
        // Rejects an empty or inverted trim, and one that starts at or after the end of the file.
        if (!(lo < bound))
            return std::nullopt;
    } else {
        lo = 0;
        if (hi < duration) {
            if (!(hi > 0))
                return std::nullopt;
            bound = hi;
        } else {
            bound = duration;
        }
    }
    const std::int64_t first = framesFor(rate, lo);
    // A trim reaching the end of the file uses the frame count itself, with no rounding. At 48000
    // Hz, a trim of 0.25 … 2 s on 48000 frames gives first 12000, end 48000 and count 36000.
    const std::int64_t end = duration <= bound ? fileFrames : framesFor(rate, bound);
    const std::int64_t count = std::min(end - first, fileFrames - first);
    // Both ends of a very short trim can round to the same frame.
    if (count < 1)
        return std::nullopt;
    return std::pair{first, count};
}

std::optional<WavCueChunk::SamplerInfo> SampleProcessing::loopFrames(std::int64_t frameCount,
                                                                     double rate) const
{
    if (loopRegion && frameCount >= 2) {
        const std::int64_t s = framesFor(rate, loopRegion->start);
        // The loop's end is inclusive: at 1000 Hz, 0.1 … 0.2 s gives frames 100 … 199. A region of
        // fewer than two frames yields no loop at all, even when loopWholeSample is set.
        const std::int64_t e = std::min(frameCount, framesFor(rate, loopRegion->end)) - 1;
        if (s < 0 || e < s + 1)
            return std::nullopt;
        return WavCueChunk::SamplerInfo{rate, frameCount, WavCueChunk::SamplerInfo::Range{s, e}};
    }
    if (loopWholeSample)
        return WavCueChunk::SamplerInfo{rate, frameCount, std::nullopt};
    return std::nullopt;
}

std::vector<std::uint64_t> SampleProcessing::markerFrames(const std::vector<SampleSlice> &slices,
                                                          std::int64_t frameCount, double rate)
{
    std::vector<std::uint64_t> markers;
    for (const SampleSlice &slice : slices) {
        // Skips negative and NaN positions.
        if (!(slice.position >= 0))
            continue;
        const std::int64_t f = framesFor(rate, slice.position);
        if (f >= 0 && f < frameCount)
            markers.push_back(static_cast<std::uint64_t>(f));
    }
    // unique removes only neighbouring duplicates, so the sort comes first. Slices that round to
    // the same frame share one marker, and the cut below keeps the earliest ones.
    std::sort(markers.begin(), markers.end());
    markers.erase(std::unique(markers.begin(), markers.end()), markers.end());
    if (markers.size() > kMostMarkers)
        markers.resize(kMostMarkers);
    return markers;
}

} // namespace quillo
