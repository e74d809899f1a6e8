/*
 * Pins down the arithmetic behind the sample editor's view: output time to source time, zoom
 * steps, waveform resolution, the order in which frames are drawn, grid and tick spacing, envelope
 * scaling, tap tempo and hit values. Most tests run a table of cases and name the failing one with
 * a trace. The drawing order is checked from two sides: displayOrder lists the source frames one
 * by one, while frameMapping condenses a recipe and segments turns that into runs, which must
 * expand to the same list.
 */
#include "editor/EditorViewportMath.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace quillo::editor_viewport_math {
namespace {

using namespace EditorViewportMath;

// The position is in seconds of output, counted from the start of the trim window and not from the
// start of the file.
SampleSlice slice(double position, bool reverse = false)
{
    SampleSlice s;
    s.position = position;
    s.reverse = reverse;
    return s;
}

TEST(EditorViewportMathTest, SourceTimeClampsAndMirrors)
{
    struct Case {
        double output;
        bool reverse;
        double source;
    };
    // The window 1 … 3 s is 2 s long. Output 0.5 is 1 + 0.5 = 1.5 forwards and 3 - 0.5 = 2.5
    // reversed. Output -1 is held at 0 and output 10 at 2, so both land on an edge of the window,
    // and reversing swaps the edges.
    const Case cases[] = {
        {0.5, false, 1.5}, {0.5, true, 2.5}, {-1, false, 1.0},
        {-1, true, 3.0},   {10, false, 3.0}, {10, true, 1.0},
    };
    SampleProcessing recipe = SampleProcessing::defaultRecipe({1, 3});
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.output << (c.reverse ? " reversed" : ""));
        recipe.reverse = c.reverse;
        EXPECT_DOUBLE_EQ(sourceTime(recipe, c.output), c.source);
    }
    // A window with its ends the wrong way round gives its first bound, 3.0. The recipe is still
    // reversed from the last case.
    recipe.trim = {3, 1};
    EXPECT_DOUBLE_EQ(sourceTime(recipe, 0.5), 3.0);
}

TEST(EditorViewportMathTest, ZoomRungsAndSteps)
{
    // Rungs are the powers of two up to the maximum, with the maximum itself added when it is not
    // one of them, as 100 is. A maximum below 1 still leaves the rung 1.
    EXPECT_EQ(zoomRungs(64), (std::vector<double>{1, 2, 4, 8, 16, 32, 64}));
    EXPECT_EQ(zoomRungs(100), (std::vector<double>{1, 2, 4, 8, 16, 32, 64, 100}));
    EXPECT_EQ(zoomRungs(1), (std::vector<double>{1}));
    EXPECT_EQ(zoomRungs(0.5), (std::vector<double>{1}));

    struct Case {
        int direction;
        double current, maxZoom, expected;
    };
    // Only the sign of the direction counts: 5 from 3 goes up one rung to 4, and -7 from 64 goes
    // down one to 32. A zoom between rungs moves to the nearest one on that side, direction 0
    // leaves it alone, and both ends of the ladder hold.
    const Case cases[] = {
        {1, 64, 64, 64},    {-1, 3, 100, 2},        {-1, 1, 100, 1}, {1, 64, 100, 100},
        {1, 100, 100, 100}, {-1, 100, 100, 64},     {0, 3, 100, 3},  {5, 3, 100, 4},
        {-7, 64, 100, 32},  {1, 2 + 1e-12, 100, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.direction << " from " << c.current << " max " << c.maxZoom);
        EXPECT_DOUBLE_EQ(steppedZoom(c.direction, c.current, c.maxZoom), c.expected);
    }

    std::vector<double> walk;
    // The loop ends by count and not on reaching 100, so the repeated values show that further
    // steps stay at the maximum.
    for (double zoom = 1; walk.size() < 9;) {
        zoom = steppedZoom(1, zoom, 100);
        walk.push_back(zoom);
    }
    EXPECT_EQ(walk, (std::vector<double>{2, 4, 8, 16, 32, 64, 100, 100, 100}));
}

TEST(EditorViewportMathTest, GeometryBinsAndDetailNeed)
{
    struct Case {
        const char *name;
        std::optional<int> peaks;
        double width, zoom;
        int bins;
        bool detail;
    };
    // The zoom is first rounded up to a rung. At 600 points rung 1 gives 600 / 3 = 200 bins, rung
    // 4 gives 2400 / 3 = 800, and rung 16, with 2 points a bin, gives 9600 / 2 = 4800. An overview
    // caps the count at its own peaks, and the minimum of 24 is applied after that cap, so 10
    // peaks still give 24. Detail is needed when the uncapped count exceeds the peaks, as 4800
    // does 1000.
    const Case cases[] = {
        {"no overview, zoom 1", std::nullopt, 600, 1, 200, false},
        {"no overview, zoom 3 rounds to rung 4", std::nullopt, 600, 3, 800, false},
        {"no overview, rung 16 at 2 points a bin", std::nullopt, 600, 16, 4800, false},
        {"narrow view keeps 24", std::nullopt, 30, 1, 24, false},
        {"overview caps the bins", 1000, 600, 16, 1000, true},
        {"overview at rung 4 is fine", 1000, 600, 4, 800, false},
        {"overview at rung 8 is too coarse", 1000, 600, 8, 1000, true},
        {"a tiny overview still gives 24", 10, 600, 1, 24, true},
        {"zoom just above 1 is rung 1", 1000, 600, 1.0000000001, 200, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(geometryBins(c.peaks, c.width, c.zoom), c.bins);
        // A missing overview is passed as 0 peaks, which must read as no need for detail even
        // though the wanted count is above 0.
        EXPECT_EQ(needsDetail(c.peaks.value_or(0), c.width, c.zoom), c.detail);
    }
    // Rounding goes up to the next power of two, and an exact power stays where it is.
    EXPECT_DOUBLE_EQ(zoomRung(3), 4);
    EXPECT_DOUBLE_EQ(zoomRung(16), 16);
    EXPECT_DOUBLE_EQ(zoomRung(16.5), 32);
}

TEST(EditorViewportMathTest, FrameMappingKeepsTrimOnlyForReversedRegions)
{
    SampleProcessing plain = SampleProcessing::defaultRecipe({1.0, 3.0});
    plain.slices = {slice(0), slice(0.5)};
    SampleProcessing otherTrim = plain;
    otherTrim.trim = {0.5, 2.0};
    // With nothing reversed, the trim has no effect on which frame is drawn where, so the mapping
    // leaves it at {0, 0}. Two recipes that differ only in trim then compare equal, and equal
    // mappings must also hash alike to work as keys.
    const FrameMapping a = frameMapping(plain, 1000, 100);
    EXPECT_EQ(a.trim, (FrameRange{0, 0}));
    EXPECT_TRUE(a.reversedRegions.empty());
    EXPECT_EQ(a, frameMapping(otherTrim, 1000, 100));
    EXPECT_EQ(std::hash<FrameMapping>{}(a),
              std::hash<FrameMapping>{}(frameMapping(otherTrim, 1000, 100)));

    SampleProcessing reversed = plain;
    reversed.reverse = true;
    // A region runs from its slice to the next slice, or to the end of the window. At rate 100 the
    // reversed slices cover output frames 50 … 100, 150 … 199 and 199 … 200. These count from the
    // window's start, while the trim {100, 300} is in frames of the source.
    reversed.slices = {slice(0), slice(0.5, true), slice(1.0), slice(1.5, true), slice(1.99, true)};
    const FrameMapping b = frameMapping(reversed, 1000, 100);
    EXPECT_TRUE(b.reverse);
    EXPECT_EQ(b.trim, (FrameRange{100, 300}));
    // The last region is one frame long and left out.
    EXPECT_EQ(b.reversedRegions, (std::vector<FrameRange>{{50, 100}, {150, 199}}));
    EXPECT_NE(b, frameMapping(plain, 1000, 100));

    // Without a usable rate or frame count, the mapping falls back to plain order although the
    // recipe is reversed. Rate 0 keeps the 1000 frames, and a count of -5 becomes 0.
    EXPECT_EQ(frameMapping(reversed, 1000, 0), (FrameMapping{1000, false, {}, {}}));
    EXPECT_EQ(frameMapping(reversed, -5, 100), (FrameMapping{0, false, {}, {}}));
}

// Expands segments frame by frame, for comparison with the display order of frames.
std::vector<int> expand(const std::vector<FrameSegment> &runs)
{
    // A run holds the source frame at its first display position and a step of 1 or -1. Display
    // 300 … 400 from source 399 with step -1 gives 399, 398 and so on down to 300.
    std::vector<int> frames;
    for (const FrameSegment &run : runs) {
        for (std::int64_t d = run.display.lower; d < run.display.upper; ++d)
            frames.push_back(static_cast<int>(run.source + run.step * (d - run.display.lower)));
    }
    return frames;
}

TEST(EditorViewportMathTest, SegmentsFollowTheDisplayOrder)
{
    // Rate 8 and trim 1 … 3 s: every boundary is exact in binary, so frames and cells agree.
    constexpr int kFrames = 40;
    constexpr double kRate = 8;
    struct Case {
        const char *name;
        bool reverse;
        std::vector<SampleSlice> slices;
    };
    // The slices cover the layouts that could go wrong: a region with plain frames on both sides,
    // two regions that touch, a first slice that starts after the window does, and a last slice
    // that ends with the window.
    const Case cases[] = {
        {"plain", false, {}},
        {"reversed sample", true, {}},
        {"one reversed slice", false, {slice(0), slice(0.5, true), slice(1.25)}},
        {"reversed slice in a reversed sample", true, {slice(0), slice(0.5, true), slice(1.25)}},
        {"two reversed slices touching", true, {slice(0.25, true), slice(1.0, true)}},
        {"reversed slice to the end", false, {slice(1.5, true)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SampleProcessing recipe = SampleProcessing::defaultRecipe({1.0, 3.0});
        recipe.reverse = c.reverse;
        recipe.slices = c.slices;
        // Trim 1 … 3 s at rate 8 is cells 8 … 24, which displayOrder takes as numbers while
        // frameMapping works them out from the recipe.
        const std::vector<int> order = displayOrder(kFrames, 8, 24, recipe);
        const FrameMapping mapping = frameMapping(recipe, kFrames, kRate);
        EXPECT_EQ(expand(segments({0, kFrames}, mapping)), order);
        // A part of the display gives the same frames.
        EXPECT_EQ(expand(segments({11, 30}, mapping)),
                  std::vector<int>(order.begin() + 11, order.begin() + 30));
        // The range reaches five frames past each end of the display, and even then no run may
        // have another step.
        for (const FrameSegment &run : segments({-5, kFrames + 5}, mapping))
            EXPECT_TRUE(run.step == 1 || run.step == -1);
    }
}

TEST(EditorViewportMathTest, SegmentsAroundOneReversedRegion)
{
    SampleProcessing recipe = SampleProcessing::defaultRecipe({1.0, 9.0});
    recipe.slices = {slice(2.0, true), slice(3.0)};
    const FrameMapping forward = frameMapping(recipe, 1000, 100);
    // The region is counted from the trim's start at frame 100, so output 200 … 300 is drawn at
    // display 300 … 400. The assertion comes first because the runs below follow from this region.
    ASSERT_EQ(forward.reversedRegions, (std::vector<FrameRange>{{200, 300}}));
    // Runs break at the trim window's edges and at the region's.
    EXPECT_EQ(segments({0, 1000}, forward), (std::vector<FrameSegment>{
                                                {{0, 100}, 0, 1},
                                                {{100, 300}, 100, 1},
                                                {{300, 400}, 399, -1},
                                                {{400, 900}, 400, 1},
                                                {{900, 1000}, 900, 1},
                                            }));

    recipe.reverse = true;
    const FrameMapping backward = frameMapping(recipe, 1000, 100);
    // The window sits at display 100 … 900 and starts with the trim's last frame; the region
    // (output 200 … 299, source 600 … 699 backwards) is drawn forwards.
    EXPECT_EQ(segments({0, 1000}, backward), (std::vector<FrameSegment>{
                                                 {{0, 100}, 999, -1},
                                                 {{100, 300}, 899, -1},
                                                 {{300, 400}, 600, 1},
                                                 {{400, 900}, 599, -1},
                                                 {{900, 1000}, 99, -1},
                                             }));

    // With no reversed slice left, the trim's edges no longer split the runs: the whole sample is
    // one run from frame 999 down to 0.
    recipe.slices.clear();
    EXPECT_EQ(segments({0, 1000}, frameMapping(recipe, 1000, 100)),
              (std::vector<FrameSegment>{{{0, 1000}, 999, -1}}));
    // An empty range gives no runs, and neither does one that lies wholly past the 1000 frames.
    EXPECT_TRUE(segments({600, 600}, forward).empty());
    EXPECT_TRUE(segments({1200, 1300}, forward).empty());
}

TEST(EditorViewportMathTest, DisplayOrderMirrorsTheWindowAndReversedSlices)
{
    // The window is 6 s long over cells 2 … 8, so one cell is one second. The slice at 2 s starts
    // at cell 4 and runs to the window's end, hence 7, 6, 5, 4.
    SampleProcessing recipe = SampleProcessing::defaultRecipe({0, 6});
    recipe.slices = {slice(0), slice(2, true)};
    EXPECT_EQ(displayOrder(10, 2, 8, recipe), (std::vector<int>{0, 1, 2, 3, 7, 6, 5, 4, 8, 9}));
    // Reversing the sample mirrors the whole list, the cells outside the window included. The
    // reversed slice is turned twice, so its cells 2 … 5 read forwards again.
    recipe.reverse = true;
    EXPECT_EQ(displayOrder(10, 2, 8, recipe), (std::vector<int>{9, 8, 7, 6, 2, 3, 4, 5, 1, 0}));
    // Out-of-range trim cells are clamped.
    EXPECT_EQ(displayOrder(4, -3, 9, SampleProcessing::defaultRecipe({0, 1})),
              (std::vector<int>{0, 1, 2, 3}));
    EXPECT_TRUE(displayOrder(0, 0, 0, recipe).empty());
}

TEST(EditorViewportMathTest, GridLevelPicksTheFinestReadableLines)
{
    struct Case {
        const char *name;
        std::optional<GridLevel> chosen;
        int unit;
        double bpm, pointsPerSecond;
        GridLevel expected;
    };
    const Case cases[] = {
        {"1/64 too dense, 1/32 fits", std::nullopt, 4, 120, 400, GridLevel::thirtySecond},
        {"quarter is the beat for unit 4", std::nullopt, 4, 120, 50, GridLevel::beat},
        {"half is never finer than a quarter beat", std::nullopt, 4, 120, 30, GridLevel::bar},
        {"unit 8 beat", std::nullopt, 8, 120, 100, GridLevel::beat},
        {"unit 2 may draw quarters", std::nullopt, 2, 120, 50, GridLevel::quarter},
        {"tempo 0", std::nullopt, 4, 0, 400, GridLevel::bar},
        {"unit 0", std::nullopt, 0, 120, 400, GridLevel::bar},
        {"chosen stays", GridLevel::eighth, 4, 0, 0, GridLevel::eighth},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(gridLevel(c.chosen, c.unit, c.bpm, c.pointsPerSecond), c.expected);
    }
    // The raw values 0 and 9 belong to no level, while each listed level survives the trip through
    // its integer.
    EXPECT_EQ(gridLevelFromRaw(0), std::nullopt);
    EXPECT_EQ(gridLevelFromRaw(9), std::nullopt);
    for (const GridLevel level : kGridLevels)
        EXPECT_EQ(gridLevelFromRaw(static_cast<int>(level)), level);
}

TEST(EditorViewportMathTest, TickIntervalLadder)
{
    struct Case {
        double secondsPerPoint, spacing, expected;
    };
    // The product is the least time between ticks, and the first ladder step that is no smaller is
    // taken: 0.001 × 60 = 0.06 gives 0.1, and 0.0005 × 60 = 0.03 gives 0.05. The ladder ends at
    // 10, so 60 s also gives 10. A scale of 0 or below gives the smallest step, 0.0001.
    const Case cases[] = {
        {0.001, 60, 0.1}, {0.00001, 60, 0.001}, {1, 60, 10},   {0, 60, 0.0001},
        {-1, 60, 0.0001}, {0.0005, 60, 0.05},   {0.1, 60, 10}, {0.0001, 60, 0.01},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.secondsPerPoint);
        EXPECT_DOUBLE_EQ(tickInterval(c.secondsPerPoint, c.spacing), c.expected);
    }
}

TEST(EditorViewportMathTest, ScaledEnvelopeClipsOnlyUnderDisplayZoom)
{
    struct Case {
        double low, high, base, display;
        ScaledEnvelope expected;
    };
    // Both factors scale the values and the result is held within -1 … 1, but the flags depend on
    // the display factor. -0.6 × 2 = -1.2 is clipped, while -0.5 × 2 is exactly -1 and is not.
    // With the 2 in the base factor the same -1.2 is held at -1 with no flag set.
    const Case cases[] = {
        {-0.6, 0.8, 1, 2, {1, -1, true, true}},
        {-0.5, 0.8, 1, 2, {1, -1, true, false}},
        {-0.6, 0.8, 2, 1, {1, -1, false, false}},
        {-0.2, 0.3, 1, 1, {0.3, -0.2, false, false}},
        {-0.2, 0.3, 0.5, 0.5, {0.075, -0.05, false, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.low << " " << c.high << " ×" << c.base << " ×" << c.display);
        const ScaledEnvelope got = scaledEnvelope(c.low, c.high, c.base, c.display);
        EXPECT_DOUBLE_EQ(got.top, c.expected.top);
        EXPECT_DOUBLE_EQ(got.bottom, c.expected.bottom);
        EXPECT_EQ(got.topClipped, c.expected.topClipped);
        EXPECT_EQ(got.bottomClipped, c.expected.bottomClipped);
    }
}

TEST(EditorViewportMathTest, TapTempoRuns)
{
    TapTempo tempo;
    // One tap has no interval to measure, so there is no tempo yet. Taps 0.5 s apart then give 60
    // / 0.5 = 120.
    EXPECT_EQ(tempo.tap(0.0), std::nullopt);
    for (const double t : {0.5, 1.0, 1.5})
        EXPECT_DOUBLE_EQ(tempo.tap(t).value_or(0), 120);
    EXPECT_EQ(tempo.tap(4.0), std::nullopt); // 2.5 s later: a new run
    EXPECT_EQ(tempo.taps, (std::vector<double>{4.0}));
    EXPECT_EQ(tempo.tap(3.9), std::nullopt); // going back in time: a new run

    TapTempo longRun;
    for (int i = 0; i < 9; ++i)
        longRun.tap(i * 0.25);
    // The tenth tap, at 3.25 s, comes 1.25 s after the ninth and still belongs to the run. Only
    // the last eight taps are kept, 0.5 … 3.25, so the mean interval is 2.75 / 7 and the tempo
    // about 152.7; the last interval alone would give 48.
    EXPECT_DOUBLE_EQ(longRun.tap(9 * 0.25 + 1.0).value_or(0), 60.0 / (2.75 / 7));
    EXPECT_EQ(longRun.taps.size(), 8u);
    EXPECT_DOUBLE_EQ(longRun.taps.front(), 0.5);
}

TEST(EditorViewportMathTest, ChannelSumPeakAndHitValues)
{
    const std::vector<std::vector<float>> channels{{0.25f, -0.5f}, {-0.75f, 0.25f}};
    // The sum keeps its sign and is not divided by the number of channels: 0.25 - 0.75 = -0.5. The
    // peak is the largest magnitude at that frame, and having no channels counts as silence.
    EXPECT_FLOAT_EQ(channelSum(0, channels), -0.5f);
    EXPECT_FLOAT_EQ(channelPeak(0, channels), 0.75f);
    EXPECT_FLOAT_EQ(channelPeak(1, channels), 0.5f);
    EXPECT_FLOAT_EQ(channelPeak(0, {}), 0.0f);

    EXPECT_EQ(LaneHit::marker(3), LaneHit::marker(3));
    EXPECT_NE(LaneHit::marker(3), LaneHit::marker(4));
    // The kind of a hit counts as well as its index, so the first marker is not mistaken for the
    // trim start.
    EXPECT_NE(LaneHit::marker(0), LaneHit::trimStart());
    EXPECT_EQ(LaneHit::trimEnd(), LaneHit::trimEnd());
}

} // namespace
} // namespace quillo::editor_viewport_math
