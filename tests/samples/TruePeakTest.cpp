#include "samples/dsp/TruePeak.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace quillo {
namespace {

// The estimates of one channel, frame by frame.
template <std::size_t Lanes> std::vector<float> estimates(const std::vector<float> &signal)
{
    TruePeakInterpolator<Lanes> interpolator(1);
    std::vector<float> result;
    for (const float sample : signal) {
        result.push_back(interpolator.feed(0, sample));
        interpolator.advance();
    }
    return result;
}

TEST(TruePeakTest, PhaseTableHasUnitGainAndPhaseZeroIsTheDelayedSample)
{
    const auto &table = TruePeak::sincPhaseTable();
    for (std::size_t p = 0; p < TruePeak::kPhases; ++p) {
        double sum = 0;
        for (std::size_t k = 0; k < TruePeak::kTaps; ++k)
            sum += table[p * TruePeak::kTaps + k];
        EXPECT_NEAR(sum, 1.0, 1e-6) << "phase " << p;
    }
    for (std::size_t k = 0; k < TruePeak::kTaps; ++k)
        EXPECT_NEAR(table[k], k == 12 ? 1.0f : 0.0f, 1e-7) << "tap " << k;
    // Phase 4 lies halfway, so it is symmetric about the middle of the window.
    for (std::size_t k = 0; k < TruePeak::kTaps - 1; ++k)
        EXPECT_FLOAT_EQ(table[4 * TruePeak::kTaps + k], table[4 * TruePeak::kTaps + 23 - k]);

    for (std::size_t k = 0; k < TruePeak::kTaps; ++k) {
        for (std::size_t p = 0; p < 8; ++p)
            EXPECT_EQ(TruePeak::truePeakTaps()[k][p], table[p * TruePeak::kTaps + k]);
        const std::array<float, 4> &row = TruePeak::truePeakTaps4()[k];
        EXPECT_EQ(row[0], table[2 * TruePeak::kTaps + k]);
        EXPECT_EQ(row[1], table[4 * TruePeak::kTaps + k]);
        EXPECT_EQ(row[2], table[6 * TruePeak::kTaps + k]);
        EXPECT_EQ(row[3], row[2]);
    }
}

TEST(TruePeakTest, ImpulseAndQuarterRateSine)
{
    std::vector<float> impulse(40, 0.0f);
    impulse[5] = 1.0f;
    const std::vector<float> eight = estimates<8>(impulse);
    const std::vector<float> four = estimates<4>(impulse);
    EXPECT_EQ(eight[4], 0.0f);
    EXPECT_FLOAT_EQ(eight[17], 1.0f); // 12 frames back
    EXPECT_FLOAT_EQ(four[17], 1.0f);
    EXPECT_NEAR(eight[16], 0.975, 0.002);
    EXPECT_NEAR(four[16], 0.9, 0.002);
    // The judged interval runs from 12 to 11 1/8 frames back: the first side lobe shows when
    // the impulse is 10 or 13 frames back, and little remains at 14.
    EXPECT_NEAR(eight[19], 0.116, 0.005);
    for (const std::size_t frame : {15u, 18u}) {
        EXPECT_NEAR(eight[frame], 0.21, 0.01) << frame;
        EXPECT_NEAR(four[frame], 0.21, 0.01) << frame;
    }

    std::vector<float> sine(202);
    for (std::size_t n = 0; n < sine.size(); ++n)
        sine[n] = static_cast<float>(
            std::sin(std::numbers::pi / 2 * static_cast<double>(n) + std::numbers::pi / 4));
    const std::vector<float> sineEight = estimates<8>(sine);
    const std::vector<float> sineFour = estimates<4>(sine);
    // Each frame judges one interval; every other interval holds a crest.
    for (std::size_t frame = 100; frame < 200; frame += 2) {
        const float eightPeak = std::max(sineEight[frame], sineEight[frame + 1]);
        const float fourPeak = std::max(sineFour[frame], sineFour[frame + 1]);
        EXPECT_NEAR(eightPeak, 0.9998, 0.0005) << frame;
        EXPECT_NEAR(fourPeak, 0.9998, 0.0005) << frame;
        EXPECT_NEAR(std::min(sineEight[frame], sineEight[frame + 1]), 0.7071, 0.0005) << frame;
    }
}

TEST(TruePeakTest, ChannelsKeepTheirOwnHistoryUntilReset)
{
    TruePeakInterpolator<8> interpolator(2);
    EXPECT_EQ(interpolator.channels(), 2u);
    float left = 0;
    float right = 0;
    for (int frame = 0; frame < 13; ++frame) {
        left = interpolator.feed(0, frame == 0 ? -0.5f : 0.0f);
        right = interpolator.feed(1, 0.0f);
        interpolator.advance();
    }
    EXPECT_FLOAT_EQ(left, 0.5f);
    EXPECT_EQ(right, 0.0f);

    interpolator.reset();
    for (int frame = 0; frame < 24; ++frame) {
        EXPECT_EQ(interpolator.feed(0, 0.0f), 0.0f);
        EXPECT_EQ(interpolator.feed(1, 0.0f), 0.0f);
        interpolator.advance();
    }
}

} // namespace
} // namespace quillo
