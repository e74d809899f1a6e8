#pragma once

#include "samples/dsp/SampleProcessing.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

// The frame-exact form of a recipe: which source frames play in which order and the gain of every
// output frame. Output frames count from the first written frame (0); only `startFrame` is a
// source frame. Built once per render or recipe change; the per-frame lookups allocate nothing.
namespace quillo::SampleProcessor {

// rate × seconds rounded to the nearest frame, halves away from zero.
std::int64_t framesFor(double rate, double seconds) noexcept;

struct FadeRamp {
    std::int64_t frames = 0; // below 1: no ramp
    double curve = 0;        // t becomes t^(4^min(curve, 1)); 0 is linear

    // The ramp value t in 0 … 1 shaped by the curve.
    double shaped(double t) const noexcept;
    friend bool operator==(const FadeRamp &, const FadeRamp &) = default;
};

struct GainSegment {
    std::int64_t startFrame = 0;
    std::int64_t endFrame = 0; // one past the last output frame
    float factor = 1;
    bool reverse = false;
    bool normalize = false;
    FadeRamp fadeIn;
    FadeRamp fadeOut;
    friend bool operator==(const GainSegment &, const GainSegment &) = default;
};

// The largest absolute source sample of each segment's source frames; may be shorter than the
// segment list (a missing entry is not measured).
struct Peaks {
    std::vector<float> segments;
    static const Peaks &none();
    friend bool operator==(const Peaks &, const Peaks &) = default;
};

// Segments tiling 0 ..< rangeFrames: the slice regions and fillers between them.
std::vector<GainSegment> gainSegments(const SampleProcessing &recipe, std::int64_t rangeFrames,
                                      double rate);

// The source frames of `segment` in a range of `rangeFrames` starting at `rangeFirst`.
std::int64_t segmentSourceStart(const GainSegment &segment, std::int64_t rangeFirst,
                                std::int64_t rangeFrames, bool reverse) noexcept;

// The largest magnitude in a channel, NaN samples skipped.
float peakMagnitude(std::span<const float> samples) noexcept;

struct FramePlan {
    std::int64_t startFrame = 0;
    std::int64_t lengthFrames = 0;
    bool reverse = false;
    std::vector<GainSegment> segments;
    FadeRamp windowFadeIn;
    FadeRamp windowFadeOut;
    float scale = 1;
    float outputGain = 1;
    bool outputAfterCompressor = false;
    bool clip = false;

    static const FramePlan &empty();
    static FramePlan make(const SampleProcessing &recipe, std::int64_t fileFrames,
                          const Peaks &peaks, bool clip, double rate);

    // Per frame; `cursor` starts at 0 and is kept by the caller across calls.
    float gain(std::int64_t frame, std::size_t &cursor) const noexcept;
    std::size_t segmentIndex(std::int64_t frame, std::size_t &cursor) const noexcept;
    std::int64_t sourceFrame(std::int64_t frame, std::size_t &cursor) const noexcept;
    std::optional<std::int64_t> outputFrame(std::int64_t source) const noexcept;

    friend bool operator==(const FramePlan &, const FramePlan &) = default;
};

} // namespace quillo::SampleProcessor
