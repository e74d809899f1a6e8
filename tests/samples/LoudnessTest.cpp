/*
 * Checks the loudness chain from its parts up to the whole meter: the K-weighting filter against
 * known coefficients and responses, the sliding sum against hand-added windows, then OutputMeter
 * on tones, silence and a pinned signal. The meter tests feed one stereo frame at a time and then
 * look at a reading. Taking a reading is not neutral, since it clears the sample peaks, so the
 * number and place of those calls matter to the figures expected. Levels floor at -160, while a
 * loudness that cannot be measured is an empty optional.
 */
#include "samples/dsp/KWeighting.h"
#include "samples/dsp/OutputMeter.h"
#include "samples/dsp/SlidingSum.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <optional>

namespace quillo {
namespace {

// |H| of a biquad at `hz`.
double magnitude(const KWeighting::Biquad &s, double hz, double rate)
{
    // z1 is one sample of delay at this frequency, a complex number of length 1, and z2 is two
    // samples. The denominator starts at 1.0 because a0 is taken as already divided out.
    const std::complex<double> z1 = std::polar(1.0, -2 * std::numbers::pi * hz / rate);
    const std::complex<double> z2 = z1 * z1;
    return std::abs((s.b0 + s.b1 * z1 + s.b2 * z2) / (1.0 + s.a1 * z1 + s.a2 * z2));
}

// Feeds `seconds` of a sine of `amplitude` at `hz` to the sides that are on.
void feedSine(OutputMeter &meter, double rate, double seconds, double amplitude, bool left,
              bool right, double hz = 1000)
{
    // The phase restarts at zero on each call, so two calls join without a jump only when the
    // first holds whole periods: 0.3 s at 1 kHz is 300 of them.
    const auto frames = static_cast<int>(seconds * rate);
    for (int i = 0; i < frames; ++i) {
        const auto x =
            static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * hz * i / rate));
        meter.feed(left ? x : 0.0f, right ? x : 0.0f);
    }
}

TEST(KWeightingTest, CoefficientsAt48kHzAreThePublishedOnes)
{
    const KWeighting weighting(48000);
    const KWeighting::Biquad &shelf = weighting.shelf();
    EXPECT_NEAR(shelf.b0, 1.53512485958697, 1e-12);
    EXPECT_NEAR(shelf.b1, -2.69169618940638, 1e-12);
    EXPECT_NEAR(shelf.b2, 1.19839281085285, 1e-12);
    EXPECT_NEAR(shelf.a1, -1.69065929318241, 1e-12);
    EXPECT_NEAR(shelf.a2, 0.73248077421585, 1e-12);
    const KWeighting::Biquad &highPass = weighting.highPass();
    EXPECT_EQ(highPass.b0, 1.0);
    EXPECT_EQ(highPass.b1, -2.0);
    EXPECT_EQ(highPass.b2, 1.0);
    EXPECT_NEAR(highPass.a1, -1.99004745483398, 1e-12);
    EXPECT_NEAR(highPass.a2, 0.99007225036621, 1e-12);
}

TEST(KWeightingTest, ResponseIsTheSameCurveAtEveryRate)
{
    // The shelf lifts the top by about 4 dB; the high-pass takes out the lows.
    struct Point {
        double hz;
        double dB;
    };
    for (const double rate : {22050.0, 44100.0, 48000.0, 96000.0, 192000.0}) {
        const KWeighting weighting(rate);
        const auto response = [&](double hz) {
            return 20 * std::log10(magnitude(weighting.shelf(), hz, rate) *
                                   magnitude(weighting.highPass(), hz, rate));
        };
        for (const Point &point :
             {Point{20, -13.28}, Point{100, -1.13}, Point{1000, 0.69}, Point{5000, 4.0}})
            EXPECT_NEAR(response(point.hz), point.dB, 0.1) << rate << " Hz, at " << point.hz;
    }
}

TEST(KWeightingTest, ChannelsAreIndependentAndResetForgetsTheState)
{
    KWeighting weighting(48000);
    const auto first = weighting.filter(1.0f, 0.0f);
    // The first output of an impulse is the product of both b0 values, and the high-pass one is 1,
    // so the shelf's b0 shows alone.
    EXPECT_NEAR(first[0], 1.53512485958697, 1e-12);
    EXPECT_EQ(first[1], 0.0);
    const auto second = weighting.filter(0.0f, 1.0f);
    EXPECT_NE(second[0], 0.0); // the left impulse still rings
    EXPECT_NEAR(second[1], 1.53512485958697, 1e-12);
    weighting.reset();
    const auto afterReset = weighting.filter(0.0f, 0.0f);
    EXPECT_EQ(afterReset[0], 0.0);
    EXPECT_EQ(afterReset[1], 0.0);
}

TEST(SlidingSumTest, SumsTheLastWindowAndIsExactAfterEachWrap)
{
    SlidingSum sum(4);
    const double values[] = {1, 2, 3, 4, 5, 6};
    // From the fifth push on the oldest value leaves: 2 + 3 + 4 + 5 = 14, then 3 + 4 + 5 + 6 = 18,
    // whose mean over 4 is 4.5.
    const double expected[] = {1, 3, 6, 10, 14, 18};
    for (std::size_t i = 0; i < 6; ++i) {
        sum.push(values[i]);
        EXPECT_EQ(sum.sum(), expected[i]) << i;
    }
    EXPECT_EQ(sum.mean(), 4.5);

    // A huge value that has left the window leaves no rounding residue behind after the wrap.
    SlidingSum drift(3);
    // Near 1e17 doubles are 16 apart, so the first ones added are lost. Adding and subtracting
    // alone would stay two or three short for good; the sixth push completes the second wrap of 3,
    // where the sum must be exact.
    for (const double v : {1e17, 1.0, 1.0, 1.0, 1.0, 1.0})
        drift.push(v);
    EXPECT_EQ(drift.sum(), 3.0);
}

TEST(SlidingSumTest, ResetForgetsOldValuesAndMayChangeTheLengthWithinItsStorage)
{
    SlidingSum sum(8, 4);
    for (int i = 0; i < 10; ++i)
        sum.push(100);
    sum.reset(6);
    EXPECT_EQ(sum.length(), 6U);
    EXPECT_EQ(sum.capacity(), 8U);
    sum.push(1);
    sum.push(2);
    EXPECT_EQ(sum.sum(), 3.0); // the old 100s are not subtracted nor counted
    // The mean divides by the full length, not by the number pushed: 3 / 6 = 0.5.
    EXPECT_EQ(sum.mean(), 0.5);
    for (int i = 0; i < 6; ++i)
        sum.push(1);
    EXPECT_EQ(sum.sum(), 6.0);
    // A length is held between 1 and the capacity, so 100 becomes 8 and 0 becomes 1, which leaves
    // the mean a usable divisor.
    sum.reset(100);
    EXPECT_EQ(sum.length(), 8U);
    sum.reset(0);
    EXPECT_EQ(sum.length(), 1U);
}

TEST(OutputMeterTest, FullScaleSineReadsTheReferenceLevels)
{
    // A full-scale sine has an RMS of 1/sqrt(2), or -3.01 dB. At 1 kHz the weighting gain and the
    // loudness offset nearly cancel, so one side reads -3.00 LUFS and two sides, with twice the
    // energy, 0.01.
    struct Case {
        bool right;
        float rmsL, rmsR, lufs;
    };
    for (const Case &c :
         {Case{false, -3.01f, -160.0f, -3.00f}, Case{true, -3.01f, -3.01f, 0.01f}}) {
        OutputMeter meter(2, 48000);
        feedSine(meter, 48000, 0.3, 1.0, true, c.right);
        // The RMS has settled by 0.3 s, while the momentary window needs the next 0.1 s to fill.
        // This reading also clears the sample peaks, so peakL below comes from that last 0.1 s
        // alone.
        EXPECT_NEAR(meter.reading().rmsL, c.rmsL, 0.01f);
        feedSine(meter, 48000, 0.1, 1.0, true, c.right);
        const SampleEditorMeter reading = meter.reading();
        EXPECT_NEAR(reading.rmsL, c.rmsL, 0.01f);
        EXPECT_NEAR(reading.rmsR, c.rmsR, 0.01f);
        ASSERT_TRUE(reading.momentaryLUFS);
        EXPECT_NEAR(*reading.momentaryLUFS, c.lufs, 0.02f) << c.right;
        EXPECT_NEAR(reading.peakL, 0.0f, 0.01f);
        EXPECT_NEAR(*reading.truePeakMaxL, 0.0f, 0.05f);
    }
}

TEST(OutputMeterTest, SilenceMeasuresNothing)
{
    OutputMeter meter(2, 44100);
    // Four seconds outlast the 3 s short-term window, so a missing figure comes from the silence
    // and not from too little input.
    for (int i = 0; i < 44100 * 4; ++i)
        meter.feed(0, 0);
    const SampleEditorMeter reading = meter.reading();
    for (const float figure : {reading.peakL, reading.peakR, reading.rmsL, reading.rmsR})
        EXPECT_EQ(figure, -160.0f);
    EXPECT_EQ(reading.truePeakMaxL, -160.0f);
    EXPECT_EQ(reading.truePeakMaxR, -160.0f);
    EXPECT_FALSE(reading.momentaryLUFS);
    EXPECT_FALSE(reading.shortTermLUFS);
    EXPECT_FALSE(reading.integratedLUFS);
    EXPECT_EQ(meter.gatedBlockCount(), 0);
}

TEST(OutputMeterTest, FirstGatingBlockFormsAtTheHopWhereFourHundredMillisecondsAreIn)
{
    for (const double rate : {48000.0, 44100.0}) {
        OutputMeter meter(2, rate);
        const auto momentaryFrames = static_cast<int>(std::llround(0.4 * rate));
        const double step = 2 * std::numbers::pi * 1000 / rate;
        // Stops one frame short of the block, at 19199 of 19200 for 48 kHz, so the single feed
        // after the loop must complete it.
        for (int i = 0; i < momentaryFrames - 1; ++i) {
            const auto x = static_cast<float>(0.1 * std::sin(step * i));
            meter.feed(x, x);
        }
        EXPECT_FALSE(meter.integratedLUFS()) << rate;
        meter.feed(0.1f, 0.1f);
        ASSERT_TRUE(meter.integratedLUFS()) << rate;
        EXPECT_EQ(meter.gatedBlockCount(), 1);
        EXPECT_NEAR(*meter.integratedLUFS(), -20.0, 0.2) << rate;
    }
}

TEST(OutputMeterTest, AbsoluteGateAndTopBin)
{
    // A mono 1 kHz sine whose blocks sit at `lufs` (K-weighting adds 0.698 dB there).
    const auto blockAt = [](double lufs) {
        OutputMeter meter(1, 48000);
        // Solves lufs = 20 * log10(amplitude / sqrt(2)) + 0.698 - 0.691 for the amplitude. For 12
        // LUFS that is about 5.6, far over full scale, so the meter must take input beyond 1
        // without clipping it.
        const double amplitude = std::sqrt(2.0) * std::pow(10.0, (lufs + 0.691 - 0.698) / 20);
        feedSine(meter, 48000, 0.6, amplitude, true, false);
        return meter;
    };
    EXPECT_EQ(blockAt(-70.2).gatedBlockCount(), 0);
    const OutputMeter justAbove = blockAt(-69.8);
    EXPECT_GT(justAbove.gatedBlockCount(), 0);
    EXPECT_NEAR(*justAbove.integratedLUFS(), -69.8, 0.1);
    // Louder than the histogram: counted in the top bin, with its real energy.
    const OutputMeter loud = blockAt(12);
    EXPECT_GT(loud.gatedBlockCount(), 0);
    EXPECT_NEAR(*loud.integratedLUFS(), 12, 0.1);
}

TEST(OutputMeterTest, MonoMeterReportsItsTruePeakOnBothSides)
{
    OutputMeter meter(1, 48000);
    feedSine(meter, 48000, 0.05, 0.5, true, false);
    meter.feed(0, 0.9f); // the right input plays no part in a mono meter's true peak
    const SampleEditorMeter reading = meter.reading();
    EXPECT_NEAR(*reading.truePeakMaxL, -6.02f, 0.05f);
    EXPECT_EQ(reading.truePeakMaxL, reading.truePeakMaxR);
    EXPECT_NEAR(reading.peakR, -0.92f, 0.01f); // the sample peak still sees both
}

TEST(OutputMeterTest, ReadingClearsSamplePeaksAndTruePeaksAreClearedApart)
{
    OutputMeter meter(2, 48000);
    feedSine(meter, 48000, 0.5, 0.5, true, true);
    const SampleEditorMeter first = meter.reading();
    EXPECT_NEAR(first.peakL, -6.02f, 0.01f);
    const SampleEditorMeter second = meter.reading();
    EXPECT_EQ(second.peakL, -160.0f);
    EXPECT_EQ(second.peakR, -160.0f);
    EXPECT_EQ(second.truePeakMaxL, first.truePeakMaxL);

    // Reset starts the loudness and RMS afresh and keeps the true peaks.
    meter.reset();
    const SampleEditorMeter afterReset = meter.reading();
    EXPECT_EQ(afterReset.truePeakMaxL, first.truePeakMaxL);
    EXPECT_EQ(afterReset.rmsL, -160.0f);
    EXPECT_FALSE(afterReset.momentaryLUFS);
    EXPECT_FALSE(afterReset.integratedLUFS);

    meter.clearTruePeaks();
    const SampleEditorMeter cleared = meter.reading();
    EXPECT_EQ(cleared.truePeakMaxL, -160.0f);
    EXPECT_EQ(cleared.truePeakMaxR, -160.0f);

    // After a reset the meter measures like a new one.
    OutputMeter fresh(2, 48000);
    // This needs both reset and clearTruePeaks above: reset keeps the true peak of the 0.5 tone,
    // which this 0.25 one would not exceed, and the two readings would differ.
    feedSine(meter, 48000, 1.0, 0.25, true, false, 440);
    feedSine(fresh, 48000, 1.0, 0.25, true, false, 440);
    EXPECT_EQ(meter.reading(), fresh.reading());
}

// Readings of a fixed signal, pinned: faster forms of the meter must keep them up to float
// rounding. The signal changes level (quiet, loud, a spike) so both gates and the true peak
// move; readings at 1 s, 3.5 s and the end.
struct PinnedMeterCase {
    const char *name;
    std::size_t channels;
    double rate;
    // Per reading: peakL, peakR, rmsL, rmsR, true peaks L and R, momentary, short-term and
    // integrated loudness; -1000 where a figure is absent.
    std::array<std::array<double, 9>, 3> readings;
};

// The order must match the columns of PinnedMeterCase::readings, since the test compares the two
// by index.
std::array<double, 9> figures(const SampleEditorMeter &m)
{
    const auto orAbsent = [](std::optional<float> value) { return value ? *value : -1000.0; };
    return {m.peakL,
            m.peakR,
            m.rmsL,
            m.rmsR,
            orAbsent(m.truePeakMaxL),
            orAbsent(m.truePeakMaxR),
            orAbsent(m.momentaryLUFS),
            orAbsent(m.shortTermLUFS),
            orAbsent(m.integratedLUFS)};
}

TEST(OutputMeterTest, ReadingsOfAFixedSignalArePinned)
{
    // Peaks in each row cover only the time since the previous reading, while true peaks are held:
    // the spike shows in both in the second row, but only in the true peaks in the third.
    // Short-term at 1 s lies about 4.8 under momentary because the energy of 1 s is averaged over
    // all 3: 10 * log10(1/3) = -4.77.
    const std::array<PinnedMeterCase, 2> cases{{
        {"stereo 48k",
         2,
         48000,
         {{{-13.5560255, -13.5581131, -16.979887, -16.9805393, -13.3529396, -13.2458124,
            -13.9615765, -18.7359905, -13.9652729},
           {-0.087296024, -0.264565051, -9.84923935, -9.85765934, 0.760082424, 0.652358472,
            -4.15728235, -5.6906333, -6.2106638},
           {-3.11899233, -3.10367107, -16.2846184, -16.3348675, 0.760082424, 0.652358472,
            -12.7044821, -7.85293484, -7.08646679}}}},
        {"mono 44.1k",
         1,
         44100,
         {{{-13.5565338, -13.5574207, -16.9890881, -16.9858761, -13.354147, -13.354147, -16.9778442,
            -21.7440491, -16.9726238},
           {-0.087296024, -0.264565051, -9.9191494, -9.81959057, 0.508745074, 0.508745074,
            -7.21201801, -8.72619629, -9.24303913},
           {-3.11230397, -3.12660527, -16.3387299, -16.3677139, 0.508745074, 0.508745074,
            -15.7160444, -10.8994074, -10.1212177}}}},
    }};
    for (const PinnedMeterCase &pinned : cases) {
        SCOPED_TRACE(pinned.name);
        OutputMeter meter(pinned.channels, pinned.rate);
        const auto frames = static_cast<std::size_t>(6 * pinned.rate);
        // Indices start at zero and the reading follows the feed, so the minus one makes the first
        // reading cover exactly 1 s of samples.
        const std::array<std::size_t, 3> at{static_cast<std::size_t>(pinned.rate) - 1,
                                            static_cast<std::size_t>(3.5 * pinned.rate) - 1,
                                            frames - 1};
        std::uint32_t seed = 4242;
        std::size_t next = 0;
        for (std::size_t n = 0; n < frames; ++n) {
            const double t = static_cast<double>(n) / pinned.rate;
            const double level = t < 1.5 ? 0.01 : t < 4 ? 0.5 : 0.1;
            std::array<float, 2> x{};
            for (float &side : x) {
                // Plain unsigned arithmetic that wraps at 32 bits gives the same sequence on every
                // standard library. Both sides draw from it in turn, left first, so changing the
                // order of draws would break the pinned figures.
                seed = seed * 1664525u + 1013904223u;
                // The upper 24 bits divided by 2^23 give 0 to just under 2, which becomes -1 to
                // just under 1.
                const double white = static_cast<double>(seed >> 8) / 8388608.0 - 1;
                side = static_cast<float>(level * white +
                                          0.2 * std::sin(2 * std::numbers::pi * 997 * t));
            }
            if (n == static_cast<std::size_t>(2.2 * pinned.rate))
                x = {0.99f, -0.97f};
            meter.feed(x[0], x[1]);
            if (n == at[next]) {
                const std::array<double, 9> got = figures(meter.reading());
                for (std::size_t k = 0; k < got.size(); ++k)
                    EXPECT_NEAR(got[k], pinned.readings[next][k], 1e-4)
                        << "reading " << next << ", figure " << k;
                ++next;
            }
        }
    }
}

} // namespace
} // namespace quillo
