#include "samples/dsp/OutputMeter.h"
#include "samples/dsp/TruePeak.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

// The true peaks of the meter (four positions per interval) and of the limiter's estimator
// (eight) against a far finer reference, and against libebur128.
namespace quillo::true_peak_reference {
namespace {

constexpr double kRate = 48000;

double dB(double linear)
{
    return 20 * std::log10(linear);
}

double besselI0(double x)
{
    double sum = 1;
    double term = 1;
    for (int k = 1; k < 60; ++k) {
        term *= x / 2 / k;
        sum += term * term;
    }
    return sum;
}

// The peak of the band-limited signal through the samples, read at 32 positions per interval
// with a 256-tap Kaiser-windowed sinc (beta 10). Only intervals next to a sample of at least
// half the sample peak are searched: no signal here overshoots its samples by 6 dB.
double referencePeak(const std::vector<float> &x)
{
    constexpr int kHalf = 128;
    constexpr int kPositions = 32;
    std::vector<std::vector<double>> kernels(kPositions, std::vector<double>(2 * kHalf));
    for (int o = 1; o < kPositions; ++o) {
        for (int j = 0; j < 2 * kHalf; ++j) {
            // Tap j weighs sample i - kHalf + 1 + j for the position i + o / kPositions.
            const double t =
                static_cast<double>(kHalf - 1 - j) + static_cast<double>(o) / kPositions;
            const double r = t / kHalf;
            const double sinc = std::sin(std::numbers::pi * t) / (std::numbers::pi * t);
            kernels[static_cast<std::size_t>(o)][static_cast<std::size_t>(j)] =
                sinc * besselI0(10 * std::sqrt(1 - r * r)) / besselI0(10);
        }
    }
    double samplePeak = 0;
    for (const float v : x)
        samplePeak = std::max(samplePeak, static_cast<double>(std::fabs(v)));
    double peak = samplePeak;
    std::vector<double> padded(x.size() + 2 * kHalf, 0.0);
    std::copy(x.begin(), x.end(), padded.begin() + kHalf);
    for (std::size_t i = 0; i + 1 < x.size(); ++i) {
        if (std::max(std::fabs(x[i]), std::fabs(x[i + 1])) < samplePeak / 2)
            continue;
        const double *window = padded.data() + i + 1; // sample i - kHalf + 1
        for (int o = 1; o < kPositions; ++o) {
            // A plain pointer: this loop runs 256 taps × 31 positions per searched interval.
            const double *kernel = kernels[static_cast<std::size_t>(o)].data();
            double sum = 0;
            for (int j = 0; j < 2 * kHalf; ++j)
                sum += window[j] * kernel[j];
            peak = std::max(peak, std::fabs(sum));
        }
    }
    return peak;
}

double meterPeakDB(const std::vector<float> &x)
{
    OutputMeter meter(1, kRate);
    for (const float v : x)
        meter.feed(v, v);
    for (std::size_t i = 0; i < TruePeak::kTaps; ++i)
        meter.feed(0, 0);
    return *meter.reading().truePeakMaxL;
}

double limiterPeakDB(const std::vector<float> &x)
{
    TruePeakInterpolator<8> interpolator(1);
    double peak = 0;
    for (std::size_t i = 0; i < x.size() + TruePeak::kTaps; ++i) {
        peak = std::max(peak, static_cast<double>(interpolator.feed(0, i < x.size() ? x[i] : 0)));
        interpolator.advance();
    }
    return dB(peak);
}

double ebur128PeakDB(const std::vector<float> &x)
{
    ebur128_state *state =
        ebur128_init(1, static_cast<unsigned long>(kRate), EBUR128_MODE_TRUE_PEAK);
    EXPECT_NE(state, nullptr);
    ebur128_add_frames_float(state, x.data(), x.size());
    double peak = 0;
    ebur128_true_peak(state, 0, &peak);
    ebur128_destroy(&state);
    return dB(peak);
}

// Raised-cosine fades of `ramp` frames, so that the ends add no overshoot of their own.
std::vector<float> faded(std::vector<float> x, std::size_t ramp)
{
    for (std::size_t i = 0; i < ramp; ++i) {
        const auto g =
            static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(i) /
                                                    static_cast<double>(ramp)));
        x[i] *= g;
        x[x.size() - 1 - i] *= g;
    }
    return x;
}

std::vector<float> sine(double hz, double degrees)
{
    std::vector<float> x(4800);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<float>(
            0.5 * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / kRate +
                           degrees * std::numbers::pi / 180));
    return faded(x, 960);
}

TEST(TruePeakReferenceTest, QuarterRateSineAt45DegreesPeaks3dBOverItsSamples)
{
    const std::vector<float> x = sine(kRate / 4, 45);
    const double samplePeak = dB(0.5 * std::sqrt(0.5));
    const double reference = dB(referencePeak(x));
    EXPECT_NEAR(reference, samplePeak + 10 * std::log10(2.0), 0.002);
    EXPECT_NEAR(meterPeakDB(x), reference, 0.005);
    EXPECT_NEAR(limiterPeakDB(x), reference, 0.005);
}

// Sines between the samples' positions: how far each estimate may fall short of the reference
// (four positions miss more) and how little either may read over it.
TEST(TruePeakReferenceTest, SinesStayWithinTheirBoundsOfTheReference)
{
    struct Case {
        double hz, degrees;
    };
    for (const Case c : {Case{6000, 30}, Case{12000, 30}, Case{16000, 30}, Case{16000, 45},
                         Case{20000, 30}, Case{20000, 45}}) {
        SCOPED_TRACE(std::to_string(c.hz) + " Hz at " + std::to_string(c.degrees) + " degrees");
        const std::vector<float> x = sine(c.hz, c.degrees);
        const double reference = dB(referencePeak(x));
        const double meter = meterPeakDB(x) - reference;
        const double limiter = limiterPeakDB(x) - reference;
        EXPECT_GT(meter, -0.35);
        EXPECT_LT(meter, 0.05);
        EXPECT_GT(limiter, -0.05);
        EXPECT_LT(limiter, 0.05);
    }
}

// On full-band noise every interpolator reads under the reference; ours, with its longer
// filter, by less than libebur128.
TEST(TruePeakReferenceTest, NoiseReadsNearerTheReferenceThanLibebur128)
{
    std::mt19937 generator(20261214);
    std::uniform_real_distribution<float> uniform(-0.25f, 0.25f);
    std::vector<float> x(24000);
    for (float &v : x)
        v = uniform(generator);
    x = faded(x, 2400);
    const double reference = dB(referencePeak(x));
    const double meter = meterPeakDB(x);
    const double libebur128 = ebur128PeakDB(x);
    EXPECT_LE(meter, reference + 0.01);
    EXPECT_LE(libebur128, reference + 0.01);
    EXPECT_LT(reference - meter, reference - libebur128);
    EXPECT_LE(meter, limiterPeakDB(x) + 0.01);
}

} // namespace
} // namespace quillo::true_peak_reference
