/*
 * Checks an interpolator that estimates peaks lying between samples, from its coefficient tables
 * up to the block readers. Known impulse and sine responses pin down the eight-lane and four-lane
 * forms first. The four-lane form, fed frame by frame, then serves as the reference for the block
 * maxima, which must equal it exactly rather than nearly. Within a frame the order is one feed per
 * channel, then a single advance. An estimate lags its input by about 12 frames, so impulses are
 * followed by enough silence to reach the output.
 */
#include "samples/dsp/TruePeak.h"

#include "samples/dsp/CpuFeatures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace quillo {
namespace {

// The estimates of one channel, frame by frame.
template <std::size_t Lanes> std::vector<float> estimates(const std::vector<float> &signal)
{
    // There is one channel, so feed and advance simply alternate. Entry i of the result is what
    // comes back as sample i goes in, and so describes the signal about 12 frames earlier.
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
        // The sum of a phase's taps is its gain for a constant signal: a sum of 1.01 would report
        // a steady level of 1 as 1.01.
        double sum = 0;
        for (std::size_t k = 0; k < TruePeak::kTaps; ++k)
            sum += table[p * TruePeak::kTaps + k];
        EXPECT_NEAR(sum, 1.0, 1e-6) << "phase " << p;
    }
    // Tap k weighs the sample k frames back, so a lone 1 at k = 12 makes phase 0 return the sample
    // of 12 frames ago unchanged.
    for (std::size_t k = 0; k < TruePeak::kTaps; ++k)
        EXPECT_NEAR(table[k], k == 12 ? 1.0f : 0.0f, 1e-7) << "tap " << k;
    // Phase 4 lies halfway, so it is symmetric about the middle of the window.
    for (std::size_t k = 0; k < TruePeak::kTaps - 1; ++k)
        EXPECT_FLOAT_EQ(table[4 * TruePeak::kTaps + k], table[4 * TruePeak::kTaps + 23 - k]);

    // The lane tables hold the same numbers turned round, with one row per tap and one lane per
    // phase, while the phase table keeps the taps of a phase together.
    for (std::size_t k = 0; k < TruePeak::kTaps; ++k) {
        for (std::size_t p = 0; p < 8; ++p)
            EXPECT_EQ(TruePeak::truePeakTaps()[k][p], table[p * TruePeak::kTaps + k]);
        // Four lanes have room for phases 2, 4 and 6 only. The last lane repeats phase 6, which
        // cannot alter a maximum.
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
    // The impulse is now 11 frames back. Phase 7 looks 11 1/8 frames back, an eighth of a frame
    // off, where a sinc is about 0.974. The four-lane form gets no nearer than phase 6, a quarter
    // of a frame off, where it is about 0.900.
    EXPECT_NEAR(eight[16], 0.975, 0.002);
    EXPECT_NEAR(four[16], 0.9, 0.002);
    // The judged interval runs from 12 to 11 1/8 frames back: the first side lobe shows when
    // the impulse is 10 or 13 frames back, and little remains at 14.
    EXPECT_NEAR(eight[19], 0.116, 0.005);
    for (const std::size_t frame : {15u, 18u}) {
        EXPECT_NEAR(eight[frame], 0.21, 0.01) << frame;
        EXPECT_NEAR(four[frame], 0.21, 0.01) << frame;
    }

    // Four samples make a period, shifted so that the samples come out as +0.7071, +0.7071,
    // -0.7071, -0.7071. The true crest of 1 lies halfway between two equal samples and never falls
    // on one.
    std::vector<float> sine(202);
    for (std::size_t n = 0; n < sine.size(); ++n)
        sine[n] = static_cast<float>(
            std::sin(std::numbers::pi / 2 * static_cast<double>(n) + std::numbers::pi / 4));
    const std::vector<float> sineEight = estimates<8>(sine);
    const std::vector<float> sineFour = estimates<4>(sine);
    // Each frame judges one interval; every other interval holds a crest.
    for (std::size_t frame = 100; frame < 200; frame += 2) {
        // Taking the larger of two neighbouring frames finds the crest whichever of the two
        // intervals holds it. The smaller belongs to the interval where the sine crosses zero,
        // whose largest magnitude is the sample at its edge, 0.7071.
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
    // Thirteen frames put the impulse of frame 0 exactly 12 frames back at the last feed. It went
    // in as -0.5 and is expected as 0.5, since estimates are magnitudes.
    for (int frame = 0; frame < 13; ++frame) {
        left = interpolator.feed(0, frame == 0 ? -0.5f : 0.0f);
        right = interpolator.feed(1, 0.0f);
        interpolator.advance();
    }
    EXPECT_FLOAT_EQ(left, 0.5f);
    EXPECT_EQ(right, 0.0f);

    interpolator.reset();
    // Without the reset, the impulse would be 13 frames back at the first of these feeds and its
    // side lobe would show. Running 24 frames takes the whole window past the old history.
    for (int frame = 0; frame < 24; ++frame) {
        EXPECT_EQ(interpolator.feed(0, 0.0f), 0.0f);
        EXPECT_EQ(interpolator.feed(1, 0.0f), 0.0f);
        interpolator.advance();
    }
}

// Signals for the block maxima: each one where a vector's lanes could part from the frame by
// frame sums.
struct Signal {
    std::string name;
    std::vector<float> samples;
};

std::vector<Signal> blockSignals()
{
    std::vector<Signal> signals;
    std::vector<float> impulses(300, 0.0f);
    // The step of 37 is odd, so the positions 5, 42, 79 and so on alternate between odd and even,
    // and the impulses between 1 and -0.75.
    for (std::size_t i = 5; i < impulses.size(); i += 37)
        impulses[i] = i % 2 ? 1.0f : -0.75f;
    signals.push_back({"impulses", impulses});

    std::vector<float> sine(700);
    for (std::size_t n = 0; n < sine.size(); ++n)
        sine[n] = static_cast<float>(0.9 * std::sin(0.37 * static_cast<double>(n) + 0.2));
    signals.push_back({"sine", sine});

    std::mt19937 random(7);
    std::uniform_real_distribution<float> uniform(-1, 1);
    std::vector<float> noise(1000);
    for (float &sample : noise)
        sample = uniform(random);
    signals.push_back({"noise", noise});

    std::vector<float> square(257);
    for (std::size_t n = 0; n < square.size(); ++n)
        square[n] = n % 2 ? 1.0f : -1.0f;
    signals.push_back({"alternating full scale", square});

    // Multiples 0 to 4 of the smallest subnormal: a build that flushed such values to zero would
    // part from one that keeps them.
    std::vector<float> tiny(200);
    for (std::size_t n = 0; n < tiny.size(); ++n)
        tiny[n] = std::numeric_limits<float>::denorm_min() * static_cast<float>(n % 5);
    signals.push_back({"subnormal", tiny});

    std::vector<float> broken = noise;
    broken.resize(400);
    broken[100] = std::numeric_limits<float>::quiet_NaN();
    broken[250] = std::numeric_limits<float>::infinity();
    signals.push_back({"NaN and infinity", broken});
    return signals;
}

// The largest frame-by-frame estimate over [begin, end), `history` frames fed before.
float plainMaximum(const std::vector<float> &samples, std::size_t begin, std::size_t end)
{
    TruePeakInterpolator<4> interpolator(1);
    float maximum = 0;
    for (std::size_t i = 0; i < end; ++i) {
        const float estimate = interpolator.feed(0, samples[i]);
        // Frames before `begin` are fed only to fill the history. When an estimate is NaN the
        // comparison inside std::max is false, so the maximum so far stays; the argument order
        // matters for that.
        if (i >= begin)
            maximum = std::max(maximum, estimate);
        interpolator.advance();
    }
    return maximum;
}

TEST(TruePeakTest, BlockMaximaEqualTheFrameByFrameEstimates)
{
    for (const Signal &signal : blockSignals()) {
        SCOPED_TRACE(signal.name);
        // Both builds over spans of every remainder of their widths, after 23 frames of
        // history (silence at the start).
        std::vector<float> padded(TruePeak::kTaps - 1, 0.0f);
        // The block functions get a pointer to the first frame to judge and look back from there,
        // so 23 readable frames have to lie before it, even at offset 0.
        padded.insert(padded.end(), signal.samples.begin(), signal.samples.end());
        const float *start = padded.data() + TruePeak::kTaps - 1;
        // The furthest span ends at frame 190. That covers the NaN at frame 100 but stops short of
        // the infinity at 250, which could otherwise exceed the 1e9 carried in below.
        for (const std::size_t offset : {0u, 3u, 40u}) {
            for (const std::size_t count : {1u, 4u, 7u, 8u, 13u, 64u, 150u}) {
                if (offset + count > signal.samples.size())
                    continue;
                SCOPED_TRACE(std::to_string(offset) + " + " + std::to_string(count));
                const float expected = plainMaximum(signal.samples, offset, offset + count);
                EXPECT_EQ(TruePeak::meterMaximum(start + offset, count, 0), expected);
                if (cpuHasAvx2()) {
                    EXPECT_EQ(TruePeak::meterMaximumAvx2(start + offset, count, 0), expected);
                }
                // A larger maximum carried in stays.
                EXPECT_EQ(TruePeak::meterMaximum(start + offset, count, 1e9f), 1e9f);
            }
        }

        // The stereo maxima, read and cleared at uneven points: the right channel is the
        // signal reversed.
        std::vector<float> right(signal.samples.rbegin(), signal.samples.rend());
        TruePeakMaxima maxima(2);
        TruePeakInterpolator<4> plain(2);
        std::array<float, 2> expected{};
        // These readings fall in the middle of a run, and the same object is fed on afterwards, so
        // taking a maximum must neither lose frames nor count them wrongly.
        const std::vector<std::size_t> readings = {1, 9, 30, 64, 65, 128, 200, 333, 500, 999};
        for (std::size_t i = 0; i < signal.samples.size(); ++i) {
            maxima.push(signal.samples[i], right[i]);
            expected[0] = std::max(expected[0], plain.feed(0, signal.samples[i]));
            expected[1] = std::max(expected[1], plain.feed(1, right[i]));
            plain.advance();
            if (std::find(readings.begin(), readings.end(), i) != readings.end()) {
                ASSERT_EQ(maxima.maximum(0), expected[0]) << i;
                ASSERT_EQ(maxima.maximum(1), expected[1]) << i;
            }
            // Clearing happens after frames 96, 193, 290 and so on. Only the expected maxima
            // restart; the reference interpolator keeps its history, so clearMaxima has to leave
            // the history alone too.
            if (i % 97 == 96) {
                maxima.clearMaxima();
                expected = {};
            }
        }
        EXPECT_EQ(maxima.maximum(0), expected[0]);
        EXPECT_EQ(maxima.maximum(1), expected[1]);
    }
}

TEST(TruePeakTest, BlockMaximaResetForgetsTheHistoryButKeepsTheMaxima)
{
    TruePeakMaxima maxima(1);
    EXPECT_EQ(maxima.channels(), 1u);
    // An impulse shows in full 12 frames on.
    maxima.push(-0.5f, 0);
    for (int frame = 0; frame < 12; ++frame)
        maxima.push(0, 0);
    EXPECT_FLOAT_EQ(maxima.maximum(0), 0.5f);
    // The maximum outlives reset and goes only with clearMaxima; the two calls do separate jobs.
    maxima.reset();
    EXPECT_FLOAT_EQ(maxima.maximum(0), 0.5f);
    maxima.clearMaxima();
    EXPECT_EQ(maxima.maximum(0), 0.0f);

    // A reset before it shows: only the side lobes of the frames pushed before remain.
    maxima.push(0.7f, 0);
    maxima.push(0, 0);
    maxima.reset();
    // Had the history survived, the 0.7 would come to stand 12 frames back during these 30 frames
    // and be reported in full.
    for (int frame = 0; frame < 30; ++frame)
        maxima.push(0, 0);
    EXPECT_LT(maxima.maximum(0), 0.1f);
}

} // namespace
} // namespace quillo
