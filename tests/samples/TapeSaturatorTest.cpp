/*
 * Checks the complete tape saturator, which oversamples each frame, runs it through the clean
 * curve or the lo-fi hysteresis path, and writes the result back into the same frame. setSettings
 * is followed by makeShape, which derives filters and targets; process then glides towards the
 * targets and cross-fades between modes, and reset clears the state and jumps straight to them.
 * State lives in rows of doubles, the clean rows first and the lo-fi rows after them, and lo-fi
 * output also passes through a delay line. The helpers build signals and measure tone level, RMS
 * and harmonics.
 */
#include "samples/dsp/TapeSaturator.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace quillo::tape_saturator {
namespace {

constexpr double kPi = std::numbers::pi;

TapeSettings tapeSettings(double driveDB = 0, std::optional<TapeSpeed> speed = {},
                          TapeMode mode = TapeMode::clean)
{
    TapeSettings settings;
    settings.driveDB = driveDB;
    settings.speed = speed;
    settings.mode = mode;
    return settings;
}

// Sets each of the lo-fi extras at once, so the tests that use it exercise wow, flutter, hiss and
// dropouts together with the hysteresis.
TapeSettings lofiAllOn()
{
    TapeSettings settings = tapeSettings(6, TapeSpeed::ips15, TapeMode::lofi);
    settings.wowFlutter = 1;
    settings.hiss = 1;
    settings.dropouts = 0.5;
    return settings;
}

// Resolves the standard tuning for a recipe that carries these tape settings. Tests that compare
// speeds build their saturators from this, because the tuning then reflects the chosen speed.
DynamicsTuning resolvedFor(const TapeSettings &settings)
{
    SampleProcessing recipe;
    recipe.trim = {0, 1};
    recipe.tape = settings;
    return DynamicsTuning::standard().resolved(recipe);
}

// Stereo signal, frame-interleaved.
struct Signal {
    std::vector<float> left;
    std::vector<float> right;
};

Signal sine(double hz, double amplitude, double rate, std::size_t frames)
{
    Signal s;
    s.left.resize(frames);
    for (std::size_t n = 0; n < frames; ++n)
        s.left[n] =
            static_cast<float>(amplitude * std::sin(2 * kPi * hz * static_cast<double>(n) / rate));
    s.right = s.left;
    return s;
}

// Left and right take alternate draws from one generator, so the channels differ while the seed
// makes the run repeatable. The standard fixes the output of mt19937 but not that of the
// distribution, so the exact samples may differ between libraries.
Signal noise(double amplitude, std::size_t frames, unsigned seed = 7)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> uniform(-1, 1);
    Signal s;
    for (std::size_t n = 0; n < frames; ++n) {
        s.left.push_back(static_cast<float>(amplitude) * uniform(generator));
        s.right.push_back(static_cast<float>(amplitude) * uniform(generator));
    }
    return s;
}

// Positions count up from firstPosition, one per frame. The saturator keeps its state between
// calls, so several runs in a row act as one stream as long as the positions continue.
Signal run(TapeSaturator &tape, const Signal &in, std::int64_t firstPosition = 0)
{
    Signal out;
    out.left.resize(in.left.size());
    out.right.resize(in.left.size());
    for (std::size_t n = 0; n < in.left.size(); ++n) {
        std::array<float, 2> frame{in.left[n], in.right[n]};
        tape.process(frame, firstPosition + static_cast<std::int64_t>(n));
        out.left[n] = frame[0];
        out.right[n] = frame[1];
    }
    return out;
}

// Amplitude of the `hz` component over frames from … to.
double toneAmplitude(const std::vector<float> &x, double hz, double rate, std::size_t from,
                     std::size_t to)
{
    std::complex<double> sum;
    for (std::size_t n = from; n < to; ++n)
        sum += static_cast<double>(x[n]) *
               std::polar(1.0, -2 * kPi * hz * static_cast<double>(n) / rate);
    return 2 * std::abs(sum) / static_cast<double>(to - from);
}

double rms(const std::vector<float> &x, std::size_t from, std::size_t to)
{
    double sum = 0;
    for (std::size_t n = from; n < to; ++n)
        sum += static_cast<double>(x[n]) * x[n];
    return std::sqrt(sum / static_cast<double>(to - from));
}

double dB(double ratio)
{
    return 20 * std::log10(ratio);
}

TEST(TapeSaturatorTest, FrameGeometryFollowsTheRate)
{
    struct Case {
        double rate;
        std::size_t factor, stages, filterBase, stride;
        std::int64_t delayFrames;
        std::size_t lineCapacity;
        double modeStep;
    };
    // delayFrames is the widest wow and flutter swing rounded up, plus one: at 44100 Hz 251.5
    // becomes 252, then 253. The line capacity is the next power of two that holds twice the
    // delay, so 506 needs 512 while 550 at 48000 Hz needs 1024. The stride is the filter state
    // plus 23 more doubles.
    for (const Case &c : std::initializer_list<Case>{
             {44100, 8, 3, 64, 87, 253, 512, 1.0 / 221},
             {48000, 8, 3, 64, 87, 275, 1024, 1.0 / 240},
             {88200, 4, 2, 52, 75, 505, 1024, 1.0 / 441},
             {176400, 2, 1, 40, 63, 1008, 2048, 1.0 / 882},
             {192000, 2, 1, 40, 63, 1096, 4096, 1.0 / 960},
         }) {
        SCOPED_TRACE(c.rate);
        const TapeSaturator tape(2, {}, DynamicsTuning::standard(), {}, c.rate);
        EXPECT_EQ(tape.plan().factor, c.factor);
        EXPECT_EQ(tape.plan().stages, c.stages);
        EXPECT_EQ(tape.rate(), c.rate * static_cast<double>(c.factor));
        EXPECT_EQ(tape.plan().filterBase, c.filterBase);
        EXPECT_EQ(tape.stride(), c.stride);
        EXPECT_EQ(tape.delayFrames(), c.delayFrames);
        EXPECT_EQ(tape.lineCapacity(), c.lineCapacity);
        // The mode fade lasts 5 ms in whole frames: 220.5 at 44100 Hz becomes 221, so each frame
        // moves it by 1/221.
        EXPECT_EQ(tape.modeStep(), c.modeStep);
        // The glide runs once per base frame with a 5 ms time constant, whereas the DC blocker's
        // pole is worked out at the oversampled rate.
        EXPECT_NEAR(tape.glide(), 1 - std::exp(-1 / (c.rate * 0.005)), 1e-15);
        EXPECT_NEAR(tape.shape().dcCoefficient, std::exp(-2 * kPi * 5 / tape.rate()), 1e-15);
    }
    // No channels and a rate of 0 are both raised to 1, so that nothing later divides by zero or
    // works on an empty state.
    const TapeSaturator odd(0, {}, DynamicsTuning::standard(), {}, 0);
    EXPECT_EQ(odd.channelCount(), 1);
    EXPECT_EQ(odd.baseRate(), 1);
}

TEST(TapeSaturatorTest, SettingsAsTheKernelReadsThem)
{
    struct Case {
        double driveDB;
        double gain;
    };
    // Drive is held between 0 and 24 dB, so −3 gives gain 1 and 30 the same gain as 24. 6 dB is
    // 10^(6/20) = 10^0.3, about 1.995.
    for (const Case &c : std::initializer_list<Case>{{-3, 1},
                                                     {0, 1},
                                                     {6, std::pow(10.0, 0.3)},
                                                     {24, std::pow(10.0, 1.2)},
                                                     {30, std::pow(10.0, 1.2)}}) {
        EXPECT_EQ(TapeSaturator::driveGain(tapeSettings(c.driveDB)), c.gain) << c.driveDB;
    }
    // A speed that was not set counts as 15 ips.
    EXPECT_EQ(TapeSaturator::ips(tapeSettings()), 15);
    EXPECT_EQ(TapeSaturator::ips(tapeSettings(0, TapeSpeed::ips7_5)), 7.5);
    EXPECT_EQ(TapeSaturator::ips(tapeSettings(0, TapeSpeed::ips30)), 30);
    TapeSettings bias;
    EXPECT_EQ(TapeSaturator::bias(bias), 0);
    bias.biasDB = -9;
    // Bias is held between −6 and 4 dB, and an unset one counts as 0.
    EXPECT_EQ(TapeSaturator::bias(bias), -6);
    bias.biasDB = 7;
    EXPECT_EQ(TapeSaturator::bias(bias), 4);

    struct ToneCase {
        double tone, gain;
    };
    // Tone is lopsided: +1 gives +3 dB, a gain of 1.4125, but −1 gives −6 dB, a gain of 0.5012.
    // Values beyond ±1 are held, so 5 acts as 1.
    for (const ToneCase &c : std::initializer_list<ToneCase>{
             {1, 1.4125375446227544}, {-1, 0.5011872336272722}, {0, 1}, {5, 1.4125375446227544}}) {
        TapeSettings settings;
        settings.tone = c.tone;
        const TapeSaturator tape(1, settings, DynamicsTuning::standard(), {}, 44100);
        EXPECT_NEAR(tape.shape().toneGain, c.gain, 1e-15) << c.tone;
    }
    TapeSettings mix;
    mix.mix = 3;
    EXPECT_EQ(TapeSaturator(1, mix, DynamicsTuning::standard(), {}, 44100).mix(), 1);
    mix.mix = -1;
    EXPECT_EQ(TapeSaturator(1, mix, DynamicsTuning::standard(), {}, 44100).mix(), 0);
}

// One-pole corner in Hz from its pole.
double poleCorner(double pole, double rate)
{
    // Inverts pole / (1 − pole) = tan(π × corner / rate). A pole of 0.5 gives atan(1) = π/4, so
    // the corner is a quarter of the rate.
    return std::atan(pole / (1 - pole)) * rate / kPi;
}

TEST(TapeSaturatorTest, ShapeBySpeedAtTheStandardTuning)
{
    struct Case {
        std::optional<TapeSpeed> speed;
        double emphasisAt1k, driveTarget, lossDB, lossCorner, kappa;
        bool lowBoostIdentity;
    };
    // The row without a speed must equal the one for 15 ips. At 7.5 ips the drive target is 1.4876
    // / 1.1156 = 1.3335 times higher, or 2.5 dB, because the slower tape overloads sooner. At 30
    // ips the low boost drops out, so both it and its inverse are sections that change nothing.
    for (const Case &c : std::initializer_list<Case>{
             {TapeSpeed::ips7_5, 1.0473710580203879, 1.487647374079502, 2.866, 20687, 0.45, false},
             {TapeSpeed::ips15, 1.0074702942067695, 1.1155781513508525, 1.433, 31987, 0.2, false},
             {std::nullopt, 1.0074702942067695, 1.1155781513508525, 1.433, 31987, 0.2, false},
             {TapeSpeed::ips30, 1.0059300366454689, 1.1155781513508525, 0.717, 47222, 0.2, true},
         }) {
        SCOPED_TRACE(TapeSaturator::ips(tapeSettings(0, c.speed)));
        const TapeSettings settings = tapeSettings(0, c.speed);
        const TapeSaturator tape(2, settings, resolvedFor(settings), {}, 44100);
        const TapeSaturator::Shape &shape = tape.shape();
        EXPECT_NEAR(shape.emphasisAt1k, c.emphasisAt1k, 1e-14);
        EXPECT_NEAR(tape.clean().driveTarget, c.driveTarget, 1e-13);
        // A new saturator starts at its target, with nothing to glide from.
        EXPECT_EQ(tape.clean().drive, tape.clean().driveTarget);
        EXPECT_NEAR(poleCorner(shape.lossPole, tape.rate()), c.lossCorner, 1);
        EXPECT_EQ(shape.kappa, c.kappa);
        EXPECT_EQ(shape.lowBoost == TapeFirstOrder{}, c.lowBoostIdentity);
        EXPECT_EQ(shape.lowInverse == TapeFirstOrder{}, c.lowBoostIdentity);
        EXPECT_EQ(shape.curve.beta, 0.6);
        EXPECT_EQ(shape.curve.offset, 0.003);
        EXPECT_NEAR(shape.curve.offsetValue, 0.0029999946, 1e-10);
        EXPECT_NEAR(shape.curve.inverseSlope, 1.0000054, 1e-7);
        EXPECT_NEAR(shape.erasureThreshold, 5.5 - 3.05, 1e-12);
        // Emphasis and de-emphasis cancel; so do the low boost and its inverse.
        EXPECT_NEAR(shape.emphasis.b0 * shape.deemphasis.b0, 1, 1e-12);
    }
    TapeTuning noGap = DynamicsTuning::standard().tape;
    // Without a gap there is no loss to model, and the pole must come out as exactly 0.
    noGap.gapMicrons = 0;
    DynamicsTuning tuning = DynamicsTuning::standard();
    tuning.tape = noGap;
    EXPECT_EQ(TapeSaturator(1, {}, tuning, {}, 44100).shape().lossPole, 0);

    // Under-bias lowers the maximum output level by 1.1 dB per dB and tilts the erased band.
    TapeSettings under = tapeSettings();
    under.biasDB = -6;
    const TapeSaturator biased(1, under, DynamicsTuning::standard(), {}, 44100);
    // 6 dB of under-bias lowers the maximum level by 6 × 1.1 = 6.6 dB, which shows up as that much
    // more drive into the same curve. The tilt grows by 0.6 dB per dB, giving 3.6.
    EXPECT_NEAR(dB(biased.clean().driveTarget / 1.1155781513508525), 6.6, 1e-12);
    EXPECT_NEAR(biased.shape().tiltDB, 3.6, 1e-12);
    EXPECT_EQ(biased.shape().ja, TapeJilesAtherton::lofi(DynamicsTuning::standard().tape, -6));
}

TEST(TapeSaturatorTest, LevelCompensationTargets)
{
    // The drive targets here are 1.1156 times the drive gain. At 0 dB the plain inverse would be
    // 0.8964, at 12 dB 0.2252; the expected 0.89908 and 0.23674 lie above them because the curve
    // compresses more as it is driven harder.
    for (const auto &[driveDB, expected] : std::initializer_list<std::pair<double, double>>{
             {0, 0.89908}, {6, 0.45473}, {12, 0.23674}}) {
        const TapeSaturator tape(2, tapeSettings(driveDB), DynamicsTuning::standard(), {}, 44100);
        EXPECT_NEAR(tape.clean().compensationTarget, expected, 1e-5) << driveDB;
    }

    TapeSaturator lofi(2, tapeSettings(0, {}, TapeMode::lofi), DynamicsTuning::standard(), {},
                       44100);
    ASSERT_TRUE(lofi.lofiLevels());
    // Peak of the reference tone where it enters the hysteresis: emphasis gain × reference level ×
    // drive target.
    const double x =
        lofi.shape().emphasisAt1k * TapeCleanCurve::kReferenceLevel * lofi.lofi().driveTarget;
    EXPECT_NEAR(x, 0.42448, 1e-5);
    // Three times the clean drive target of 1.1156, which the detector of 1/3 undoes again in the
    // small-signal estimate.
    EXPECT_NEAR(lofi.lofi().driveTarget, 3.346734454052557, 1e-15);
    EXPECT_EQ(lofi.lofi().detector, 1.0 / 3);
    EXPECT_NEAR(lofi.lofi().compensationTarget, 0.94017, 1e-5);

    // Without a table the estimate x / 3 / √2 stands in.
    lofi.setLoFiLevels(nullptr);
    EXPECT_NEAR(lofi.lofi().compensationTarget, 3 / lofi.lofi().driveTarget, 1e-14);
    // This table belongs to bias −6 although the saturator itself stays at bias 0, so a changed
    // target can come only from the table. The saturator must also hold the very object it was
    // given.
    const auto gritty = std::make_shared<const TapeLoFiLevels>(DynamicsTuning::standard().tape, -6);
    lofi.setLoFiLevels(gritty);
    EXPECT_EQ(lofi.lofiLevels(), gritty);
    EXPECT_NEAR(lofi.lofi().compensationTarget, 1.6563, 1e-4); // the table decides

    TapeSettings under = tapeSettings(0, {}, TapeMode::lofi);
    under.biasDB = -6;
    const TapeSaturator underBiased(2, under, DynamicsTuning::standard(), {}, 44100);
    // The same value as with the −6 table handed over above, so to this tolerance bias acts on the
    // lo-fi compensation through the level table.
    EXPECT_NEAR(underBiased.lofi().compensationTarget, 1.6563, 1e-4);
    // A clean saturator has no table until one is set.
    EXPECT_FALSE(TapeSaturator(1, {}, DynamicsTuning::standard(), {}, 44100).lofiLevels());
}

TEST(TapeSaturatorTest, SilenceStaysSilentInBothModesAndAfterReset)
{
    TapeSettings lofi = tapeSettings(12, TapeSpeed::ips7_5, TapeMode::lofi);
    // Wow and dropouts are on because they merely move or scale the signal and must keep silence
    // at zero. Hiss is left unset, since it adds noise of its own.
    lofi.wowFlutter = 1;
    lofi.dropouts = 1;
    for (const TapeSettings &settings : {tapeSettings(12), lofi}) {
        TapeSaturator tape(2, settings, DynamicsTuning::standard(), {}, 48000);
        const Signal silence{std::vector<float>(3000), std::vector<float>(3000)};
        for (int pass = 0; pass < 2; ++pass) {
            const Signal out = run(tape, silence);
            EXPECT_EQ(rms(out.left, 0, 3000) + rms(out.right, 0, 3000), 0) << pass;
            // Noise fills the filters, the curve memory and the delay line, so the second pass is
            // silent only if reset clears them.
            run(tape, noise(0.5, 1000));
            tape.reset();
        }
    }
}

TEST(TapeSaturatorTest, MixZeroIsTheOversamplerRoundTrip)
{
    for (const double rate : {44100.0, 96000.0, 192000.0}) {
        TapeSettings settings = tapeSettings(12);
        settings.mix = 0;
        TapeSaturator tape(1, settings, DynamicsTuning::standard(), {}, rate);
        // A reference chain built from the half-band functions alone runs beside the saturator on
        // the same input. At mix 0 the output still passes through both filters, so it keeps the
        // same delay at any mix setting and a blend does not comb.
        const TapeHalfband::Plan plan = TapeHalfband::Plan::forRate(rate);
        std::vector<double> row(plan.filterBase);
        std::array<double, 16> work{};
        std::array<double, 16> spare{};
        const Signal in = noise(0.9, 2000);
        for (std::size_t n = 0; n < in.left.size(); ++n) {
            std::array<float, 1> frame{in.left[n]};
            tape.process(frame);
            double *u = TapeHalfband::up(plan, row.data(), in.left[n], work.data(), spare.data());
            const double expected = TapeHalfband::down(
                plan, row.data(), u, u == work.data() ? spare.data() : work.data());
            // Compared as floats for exact equality: any trace of the wet path, even at full drive
            // glide, would show.
            ASSERT_EQ(frame[0], static_cast<float>(expected)) << rate << " " << n;
        }
    }
}

TEST(TapeSaturatorTest, ReferenceToneKeepsItsLevelAtEveryDrive)
{
    const double rate = 44100;
    // At this level the compensation is meant to restore the input level, so the gain through the
    // tape should be near 0 dB whatever the drive.
    const Signal in = sine(1000, TapeCleanCurve::kReferenceLevel, rate, 22050);
    for (const TapeMode mode : {TapeMode::clean, TapeMode::lofi}) {
        for (const double driveDB : {0.0, 6.0, 12.0, 24.0}) {
            SCOPED_TRACE(testing::Message() << (mode == TapeMode::lofi) << " " << driveDB);
            TapeSaturator tape(2, tapeSettings(driveDB, TapeSpeed::ips15, mode),
                               DynamicsTuning::standard(), {}, rate);
            const Signal out = run(tape, in);
            // Measures the second half only, after filters, glides and the lo-fi delay line have
            // filled.
            const double level = toneAmplitude(out.left, 1000, rate, 11025, 22050);
            // Lo-fi is allowed 1 dB rather than 0.3, since its compensation rests on an
            // interpolated level table and not on the exact path.
            EXPECT_NEAR(dB(level / TapeCleanCurve::kReferenceLevel), 0,
                        mode == TapeMode::clean ? 0.3 : 1.0);
        }
    }
}

// Small-signal gain in dB of a mono clean tape at `hz`.
double smallSignalGain(const TapeSettings &settings, double hz)
{
    // The amplitude of 0.001 keeps the curve in its linear range, so the result is the response of
    // the equalisation alone. The second half of one second is measured, which lets the slow
    // low-frequency filters settle.
    const double rate = 48000;
    TapeSaturator tape(1, settings, resolvedFor(settings), {}, rate);
    const std::size_t frames = 48000;
    const Signal in = sine(hz, 0.001, rate, frames);
    std::vector<float> out(frames);
    for (std::size_t n = 0; n < frames; ++n) {
        std::array<float, 1> frame{in.left[n]};
        tape.process(frame);
        out[n] = frame[0];
    }
    return dB(toneAmplitude(out, hz, rate, frames / 2, frames) / 0.001);
}

TEST(TapeSaturatorTest, EqualisationFollowsTheSpeed)
{
    const TapeSettings slow = tapeSettings(0, TapeSpeed::ips7_5);
    const TapeSettings medium = tapeSettings(0, TapeSpeed::ips15);
    const TapeSettings fast = tapeSettings(0, TapeSpeed::ips30);
    for (const TapeSettings &s : {slow, medium, fast})
        EXPECT_NEAR(smallSignalGain(s, 1000), 0, 0.15);
    // The head bump moves with the speed: 27.5, 55 and 110 Hz.
    EXPECT_GT(smallSignalGain(slow, 27.5), 0.6);
    EXPECT_GT(smallSignalGain(medium, 55), 0.6);
    EXPECT_GT(smallSignalGain(fast, 110), 0.6);
    EXPECT_LT(smallSignalGain(fast, 27.5), -1.0); // the low cut at 50 Hz
    // Gap loss grows as the tape slows.
    const double top[] = {smallSignalGain(slow, 16000), smallSignalGain(medium, 16000),
                          smallSignalGain(fast, 16000)};
    EXPECT_LT(top[0], top[1] - 0.5);
    EXPECT_LT(top[1], top[2] - 0.2);
    // Expected loss of a one-pole filter with its corner at 20687 Hz: the squared ratio is 0.598,
    // and −10·log10(1.598) is about −2.0 dB.
    EXPECT_NEAR(top[0], -10 * std::log10(1 + std::pow(16000 / 20687.0, 2)), 0.3);
    // Tone lifts or cuts the top.
    TapeSettings bright = medium;
    bright.tone = 1;
    TapeSettings dark = medium;
    dark.tone = -1;
    EXPECT_GT(smallSignalGain(bright, 16000) - top[1], 2.0);
    EXPECT_LT(smallSignalGain(dark, 16000) - top[1], -3.0);
    // The tone control must leave the low end as it was.
    EXPECT_NEAR(smallSignalGain(bright, 200), smallSignalGain(medium, 200), 0.1);
}

struct Harmonics {
    double second, third; // relative to the fundamental, dB
};

Harmonics harmonics(const TapeSettings &settings, double amplitude,
                    const DynamicsTuning &tuning = DynamicsTuning::standard())
{
    const double rate = 48000;
    TapeSaturator tape(1, settings, tuning, {}, rate);
    // A 200 Hz tone keeps its second and third harmonics at 400 and 600 Hz, far below the top of
    // the band. The measured 12000 frames hold 50 whole cycles of the fundamental, so neither
    // harmonic picks up leakage from it.
    const Signal in = sine(200, amplitude, rate, 24000);
    std::vector<float> out(in.left.size());
    for (std::size_t n = 0; n < in.left.size(); ++n) {
        std::array<float, 1> frame{in.left[n]};
        tape.process(frame);
        out[n] = frame[0];
    }
    const double fundamental = toneAmplitude(out, 200, rate, 12000, 24000);
    return {dB(toneAmplitude(out, 400, rate, 12000, 24000) / fundamental),
            dB(toneAmplitude(out, 600, rate, 12000, 24000) / fundamental)};
}

TEST(TapeSaturatorTest, DriveSaturatesAndTheOffsetAddsEvenHarmonics)
{
    const Harmonics light = harmonics(tapeSettings(0), 0.25);
    const Harmonics hot = harmonics(tapeSettings(18), 0.25);
    EXPECT_LT(light.third, -40);
    EXPECT_GT(hot.third, light.third + 15);
    EXPECT_GT(hot.third, -30);
    EXPECT_GT(hot.second, -80); // the curve's offset
    EXPECT_LT(hot.second, hot.third);

    // A curve that is symmetric about zero makes odd harmonics only, so removing the asymmetry
    // must take away at least 20 dB of the second.
    DynamicsTuning symmetric = DynamicsTuning::standard();
    symmetric.tape.asymmetry = 0;
    EXPECT_LT(harmonics(tapeSettings(18), 0.25, symmetric).second, hot.second - 20);

    // Hysteresis saturates in lo-fi mode too.
    const Harmonics lofi = harmonics(tapeSettings(18, {}, TapeMode::lofi), 0.25);
    EXPECT_GT(lofi.third, -30);
}

TEST(TapeSaturatorTest, DriveChangesGlideAndResetJumps)
{
    TapeSaturator tape(2, tapeSettings(0), DynamicsTuning::standard(), {}, 44100);
    std::array<float, 2> frame{0, 0};
    // One frame puts the saturator into its running state before the settings change.
    tape.process(frame);
    const double before = tape.clean().drive;
    tape.setSettings(tapeSettings(12));
    // makeShape works out the new target from the stored settings but leaves the current drive
    // alone; only process moves it.
    tape.makeShape();
    const double target = tape.clean().driveTarget;
    // 12 dB more drive multiplies the target by 10^(12/20) = 10^0.6, about 3.98.
    EXPECT_NEAR(target / before, std::pow(10.0, 0.6), 1e-12);
    EXPECT_EQ(tape.clean().drive, before);
    tape.process(frame);
    EXPECT_NEAR(tape.clean().drive, before + tape.glide() * (target - before), 1e-15);
    // With the frame above this makes 221 frames, about 5 ms, after which the glide has covered 1
    // − 1/e or 63% of the way.
    for (int n = 1; n < 221; ++n) // one 5 ms time constant
        tape.process(frame);
    EXPECT_NEAR((tape.clean().drive - before) / (target - before), 1 - std::exp(-1.0), 0.01);
    tape.reset();
    EXPECT_EQ(tape.clean().drive, target);
    EXPECT_EQ(tape.clean().compensation, tape.clean().compensationTarget);
}

TEST(TapeSaturatorTest, ModeSwitchCrossFadesAndStartsTheIncomingPathClear)
{
    const double rate = 44100;
    const DynamicsTuning &tuning = DynamicsTuning::standard();
    const Signal first = noise(0.3, 4000, 1);
    const Signal other = noise(0.3, 4000, 2);
    const Signal shared = noise(0.3, 2000, 3);
    const Signal after = noise(0.3, 600, 4);

    // One saturator has run lo-fi before; the other never has. Once both switch to lo-fi over
    // the same recent input, their lo-fi state must agree.
    TapeSaturator fresh(2, tapeSettings(6), tuning, {}, rate);
    TapeSaturator used(2, tapeSettings(6, {}, TapeMode::lofi), tuning, {}, rate);
    // A saturator built in clean mode has no level table. Without this one its lo-fi compensation
    // would rest on the estimate, and the two would not match.
    fresh.setLoFiLevels(used.lofiLevels());
    run(fresh, first);
    run(used, other);
    used.setSettings(tapeSettings(6));
    used.makeShape();
    run(fresh, shared, 4000);
    // 2000 frames outlast both the 221-frame fade and the 506 frames the delay line needs, so
    // nothing of the differing earlier input should remain.
    run(used, shared, 4000);
    EXPECT_EQ(used.modeFade(), 0);
    for (TapeSaturator *tape : {&fresh, &used}) {
        tape->setSettings(tapeSettings(6, {}, TapeMode::lofi));
        tape->makeShape();
    }
    std::vector<double> fades;
    for (std::size_t n = 0; n < after.left.size(); ++n) {
        for (TapeSaturator *tape : {&fresh, &used}) {
            std::array<float, 2> frame{after.left[n], after.right[n]};
            tape->process(frame, 6000 + static_cast<std::int64_t>(n));
        }
        fades.push_back(fresh.modeFade());
    }
    // The first frame after the switch already takes one step, so the fade reads 1/221 after it
    // and reaches 1 on the 221st.
    EXPECT_NEAR(fades[0], 1.0 / 221, 1e-15);
    EXPECT_LT(fades[219], 1);
    EXPECT_EQ(fades[220], 1); // 221 frames
    // With two channels, rows 0 and 1 hold the clean state and rows 2 and 3 the lo-fi state.
    // Equality is exact, so a lo-fi row that kept anything from its earlier run would fail.
    for (std::size_t row = 2; row < 4; ++row) {
        const std::span<const double> a = fresh.stateRow(row);
        const std::span<const double> b = used.stateRow(row);
        EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin())) << row;
    }

    // And back: the clean rows restart when the fade first drops below 1.
    TapeSaturator lofi(1, tapeSettings(6, {}, TapeMode::lofi), tuning, {}, rate);
    TapeSaturator clean(1, tapeSettings(6), tuning, {}, rate);
    run(clean, noise(0.3, 3000, 5));
    for (TapeSaturator *tape : {&lofi, &clean}) {
        tape->setSettings(tapeSettings(6, {}, TapeMode::lofi));
        tape->makeShape();
        run(*tape, noise(0.3, 1000, 6), 3000);
        tape->setSettings(tapeSettings(6));
        tape->makeShape();
        // 500 frames carry the tape through the whole fade back, so row 0 is compared after the
        // clean path has taken over completely.
        run(*tape, noise(0.3, 500, 7), 4000);
        EXPECT_EQ(tape->modeFade(), 0);
    }
    const std::span<const double> a = lofi.stateRow(0);
    const std::span<const double> b = clean.stateRow(0);
    EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin()));
}

TEST(TapeSaturatorTest, AFadeBackToCleanKeepsTheLoFiRecordsItFadesOut)
{
    TapeSaturator tape(2, lofiAllOn(), DynamicsTuning::standard(), {}, 48000);
    // Copied by value, so that they can be compared with what the saturator holds after later
    // makeShape calls.
    const TapeWow wow = tape.wow();
    const TapeDropouts dropouts = tape.dropouts();
    const double hiss = tape.hissLevel();
    EXPECT_GT(wow.wowDepth, 0);
    EXPECT_GT(dropouts.probability, 0);
    EXPECT_GT(hiss, 0);
    run(tape, noise(0.3, 100));
    TapeSettings clean = lofiAllOn();
    clean.mode = TapeMode::clean;
    tape.setSettings(clean);
    tape.makeShape();
    // At 48000 Hz the fade takes 240 frames, so after 100 the lo-fi path is still heard. Clearing
    // the wow or dropout record now would jump the delay or the gain in the middle of the fade.
    run(tape, noise(0.3, 100), 100);
    tape.makeShape();
    EXPECT_EQ(tape.wow(), wow);
    EXPECT_EQ(tape.dropouts(), dropouts);
    EXPECT_EQ(tape.hissLevel(), hiss);
    // Together with the 100 frames before, these pass the 240 the fade needs.
    run(tape, noise(0.3, 200), 200); // the fade is over
    EXPECT_EQ(tape.modeFade(), 0);
    // The records are dropped by the first makeShape after the fade has ended, not by process.
    tape.makeShape();
    EXPECT_EQ(tape.wow(), TapeWow::off());
    EXPECT_EQ(tape.dropouts(), TapeDropouts::off());
    EXPECT_EQ(tape.hissLevel(), 0);

    // Before the first frame there is nothing to fade: the switch is immediate.
    TapeSaturator unused(2, lofiAllOn(), DynamicsTuning::standard(), {}, 48000);
    unused.setSettings(clean);
    unused.makeShape();
    EXPECT_EQ(unused.modeFade(), 0);
    EXPECT_EQ(unused.wow(), TapeWow::off());
}

TEST(TapeSaturatorTest, ReadinessWaitsForTheDelayLineInLoFiMode)
{
    TapeSaturator clean(2, tapeSettings(), DynamicsTuning::standard(), {}, 44100);
    EXPECT_TRUE(clean.isReady());
    TapeSaturator lofi(2, tapeSettings(0, {}, TapeMode::lofi), DynamicsTuning::standard(), {},
                       44100);
    std::array<float, 2> frame{0.1f, 0.1f};
    for (int pass = 0; pass < 2; ++pass) {
        // 506 is twice the delay of 253 frames at 44100 Hz, the stretch of line that the widest
        // swing can read. reset empties the line, so the second pass has to wait just as long.
        for (int n = 0; n < 506; ++n) {
            EXPECT_FALSE(lofi.isReady());
            lofi.process(frame);
        }
        EXPECT_TRUE(lofi.isReady());
        lofi.reset();
    }
}

TEST(TapeSaturatorTest, NonFiniteSamplesEnterAsZero)
{
    for (const TapeSettings &settings : {tapeSettings(12), lofiAllOn()}) {
        TapeSaturator a(2, settings, DynamicsTuning::standard(), {}, 48000);
        TapeSaturator b(2, settings, DynamicsTuning::standard(), {}, 48000);
        const Signal in = noise(0.8, 3000);
        for (std::size_t n = 0; n < in.left.size(); ++n) {
            // Spoils one frame in each hundred, from frame 50 on, while the twin saturator gets
            // zeros in the same places.
            const bool spoiled = n % 100 == 50;
            std::array<float, 2> x{spoiled ? NAN : in.left[n], spoiled ? INFINITY : in.right[n]};
            std::array<float, 2> y{spoiled ? 0.0f : in.left[n], spoiled ? 0.0f : in.right[n]};
            a.process(x);
            b.process(y);
            // A NaN never equals itself, so this comparison also fails on a NaN output. Comparing
            // the frames that follow shows that nothing non-finite stayed in the filters.
            ASSERT_EQ(x, y) << n;
            ASSERT_TRUE(std::isfinite(x[0]) && std::isfinite(x[1])) << n;
        }
    }
}

TEST(TapeSaturatorTest, ChannelsBeyondTheFrameOrTheSaturatorAreLeftAlone)
{
    for (const TapeSettings &settings : {tapeSettings(6), lofiAllOn()}) {
        // Frames of one sample run the first channel alone, as a mono saturator would.
        TapeSaturator stereo(2, settings, DynamicsTuning::standard(), {}, 48000);
        TapeSaturator mono(1, settings, DynamicsTuning::standard(), {}, 48000);
        // A copy is needed, because the span shows the live state and would follow any change made
        // to it.
        const std::vector<double> secondRow(stereo.stateRow(1).begin(), stereo.stateRow(1).end());
        const Signal in = noise(0.5, 2000);
        for (std::size_t n = 0; n < in.left.size(); ++n) {
            std::array<float, 1> single{in.left[n]};
            std::array<float, 1> narrow{in.left[n]};
            mono.process(single);
            stereo.process(narrow);
            ASSERT_EQ(narrow, single) << n;
        }
        // The second channel's row must not have moved while frames held one sample.
        EXPECT_TRUE(std::equal(secondRow.begin(), secondRow.end(), stereo.stateRow(1).begin()));

        // A third sample passes unchanged.
        std::array<float, 3> wide{0.5f, -0.5f, 0.25f};
        stereo.process(wide);
        EXPECT_EQ(wide[2], 0.25f);
        // The second sample did change, which shows that the saturator ran its own two channels
        // and stopped there.
        EXPECT_NE(wide[1], -0.5f);
    }
}

TEST(TapeSaturatorTest, WowAndFlutterRepeatOnEveryPassOfTheLoop)
{
    const double rate = 44100;
    const std::int64_t length = 88200; // one wow and 16 flutter cycles
    // The loop starts at 1000 rather than 0, so a mistake in taking positions relative to the loop
    // start would show.
    const TapeLoop loop{1000, length};
    TapeSettings settings = tapeSettings(0, TapeSpeed::ips15, TapeMode::lofi);
    settings.wowFlutter = 1;
    settings.dropouts = 1;
    TapeSaturator tape(1, settings, DynamicsTuning::standard(), loop, rate);
    EXPECT_EQ(tape.wow().status, TapeLoopStatus::normal);
    // 441 Hz: a whole number of cycles per loop; the loop plays three times.
    std::vector<float> out;
    for (int pass = 0; pass < 3; ++pass) {
        for (std::int64_t p = 0; p < length; ++p) {
            std::array<float, 1> frame{
                static_cast<float>(0.1 * std::sin(2 * kPi * 441 * static_cast<double>(p) / rate))};
            // The position jumps back to the loop start on each pass, as it does when a loop is
            // played.
            tape.process(frame, loop.start + p);
            out.push_back(frame[0]);
        }
    }
    double largest = 0;
    double difference = 0;
    for (std::int64_t p = 0; p < length; ++p) {
        // Compares the second pass with the third. The first is left out because it contains the
        // filling of the delay line and filters.
        const auto at = static_cast<std::size_t>(length + p);
        largest = std::max(largest, std::abs(static_cast<double>(out[at])));
        difference =
            std::max(difference, std::abs(static_cast<double>(out[at + length] - out[at])));
    }
    EXPECT_GT(largest, 0.05);
    // Filter state and glides only approach a repeating course, hence a relative limit of 1e-4
    // instead of equality.
    EXPECT_LT(difference, 1e-4 * largest);

    // The pitch really moves: without wow the same tape sounds different.
    settings.wowFlutter = 0;
    TapeSaturator steady(1, settings, DynamicsTuning::standard(), loop, rate);
    double apart = 0;
    for (std::int64_t p = 0; p < length; ++p) {
        std::array<float, 1> frame{
            static_cast<float>(0.1 * std::sin(2 * kPi * 441 * static_cast<double>(p) / rate))};
        steady.process(frame, loop.start + p);
        apart = std::max(
            apart, std::abs(static_cast<double>(frame[0] - out[static_cast<std::size_t>(p)])));
    }
    EXPECT_GT(apart, 0.05);
}

TEST(TapeSaturatorTest, DropoutsDipTheDelayedOutput)
{
    const double rate = 44100;
    TapeSettings settings = tapeSettings(0, TapeSpeed::ips15, TapeMode::lofi);
    settings.dropouts = 1;
    TapeSaturator tape(1, settings, DynamicsTuning::standard(), {}, rate);
    // gain is asked by tape position, while the output lags by the delay: the frame at n is dipped
    // by gain(n − delayFrames).
    const TapeDropouts &dropouts = tape.dropouts();
    // The deepest dip within the first 5 s.
    std::int64_t deepestAt = 0;
    for (std::int64_t q = 0; q < 5 * 44100; ++q) {
        if (dropouts.gain(q) < dropouts.gain(deepestAt))
            deepestAt = q;
    }
    const double deepest = dropouts.gain(deepestAt);
    // Without a clearly deep dip the ratio measured below would say little.
    ASSERT_LT(deepest, 0.6);
    // 200 frames beyond the delayed dip leave room for the 44 measured after its centre.
    const std::int64_t frames = deepestAt + tape.delayFrames() + 200;
    const Signal in = sine(3000, 0.1, rate, static_cast<std::size_t>(frames));
    std::vector<float> out(in.left.size());
    for (std::size_t n = 0; n < out.size(); ++n) {
        std::array<float, 1> frame{in.left[n]};
        tape.process(frame);
        out[n] = frame[0];
    }
    // Six cycles around the deepest point, against 1000 undipped frames before it.
    const auto around = static_cast<std::size_t>(deepestAt + tape.delayFrames());
    const double dipped = rms(out, around - 44, around + 44);
    // True when the 1000 tape frames before end, end itself not included, are free of dropouts.
    const auto undipped = [&](std::int64_t end) {
        for (std::int64_t q = end - 1000; q < end; ++q) {
            if (dropouts.gain(q) < 1)
                return false;
        }
        return true;
    };
    // Steps back from the dip, 100 frames at a time, to the nearest clear stretch. Its end must
    // stay above 1000, so the stretch begins after tape position 0 and its output comes after the
    // delay has filled.
    std::int64_t quietEnd = deepestAt - 1000;
    while (quietEnd > 1000 && !undipped(quietEnd))
        quietEnd -= 100;
    ASSERT_GT(quietEnd, 1000);
    // The stretch is known in tape positions; adding the delay finds the same frames in the
    // output.
    const auto from = static_cast<std::size_t>(quietEnd - 1000 + tape.delayFrames());
    const double normal = rms(out, from, from + 1000);
    EXPECT_NEAR(dipped / normal, deepest, 0.05);
}

TEST(TapeSaturatorTest, HissFollowsItsLevelAndRepeats)
{
    const double rate = 48000;
    TapeSettings settings = tapeSettings(0, TapeSpeed::ips15, TapeMode::lofi);
    settings.hiss = 0.5;
    DynamicsTuning tuning = DynamicsTuning::standard();
    EXPECT_EQ(tuning.tape.lofi.hissLevelDB, -40);
    TapeSaturator tape(2, settings, tuning, {}, rate);
    // −40 dB is 0.01, and a hiss amount of 0.5 halves it to 0.005.
    EXPECT_NEAR(tape.hissLevel(), 0.005, 1e-15);
    const Signal silence{std::vector<float>(48000), std::vector<float>(48000)};
    const Signal out = run(tape, silence, 5000);
    // The input is silent, so the output is the hiss alone and its RMS must match the level. The
    // first 2000 frames are skipped while the filters fill.
    EXPECT_NEAR(dB(rms(out.left, 2000, 48000) / 0.005), 0, 0.3);
    EXPECT_NEAR(dB(rms(out.right, 2000, 48000) / 0.005), 0, 0.3);
    EXPECT_NE(out.left, out.right);

    tape.reset();
    // Hiss belongs to tape positions: after a reset the same positions give the same samples, and
    // starting at 90000 gives others.
    EXPECT_EQ(run(tape, silence, 5000).left, out.left);
    EXPECT_NE(run(tape, silence, 90000).left, out.left);

    // Clean mode ignores the hiss amount even though it is still set to 0.5.
    settings.mode = TapeMode::clean;
    TapeSaturator clean(2, settings, tuning, {}, rate);
    EXPECT_EQ(clean.hissLevel(), 0);
    EXPECT_EQ(rms(run(clean, silence).left, 0, 48000), 0);
}

TEST(TapeSaturatorTest, RendersRepeatAndResetStartsAfresh)
{
    const Signal in = noise(0.7, 20000);
    // 20000 frames run past the loop's end at 15000, so positions outside the loop are covered
    // too.
    TapeSaturator first(2, lofiAllOn(), DynamicsTuning::standard(), TapeLoop{0, 15000}, 48000);
    TapeSaturator second(2, lofiAllOn(), DynamicsTuning::standard(), TapeLoop{0, 15000}, 48000);
    const Signal a = run(first, in);
    const Signal b = run(second, in);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
    // Exact equality after reset needs each piece of state to return to its start, including
    // glides, delay line and the frame count.
    first.reset();
    const Signal again = run(first, in);
    EXPECT_EQ(again.left, a.left);
    EXPECT_EQ(again.right, a.right);
}

// Outputs of a fixed signal, pinned: faster forms of the kernel must keep them up to float
// rounding. Covers the channel pair and the lone channel, each oversampling plan, and the
// erasure, tone, bias, mix and lo-fi paths.
struct PinnedCase {
    const char *name;
    std::size_t channels;
    double rate;
    TapeSettings settings;
    // Room for three channels; cases with fewer leave the remaining rows at zero, and those are
    // not read.
    std::array<std::array<double, 4>, 3> samples; // per channel, at kPinnedFrames
    double rms;                                   // over every channel and frame
};

// Frame 37 lies near the start, where lo-fi output is still 0 because its delay is 275 frames at
// 48000 Hz. 1234 lies in plain noise, 3000 inside the burst, and 4799 is the last frame.
constexpr std::array<std::size_t, 4> kPinnedFrames{37, 1234, 3000, 4799};

TapeSettings pinnedSettings(double driveDB, TapeSpeed speed, double tone, double mix, double biasDB,
                            TapeMode mode = TapeMode::clean)
{
    TapeSettings settings = tapeSettings(driveDB, speed, mode);
    settings.tone = tone;
    settings.mix = mix;
    settings.biasDB = biasDB;
    return settings;
}

// Noise with a loud 3 kHz burst in the middle, different on every channel; the same on every
// machine.
std::vector<std::vector<float>> pinnedSignal(std::size_t channels, double rate)
{
    std::vector<std::vector<float>> signal(channels, std::vector<float>(4800));
    std::uint32_t seed = 12345;
    for (std::size_t n = 0; n < 4800; ++n) {
        for (std::size_t c = 0; c < channels; ++c) {
            // The 32-bit product wraps by definition for unsigned values, and no library
            // distribution is involved. The top 24 bits divided by 2^23, less 1, give a value from
            // −1 up to but not including 1. The seed also moves on for each channel, so the
            // channels differ.
            seed = seed * 1664525u + 1013904223u;
            const double white = static_cast<double>(seed >> 8) / 8388608.0 - 1;
            const double t = static_cast<double>(n) / rate;
            // The burst covers frames 2000 to 3499 and is shifted by one radian per channel. With
            // the noise it can reach 1.1, above full scale.
            const double burst = n >= 2000 && n < 3500
                                     ? 0.8 * std::sin(2 * kPi * 3000 * t + static_cast<double>(c))
                                     : 0;
            signal[c][n] = static_cast<float>(0.3 * white + burst);
        }
    }
    return signal;
}

TEST(TapeSaturatorTest, OutputOfAFixedSignalIsPinned)
{
    // The rates 48, 44.1, 96 and 192 kHz cover the factors 8, 4 and 2. Three channels make a pair
    // and a lone one, and a mono case runs the lone channel by itself.
    const std::array<PinnedCase, 6> cases{{
        {"stereo 48k default",
         2,
         48000,
         TapeSettings{},
         {{{0.0778439641, 0.137667701, 0.465081394, -0.0799092501},
           {-0.138758406, 0.0567475297, 0.335369706, -0.208382249}}},
         0.2018011083},
        {"mono 44.1k driven",
         1,
         44100,
         pinnedSettings(18, TapeSpeed::ips7_5, 0.5, 1, -4),
         {{{-0.0223338194, -0.00852978416, -0.0640797541, -0.00130792311}}},
         0.02917079811},
        {"three channels 96k",
         3,
         96000,
         pinnedSettings(12, TapeSpeed::ips30, -0.7, 0.6, 3),
         {{{-0.0391989127, 0.062918961, -0.330728799, -0.0756399184},
           {0.0192513168, 0.0241937004, -0.474886566, -0.000861576467},
           {-0.0479216687, -0.0945355073, -0.269000709, -0.0406825654}}},
         0.1932106133},
        {"stereo 192k",
         2,
         192000,
         pinnedSettings(24, TapeSpeed::ips15, 1, 1, 0),
         {{{0.0150620658, -0.00762561942, -0.0582579561, -0.00535834627},
           {-0.0137868254, 8.5074289e-06, -0.00809898786, -0.0281259827}}},
         0.03399006422},
        {"stereo 48k hot",
         2,
         48000,
         pinnedSettings(24, TapeSpeed::ips15, 0, 1, -6),
         {{{0.0298675299, 0.0252486635, 0.0962302163, -0.0319766141},
           {-0.0665758252, 0.0232891534, 0.0748196766, -0.085821718}}},
         0.05410317397},
        {"stereo 48k lo-fi",
         2,
         48000,
         pinnedSettings(6, TapeSpeed::ips15, 0.2, 1, 0, TapeMode::lofi),
         {{{0, 0.035925068, -0.0110444771, 0.154280454},
           {0, 0.0507124253, 0.304555267, 0.0219921879}}},
         0.1849068988},
    }};
    for (const PinnedCase &pinned : cases) {
        SCOPED_TRACE(pinned.name);
        // Resolved per case, since the tuning depends on the tape settings, the speed among them.
        // Changing how it is resolved moves the pinned numbers.
        TapeSaturator tape(pinned.channels, pinned.settings, resolvedFor(pinned.settings),
                           std::nullopt, pinned.rate);
        std::vector<std::vector<float>> signal = pinnedSignal(pinned.channels, pinned.rate);
        std::vector<float> frame(pinned.channels);
        double sum = 0;
        for (std::size_t n = 0; n < 4800; ++n) {
            for (std::size_t c = 0; c < pinned.channels; ++c)
                frame[c] = signal[c][n];
            tape.process(frame);
            for (std::size_t c = 0; c < pinned.channels; ++c) {
                // The output replaces the input in place, which is possible because each frame has
                // already been copied out before it is processed.
                signal[c][n] = frame[c];
                sum += static_cast<double>(frame[c]) * frame[c];
            }
        }
        const double level = std::sqrt(sum / static_cast<double>(4800 * pinned.channels));
        // The RMS covers all 4800 frames, so it notices a change that the four sampled frames
        // might miss.
        EXPECT_NEAR(level, pinned.rms, 1e-7);
        for (std::size_t c = 0; c < pinned.channels; ++c) {
            for (std::size_t i = 0; i < kPinnedFrames.size(); ++i)
                EXPECT_NEAR(signal[c][kPinnedFrames[i]], pinned.samples[c][i], 1e-6)
                    << "channel " << c << ", frame " << kPinnedFrames[i];
        }
    }
}

struct ModeAndSpeed {
    TapeMode mode;
    TapeSpeed speed;
};

// Carries no state of its own; it exists to run the same check for each pair of mode and speed.
class TapeSaturatorRealTimeTest : public testing::TestWithParam<ModeAndSpeed>
{
};

// 10 s of audio, 5 s before and 5 s after a reset, with a mode switch there and back and level
// tables handed over between frames.
TEST_P(TapeSaturatorRealTimeTest, ProcessingAllocatesNothing)
{
    const double rate = 44100;
    const Signal in = noise(0.9, 220500, 11);
    TapeSettings settings = lofiAllOn();
    settings.mode = GetParam().mode;
    settings.speed = GetParam().speed;
    TapeSettings switched = settings;
    switched.mode = settings.mode == TapeMode::clean ? TapeMode::lofi : TapeMode::clean;
    TapeSaturator tape(2, settings, DynamicsTuning::standard(), TapeLoop{100, 30000}, rate);
    // Null when the case starts in clean mode, so setLoFiLevels is called with a table in some
    // cases and with none in others.
    const std::shared_ptr<const TapeLoFiLevels> levels = tape.lofiLevels();
    // Declared after the signal, the saturator and the table exist, so that building them is not
    // counted.
    const test::AllocationCounter counter;
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t n = 0; n < in.left.size(); ++n) {
            std::array<float, 2> frame{in.left[n], in.right[n]};
            // Every third frame leaves the position out, so both ways of calling process are
            // covered, along with changes between them.
            tape.process(frame,
                         n % 3 == 0 ? std::optional<std::int64_t>{} : static_cast<std::int64_t>(n));
            // Switches to the other mode at frame 100000 and back at 150000. Both cross-fades
            // finish within the pass, and the next pass starts in the original mode. setSettings,
            // makeShape and the table handover run under the counter too, as they happen between
            // audio frames.
            if (n == 100000 || n == 150000) {
                tape.setSettings(n == 100000 ? switched : settings);
                tape.makeShape();
                tape.setLoFiLevels(levels);
            }
        }
        tape.reset();
    }
    EXPECT_EQ(counter.count(), 0);
}

// GoogleTest requires parameter names to be unique and made of letters, digits and underscores, so
// mode and speed are joined with an underscore.
INSTANTIATE_TEST_SUITE_P(EveryModeAndSpeed, TapeSaturatorRealTimeTest,
                         testing::Values(ModeAndSpeed{TapeMode::clean, TapeSpeed::ips7_5},
                                         ModeAndSpeed{TapeMode::clean, TapeSpeed::ips15},
                                         ModeAndSpeed{TapeMode::clean, TapeSpeed::ips30},
                                         ModeAndSpeed{TapeMode::lofi, TapeSpeed::ips7_5},
                                         ModeAndSpeed{TapeMode::lofi, TapeSpeed::ips15},
                                         ModeAndSpeed{TapeMode::lofi, TapeSpeed::ips30}),
                         [](const testing::TestParamInfo<ModeAndSpeed> &param) {
                             return std::string(rawOf(kTapeModes, param.param.mode)) + "_" +
                                    std::string(rawOf(kTapeSpeeds, param.param.speed));
                         });

} // namespace
} // namespace quillo::tape_saturator
