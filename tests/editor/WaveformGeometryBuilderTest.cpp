/*
 * Checks how a sample's overview and its processing recipe become the geometry a waveform is drawn
 * from. Small hand-made overviews go through geometry(), and the tests read back the trim window
 * in bins and seconds, the gain factors and the drawn peaks, lows and highs. The cache test calls
 * resampled() directly and watches its counter. A builder keeps its last geometry and its
 * resampled overviews between calls, so the tests of reuse hold one builder through an ordered run
 * of calls, while the table tests make a new builder for each case.
 */
#include "editor/WaveformGeometryBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace quillo {
namespace {

// Makes lows and highs of different size, so that a mix-up of the two shows: a peak of 0.5 gives a
// low of -0.5 and a high of 0.25. With signedBins false both stay empty, as in an overview that
// stores peaks alone.
SampleWaveform overviewOf(std::vector<float> peaks, double duration, bool signedBins = true)
{
    SampleWaveform overview;
    overview.durationSeconds = duration;
    if (signedBins) {
        for (const float peak : peaks) {
            overview.lows.push_back(-peak);
            overview.highs.push_back(peak * 0.5f);
        }
    }
    // Moved only after the loop above has read the peaks.
    overview.peaks = std::move(peaks);
    return overview;
}

SampleSlice slice(double position, double gainDB = 0, bool reverse = false, bool normalize = false)
{
    SampleSlice s;
    s.position = position;
    s.gainDB = gainDB;
    s.reverse = reverse;
    s.normalize = normalize;
    return s;
}

TEST(WaveformGeometryBuilderTest, RebuildsOnlyWhenTheDrawingChanges)
{
    const SampleWaveform overview = overviewOf(std::vector<float>(400, 0.5f), 10);
    SampleProcessing recipe = SampleProcessing::defaultRecipe({1, 9});
    WaveformGeometryBuilder builder;
    const auto first = builder.geometry(400, &overview, 10, 1, recipe, std::nullopt);
    EXPECT_EQ(builder.geometryVersion(), 1);

    // One step of a running sequence. The steps act on the same recipe, zoom and selection and are
    // never undone, so their order matters: from the signed-mode step on, the zoom stays 12.
    struct Change {
        const char *name;
        void (*apply)(SampleProcessing &, double &zoom, std::optional<int> &selected);
        bool rebuilds;
    };
    const Change changes[] = {
        {"nothing", [](SampleProcessing &, double &, std::optional<int> &) {}, false},
        {"output gain", [](SampleProcessing &r, double &, std::optional<int> &) { r.gainDB = -3; },
         false},
        {"limiter", [](SampleProcessing &r, double &, std::optional<int> &) { r.limit = true; },
         false},
        {"zoom inside the unsigned rungs",
         [](SampleProcessing &, double &z, std::optional<int> &) { z = 6; }, false},
        {"zoom into signed mode",
         [](SampleProcessing &, double &z, std::optional<int> &) { z = 12; }, true},
        {"fade", [](SampleProcessing &r, double &, std::optional<int> &) { r.fadeIn = 0.5; }, true},
        {"input gain",
         [](SampleProcessing &r, double &, std::optional<int> &) { r.inputGainDB = 0; }, true},
        {"selection", [](SampleProcessing &, double &, std::optional<int> &s) { s = 0; }, true},
        {"slice",
         [](SampleProcessing &r, double &, std::optional<int> &) { r.slices = {slice(1)}; }, true},
    };
    double zoom = 1;
    std::optional<int> selected;
    auto last = first;
    int version = 1;
    for (const Change &change : changes) {
        SCOPED_TRACE(change.name);
        change.apply(recipe, zoom, selected);
        const auto got = builder.geometry(400, &overview, 10, zoom, recipe, selected);
        // Five steps rebuild, so the version goes from 1 to 6, and to 7 after the caches are
        // cleared below.
        version += change.rebuilds ? 1 : 0;
        EXPECT_EQ(builder.geometryVersion(), version);
        // The version alone could stand still while a new geometry was returned, so the result is
        // compared with the previous step's too.
        EXPECT_EQ(got == last, !change.rebuilds);
        last = got;
    }
    // A new file forgets the last geometry; the version counts on.
    builder.clearCaches();
    builder.geometry(400, &overview, 10, zoom, recipe, selected);
    EXPECT_EQ(builder.geometryVersion(), version + 1);
}

TEST(WaveformGeometryBuilderTest, ResamplesIntoASixteenEntryCache)
{
    // 37 and 101 share no factor, so the values run through 0 to 1.00 in a scattered order that
    // repeats after 101 bins. Neighbouring bins differ, which a flat overview would not offer to a
    // resampling test.
    std::vector<float> peaks(1000);
    for (std::size_t i = 0; i < peaks.size(); ++i)
        peaks[i] = static_cast<float>((i * 37) % 101) / 100.0f;
    const SampleWaveform overview = overviewOf(peaks, 5);
    WaveformGeometryBuilder builder;

    // A null overview, one without bins and a request for 0 bins give null and leave the counter
    // alone.
    EXPECT_EQ(builder.resampled(nullptr, 10), nullptr);
    const SampleWaveform empty;
    EXPECT_EQ(builder.resampled(&empty, 10), nullptr);
    EXPECT_EQ(builder.resampled(&overview, 0), nullptr);
    EXPECT_EQ(builder.resampleCount(), 0);

    // 4000 bins from 1000 gives back the overview's own content, yet the request still takes a
    // cache entry and counts as a resampling: the count is 2 after this line and the next.
    EXPECT_EQ(*builder.resampled(&overview, 4000), overview); // never enlarged
    EXPECT_EQ(*builder.resampled(&overview, 500), overview.resampled(500));
    EXPECT_EQ(builder.resampleCount(), 2);
    builder.resampled(&overview, 4000);
    EXPECT_EQ(builder.resampleCount(), 2);

    // 4000 and 500 are cached; 14 more fill the cache, 4000 is touched, then a 17th evicts 500.
    for (int bins = 100; bins < 114; ++bins)
        builder.resampled(&overview, bins);
    // A hit moves its entry to the young end. The 14 widths 100 to 113 came after 500, so 500 is
    // now the one used longest ago.
    builder.resampled(&overview, 4000);
    // The 17th width: the count rises to 17 while the order list stays at 16.
    builder.resampled(&overview, 200);
    EXPECT_EQ(builder.resampleOrder().size(), 16u);
    EXPECT_EQ(builder.resampleCount(), 17);
    // Still cached, because it was touched just before. Were entries dropped by age of insertion,
    // 4000 would have gone first and this would count again.
    builder.resampled(&overview, 4000);
    EXPECT_EQ(builder.resampleCount(), 17);
    builder.resampled(&overview, 500);
    EXPECT_EQ(builder.resampleCount(), 18);

    // Empties the cache but not the counter, so asking for 500 again makes 19 and not 1.
    builder.clearCaches();
    EXPECT_TRUE(builder.resampleOrder().empty());
    builder.resampled(&overview, 500);
    EXPECT_EQ(builder.resampleCount(), 19);
}

TEST(WaveformGeometryBuilderTest, TrimWindowInBinsAndDisplaySeconds)
{
    const SampleWaveform overview = overviewOf(std::vector<float>(100, 0.1f), 10);
    // With 100 bins over 10 s a bin lasts 0.1 s. The start bin is rounded down and the end bin,
    // which is exclusive, is rounded up: 1.05 s lies in bin 10, and 2.41 s lies in bin 24 and
    // gives the end 25. The seconds are not snapped to bins. Reversed, the trim is mirrored in the
    // file's length: 1.0 to 2.5 becomes 10 - 2.5 = 7.5 to 10 - 1.0 = 9.0.
    struct Case {
        const char *name;
        ClosedRange trim;
        bool reverse;
        int startBin, endBin;
        double start, end;
    };
    const Case cases[] = {
        {"forward", {1.0, 2.5}, false, 10, 25, 1.0, 2.5},
        {"reversed", {1.0, 2.5}, true, 75, 90, 7.5, 9.0},
        {"touched bins are inside", {1.05, 2.41}, false, 10, 25, 1.05, 2.41},
        {"whole file", {0, 10}, true, 0, 100, 0, 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SampleProcessing recipe = SampleProcessing::defaultRecipe(c.trim);
        recipe.reverse = c.reverse;
        WaveformGeometryBuilder builder;
        const auto g = builder.geometry(100, &overview, 10, 1, recipe, std::nullopt);
        EXPECT_EQ(g->windowStartBin, c.startBin);
        EXPECT_EQ(g->windowEndBin, c.endBin);
        EXPECT_DOUBLE_EQ(g->windowStart, c.start);
        EXPECT_DOUBLE_EQ(g->windowEnd, c.end);
        EXPECT_EQ(g->binMap.size(), 100u);
        // The map leads from a drawn bin to the overview's bin, so a reversed sample starts with
        // the last one, 99.
        EXPECT_EQ(g->binMap.front(), c.reverse ? 99 : 0);
    }

    // Without an overview the recipe's window, fades and regions are still there.
    SampleProcessing recipe = SampleProcessing::defaultRecipe({1, 3});
    recipe.fadeOut = 0.25;
    recipe.slices = {slice(0.5, 6)};
    WaveformGeometryBuilder builder;
    const auto g = builder.geometry(100, nullptr, 10, 1, recipe, 0);
    EXPECT_TRUE(g->peaks().empty());
    EXPECT_TRUE(g->binMap.empty());
    EXPECT_DOUBLE_EQ(g->windowEnd, 3);
    EXPECT_DOUBLE_EQ(g->fadeOut, 0.25);
    ASSERT_EQ(g->regions.size(), 1u);
    // 6 dB as a linear factor: 10^(6/20) = 1.9953.
    EXPECT_NEAR(g->regionFactors[0], 1.9953, 1e-4);
    EXPECT_EQ(g->selected, 0);
}

TEST(WaveformGeometryBuilderTest, NormalisationMeasuresTheDrawnBins)
{
    // 100 bins over 10 s; the trim 2 … 8 s holds bins 20 … 79.
    std::vector<float> peaks(100, 0.1f);
    peaks[5] = 0.9f;   // outside the trim
    peaks[22] = 0.25f; // early in the trim
    peaks[70] = 0.5f;  // late in the trim
    const SampleWaveform overview = overviewOf(peaks, 10);
    struct Case {
        const char *name;
        bool normalize, reverse;
        std::optional<double> inputGainDB;
        std::vector<SampleSlice> slices;
        double baseFactor;
        std::vector<double> regionFactors;
    };
    // Region factors are compared within 1e-6, so double precision does here. The input gain is
    // rounded to float first, because baseFactor is compared within 1e-9 and that rounding can be
    // larger.
    const double plus6 = std::pow(10.0, 6.0 / 20);
    const double minus6 = static_cast<float>(std::pow(10.0, -6.0 / 20));
    // Slice positions count from the start of the trim: slice(3) begins at 5 s, bin 50. That puts
    // the 0.25 bin in the first region (factor 4) and the 0.5 bin in the second (factor 2).
    // Reversed, bin 70 is drawn at 99 - 70 = 29, so the first region holds 0.5. The 0.9 lies
    // outside the trim and must not count, or the whole sample would get 1.11 and not 2.
    // Whole-sample normalisation measures after the slices' factors: once a slice reaches 1, the
    // base factor stays 1.
    const Case cases[] = {
        {"whole sample", true, false, std::nullopt, {}, 2, {}},
        {"input gain scales after measuring", true, false, -6.0, {}, minus6 * 2, {}},
        {"input gain alone", false, false, -6.0, {}, minus6, {}},
        {"normalising slice with gain",
         false,
         false,
         std::nullopt,
         {slice(0), slice(3, 6, false, true)},
         1,
         {1, plus6 * 2}},
        {"first slice normalises to its own peak",
         false,
         false,
         std::nullopt,
         {slice(0, 6, false, true), slice(3)},
         1,
         {plus6 * 4, 1}},
        // Reversed, the loud late bin is drawn early: in the first region now.
        {"reversed sample moves the peak",
         false,
         true,
         std::nullopt,
         {slice(0, 6, false, true), slice(3)},
         1,
         {plus6 * 2, 1}},
        // The normalised slice reaches 1; the outside bins stay below.
        {"whole and slice", true, false, std::nullopt, {slice(4, 0, false, true)}, 1, {2}},
        // A reversed slice changes the drawn order inside its region only.
        {"reversed slice",
         false,
         false,
         std::nullopt,
         {slice(0, 0, true, true), slice(3, 0, false, true)},
         1,
         {4, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SampleProcessing recipe = SampleProcessing::defaultRecipe({2, 8});
        recipe.normalize = c.normalize;
        recipe.reverse = c.reverse;
        recipe.inputGainDB = c.inputGainDB;
        recipe.slices = c.slices;
        WaveformGeometryBuilder builder;
        const auto g = builder.geometry(100, &overview, 10, 1, recipe, std::nullopt);
        EXPECT_NEAR(g->baseFactor, c.baseFactor, 1e-9);
        // The same factor in decibels: a base factor of 2 reads about 6.02 dB.
        EXPECT_NEAR(g->gainDB, 20 * std::log10(c.baseFactor), 1e-9);
        // Stops here on a wrong count, since the loop below indexes both lists.
        ASSERT_EQ(g->regionFactors.size(), c.regionFactors.size());
        for (std::size_t i = 0; i < c.regionFactors.size(); ++i)
            EXPECT_NEAR(g->regionFactors[i], c.regionFactors[i], 1e-6) << "region " << i;
    }
}

TEST(WaveformGeometryBuilderTest, SignedBinsFromRungSixteen)
{
    const SampleWaveform withExtremes = overviewOf({0.5f, 0.25f, 1.0f, 0.75f}, 1);
    const SampleWaveform peaksOnly = overviewOf({0.5f, 0.25f, 1.0f, 0.75f}, 1, false);
    const SampleProcessing recipe = SampleProcessing::defaultRecipe({0, 1});
    // The zoom is taken up to a power-of-two rung: 8 stays on rung 8, while 9 already goes to rung
    // 16, where lows and highs appear. An overview without them stays unsigned at any of these
    // depths.
    struct Case {
        const char *name;
        const SampleWaveform *overview;
        double zoom;
        bool isSigned;
    };
    const Case cases[] = {
        {"rung 8", &withExtremes, 8, false},
        {"rung 16", &withExtremes, 9, true},
        {"deep", &withExtremes, 300, true},
        {"no extremes stored", &peaksOnly, 300, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WaveformGeometryBuilder builder;
        const auto g = builder.geometry(24, c.overview, 1, c.zoom, recipe, std::nullopt);
        // std::span has no equality operator, so the views are copied into vectors to be compared.
        const auto list = [](std::span<const float> values) {
            return std::vector<float>(values.begin(), values.end());
        };
        EXPECT_EQ(list(g->peaks()), c.overview->peaks);
        EXPECT_EQ(list(g->lows()), c.isSigned ? withExtremes.lows : std::vector<float>{});
        EXPECT_EQ(list(g->highs()), c.isSigned ? withExtremes.highs : std::vector<float>{});
    }
}

} // namespace
} // namespace quillo
