/*
 * Checks onset detection from raw samples to slice positions. An Analyzer takes the signal in
 * blocks and returns the onsets from finish, which therefore comes after the last feed;
 * slicePositions then turns onsets into sorted cut times within a recipe's trim. The signals are
 * clicks and bursts placed at known samples, and the exact positions expected rest on a hop of 256
 * samples.
 */
#include "samples/dsp/OnsetDetector.h"

#include <gtest/gtest.h>

#include <random>

namespace quillo::OnsetDetector {
namespace {

std::vector<Onset> analyse(const std::vector<float> &signal, double rate,
                           std::size_t blockSize = 4096)
{
    Analyzer analyzer(rate);
    for (std::size_t start = 0; start < signal.size(); start += blockSize) {
        const std::size_t count = std::min(blockSize, signal.size() - start);
        analyzer.feed(signal.data() + start, count, nullptr, true);
    }
    return analyzer.finish();
}

// A short noise burst with a sharp attack and an exponential decay, starting at `at`.
void addBurst(std::vector<float> &signal, std::size_t at, float level, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    // At 2000 samples the decay is down to exp(-5), about 0.7 % of the level, so stopping there
    // leaves hardly any edge.
    for (std::size_t i = 0; i < 2000 && at + i < signal.size(); ++i)
        signal[at + i] += level * noise(random) * std::exp(-static_cast<float>(i) / 400.0f);
}

TEST(OnsetDetectorTest, HopListsAndPaddingFollowTheFedLength)
{
    struct Case {
        std::size_t samples;
        std::size_t hops;
        std::size_t crossings;
        std::size_t novelty;
    };
    // With 256-sample hops, 1000 samples give 4 hops, the last one partial; crossings count whole
    // hops plus one, 3 + 1, and novelty counts hops plus four, 4 + 4.
    for (const Case c : {Case{1000, 4, 4, 8}, Case{512, 2, 3, 6}, Case{0, 0, 1, 4}}) {
        SCOPED_TRACE(c.samples);
        const std::vector<float> signal(c.samples, 0.25f);
        Analyzer analyzer(44100);
        analyzer.feed(signal.data(), signal.size(), nullptr, true);
        EXPECT_EQ(analyzer.hopPeaks().size(), c.hops);
        const std::vector<Onset> onsets = analyzer.finish();
        // Only hops wholly inside the fed samples can hold an onset.
        for (const Onset &onset : onsets)
            EXPECT_LE(onset.seconds * 44100 + 2 * Analyzer::kHop, c.samples + Analyzer::kHop);
        EXPECT_EQ(analyzer.crossings().size(), c.crossings);
        EXPECT_EQ(analyzer.novelty().size(), c.novelty);
    }
}

TEST(OnsetDetectorTest, SilenceHasNoOnsets)
{
    EXPECT_TRUE(analyse(std::vector<float>(44100, 0.0f), 44100).empty());
    EXPECT_TRUE(pickOnsets({1, 2}, {}, {}, 512, 0).empty());
}

TEST(OnsetDetectorTest, AClickIsReportedOneHopBeforeItsFrame)
{
    std::vector<float> click(44100, 0.0f);
    click[10000] = 0.8f;
    const std::vector<Onset> onsets = analyse(click, 44100);
    ASSERT_EQ(onsets.size(), 1u);
    // Sample 10000 lies in hop 39, which starts at 9984; one hop earlier is 38 * 256 = 9728.
    EXPECT_EQ(onsets[0].seconds * 44100, 9728);
    EXPECT_EQ(onsets[0].strength, 1.0f);
    EXPECT_FLOAT_EQ(onsets[0].peak, 0.8f);

    // A zero crossing within 220 samples before 9,728 takes the onset there.
    std::vector<float> crossed = click;
    // The sign changes at 9600 and at 9650 are both in reach, and the nearer one is expected. The
    // values are tiny so that they make no onset of their own.
    for (std::size_t i = 9600; i < 9650; ++i)
        crossed[i] = -1e-6f;
    const std::vector<Onset> snapped = analyse(crossed, 44100, 1000);
    ASSERT_EQ(snapped.size(), 1u);
    EXPECT_EQ(snapped[0].seconds * 44100, 9650);
}

TEST(OnsetDetectorTest, FindsEachBurstOfATrainAndOnlyTheStrongerOfTwoClose)
{
    for (const double rate : {44100.0, 48000.0}) {
        SCOPED_TRACE(rate);
        std::vector<float> train(static_cast<std::size_t>(rate * 2), 0.0f);
        const std::size_t spacing = static_cast<std::size_t>(rate / 4);
        for (std::size_t n = 0; n < 7; ++n)
            addBurst(train, 3000 + n * spacing, 0.5f, static_cast<unsigned>(n + 1));
        const std::vector<Onset> onsets = analyse(train, rate);
        ASSERT_EQ(onsets.size(), 7u);
        // An onset may be early by the zero-crossing search plus two hops, 220 + 512 = 732 samples
        // at 44.1 kHz, but not late.
        const double snap = std::trunc(rate * 0.005) + 2 * Analyzer::kHop;
        for (std::size_t n = 0; n < onsets.size(); ++n) {
            const double at = static_cast<double>(3000 + n * spacing);
            EXPECT_LE(onsets[n].seconds * rate, at);
            EXPECT_GE(onsets[n].seconds * rate, at - snap);
            EXPECT_GT(onsets[n].peak, 0.3f);
        }
    }

    std::vector<float> close(44100, 0.0f);
    addBurst(close, 10000, 0.3f, 1);
    addBurst(close, 10000 + 1323, 0.9f, 2); // 30 ms later, inside the 9-hop window
    const std::vector<Onset> onsets = analyse(close, 44100);
    ASSERT_EQ(onsets.size(), 1u);
    EXPECT_LE(onsets[0].seconds * 44100, 10000);
}

TEST(OnsetDetectorTest, SlicePositionsFilterSpreadAndCap)
{
    // Each reject has its own cause: 1.5 is too quiet, 0.8 is loud but too low in strength, 2.5 is
    // outside the 0 to 2 s trim, and 0.0005 is too near the cut at 0. The list is unsorted, while
    // the results come out in time order.
    const std::vector<Onset> onsets{{0.5, 1.0f, 0.5f},   {0.52, 0.9f, 0.5f}, {1.2, 0.5f, 0.3f},
                                    {1.5, 0.8f, 0.2f},   {0.8, 0.01f, 0.9f}, {2.5, 1.0f, 0.9f},
                                    {0.0005, 1.0f, 0.9f}};
    SampleProcessing recipe = SampleProcessing::defaultRecipe({0, 2});
    // Threshold -12 dB: peaks of at least 0.2511886 pass; 0.52 lies within 0.05 of 0.5.
    EXPECT_EQ(slicePositions(onsets, recipe, -12, 1, 0.05), (std::vector<double>{0, 0.5, 1.2}));
    EXPECT_EQ(slicePositions(onsets, recipe, -12, 1, 0.001),
              (std::vector<double>{0, 0.5, 0.52, 1.2}));
    // A gain of 2 lifts the 0.2 peak over the threshold.
    EXPECT_EQ(slicePositions(onsets, recipe, -12, 2, 0.05),
              (std::vector<double>{0, 0.5, 1.2, 1.5}));

    recipe.reverse = true;
    const std::vector<double> reversed = slicePositions(onsets, recipe, -12, 1, 0.05);
    // Times count back from the trim's end: the onset at 0.0005 s now lies inside.
    ASSERT_EQ(reversed.size(), 4u);
    // Each time is taken from 2, so 1.2 becomes 0.8. The onset at 0.52 would come first of its
    // pair as 1.48, yet 1.5 is kept, so strength and not order decides between close ones.
    EXPECT_DOUBLE_EQ(reversed[1], 0.8);
    EXPECT_DOUBLE_EQ(reversed[2], 1.5);
    EXPECT_DOUBLE_EQ(reversed[3], 1.9995);

    EXPECT_EQ(slicePositions({}, recipe, -12, 1, 0.001), std::vector<double>{0});

    std::vector<Onset> many;
    for (int i = 1; i <= 300; ++i)
        many.push_back({i * 0.01, 0.5f, 1.0f});
    const std::vector<double> capped =
        slicePositions(many, SampleProcessing::defaultRecipe({0, 10}), -60, 1, 0.001);
    // The cut at 0 counts towards the limit of 128, which leaves 127 places for the 300 onsets.
    EXPECT_EQ(capped.size(), 128u);
    EXPECT_EQ(capped.front(), 0);
}

} // namespace
} // namespace quillo::OnsetDetector
