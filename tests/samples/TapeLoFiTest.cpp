/*
 * Checks the parts of the lo-fi tape model one at a time: the hysteresis step and its Langevin
 * lookup, the level table built from them, wow and flutter, dropouts and hiss. The make functions
 * turn settings, tuning, an optional loop and a rate into plain records. Those records are then
 * read by frame position, so the same position gives the same value whatever order it is asked in.
 * Hiss noise likewise depends on just position and channel, while the hysteresis step carries its
 * magnetisation from call to call.
 */
#include "samples/dsp/TapeLoFi.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace quillo {
namespace {

const TapeTuning &standardTape()
{
    return DynamicsTuning::standard().tape;
}

// An amount left out stays an empty optional, which is how a setting that was never made differs
// from an explicit 0.
TapeSettings lofiSettings(std::optional<double> wowFlutter = {}, std::optional<double> hiss = {},
                          std::optional<double> dropouts = {})
{
    TapeSettings settings;
    settings.mode = TapeMode::lofi;
    settings.wowFlutter = wowFlutter;
    settings.hiss = hiss;
    settings.dropouts = dropouts;
    return settings;
}

TEST(TapeLoFiTest, ModelParametersFollowTheBias)
{
    struct Case {
        double bias, c, floor;
    };
    // c runs linearly from 0.95 at bias 0 to 0.5 at −6 and is held outside that range, so −3 gives
    // 0.725. The floor follows as 0.1 × k × (1 − c): at −3 that is 0.1 × 1.227 × 0.275 =
    // 0.0337425.
    for (const Case &c : std::initializer_list<Case>{{0, 0.95, 0.006135},
                                                     {4, 0.95, 0.006135},
                                                     {-3, 0.725, 0.0337425},
                                                     {-6, 0.5, 0.06135},
                                                     {-10, 0.5, 0.06135}}) {
        const TapeJilesAtherton ja = TapeJilesAtherton::lofi(standardTape(), c.bias);
        EXPECT_EQ(ja.k, 1.227) << c.bias;
        EXPECT_EQ(ja.alpha, 0.0255) << c.bias;
        EXPECT_NEAR(ja.c, c.c, 1e-15) << c.bias;
        EXPECT_NEAR(ja.floor, c.floor, 1e-15) << c.bias;
    }
}

TEST(TapeLoFiTest, LangevinLookupFollowsTheFunction)
{
    for (const double x : {0.01, 0.049, 0.2, 1.0, 3.3, 12.0, 31.9, 32.0, 45.0, -0.7, -40.0}) {
        SCOPED_TRACE(x);
        double value = 0;
        double slope = 0;
        TapeLoFi::langevin(x, value, slope);
        const double z = std::abs(x);
        const double exact = z < 1e-3 ? z / 3 : 1 / std::tanh(z) - 1 / z;
        const double exactSlope =
            z < 1e-3 ? 1.0 / 3 : 1 / (z * z) - 1 / (std::sinh(z) * std::sinh(z));
        // The function is odd, so the value takes the sign of x, while its slope is even and is
        // compared without one. From 32 on the tolerance tightens to 1e-12.
        EXPECT_NEAR(value, std::copysign(exact, x), z >= 32 ? 1e-12 : 1e-9);
        EXPECT_NEAR(slope, exactSlope, 1e-8);
    }
}

TEST(TapeLoFiTest, ModelStepSharesItsSubStepsAndKeepsAStillLane)
{
    const TapeJilesAtherton ja = TapeJilesAtherton::lofi(standardTape(), 0);
    std::array<double, 2> m{0.1, -0.2};
    // step takes the old and new field of both lanes, updates the magnetisations in place and
    // returns the number of sub-steps. The lane that moves furthest sets the count for both, as
    // with 0.3 and 0.8 below, which share 4.
    EXPECT_EQ(ja.step({0, 0}, {10, 0}, m), 32);
    EXPECT_GT(m[0], 0.1);
    EXPECT_EQ(m[1], -0.2); // its field did not move
    EXPECT_EQ(ja.step({0, 0}, {0.1, 0.05}, m), 1);
    EXPECT_EQ(ja.step({0, 0}, {0.3, 0.8}, m), 4);
    const std::array<double, 2> before = m;
    // With no movement in either lane there are no sub-steps, and the magnetisation must stay bit
    // for bit the same.
    EXPECT_EQ(ja.step({0.5, 0.5}, {0.5, 0.5}, m), 0);
    EXPECT_EQ(m, before);

    // A rising and a falling field trace different branches: hysteresis.
    std::array<double, 2> up{0, 0};
    double h = 0;
    for (int i = 1; i <= 100; ++i) {
        ja.step({h, 0}, {i * 0.05, 0}, up);
        h = i * 0.05;
    }
    std::array<double, 2> rising{0, 0};
    // The falling branch starts from the magnetisation reached at a field of 5, so it must be
    // copied after the climb above is complete.
    std::array<double, 2> falling = up;
    h = 0;
    for (int i = 1; i <= 50; ++i) {
        ja.step({h, 0}, {i * 0.05, 0}, rising);
        h = i * 0.05;
    }
    // h must match the field that state was left at, or the first falling step would start from
    // the wrong place.
    h = 5;
    for (int i = 99; i >= 50; --i) {
        ja.step({h, 0}, {i * 0.05, 0}, falling);
        h = i * 0.05;
    }
    EXPECT_GT(falling[0], rising[0] + 0.01); // at the same field of 2.5
}

TEST(TapeLoFiTest, LevelTableAtTheStandardTuning)
{
    struct Case {
        double bias, at0, at80, at140;
    };
    for (const Case &c : std::initializer_list<Case>{{0, 0.0022576, 0.21755, 0.91376},
                                                     {-6, 0.0011856, 0.13861, 0.91205}}) {
        SCOPED_TRACE(c.bias);
        const TapeLoFiLevels levels(standardTape(), c.bias);
        // The key is the set of model parameters the table was built from, so comparing keys shows
        // whether a table suits a given tuning and bias.
        EXPECT_EQ(levels.key(), TapeJilesAtherton::lofi(standardTape(), c.bias));
        EXPECT_NEAR(levels.table()[0], c.at0, 5e-7);
        EXPECT_NEAR(levels.table()[80], c.at80, 5e-5);
        EXPECT_NEAR(levels.table()[140], c.at140, 5e-5);
        // Below the first entry, at amplitude 0.01, the level falls linearly to 0, so 0.005 gives
        // half of it.
        EXPECT_EQ(levels.level(0.005), levels.table()[0] / 2);
        EXPECT_EQ(levels.level(0), 0);
        EXPECT_EQ(levels.level(1), levels.table()[80]);
        // Entries are 40 to a decade from 0.01, which puts amplitude 1 at index 80. The last one,
        // 140, is 10^1.5 or about 31.6, so 100 and 1e6 both return it.
        EXPECT_EQ(levels.level(100), levels.table()[140]);
        EXPECT_EQ(levels.level(1e6), levels.table()[140]);
        // Amplitude 10^(20.5/40 − 2) is halfway between entries 20 and 21 on the logarithmic
        // scale, where the lookup interpolates.
        const double between = levels.level(std::pow(10.0, 20.5 / 40 - 2));
        EXPECT_NEAR(between, (levels.table()[20] + levels.table()[21]) / 2, 1e-12);
    }
}

TEST(TapeLoFiTest, WowFitsWholeCyclesIntoTheLoop)
{
    struct Case {
        std::int64_t length;
        TapeLoopStatus status;
        std::int64_t flutterCycles, wowCycles;
    };
    // Cycles are length × frequency / rate, rounded: at 8 Hz, 2756 frames hold 0.49996 flutter
    // cycles and give 0, while 2757 hold 0.50014 and give 1. At 44100 frames the 0.5 Hz wow comes
    // to exactly half a cycle and stays off. 200000 frames hold 36.3 and 2.27, hence 36 and 2.
    for (const Case &c : std::initializer_list<Case>{
             {2756, TapeLoopStatus::bothOff, 0, 0},
             {2757, TapeLoopStatus::wowOff, 1, 0},
             {44100, TapeLoopStatus::wowOff, 8, 0},
             {88200, TapeLoopStatus::normal, 16, 1},
             {200000, TapeLoopStatus::normal, 36, 2},
         }) {
        SCOPED_TRACE(c.length);
        const TapeWow wow =
            TapeWow::make(lofiSettings(1.0), standardTape(), TapeLoop{300, c.length}, 44100);
        EXPECT_EQ(wow.status, c.status);
        EXPECT_EQ(wow.flutterCycles, c.flutterCycles);
        EXPECT_EQ(wow.wowCycles, c.wowCycles);
        EXPECT_EQ(wow.start, 300);
        EXPECT_EQ(wow.length, c.length);
        // In a loop the swing comes from the whole cycle counts, so the free-running rate stays 0.
        EXPECT_EQ(wow.wowRate, 0);
        EXPECT_EQ(wow.wowDepth > 0, c.wowCycles > 0);
        EXPECT_EQ(wow.flutterDepth > 0, c.flutterCycles > 0);
        // Every pass of the loop swings the same way, and the seam is continuous.
        for (const std::int64_t p :
             {std::int64_t{0}, std::int64_t{1}, std::int64_t{777}, c.length - 1}) {
            EXPECT_NEAR(wow.offset(300 + p), wow.offset(300 + p + c.length), 1e-9);
            EXPECT_NEAR(wow.offset(300 + p), wow.offset(300 + p - 5 * c.length), 1e-9);
        }
        // At the free-running depths the wow moves by at most 70.19 × 2π × 0.5 / 44100, about
        // 0.005 frames per frame, and flutter by about 0.001. A seam that did not close could jump
        // by far more than 0.05.
        const double seamJump = std::abs(wow.offset(300 + c.length - 1) - wow.offset(300));
        EXPECT_LT(seamJump, 0.05);
    }
    EXPECT_EQ(TapeWow::loopCycles(100, 8, 44100), 0);
}

TEST(TapeLoFiTest, WowDepthsWithoutALoop)
{
    const TapeWow full = TapeWow::make(lofiSettings(1.0), standardTape(), std::nullopt, 44100);
    EXPECT_EQ(full.status, TapeLoopStatus::normal);
    EXPECT_EQ(full.length, 0);
    // Depth is in frames: a peak speed change d at f Hz needs a swing of d × rate / (2πf). For the
    // wow, 0.005 × 44100 / (2π × 0.5) = 70.19; for the flutter, 0.001 at 8 Hz gives 0.877.
    EXPECT_NEAR(full.wowDepth, 70.18732990352585, 1e-12);
    EXPECT_NEAR(full.flutterDepth, 0.8773416237940731, 1e-14);
    EXPECT_EQ(full.wowRate, 0.5 / 44100);
    EXPECT_EQ(full.flutterRate, 8.0 / 44100);
    // Amounts above 1 count as 1.
    EXPECT_EQ(TapeWow::make(lofiSettings(3.0), standardTape(), std::nullopt, 44100), full);
    // A loop shorter than one frame runs free.
    EXPECT_EQ(TapeWow::make(lofiSettings(1.0), standardTape(), TapeLoop{0, 0}, 44100), full);
    // Empty, zero and negative amounts each switch the movement off.
    for (const std::optional<double> amount :
         {std::optional<double>{}, std::optional(0.0), std::optional(-1.0)}) {
        const TapeWow none = TapeWow::make(lofiSettings(amount), standardTape(), {}, 44100);
        EXPECT_EQ(none.wowDepth, 0);
        EXPECT_EQ(none.flutterDepth, 0);
        EXPECT_EQ(none.offset(12345), 0);
    }
    TapeSettings clean = lofiSettings(1.0);
    clean.mode = TapeMode::clean;
    EXPECT_EQ(TapeWow::make(clean, standardTape(), {}, 44100), TapeWow::off());

    // Sines of the tuned rates: a quarter wow period in, the wow swing peaks.
    const std::int64_t quarter = 22050;
    // Half a second holds 4 whole flutter cycles, so the flutter term is practically 0 and the wow
    // depth remains.
    EXPECT_NEAR(full.offset(quarter),
                full.wowDepth + full.flutterDepth * std::sin(2 * std::numbers::pi * 8 * 0.5), 1e-9);
    // The widest tuning still fits the cap of 252 frames at 44100 Hz.
    TapeTuning wide = standardTape();
    wide.lofi.wowPercent = 1;
    wide.lofi.flutterPercent = 1;
    wide.lofi.wowHz = 0.3;
    wide.lofi.flutterHz = 4;
    const TapeWow capped = TapeWow::make(lofiSettings(1.0), wide, {}, 44100);
    // One percent at 0.3 Hz is 233.96 frames and at 4 Hz 17.55, which makes 251.5 together.
    EXPECT_NEAR(capped.wowDepth + capped.flutterDepth, 44100 * 0.005703052127459584, 1e-9);
    EXPECT_LE(capped.wowDepth + capped.flutterDepth, 252);
}

TEST(TapeLoFiTest, DropoutRecordAndGains)
{
    const TapeDropouts d = TapeDropouts::make(lofiSettings({}, {}, 1.0), standardTape(), {}, 44100);
    // A cell is 50 ms, so there are 20 a second, and a probability of 0.05 per cell gives one
    // dropout a second on average. The longest, 8820 frames, spans 4 cells, so one begun 4 cells
    // back can still reach the current frame, hence lookBack.
    EXPECT_EQ(d.cellFrames, 2205);
    EXPECT_EQ(d.longest, 8820);
    EXPECT_NEAR(d.probability, 0.05, 1e-15);
    EXPECT_EQ(d.depthDB, -12);
    EXPECT_NEAR(d.frames, 1323, 1e-9);
    EXPECT_EQ(d.lookBack, 4);
    EXPECT_FALSE(d.loopStart);

    TapeSettings clean = lofiSettings({}, {}, 1.0);
    clean.mode = TapeMode::clean;
    for (const TapeDropouts &off :
         {TapeDropouts::make(lofiSettings(), standardTape(), {}, 44100),
          TapeDropouts::make(lofiSettings({}, {}, 0.0), standardTape(), {}, 44100),
          TapeDropouts::make(clean, standardTape(), {}, 44100)}) {
        EXPECT_EQ(off, TapeDropouts::off());
        for (std::int64_t n = 0; n < 441000; n += 97)
            ASSERT_EQ(off.gain(n), 1.0);
    }

    // About one dropout a second, 15 to 45 ms long, dipping by 6 to 12 dB at their deepest.
    std::int64_t dipped = 0;
    std::int64_t dips = 0;
    double deepest = 1;
    bool inDip = false;
    // 200 seconds centred on 0, so negative positions are covered too.
    const std::int64_t span = 44100 * 200;
    for (std::int64_t n = -span / 2; n < span / 2; ++n) {
        const double gain = d.gain(n);
        ASSERT_GT(gain, 0);
        ASSERT_LE(gain, 1);
        deepest = std::min(deepest, gain);
        if (gain < 1) {
            ++dipped;
            // A dip counts when the gain first leaves 1, so overlapping dropouts count once.
            dips += inDip ? 0 : 1;
        }
        inDip = gain < 1;
    }
    // 4000 cells at 0.05 give 200 dropouts on average; the bounds leave room for chance and for
    // overlaps.
    EXPECT_GT(dips, 130);
    EXPECT_LT(dips, 280);
    // The mean length must lie between 600 and 2700 frames, about 14 to 61 ms.
    EXPECT_GT(dipped, dips * 600);
    EXPECT_LT(dipped, dips * 2700);
    EXPECT_LT(deepest, std::pow(10.0, -5.0 / 20));
    EXPECT_GT(deepest, std::pow(10.0, -24.0 / 20));
}

TEST(TapeLoFiTest, NoDropoutCoversTheLoopEnds)
{
    const TapeDropouts free =
        TapeDropouts::make(lofiSettings({}, {}, 1.0), standardTape(), {}, 44100);
    // Loops whose ends fall inside a dropout of the free-running tape.
    int checked = 0;
    for (std::int64_t n = 0; n < 44100 * 120 && checked < 20; n += 50) {
        // Frames above 0.9 are skipped, so each chosen loop start lies well inside a dropout.
        if (free.gain(n) > 0.9)
            continue;
        const TapeLoop loop{n, 20000};
        const TapeDropouts looped =
            TapeDropouts::make(lofiSettings({}, {}, 1.0), standardTape(), loop, 44100);
        EXPECT_EQ(looped.loopStart, n);
        EXPECT_EQ(looped.loopEnd, n + 20000);
        EXPECT_EQ(looped.gain(n), 1.0) << n;
        // The gain is checked on both sides of each loop end, since playback jumps from the last
        // frame to the first; a dip there would be cut off and heard as a step.
        EXPECT_EQ(looped.gain(n - 1), 1.0) << n;
        EXPECT_EQ(looped.gain(n + 20000), 1.0) << n;
        EXPECT_EQ(looped.gain(n + 19999), 1.0) << n;
        ++checked;
        // Moves past the whole loop so that the next start comes from a later stretch of tape.
        n += 20000;
    }
    EXPECT_EQ(checked, 20);
}

std::complex<double> response(const std::array<TapeFirstOrder, 3> &sections, double hz, double rate)
{
    // Evaluates the sections on the unit circle and multiplies them, as they run in series. a1
    // belongs to a denominator written 1 + a1·z⁻¹, so its sign must follow that form.
    const std::complex<double> zInverse = std::polar(1.0, -2 * std::numbers::pi * hz / rate);
    std::complex<double> h = 1;
    for (const TapeFirstOrder &s : sections)
        h *= (s.b0 + s.b1 * zInverse) / (1.0 + s.a1 * zInverse);
    return h;
}

TEST(TapeLoFiTest, HissTiltSlopesAndPassesOneKilohertz)
{
    EXPECT_EQ(TapeLoFi::hissSlope(0), 0);
    // The slope is dB per octave divided by 20·log10(2), about 6.02, so −6 gives −0.9966. Tilts
    // outside ±6 are held there.
    EXPECT_EQ(TapeLoFi::hissSlope(-6), -0.9965784284662087);
    EXPECT_EQ(TapeLoFi::hissSlope(-10), -0.9965784284662087);
    EXPECT_EQ(TapeLoFi::hissSlope(3), 0.49828921423310435);
    EXPECT_EQ(TapeLoFi::hissSlope(9), TapeLoFi::hissSlope(6));
    const std::array<TapeFirstOrder, 3> identity = TapeLoFi::hissTilt(0, 48000);
    for (const TapeFirstOrder &s : identity)
        EXPECT_EQ(s, TapeFirstOrder{});

    for (const double tilt : {-3.0, 3.0, -6.0}) {
        SCOPED_TRACE(tilt);
        const std::array<TapeFirstOrder, 3> sections = TapeLoFi::hissTilt(tilt, 48000);
        EXPECT_NEAR(std::abs(response(sections, 1000, 48000)), 1.0, 0.01);
        // 200 to 400 Hz is one octave, so the level difference is the tilt itself. The sections
        // only approximate a straight slope, hence 0.6 dB of tolerance.
        const double octave = 20 * std::log10(std::abs(response(sections, 400, 48000)) /
                                              std::abs(response(sections, 200, 48000)));
        EXPECT_NEAR(octave, tilt, 0.6);
    }
}

TEST(TapeLoFiTest, HissNoiseIsRepeatableUnitNoisePerChannel)
{
    double sum = 0;
    double squares = 0;
    double cross = 0;
    const int count = 200000;
    for (int n = 0; n < count; ++n) {
        const double left = TapeLoFi::hissNoise(n, 0);
        const double right = TapeLoFi::hissNoise(n, 1);
        // Asking for the same frame again after another channel was read must give the same value,
        // which a running generator would not do.
        ASSERT_EQ(left, TapeLoFi::hissNoise(n, 0));
        sum += left;
        squares += left * left;
        cross += left * right;
    }
    // The mean of 200000 unit samples has a standard error of about 0.0022, so 0.01 leaves wide
    // room.
    EXPECT_NEAR(sum / count, 0, 0.01);
    EXPECT_NEAR(squares / count, 1, 0.02);
    EXPECT_NEAR(cross / count, 0, 0.01);
    EXPECT_EQ(TapeLoFi::mix64(0), 0);
    EXPECT_EQ(TapeLoFi::mix64(0x9E3779B97F4A7C15), 0xE220A8397B1DCDAF); // splitmix64's first
}

} // namespace
} // namespace quillo
