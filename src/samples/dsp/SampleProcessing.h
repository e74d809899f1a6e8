#pragma once

#include "samples/dsp/CompressorSettings.h"
#include "samples/dsp/RawCases.h"
#include "samples/dsp/RecordHasher.h"
#include "samples/dsp/SampleEffect.h"
#include "samples/dsp/TapeSettings.h"
#include "samples/dsp/WavChunkRecords.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace quillo {

// A closed range lower … upper (lower ≤ upper when read from JSON).
struct ClosedRange {
    double lower = 0;
    double upper = 0;

    friend bool operator==(const ClosedRange &, const ClosedRange &) = default;
};

enum class LimiterStyle { clean, punch, loud };
inline constexpr std::array<RawCase<LimiterStyle>, 3> kLimiterStyles{{
    {LimiterStyle::clean, "clean"},
    {LimiterStyle::punch, "punch"},
    {LimiterStyle::loud, "loud"},
}};

// A slice marker with the settings of the region that starts at it.
struct SampleSlice {
    double position = 0; // seconds from the start of the trim
    double gainDB = 0;
    bool reverse = false;
    bool normalize = false;
    double fadeIn = 0; // seconds
    double fadeOut = 0;
    double fadeInCurve = 0; // -1 … +1; 0 is linear
    double fadeOutCurve = 0;

    friend bool operator==(const SampleSlice &, const SampleSlice &) = default;
};

// A loop inside the rendered output, in seconds from its start.
struct SampleLoopRegion {
    double start = 0;
    double end = 0;

    friend bool operator==(const SampleLoopRegion &, const SampleLoopRegion &) = default;
};

// Source audio run through the compressor and tape before the output starts.
struct SampleLeadIn {
    struct Stretch {
        double start = 0; // seconds of the source file
        double end = 0;
        bool reverse = false;
        double gainDB = 0;
        std::optional<ClosedRange> normalizing; // seconds of the source
        bool followsNormalize = false;

        friend bool operator==(const Stretch &, const Stretch &) = default;
    };

    std::vector<Stretch> stretches;

    friend bool operator==(const SampleLeadIn &, const SampleLeadIn &) = default;
};

// The edit recipe of one source audio file: everything the sample editor does to it, without
// touching the file. Stored in saved and pending edits, rendered offline and live. The record
// stores any value; the stages that read a field clamp it. A plain value; any thread.
struct SampleProcessing {
    ClosedRange trim; // seconds of the source
    double fadeIn = 0;
    double fadeOut = 0;
    double fadeInCurve = 0;
    double fadeOutCurve = 0;
    std::optional<double> inputGainDB; // absent acts as 0 dB
    double gainDB = 0;
    bool normalize = false;
    bool reverse = false;
    bool loopWholeSample = false;
    std::optional<SampleLoopRegion> loopRegion;
    bool limit = false;
    std::optional<double> limiterCeilingDB;
    std::optional<double> limiterReleaseMS;
    std::optional<bool> limiterAutoRelease;
    std::optional<LimiterStyle> limiterStyle;     // absent: clean
    std::optional<CompressorSettings> compressor; // absent: off
    std::optional<TapeSettings> tape;             // absent: off
    std::optional<SampleLeadIn> leadIn;
    std::optional<double> positionOffset; // seconds on the whole sample's time base
    std::vector<SampleSlice> slices;      // any order
    std::vector<SampleEffect> effects;    // chain order
    bool effectTail = false;

    // One region between slice markers, derived and never stored.
    struct SliceRegion {
        std::int64_t index = 0; // position in the sorted region list, not in `slices`
        double start = 0;       // seconds from the trim start
        double end = 0;
        double gainDB = 0;
        bool reverse = false;
        bool normalize = false;
        double fadeIn = 0; // limited to the region
        double fadeOut = 0;
        double fadeInCurve = 0;
        double fadeOutCurve = 0;

        friend bool operator==(const SliceRegion &, const SliceRegion &) = default;
    };

    // The recipe of `trim` with every other field at its default.
    static SampleProcessing defaultRecipe(ClosedRange trim)
    {
        SampleProcessing recipe;
        recipe.trim = trim;
        return recipe;
    }

    // The regions of a trimmed length of `duration` seconds: the markers inside 0 … duration,
    // sorted stably, each region running to the next marker or the end, fades limited to it.
    // Empty when the duration is not above 0 or no marker lies inside.
    std::vector<SliceRegion> sliceRegions(double duration) const;

    // The inserts that are not bypassed, in chain order.
    std::vector<SampleEffect> activeEffects() const;

    // Derived frame positions (samples/dsp/FramePlan.cpp). Seconds become frames rounded to the
    // nearest, halves away from zero.
    // The trimmed range of a file: first source frame and frame count; absent when empty.
    std::optional<std::pair<std::int64_t, std::int64_t>> trimWindow(std::int64_t fileFrames,
                                                                    double rate) const;
    // The output loop of `frameCount` frames at `rate`; none when the output does not loop.
    std::optional<WavCueChunk::SamplerInfo> loopFrames(std::int64_t frameCount, double rate) const;
    // The cue markers of `slices` inside an output of `frameCount` frames: unique, ascending,
    // at most 128.
    static std::vector<std::uint64_t> markerFrames(const std::vector<SampleSlice> &slices,
                                                   std::int64_t frameCount, double rate);

    // Every field equal; doubles by value (-0 equals +0, a NaN equals nothing).
    friend bool operator==(const SampleProcessing &, const SampleProcessing &) = default;
};

void hashInto(RecordHasher &hasher, const SampleSlice &slice);
void hashInto(RecordHasher &hasher, const SampleLoopRegion &region);
void hashInto(RecordHasher &hasher, const SampleLeadIn::Stretch &stretch);
void hashInto(RecordHasher &hasher, const SampleLeadIn &leadIn);
void hashInto(RecordHasher &hasher, const SampleProcessing &recipe);

} // namespace quillo

template <> struct std::hash<quillo::SampleProcessing> {
    std::size_t operator()(const quillo::SampleProcessing &recipe) const noexcept
    {
        quillo::RecordHasher hasher;
        quillo::hashInto(hasher, recipe);
        return static_cast<std::size_t>(hasher.value());
    }
};
