/*
 * Drives the compressor with constant levels, sines and noise, and compares its meter,
 * coefficients, make-up and output with values worked out by hand or pinned. Small helpers build
 * settings with a fixed make-up of 0 dB and feed frames, which the compressor overwrites in place.
 * The meter is read after a frame has been processed, so a test first runs long enough for the
 * state it wants and then looks. Later tests change settings or reset in mid-stream to check what
 * carries over.
 */
#include "samples/dsp/Compressor.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <optional>
#include <vector>

namespace quillo::compressor {
namespace {

// The helpers below share this rate. A test that needs another one has to construct its Compressor
// directly and can't use sineAt or timeConstant.
constexpr double kRate = 48000;

CompressorSettings settings(CompressorStyle style, double threshold, double ratio, double knee)
{
    CompressorSettings s;
    s.style = style;
    s.thresholdDB = threshold;
    s.ratio = ratio;
    s.kneeDB = knee;
    // A fixed make-up of 0 dB leaves the gain reduction as the only change in level. Tests that
    // want automatic make-up reset this optional.
    s.makeupDB = 0;
    return s;
}

Compressor compressor(const CompressorSettings &s, std::size_t channels = 2)
{
    return Compressor(channels, s, DynamicsTuning::standard(), kRate);
}

// Feeds `frames` frames of the constant `level`; returns the reduction after each.
std::vector<float> feedConstant(Compressor &c, float level, int frames)
{
    std::vector<float> reductions;
    std::vector<float> frame(c.channelCount());
    for (int i = 0; i < frames; ++i) {
        // Refilled for each frame because process writes its output over the input; without this
        // the compressor would be fed its own result.
        std::fill(frame.begin(), frame.end(), level);
        c.process(frame);
        reductions.push_back(c.gainReductionDB());
    }
    return reductions;
}

float sineAt(int frame, double hz = 1000, double amplitude = 1)
{
    // The phase comes from the frame number alone, so a loop that starts again at 0 gets exactly
    // the same samples.
    return static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * hz * frame / kRate));
}

// The time constant in seconds of a one-pole coefficient: `pole` per frame.
double timeConstant(double pole)
{
    // Inverts pole = exp(-1 / (rate * seconds)). For 10 ms at 48000 Hz the pole is exp(-1 / 480),
    // about 0.99792, and this gives back 0.010.
    return -1 / (kRate * std::log(pole));
}

// Above the knee the reduction is overshoot * (1 - 1 / ratio): at 0 dB that is 20 * 0.75 = 15.
// Inside the knee it is 0.75 * (overshoot + knee / 2)^2 / (2 * knee): at the threshold, 0.75 * 9 /
// 12 = 0.5625.
TEST(CompressorTest, SteadyLevelsSettleOnTheStaticCurve)
{
    struct Case {
        CompressorStyle style;
        double knee;
        double levelDB;
        double reduction;
    };
    for (const Case &c : std::initializer_list<Case>{
             {CompressorStyle::clean, 0, 0, 15},
             {CompressorStyle::clean, 6, -23, 0}, // the lower edge of the knee
             {CompressorStyle::clean, 6, -20, 0.5625},
             {CompressorStyle::clean, 6, -40, 0},
         }) {
        Compressor comp = compressor(settings(c.style, -20, 4, c.knee));
        const auto level = static_cast<float>(std::pow(10.0, c.levelDB / 20));
        // One second of a constant level lets attack settle, so the last reading is compared with
        // the curve itself.
        EXPECT_NEAR(feedConstant(comp, level, 48000).back(), c.reduction, 1e-3) << c.levelDB;
    }
}

TEST(CompressorTest, BusChoicesSnapOnALogScale)
{
    struct Case {
        double asked, runs;
    };
    // Nearness is a matter of factors, not differences: 3 is a factor 1.33 below 4 but a factor 2
    // above 1.5. Values outside the range of choices go to the nearest end, as 25 does to 10.
    for (const Case &c : std::initializer_list<Case>{{3, 4}, {1.7, 1.5}, {25, 10}, {0.5, 1.5}}) {
        CompressorSettings s = settings(CompressorStyle::bus, -20, c.asked, 6);
        EXPECT_EQ(compressor(s).busRatio(), c.runs) << c.asked;
    }
    // 0.2 lies 0.1 away from both 0.1 and 0.3, but by factors of 2 and 1.5, so it runs as 0.3.
    for (const Case &c : std::initializer_list<Case>{{2, 3}, {0.05, 0.1}, {0.2, 0.3}, {500, 30}}) {
        CompressorSettings s = settings(CompressorStyle::bus, -20, 4, 6);
        s.attackMS = c.asked;
        // chargeRate is the share of the distance covered per frame, so the pole that timeConstant
        // expects is 1 minus it.
        EXPECT_NEAR(timeConstant(1 - compressor(s).chargeRate()), c.runs / 1000, 1e-9) << c.asked;
    }
}

TEST(CompressorTest, BusRatioGrowsWithThePresentReduction)
{
    const Compressor comp = compressor(settings(CompressorStyle::bus, -20, 4, 6));
    // Without reduction the slope is one less than the ratio, 4 - 1 = 3. With 4 dB of reduction
    // present it has grown by 0.46.
    EXPECT_DOUBLE_EQ(comp.busSlope(0), 3);
    EXPECT_DOUBLE_EQ(comp.busSlope(4), 3.46);
}

TEST(CompressorTest, BusReleasesByLabelOrByProgramme)
{
    // ms600 with the standard tuning releases with a 260.6 ms time constant, exactly.
    CompressorSettings fixed = settings(CompressorStyle::bus, -20, 4, 6);
    fixed.busRelease = CompressorBusRelease::ms600;
    Compressor labelled = compressor(fixed);
    const float start = feedConstant(labelled, 1.0f, 48000).back();
    EXPECT_GT(start, 10.0f);
    const std::vector<float> release = feedConstant(labelled, 0.0f, 20000);
    // The factor is 1 / ln(10): with it the reduction falls to a tenth within the 600 ms of the
    // label. The time constant comes to about 12508 frames, inside the 20000 fed above.
    const auto tau = static_cast<std::size_t>(std::llround(0.4343 * 0.6 * kRate));
    // Entry i is read after i + 1 frames, so tau frames of release end at index tau - 1. The bus
    // style has no hold by default, so the fall starts at once.
    EXPECT_NEAR(release[tau - 1] / start, std::exp(-1.0), 2e-3);

    // Automatic: a long passage charges the slow store, so the reduction lingers.
    const auto remaining = [](CompressorBusRelease mode, int loudFrames) {
        CompressorSettings s = settings(CompressorStyle::bus, -20, 4, 6);
        s.busRelease = mode;
        Compressor comp = compressor(s);
        const float before = feedConstant(comp, 1.0f, loudFrames).back();
        return feedConstant(comp, 0.0f, 9600).back() / before; // after 200 ms
    };
    // Three seconds of loud signal against 50 ms, in the same mode.
    EXPECT_GT(remaining(CompressorBusRelease::automatic, 144000),
              2 * remaining(CompressorBusRelease::automatic, 2400));
    EXPECT_GT(remaining(CompressorBusRelease::automatic, 144000),
              remaining(CompressorBusRelease::autoFast, 144000));
}

TEST(CompressorTest, CleanTimingAndHold)
{
    struct Case {
        double attackMS, releaseMS, releaseSeconds;
    };
    // The expected release is the release setting less the attack: 120 - 10 = 110 ms. For 5 - 50
    // the difference is negative, and 1 ms is expected in its place.
    for (const Case &c : std::initializer_list<Case>{{10, 120, 0.110}, {50, 5, 0.001}}) {
        CompressorSettings s = settings(CompressorStyle::clean, -20, 4, 0);
        s.attackMS = c.attackMS;
        s.releaseMS = c.releaseMS;
        const Compressor comp = compressor(s);
        EXPECT_NEAR(timeConstant(comp.releaseCoefficient()), c.releaseSeconds, 1e-9);
        EXPECT_NEAR(timeConstant(comp.attackCoefficient()), c.attackMS / 1000, 1e-9);
    }

    CompressorSettings bus = settings(CompressorStyle::bus, -20, 4, 6);
    EXPECT_EQ(compressor(bus).holdFrames(), 0);
    bus.holdMS = 80;
    // 80 ms is cut to the maximum of 50 ms, which is 2400 frames at 48000 Hz.
    EXPECT_EQ(compressor(bus).holdFrames(), 2400);

    // The default 20 ms hold keeps the reduction from falling for 960 frames after a burst.
    CompressorSettings clean = settings(CompressorStyle::clean, -20, 4, 0);
    // At 0.1 ms, or 4.8 frames, the 100 frames of the burst are some twenty time constants, so the
    // reduction is all but complete when the silence begins.
    clean.attackMS = 0.1;
    Compressor comp = compressor(clean);
    // The loop bound and the indices below are built on this number, so the test stops here if the
    // default hold changes.
    ASSERT_EQ(comp.holdFrames(), 960);
    feedConstant(comp, 1.0f, 100);
    const std::vector<float> after = feedConstant(comp, 0.0f, 3000);
    for (std::size_t i = 1; i < 959; ++i)
        ASSERT_GE(after[i], after[i - 1]) << i;
    // Once the hold is over the release has to show, or a compressor that never lets go would pass
    // the loop above.
    EXPECT_LT(after[2999], after[958] - 3);
}

TEST(CompressorTest, SidechainHighPassSitsAtItsClampedCutoff)
{
    struct Case {
        double asked, rate, cutoff;
    };
    // Requests are kept between 30 and 300 Hz and also below the rate: at 600 Hz, where 300 would
    // be half the rate, the cutoff is 270, or 0.45 of the rate.
    for (const Case &c : std::initializer_list<Case>{
             {20, 48000, 30}, {100, 48000, 100}, {500, 48000, 300}, {300, 600, 270}}) {
        CompressorSettings s = settings(CompressorStyle::clean, -20, 4, 0);
        s.sidechainHPFHz = c.asked;
        const Compressor comp(2, s, DynamicsTuning::standard(), c.rate);
        ASSERT_TRUE(comp.filtering());
        const Compressor::HighPass &h = comp.sidechainHighPass();
        const auto response = [&](double hz) {
            // This holds the inverse of z on the unit circle, the delay of one frame, so the
            // coefficients multiply its rising powers. The leading denominator coefficient is
            // taken as 1.
            const std::complex<double> z = std::polar(1.0, -2 * std::numbers::pi * hz / c.rate);
            return 20 * std::log10(std::abs((h.b0 + h.b1 * z + h.b2 * z * z) /
                                            (1.0 + h.a1 * z + h.a2 * z * z)));
        };
        // A second-order high-pass has half its power left at the cutoff, and 10 * log10(0.5) is
        // -3.0103 dB.
        EXPECT_NEAR(response(c.cutoff), -3.0103, 1e-3) << c.asked;
    }

    // Without a filter the detector sees a constant level as it is; with one it sees nothing.
    Compressor unfiltered = compressor(settings(CompressorStyle::clean, -20, 4, 0));
    EXPECT_FALSE(unfiltered.filtering());
    EXPECT_NEAR(feedConstant(unfiltered, 1.0f, 48000).back(), 15, 1e-3);
    CompressorSettings s = settings(CompressorStyle::clean, -20, 4, 0);
    s.sidechainHPFHz = 30;
    Compressor filtered = compressor(s);
    EXPECT_EQ(feedConstant(filtered, 1.0f, 4 * 48000).back(), 0.0f); // once the step has died away
}

TEST(CompressorTest, MixBlendsTheDrySignalWhileTheMeterStillReads)
{
    for (const double mix : {0.0, 0.5}) {
        CompressorSettings s = settings(CompressorStyle::clean, -20, 4, 0);
        s.mix = mix;
        Compressor comp = compressor(s);
        std::array<float, 2> frame{};
        for (int i = 0; i < 9600; ++i) {
            const float x = sineAt(i);
            // The channels are opposite in sign, so a detector that added them up would see
            // silence.
            frame = {x, -x};
            comp.process(frame);
        }
        const float x = sineAt(9600);
        frame = {x, -x};
        comp.process(frame);
        // The 1 kHz sine peaks every half millisecond, well within the default hold of 20 ms, so
        // the reduction stays near the value for 0 dB, 20 * 0.75 = 15, whatever the mix.
        EXPECT_NEAR(comp.gainReductionDB(), 15, 0.05);
        const auto wet = static_cast<float>(x * std::pow(10.0, -comp.gainReductionDB() / 20));
        EXPECT_NEAR(frame[0], x + (wet - x) * mix, 1e-6) << mix;
        if (mix == 0) {
            EXPECT_EQ(frame[0], x);
        }
    }
}

TEST(CompressorTest, AutomaticMakeupRestoresTheLevelAndHandsOverToFixedMakeup)
{
    CompressorSettings s = settings(CompressorStyle::clean, -20, 4, 0);
    s.makeupDB.reset();
    Compressor comp = compressor(s);
    ASSERT_TRUE(comp.automaticMakeup());
    std::array<float, 2> frame{};
    for (int i = 0; i < 4 * 48000; ++i) {
        frame = {sineAt(i), sineAt(i)};
        comp.process(frame);
    }
    EXPECT_NEAR(comp.gainReductionDB(), 15, 0.05);
    const double automatic = comp.makeupDB();
    // For a full-scale sine the make-up should come to about the reduction itself, which takes
    // time to measure; hence the four seconds above.
    EXPECT_NEAR(automatic, 15, 0.3);

    // To fixed makeup 0: it starts from the automatic value and glides over 5 ms.
    s.makeupDB = 0;
    comp.setSettings(s);
    // Read before any further frame: the switch alone must not make the level jump.
    EXPECT_EQ(comp.makeupDB(), automatic);
    // 240 frames are 5 ms at 48000 Hz, one time constant, so a share of exp(-1), about 37 percent,
    // of the old make-up is left.
    for (int i = 0; i < 240; ++i) {
        frame = {sineAt(i), sineAt(i)};
        comp.process(frame);
    }
    EXPECT_NEAR(comp.makeupDB(), automatic * std::exp(-1.0), 0.01);
    const double inUse = comp.makeupDB();

    // Back to automatic: continues from the makeup in use, no fast phase.
    s.makeupDB.reset();
    comp.setSettings(s);
    EXPECT_EQ(comp.makeupDB(), inUse);

    // Seeding sets the automatic makeup at once, clamped.
    comp.seedAutoMakeup(30);
    // 24 dB is the upper limit; the 6 dB seeded next lies inside the range and is taken as it is.
    EXPECT_EQ(comp.makeupDB(), 24);
    comp.seedAutoMakeup(6);
    EXPECT_EQ(comp.makeupDB(), 6);
}

TEST(CompressorTest, MonoFrameWeighsLikeTwoEqualChannels)
{
    // A peak of 0.5 is about -6 dB, 24 dB over the threshold, so the compressor works hard here:
    // 24 * (1 - 1 / 3) = 16 dB of reduction.
    CompressorSettings s = settings(CompressorStyle::clean, -30, 3, 6);
    s.makeupDB.reset();
    Compressor mono = compressor(s, 1);
    Compressor stereo = compressor(s, 2);
    for (int i = 0; i < 48000; ++i) {
        const float x = sineAt(i, 220, 0.5);
        std::array<float, 1> one{x};
        std::array<float, 2> two{x, x};
        mono.process(one);
        stereo.process(two);
        // Exact equality, also with automatic make-up: a single channel has to count double in the
        // level measurement, or the two make-ups would drift apart.
        ASSERT_EQ(one[0], two[0]) << i;
    }
    // Make-up must really have built up, as two compressors stuck at 0 would agree as well.
    EXPECT_GT(mono.makeupDB(), 1);
    EXPECT_EQ(mono.makeupDB(), stereo.makeupDB());
}

TEST(CompressorTest, StyleChangeCarriesThePresentReduction)
{
    CompressorSettings s = settings(CompressorStyle::clean, -20, 4, 0);
    Compressor comp = compressor(s);
    const float before = feedConstant(comp, 1.0f, 48000).back();
    s.style = CompressorStyle::bus;
    comp.setSettings(s);
    // Only one frame is fed after the change. A style that started from its own empty state would
    // read far below the 15 dB reached before.
    EXPECT_NEAR(feedConstant(comp, 1.0f, 1).back(), before, 1.0);
}

TEST(CompressorTest, ResetReturnsToTheStartingState)
{
    // Bus style, automatic make-up and the side-chain filter are on together, so state that reset
    // leaves behind in one of them shows up in the second run.
    CompressorSettings s = settings(CompressorStyle::bus, -24, 4, 6);
    s.makeupDB.reset();
    s.sidechainHPFHz = 80;
    const auto run = [](Compressor &comp) {
        std::vector<float> out;
        for (int i = 0; i < 24000; ++i) {
            // The first channel is loud for 25 ms out of every 100 ms, five times in all, so
            // attack and release both take part; the second stays steady.
            std::array<float, 2> frame{sineAt(i, 150, i % 4800 < 1200 ? 1.0 : 0.1),
                                       sineAt(i, 90, 0.3)};
            comp.process(frame);
            out.insert(out.end(), {frame[0], frame[1], comp.gainReductionDB()});
        }
        return out;
    };
    Compressor comp = compressor(s);
    const std::vector<float> first = run(comp);
    comp.reset();
    EXPECT_EQ(comp.gainReductionDB(), 0.0f);
    // Compared exactly, output and meter of every frame, since the same input from the same state
    // must give the same floats.
    EXPECT_EQ(run(comp), first);
}

// Outputs of a fixed signal, pinned: faster forms of the compressor must keep them up to
// float rounding. Covers both styles, hold, the side-chain filter, mix and automatic make-up.
struct PinnedCompressorCase {
    const char *name;
    std::size_t channels;
    double rate;
    CompressorSettings settings;
    // A mono case gives one row; the second is filled with zeros and not compared, because the
    // checks stop at the channel count.
    std::array<std::array<float, 4>, 2> samples; // per channel, at kPinnedFrames
    double rms;                                  // over every channel and frame
};

// One frame in the quiet start, two in the loud stretch from 2000 to 5999, and one after the fall.
// All must stay below the 10000 frames of the signal.
constexpr std::array<std::size_t, 4> kPinnedFrames{900, 2600, 5100, 8800};

CompressorSettings pinnedSettings(CompressorStyle style, std::optional<double> makeupDB,
                                  std::optional<double> holdMS, std::optional<double> hpfHz,
                                  std::optional<double> mix)
{
    // Threshold, ratio, attack, release and knee keep their defaults, so a change to those
    // defaults moves the pinned numbers too.
    CompressorSettings s;
    s.style = style;
    s.makeupDB = makeupDB;
    s.holdMS = holdMS;
    s.sidechainHPFHz = hpfHz;
    s.mix = mix;
    return s;
}

TEST(CompressorTest, OutputOfAFixedSignalIsPinned)
{
    const std::array<PinnedCompressorCase, 4> cases{{
        {"stereo clean 48k",
         2,
         48000,
         pinnedSettings(CompressorStyle::clean, 2, {}, {}, {}),
         {{{-0.150802091, 0.215059072, -0.0746071711, 0.02115166},
           {0.0260689817, 0.349094599, 0.116637699, -0.0522772186}}},
         0.1520710737},
        {"stereo bus held",
         2,
         48000,
         pinnedSettings(CompressorStyle::bus, 0, 30, 120, 0.7),
         {{{-0.109235063, 0.227932677, -0.120568015, 0.0348461382},
           {0.0188833382, 0.36999166, 0.188490927, -0.0861236975}}},
         0.1838004331},
        {"mono automatic 44.1k",
         1,
         44100,
         pinnedSettings(CompressorStyle::clean, std::nullopt, 5, {}, {}),
         {{{-0.0393890776, -0.281283081, 0.356760591, -0.119352624}}},
         0.1831110655},
        {"stereo bus automatic 96k",
         2,
         96000,
         pinnedSettings(CompressorStyle::bus, std::nullopt, {}, {}, {}),
         {{{-0.0558073372, 0.0582029596, -0.0361139141, -0.139425248},
           {0.0111728804, 0.20761925, 0.186333388, -0.102781206}}},
         0.1549847223},
    }};
    for (const PinnedCompressorCase &pinned : cases) {
        SCOPED_TRACE(pinned.name);
        Compressor c(pinned.channels, pinned.settings, DynamicsTuning::standard(), pinned.rate);
        // Noise under a 150 Hz tone that swells past the threshold and falls back.
        std::vector<std::vector<float>> signal(pinned.channels, std::vector<float>(10000));
        // Seeded anew for each case, so the noise doesn't depend on the order of the cases. Frames
        // are the outer loop and channels the inner one; swapping them would deal out the noise
        // differently and break the pinned values.
        std::uint32_t seed = 31337;
        for (std::size_t n = 0; n < 10000; ++n) {
            const double t = static_cast<double>(n) / pinned.rate;
            const double swell = n < 2000 ? 0.05 : n < 6000 ? 0.9 : 0.2;
            for (std::size_t ch = 0; ch < pinned.channels; ++ch) {
                seed = seed * 1664525u + 1013904223u;
                // The upper 24 bits divided by 2^23 run from 0 to just under 2, which gives noise
                // from -1 up to, but not including, 1.
                const double white = static_cast<double>(seed >> 8) / 8388608.0 - 1;
                // The channel number is added as a phase in radians, so the two channels of a
                // stereo case differ in their tone as well.
                signal[ch][n] = static_cast<float>(
                    0.1 * white +
                    swell * std::sin(2 * std::numbers::pi * 150 * t + static_cast<double>(ch)));
            }
        }
        std::vector<float> frame(pinned.channels);
        double sum = 0;
        for (std::size_t n = 0; n < 10000; ++n) {
            for (std::size_t ch = 0; ch < pinned.channels; ++ch)
                frame[ch] = signal[ch][n];
            c.process(frame);
            for (std::size_t ch = 0; ch < pinned.channels; ++ch) {
                // The output replaces the input in the same buffer, which is fine because this
                // frame has already been processed.
                signal[ch][n] = frame[ch];
                sum += static_cast<double>(frame[ch]) * frame[ch];
            }
        }
        const double level = std::sqrt(sum / static_cast<double>(10000 * pinned.channels));
        EXPECT_NEAR(level, pinned.rms, 1e-7);
        for (std::size_t ch = 0; ch < pinned.channels; ++ch) {
            for (std::size_t i = 0; i < kPinnedFrames.size(); ++i)
                EXPECT_NEAR(signal[ch][kPinnedFrames[i]], pinned.samples[ch][i], 1e-6)
                    << "channel " << ch << ", frame " << kPinnedFrames[i];
        }
    }
}

} // namespace
} // namespace quillo::compressor
