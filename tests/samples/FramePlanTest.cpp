/*
 * Checks how a processing recipe becomes a frame-exact plan: seconds are rounded to frames, the
 * range is trimmed to the file, and slices split it into gap-free segments that carry a factor,
 * fades, normalisation and reversal. A plan is built from a recipe, a frame count and peaks, then
 * queried per output frame through a cursor that the caller owns and passes back in. The peaks
 * come from hand-written numbers, a real sound file or a buffer, and the last two must agree.
 */
#include "samples/dsp/FramePlan.h"

#include "core/Cancellation.h"
#include "samples/FramePeaks.h"
#include "support/AllocationCounter.h"
#include "support/SoundFiles.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <sndfile.h>
#include <stop_token>
#include <utility>
#include <vector>

namespace quillo::frame_plan {
namespace {

using SampleProcessor::FadeRamp;
using SampleProcessor::FramePlan;
using SampleProcessor::GainSegment;
using SampleProcessor::Peaks;

constexpr double kRate = 1000; // one frame per millisecond keeps the numbers readable

SampleProcessing recipeOver(double lower, double upper)
{
    return SampleProcessing::defaultRecipe({lower, upper});
}

SampleSlice sliceAt(double position)
{
    SampleSlice slice;
    slice.position = position;
    return slice;
}

TEST(FramePlanTest, TrimWindowCases)
{
    using Window = std::optional<std::pair<std::int64_t, std::int64_t>>;
    struct Case {
        double lower, upper;
        std::int64_t frames;
        double rate;
        Window expected;
    };
    // Each bound is rounded to the nearest frame and limited to the file, and at least one frame
    // must remain. 0.0004 to 0.0006 s is 0.4 to 0.6 frames, which rounds to 0 and 1 and survives,
    // while 0.0006 to 0.0014 s is four times as long and still collapses. An empty file or a rate
    // of 0 gives no window either.
    const std::vector<Case> cases{
        {-1, 99, 2000, kRate, std::pair<std::int64_t, std::int64_t>{0, 2000}},
        {0.5, 1.25, 2000, kRate, std::pair<std::int64_t, std::int64_t>{500, 750}},
        {-3, 0.25, 2000, kRate, std::pair<std::int64_t, std::int64_t>{0, 250}},
        {0.0004, 0.0006, 2000, kRate, std::pair<std::int64_t, std::int64_t>{0, 1}},
        {0.0006, 0.0014, 2000, kRate, std::nullopt}, // both round to frame 1
        {5, 6, 2000, kRate, std::nullopt},           // beyond the end
        {-2, -1, 2000, kRate, std::nullopt},
        {1, 1, 2000, kRate, std::nullopt},
        {0, 1, 0, kRate, std::nullopt},
        {0, 1, 2000, 0, std::nullopt},
        {1.9995, 5, 2000, kRate, std::nullopt}, // rounds onto the end
    };
    for (const Case &c : cases) {
        EXPECT_EQ(recipeOver(c.lower, c.upper).trimWindow(c.frames, c.rate), c.expected)
            << c.lower << " … " << c.upper << " of " << c.frames;
    }
}

TEST(FramePlanTest, SegmentsTileTheRangeWithFillersAndLimitedFades)
{
    SampleProcessing recipe = recipeOver(0, 10);
    SampleSlice first = sliceAt(0.1);
    first.gainDB = -6;
    first.fadeIn = 0.05;
    first.fadeOut = 0.2; // limited by the region: 100 − 50 frames remain
    first.fadeInCurve = 1;
    SampleSlice second = sliceAt(0.2);
    second.reverse = true;
    second.normalize = true;
    // The slices go in unsorted, yet the segments come out by position. Each slice runs to the
    // next one or to the end, so the slice at 0.1 s covers frames 100 to 199.
    recipe.slices = {second, first, sliceAt(5)}; // the last lies beyond the range
    const auto segments = SampleProcessor::gainSegments(recipe, 400, kRate);
    ASSERT_EQ(segments.size(), 3u);
    EXPECT_EQ(segments[0], (GainSegment{0, 100, 1, false, false, {}, {}}));
    EXPECT_EQ(segments[1].startFrame, 100);
    EXPECT_EQ(segments[1].endFrame, 200);
    EXPECT_FLOAT_EQ(segments[1].factor, static_cast<float>(std::pow(10.0, -6.0 / 20)));
    EXPECT_EQ(segments[1].fadeIn, (FadeRamp{50, 1}));
    EXPECT_EQ(segments[1].fadeOut.frames, 50);
    // The slice at 5 s adds no segment, so this one runs to frame 400. Its factor is still 1
    // although it asks for normalisation, because gainSegments() is given no peaks.
    EXPECT_EQ(segments[2], (GainSegment{200, 400, 1, true, true, {}, {}}));

    EXPECT_TRUE(SampleProcessor::gainSegments(recipe, 0, kRate).empty());
    const auto plain = SampleProcessor::gainSegments(recipeOver(0, 10), 400, kRate);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0], (GainSegment{0, 400, 1, false, false, {}, {}}));
}

TEST(FramePlanTest, CurvesShapeTheRamp)
{
    struct Case {
        double curve, t, expected;
    };
    // The expected values match t raised to 4^curve, with the curve limited to -1 … 1. Curve 1
    // gives 0.5^4 = 0.0625, curve 0.5 gives 0.25^2 = 0.0625, and curve -1 gives the fourth root of
    // 0.0625, which is 0.5. Curves 2 and -7 repeat the results of 1 and -1.
    for (const Case &c : std::initializer_list<Case>{{0, 0.5, 0.5},
                                                     {1, 0.5, 0.0625},
                                                     {2, 0.5, 0.0625},
                                                     {-1, 0.0625, 0.5},
                                                     {-7, 0.0625, 0.5},
                                                     {0.5, 0.25, 0.0625}}) {
        // The extra parentheses keep the comma inside the braces from splitting the macro
        // argument.
        EXPECT_NEAR((FadeRamp{10, c.curve}.shaped(c.t)), c.expected, 1e-12) << c.curve;
    }
}

TEST(FramePlanTest, GainCombinesScaleOutputGainAndRamps)
{
    SampleProcessing recipe = recipeOver(0, 1);
    recipe.gainDB = 6;
    recipe.inputGainDB = -6;
    recipe.fadeIn = 0.1;
    recipe.fadeOut = 0.2;
    FramePlan plan = FramePlan::make(recipe, 1000, Peaks::none(), false, kRate);
    ASSERT_EQ(plan.segments.size(), 1u);
    const float g = plan.scale * plan.outputGain;
    EXPECT_NEAR(g, 1.0f, 1e-6f);
    std::size_t cursor = 0;
    EXPECT_EQ(plan.gain(0, cursor), 0.0f);
    EXPECT_FLOAT_EQ(plan.gain(50, cursor), g * 0.5f);
    EXPECT_FLOAT_EQ(plan.gain(500, cursor), g);
    // The fade-out is measured back from the last frame: (999 - 899) / 200 = 0.5. Measured from
    // 1000 instead, frame 999 would not reach 0.
    EXPECT_FLOAT_EQ(plan.gain(899, cursor), g * static_cast<float>(100.0 / 200));
    EXPECT_EQ(plan.gain(999, cursor), 0.0f);

    // With dynamics the output gain waits for after them.
    recipe.compressor = CompressorSettings{};
    plan = FramePlan::make(recipe, 1000, Peaks::none(), false, kRate);
    EXPECT_TRUE(plan.outputAfterCompressor);
    // Here gain() leaves the output gain out; including it as well would apply it twice, before
    // and after the dynamics.
    EXPECT_FLOAT_EQ(plan.gain(500, cursor), plan.scale);

    // Fades that exceed the range: the fade-out gets what is left; a full fade-in silences 0.
    recipe = recipeOver(0, 1);
    recipe.fadeIn = 0.7;
    recipe.fadeOut = 0.7;
    plan = FramePlan::make(recipe, 1000, Peaks::none(), false, kRate);
    EXPECT_EQ(plan.windowFadeIn.frames, 700);
    EXPECT_EQ(plan.windowFadeOut.frames, 300);
    recipe.fadeIn = 5;
    plan = FramePlan::make(recipe, 1000, Peaks::none(), false, kRate);
    EXPECT_EQ(plan.windowFadeIn.frames, 1000);
    EXPECT_EQ(plan.windowFadeOut.frames, 0);
    EXPECT_EQ(plan.gain(0, cursor), 0.0f);

    EXPECT_EQ(FramePlan::make(recipeOver(5, 6), 1000, Peaks::none(), false, kRate),
              FramePlan::empty());
}

TEST(FramePlanTest, NormalisationPerSliceAndWhole)
{
    SampleProcessing recipe = recipeOver(0, 1);
    SampleSlice loud = sliceAt(0);
    loud.normalize = true;
    SampleSlice quiet = sliceAt(0.5);
    quiet.normalize = true;
    quiet.gainDB = -6;
    recipe.slices = {loud, quiet};
    recipe.normalize = true;
    // One peak per segment, in segment order. Normalising divides by it, so 0.5 gives a factor of
    // 2 and 0.25 gives 4; the slice's own -6 dB then still applies as 10^(-6/20).
    FramePlan plan = FramePlan::make(recipe, 1000, Peaks{{0.5f, 0.25f}}, false, kRate);
    ASSERT_EQ(plan.segments.size(), 2u);
    EXPECT_FLOAT_EQ(plan.segments[0].factor, 2.0f);
    EXPECT_FLOAT_EQ(plan.segments[1].factor, 4.0f * static_cast<float>(std::pow(10, -0.3)));
    EXPECT_NEAR(plan.scale, 1.0f, 1e-6f);

    // Whole-output normalisation to the loudest unnormalised segment; a NaN peak is ignored.
    recipe.slices[0].normalize = false;
    plan = FramePlan::make(recipe, 1000, Peaks{{0.5f, std::nanf("")}}, false, kRate);
    // This is 1 / 0.5, taken from the first segment alone. If the NaN reached a factor, every
    // sample multiplied by it would become NaN.
    EXPECT_FLOAT_EQ(plan.scale, 2.0f);
    EXPECT_FLOAT_EQ(plan.segments[1].factor, static_cast<float>(std::pow(10, -0.3)));

    // Silence: scale stays 1, a normalised silent slice keeps its factor; a missing entry too.
    plan = FramePlan::make(recipe, 1000, Peaks{{0.0f}}, false, kRate);
    // Dividing by a peak of 0 would make the scale infinite.
    EXPECT_EQ(plan.scale, 1.0f);
    EXPECT_FLOAT_EQ(plan.segments[1].factor, static_cast<float>(std::pow(10, -0.3)));
}

TEST(FramePlanTest, MappingsFollowReversalAndInvertEachOther)
{
    // Range 100 ..< 1100 of a 2000-frame file; slices at 0.3 s (reversed) and 0.6 s.
    for (const bool wholeReverse : {false, true}) {
        // Slice positions count from the start of the range in output time, so the slice at 0.3 s
        // begins at output frame 300, which is offset 400 in the file when nothing is reversed.
        SampleProcessing recipe = recipeOver(0.1, 1.1);
        recipe.reverse = wholeReverse;
        SampleSlice reversed = sliceAt(0.3);
        reversed.reverse = true;
        recipe.slices = {reversed, sliceAt(0.6)};
        const FramePlan plan = FramePlan::make(recipe, 2000, Peaks::none(), false, kRate);
        ASSERT_EQ(plan.segments.size(), 3u);
        std::size_t cursor = 0;
        for (std::int64_t f = 0; f < plan.lengthFrames; ++f) {
            const std::int64_t source = plan.sourceFrame(f, cursor);
            ASSERT_GE(source, 100);
            ASSERT_LT(source, 1100);
            // Each output frame must be found again from its source frame. Together with the
            // bounds above, this proves that the 1000 output frames use each of the 1000 range
            // frames exactly once.
            ASSERT_EQ(plan.outputFrame(source), f) << f << (wholeReverse ? " reversed" : "");
        }
        EXPECT_EQ(plan.outputFrame(99), std::nullopt);
        EXPECT_EQ(plan.outputFrame(1100), std::nullopt);
        cursor = 0;
        if (!wholeReverse) {
            EXPECT_EQ(plan.sourceFrame(0, cursor), 100);
            EXPECT_EQ(plan.sourceFrame(300, cursor), 699); // reversed slice 300 ..< 600
            EXPECT_EQ(plan.sourceFrame(599, cursor), 400);
        } else {
            // The whole range backwards; the reversed slice plays forwards inside it.
            EXPECT_EQ(plan.sourceFrame(0, cursor), 1099);
            // Whole reversal alone maps 300 to 1099 - 300 = 799. The slice also flips its own
            // frames 300 to 599, so 300 becomes 599 and lands on 1099 - 599 = 500.
            EXPECT_EQ(plan.sourceFrame(300, cursor), 500);
            EXPECT_EQ(plan.sourceFrame(599, cursor), 799);
            EXPECT_EQ(plan.sourceFrame(999, cursor), 100);
        }
        // The cursor walks backwards as well.
        EXPECT_EQ(plan.segmentIndex(0, cursor), 0u);
    }
    const FramePlan &empty = FramePlan::empty();
    std::size_t cursor = 0;
    EXPECT_EQ(empty.sourceFrame(5, cursor), 5);
    EXPECT_EQ(empty.outputFrame(0), std::nullopt);
}

TEST(FramePlanTest, LoopAndMarkerFrames)
{
    using Info = WavCueChunk::SamplerInfo;
    struct Case {
        std::optional<SampleLoopRegion> region;
        bool whole;
        std::int64_t frames;
        std::optional<Info> expected;
    };
    // Range ends are inclusive: 0.5 s is frame 500, so the loop ends at 499, and an end past the
    // output is cut to 999. 0.1 to 0.1011 s rounds to 100 and 101, a single frame. An info without
    // a range goes with looping the whole sample. A region that starts before 0 gives nothing even
    // with that flag set.
    const std::vector<Case> cases{
        {SampleLoopRegion{0.1, 0.5}, false, 1000, Info{kRate, 1000, Info::Range{100, 499}}},
        {SampleLoopRegion{0.1, 5}, false, 1000, Info{kRate, 1000, Info::Range{100, 999}}},
        {SampleLoopRegion{0.1, 0.1011}, false, 1000, std::nullopt}, // under 2 frames
        {SampleLoopRegion{-0.1, 0.5}, true, 1000, std::nullopt},
        {std::nullopt, true, 1000, Info{kRate, 1000, std::nullopt}},
        {SampleLoopRegion{0, 0.5}, true, 1, Info{kRate, 1, std::nullopt}},
        {std::nullopt, false, 1000, std::nullopt},
    };
    for (const Case &c : cases) {
        SampleProcessing recipe = recipeOver(0, 1);
        recipe.loopRegion = c.region;
        recipe.loopWholeSample = c.whole;
        EXPECT_EQ(recipe.loopFrames(c.frames, kRate), c.expected);
    }

    // 50.2 and 49.8 both round to frame 50 and count once. The marker at -1 s and the one at frame
    // 1000, just past the last frame, are dropped.
    std::vector<SampleSlice> slices{sliceAt(0.5), sliceAt(0.0502), sliceAt(0.0498), sliceAt(-1),
                                    sliceAt(1.0)};
    EXPECT_EQ(SampleProcessing::markerFrames(slices, 1000, kRate),
              (std::vector<std::uint64_t>{50, 500}));
    slices.clear();
    // Markers 2 frames apart, added from last to first. The lowest 128 must survive, 0 to 127 × 2
    // = 254; cutting the list before sorting it would keep the high ones instead.
    for (int i = 199; i >= 0; --i)
        slices.push_back(sliceAt(i * 0.002));
    const auto markers = SampleProcessing::markerFrames(slices, 1000, kRate);
    ASSERT_EQ(markers.size(), 128u);
    EXPECT_EQ(markers.front(), 0u);
    EXPECT_EQ(markers.back(), 254u);
}

TEST(FramePlanTest, FilePeaksPerSegmentFromARealFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ramp.wav"));
    // Stereo: left rises 0 … 0.999, right is -0.2 throughout.
    std::vector<float> samples;
    for (int i = 0; i < 1000; ++i) {
        samples.push_back(static_cast<float>(i) / 1000);
        samples.push_back(-0.2f);
    }
    ASSERT_TRUE(test::writeSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1000, 2, samples));
    AudioFile file = openAudioFileForReading(path);
    AudioBuffer buffer(2, 64); // several reads per segment
    SampleProcessing recipe = recipeOver(0.1, 0.9);
    recipe.slices = {sliceAt(0.2), sliceAt(0.4)};
    for (const bool reverse : {false, true}) {
        recipe.reverse = reverse;
        const auto segments = SampleProcessor::gainSegments(recipe, 800, kRate);
        // Segments are counted in output frames, so with the whole reversed, segment 0 reads the
        // end of the range: file frames 700 to 899, peak 0.899. Forwards it reads 100 to 299, peak
        // 0.299.
        const Peaks peaks = SampleProcessor::filePeaks(segments, file, buffer, 100, 800, reverse);
        // Segments 0 ..< 200, 200 ..< 400, 400 ..< 800 of the range 100 ..< 900.
        const std::vector<float> expected = reverse ? std::vector<float>{0.899f, 0.699f, 0.499f}
                                                    : std::vector<float>{0.299f, 0.499f, 0.899f};
        ASSERT_EQ(peaks.segments.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(peaks.segments[i], expected[i], 1e-6) << i;

        AudioBuffer whole(2, 1000);
        file.seek(0);
        whole.frameLength = file.read(whole.samples.data(), 1000);
        // bufferPeaks() gets all 1000 frames and has to derive the range and the segments from the
        // recipe itself.
        EXPECT_EQ(SampleProcessor::bufferPeaks(whole, kRate, recipe), peaks);
    }
    std::stop_source stop;
    stop.request_stop();
    // The stop was requested before the call, so filePeaks() has to throw instead of returning
    // partial peaks.
    EXPECT_THROW(SampleProcessor::filePeaks(SampleProcessor::gainSegments(recipe, 800, kRate), file,
                                            buffer, 100, 800, false, stop.get_token()),
                 Cancelled);
}

TEST(FramePlanTest, PerFrameLookupsAllocateNothing)
{
    SampleProcessing recipe = recipeOver(0, 10);
    recipe.fadeIn = 0.5;
    recipe.fadeOut = 0.5;
    recipe.reverse = true;
    for (int i = 0; i < 20; ++i) {
        SampleSlice slice = sliceAt(i * 0.4);
        slice.reverse = i % 2 == 0;
        slice.fadeIn = 0.01;
        recipe.slices.push_back(slice);
    }
    const FramePlan plan = FramePlan::make(recipe, 480000, Peaks::none(), true, 48000);
    // Counting starts after the plan is built, since storing its segments allocates.
    const test::AllocationCounter counter;
    std::size_t gainCursor = 0;
    std::size_t sourceCursor = 0;
    double sum = 0;
    for (std::int64_t f = 0; f < plan.lengthFrames; ++f)
        sum += plan.gain(f, gainCursor) + static_cast<double>(plan.sourceFrame(f, sourceCursor));
    EXPECT_EQ(counter.count(), 0);
    EXPECT_GT(sum, 0);
}

} // namespace
} // namespace quillo::frame_plan
