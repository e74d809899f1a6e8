/*
 * Plays generated signals through OutputMeter and libebur128 side by side and fails where they
 * differ by more than 0.1. The builders return left and right vectors of equal length, and compare
 * cuts them into hops that go to both meters in the same order, so each pair of readings covers
 * the same samples. Windowed loudness is checked on the way; integrated loudness and true peak,
 * which span the whole run, come last. The tests at the bottom choose the rates, levels and
 * channel counts.
 */
#include "samples/dsp/OutputMeter.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

// The output meter against libebur128 (histogram mode) on generated programme material.
namespace quillo::loudness_reference {
namespace {

struct Signal {
    std::vector<float> left;
    std::vector<float> right;
};

// dBFS is the peak level of the 1 kHz tone, so -20 gives an amplitude of 0.1. With rightToo off
// the right side is zeros rather than empty, because compare reads both vectors even for mono.
Signal sine(double rate, double seconds, double dBFS, bool rightToo)
{
    Signal signal;
    const auto frames = static_cast<std::size_t>(seconds * rate);
    const double amplitude = std::pow(10.0, dBFS / 20);
    for (std::size_t i = 0; i < frames; ++i) {
        const auto x = static_cast<float>(
            amplitude * std::sin(2 * std::numbers::pi * 1000 * static_cast<double>(i) / rate));
        signal.left.push_back(x);
        signal.right.push_back(rightToo ? x : 0.0f);
    }
    return signal;
}

// White noise through a 63-tap half-band low-pass (nothing above a quarter of the rate), in
// steps of level that put blocks above, between and below both gates.
Signal steppedNoise(double rate)
{
    constexpr int kTaps = 63;
    std::vector<double> taps(kTaps);
    double tapSum = 0;
    for (int n = 0; n < kTaps; ++n) {
        const double t = n - (kTaps - 1) / 2.0;
        // The centre tap, n = 31, has t = 0, where sin(x)/x would divide zero by zero; its limit
        // is 1.
        const double sinc =
            t == 0 ? 1 : std::sin(std::numbers::pi * t / 2) / (std::numbers::pi * t / 2);
        const double window = 0.54 - 0.46 * std::cos(2 * std::numbers::pi * n / (kTaps - 1));
        taps[static_cast<std::size_t>(n)] = sinc * window;
        tapSum += sinc * window;
    }
    struct Step {
        double seconds, dBFS;
    };
    // The -78 step falls under the absolute gate of -70 LUFS; the -45 step passes that one but
    // lies below the relative gate, 10 LU under the mean of what passed.
    const Step steps[] = {{4, -16}, {3, -24}, {3, -45}, {2, -78}, {3, -22}};
    // A fixed seed repeats the noise from run to run. One generator serves both channels in turn,
    // so left and right get different samples.
    std::mt19937 generator(20240611);
    std::uniform_real_distribution<double> uniform(-1, 1);
    Signal signal;
    for (std::vector<float> *channel : {&signal.left, &signal.right}) {
        std::vector<double> white;
        std::vector<double> gains;
        for (const Step &step : steps) {
            // Uniform noise on -1 to 1 has an RMS of 1/sqrt(3), so the factor sqrt(3) makes dBFS
            // the RMS level before filtering.
            const double gain = std::pow(10.0, step.dBFS / 20) * std::sqrt(3.0);
            for (auto i = 0; i < static_cast<int>(step.seconds * rate); ++i) {
                white.push_back(uniform(generator));
                gains.push_back(gain);
            }
        }
        // Plain pointers: the filter runs 63 taps for every generated sample.
        const double *tap = taps.data();
        const double *noise = white.data();
        for (std::size_t i = 0; i < white.size(); ++i) {
            double y = 0;
            // The k <= i test treats samples before the start as silence and keeps i - k from
            // wrapping; dividing by tapSum gives the filter unity gain at 0 Hz.
            for (std::size_t k = 0; k < kTaps && k <= i; ++k)
                y += tap[k] / tapSum * noise[i - k];
            channel->push_back(static_cast<float>(y * gains[i]));
        }
    }
    return signal;
}

struct Ebur128Deleter {
    void operator()(ebur128_state *state) const { ebur128_destroy(&state); }
};

// As the meter reads it: floored at -160.
double dB(double linear)
{
    return linear > 0 ? std::max(20 * std::log10(linear), -160.0) : -160.0;
}

// Feeds both in hops of 100 ms, comparing momentary and short-term after every hop, then the
// integrated loudness and the true peaks at the end.
void compare(const Signal &signal, double rate, std::size_t channels, const std::string &name)
{
    SCOPED_TRACE(name + " at " + std::to_string(static_cast<int>(rate)) + " Hz");
    const unsigned mode =
        EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK | EBUR128_MODE_HISTOGRAM;
    std::unique_ptr<ebur128_state, Ebur128Deleter> reference(ebur128_init(
        static_cast<unsigned>(channels), static_cast<unsigned long>(rate), static_cast<int>(mode)));
    ASSERT_NE(reference, nullptr);
    OutputMeter meter(channels, rate);

    const auto hop = static_cast<std::size_t>(std::llround(0.1 * rate));
    std::vector<float> interleaved;
    int compared = 0;
    // A remainder shorter than one hop is left out of both meters.
    for (std::size_t start = 0; start + hop <= signal.left.size(); start += hop) {
        interleaved.clear();
        for (std::size_t i = start; i < start + hop; ++i) {
            meter.feed(signal.left[i], signal.right[i]);
            interleaved.push_back(signal.left[i]);
            if (channels == 2)
                interleaved.push_back(signal.right[i]);
        }
        ASSERT_EQ(ebur128_add_frames_float(reference.get(), interleaved.data(), hop),
                  EBUR128_SUCCESS);
        const SampleEditorMeter reading = meter.reading();
        const double seconds = static_cast<double>(start + hop) / rate;
        double expected = 0;
        // Four hops fill the 0.4 s window; the small slack keeps rounding in the division from
        // skipping that hop.
        if (seconds >= 0.4 - 1e-9) {
            ebur128_loudness_momentary(reference.get(), &expected);
            ASSERT_TRUE(reading.momentaryLUFS) << seconds;
            ASSERT_NEAR(*reading.momentaryLUFS, expected, 0.1) << seconds << " s, momentary";
            ++compared;
        }
        if (seconds >= 3 - 1e-9) {
            ebur128_loudness_shortterm(reference.get(), &expected);
            ASSERT_TRUE(reading.shortTermLUFS) << seconds;
            ASSERT_NEAR(*reading.shortTermLUFS, expected, 0.1) << seconds << " s, short-term";
        }
    }
    // Guards against a signal too short to reach 0.4 s, with which the loop would compare nothing.
    EXPECT_GT(compared, 0);

    double integrated = 0;
    ASSERT_EQ(ebur128_loudness_global(reference.get(), &integrated), EBUR128_SUCCESS);
    const SampleEditorMeter reading = meter.reading();
    ASSERT_TRUE(reading.integratedLUFS);
    EXPECT_NEAR(*reading.integratedLUFS, integrated, 0.1) << "integrated";

    for (std::size_t c = 0; c < channels; ++c) {
        double truePeak = 0;
        ASSERT_EQ(ebur128_true_peak(reference.get(), static_cast<unsigned>(c), &truePeak),
                  EBUR128_SUCCESS);
        EXPECT_NEAR(c == 0 ? *reading.truePeakMaxL : *reading.truePeakMaxR, dB(truePeak), 0.1)
            << "true peak of channel " << c;
    }
}

TEST(LoudnessReferenceTest, SinesAgreeWithLibebur128)
{
    for (const double rate : {44100.0, 48000.0}) {
        for (const double level : {-23.0, -20.0}) {
            const std::string name = "sine at " + std::to_string(static_cast<int>(level)) + " dBFS";
            compare(sine(rate, 5, level, true), rate, 2, name + ", stereo");
            // A silent right side halves the energy, so this reads about 3 LU lower than the
            // stereo tone; the mono run then repeats it with one channel.
            const Signal leftOnly = sine(rate, 5, level, false);
            compare(leftOnly, rate, 2, name + ", left only");
            compare(leftOnly, rate, 1, name + ", mono");
        }
    }
}

TEST(LoudnessReferenceTest, SteppedNoiseExercisingBothGatesAgreesWithLibebur128)
{
    for (const double rate : {44100.0, 48000.0})
        compare(steppedNoise(rate), rate, 2, "stepped noise");
}

} // namespace
} // namespace quillo::loudness_reference
