/*
 * Checks the half-band filters that raise the sample rate by 2, 4 or 8 and bring it back. A Plan
 * turns the base rate into a number of doubling stages and the offsets of each stage's state
 * within one row of doubles. up turns one input sample into a block of factor samples, and down
 * turns that block back into one sample. Both keep their history in the same row, so samples must
 * pass through in order.
 */
#include "samples/dsp/TapeHalfband.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace quillo {
namespace {

TEST(TapeHalfbandTest, DesignGivesTheThreeCoefficientSets)
{
    struct Case {
        std::size_t count;
        double transition;
        // Start of this set in the shared array of 16: ten coefficients from 0, three from 10 and
        // three from 13.
        std::size_t firstIndex;
        std::vector<double> expected;
    };
    const std::vector<Case> cases{
        {10,
         0.0232,
         0,
         {0.0356045061129, 0.132901414246, 0.268418802893, 0.415748455903, 0.554672512679,
          0.674439734628, 0.772419247858, 0.851129568253, 0.915694005766, 0.972407675312}},
        {3, 0.15, 10, {0.0988618856842, 0.360363682884, 0.743754643036}},
        {3, 0.2, 13, {0.0814300231766, 0.315659840217, 0.709770800102}},
    };
    const std::array<double, 16> &all = TapeHalfband::coefficients();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.transition);
        const std::vector<double> designed = TapeHalfband::design(c.count, c.transition);
        ASSERT_EQ(designed.size(), c.count);
        for (std::size_t i = 0; i < c.count; ++i) {
            // Half a unit in the 12th significant digit.
            const double unit = std::pow(10.0, std::floor(std::log10(c.expected[i])) - 11);
            EXPECT_NEAR(designed[i], c.expected[i], unit / 2) << i;
            EXPECT_EQ(all[c.firstIndex + i], designed[i]) << i;
        }
    }
    EXPECT_TRUE(TapeHalfband::design(0, 0.1).empty());
}

TEST(TapeHalfbandTest, StagePlanFollowsTheRate)
{
    struct Case {
        double rate;
        std::size_t factor, stages;
        std::array<std::size_t, 3> up, down;
        std::size_t filterBase;
    };
    // 88199 and 88200 straddle a switch of plan. State sizes follow from the offsets: the first
    // stage takes 20 doubles and the later ones 6 each, so three stages need 2 × (20 + 6 + 6) =
    // 64. Slots for stages a plan lacks hold 0.
    for (const Case &c : std::initializer_list<Case>{
             {44100, 8, 3, {0, 20, 26}, {32, 52, 58}, 64},
             {88199, 8, 3, {0, 20, 26}, {32, 52, 58}, 64},
             {88200, 4, 2, {0, 20, 0}, {26, 46, 0}, 52},
             {96000, 4, 2, {0, 20, 0}, {26, 46, 0}, 52},
             {176400, 2, 1, {0, 0, 0}, {20, 0, 0}, 40},
             {192000, 2, 1, {0, 0, 0}, {20, 0, 0}, 40},
         }) {
        const TapeHalfband::Plan plan = TapeHalfband::Plan::forRate(c.rate);
        EXPECT_EQ(plan.factor, c.factor) << c.rate;
        EXPECT_EQ(plan.stages, c.stages) << c.rate;
        EXPECT_EQ(plan.upOffsets, c.up) << c.rate;
        EXPECT_EQ(plan.downOffsets, c.down) << c.rate;
        EXPECT_EQ(plan.filterBase, c.filterBase) << c.rate;
    }
}

// Runs `input` up and down through one row; returns the up-sampled stream and the output.
struct RoundTrip {
    std::vector<double> upSampled;
    std::vector<double> output;
};

RoundTrip roundTrip(const TapeHalfband::Plan &plan, const std::vector<double> &input)
{
    std::vector<double> row(plan.filterBase, 0.0);
    std::array<double, 16> work{};
    std::array<double, 16> spare{};
    RoundTrip result;
    for (const double x : input) {
        // up may leave its result in either buffer, so the returned pointer tells which one is
        // taken. down gets the other as scratch; passing the same one twice would overwrite the
        // block while it is being read.
        double *u = TapeHalfband::up(plan, row.data(), x, work.data(), spare.data());
        double *other = u == work.data() ? spare.data() : work.data();
        result.upSampled.insert(result.upSampled.end(), u, u + plan.factor);
        result.output.push_back(TapeHalfband::down(plan, row.data(), u, other));
    }
    return result;
}

TEST(TapeHalfbandTest, ConstantSettlesToOneAtEveryFactor)
{
    for (const double rate : {48000.0, 96000.0, 192000.0}) {
        const TapeHalfband::Plan plan = TapeHalfband::Plan::forRate(rate);
        const RoundTrip trip = roundTrip(plan, std::vector<double>(4000, 1.0));
        for (std::size_t i = trip.upSampled.size() - 64; i < trip.upSampled.size(); ++i)
            EXPECT_NEAR(trip.upSampled[i], 1.0, 1e-9) << rate;
        EXPECT_NEAR(trip.output.back(), 1.0, 1e-9) << rate;
    }
}

double toneLevel(const std::vector<double> &signal, std::size_t from, double cyclesPerSample)
{
    // Correlates the signal with a complex tone. A real sine puts half its amplitude there, hence
    // the factor 2, and the magnitude drops the phase, so filter delay does not matter. The window
    // should hold whole cycles: 24000 samples at 1000/48000 hold 500.
    std::complex<double> sum;
    for (std::size_t n = from; n < signal.size(); ++n)
        sum += signal[n] *
               std::polar(1.0, -2 * std::numbers::pi * cyclesPerSample * static_cast<double>(n));
    return 2 * std::abs(sum) / static_cast<double>(signal.size() - from);
}

TEST(TapeHalfbandTest, PassbandKeepsItsLevelAndImagesAreRejected)
{
    const TapeHalfband::Plan plan = TapeHalfband::Plan::forRate(48000);
    const double f = 1000.0 / 48000; // cycles per base sample, a whole number per 48000
    std::vector<double> input(48000);
    for (std::size_t n = 0; n < input.size(); ++n)
        input[n] = 0.5 * std::sin(2 * std::numbers::pi * f * static_cast<double>(n));
    const RoundTrip trip = roundTrip(plan, input);
    EXPECT_NEAR(toneLevel(trip.output, 24000, f), 0.5, 0.5 * 1e-3);
    // The first 24000 base samples are left out so that the start-up transient has died away; the
    // up-sampled stream has 8 samples for each of them.
    const std::size_t from = 24000 * plan.factor;
    EXPECT_NEAR(toneLevel(trip.upSampled, from, f / 8), 0.5, 0.5 * 1e-3);
    // The first image, at the base rate minus the tone, is at least 90 dB down.
    EXPECT_LT(toneLevel(trip.upSampled, from, (1 - f) / 8), 0.5 * std::pow(10.0, -90.0 / 20));
}

} // namespace
} // namespace quillo
