/*
 * Supplies the lo-fi side of the tape: hysteresis parameters and level table, wow and flutter
 * offsets, dropout gain, and hiss noise with its tilt filter. The make functions turn settings,
 * tuning, an optional loop and the rate into plain values, which offset and gain then evaluate.
 * Those two and the hiss noise depend on the frame position and keep no running state, so jumping
 * to a position gives the same result as playing up to it. The hysteresis steps share Langevin
 * tables that are built once, on first use through their accessors.
 */
#include "samples/dsp/TapeLoFi.h"

#include "samples/dsp/TapeLoFiStep.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

namespace quillo {
namespace {

constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15;
constexpr std::uint64_t kDropoutSalt = 0x44524F504F555453; // "DROPOUTS"
constexpr std::uint64_t kHissSalt = 0x5441504548495353;    // "TAPEHISS"
constexpr double kTwoPi = 2 * std::numbers::pi;

// Each point holds L, L′ and L″ at x = i / 32. The cubics hold, per interval, four coefficients
// for L followed by four for L′.
std::array<std::array<double, 3>, TapeLoFi::kLangevinPoints> g_langevin{};
std::array<std::array<double, 8>, TapeLoFi::kLangevinPoints - 1> g_langevinCubics{};
std::once_flag g_langevinOnce;

void buildLangevin()
{
    for (std::size_t i = 0; i < TapeLoFi::kLangevinPoints; ++i) {
        const double x = static_cast<double>(i) / 32;
        // The closed forms divide by zero at x = 0 and subtract nearly equal large numbers close
        // to it, so points 0 and 1 (x = 0.03125) use Taylor series; point 2 (0.0625) is the first
        // closed one.
        if (x < 0.05) {
            const double x2 = x * x;
            g_langevin[i] = {x * (1.0 / 3 - x2 * (1.0 / 45 - x2 * (2.0 / 945 - x2 / 4725))),
                             1.0 / 3 - x2 * (1.0 / 15 - x2 * (2.0 / 189 - x2 / 675)),
                             x * (x2 * (8.0 / 189 - 6 * x2 / 675) - 2.0 / 15)};
        } else {
            const double sh = std::sinh(x);
            const double ch = std::cosh(x);
            g_langevin[i] = {ch / sh - 1 / x, 1 / (x * x) - 1 / (sh * sh),
                             2 * ch / (sh * sh * sh) - 2 / (x * x * x)};
        }
    }
    // Each interval's cubic Hermite interpolants of L and L′ in powers of t, for the hot path.
    for (std::size_t i = 0; i + 1 < TapeLoFi::kLangevinPoints; ++i) {
        const std::array<double, 3> &a = g_langevin[i];
        const std::array<double, 3> &b = g_langevin[i + 1];
        // Pass 0 fits L with L′ as its slope, pass 1 fits L′ with L″, which is why the table
        // carries a second derivative.
        for (std::size_t f = 0; f < 2; ++f) {
            const double v0 = a[f];
            const double v1 = b[f];
            // t runs from 0 to 1 over a width of 1/32, so slopes per x become slopes per t. The
            // four coefficients then add up to v1 at t = 1, and neighbouring intervals meet.
            const double d0 = a[f + 1] / 32;
            const double d1 = b[f + 1] / 32;
            g_langevinCubics[i][4 * f] = v0;
            g_langevinCubics[i][4 * f + 1] = d0;
            g_langevinCubics[i][4 * f + 2] = 3 * (v1 - v0) - 2 * d0 - d1;
            g_langevinCubics[i][4 * f + 3] = 2 * (v0 - v1) + d0 + d1;
        }
    }
}

std::int64_t nearest(double x) noexcept
{
    return static_cast<std::int64_t>(std::round(x)); // halves away from zero
}

std::int64_t floorDiv(std::int64_t a, std::int64_t b) noexcept
{
    // Integer division truncates toward zero, so a negative inexact quotient needs one more step
    // down: -1 over 2400 gives -1, not 0.
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

std::int64_t positiveMod(std::int64_t a, std::int64_t b) noexcept
{
    // The remainder takes the sign of a, so -3 modulo 10 comes out as -3 and is lifted to 7. b
    // must be positive.
    const std::int64_t r = a % b;
    return r < 0 ? r + b : r;
}

} // namespace

// ---- Jiles–Atherton

TapeJilesAtherton TapeJilesAtherton::lofi(const TapeTuning &tuning, double bias) noexcept
{
    TapeJilesAtherton ja;
    ja.k = std::max(tuning.lofi.jaK, 0.001);
    ja.alpha = std::max(tuning.lofi.jaAlpha, 0.0);
    double c = tuning.lofi.jaCMild;
    // Negative bias blends toward the gritty value: -3 goes halfway, -6 and below all the way.
    // Zero or positive bias keeps the mild one.
    if (bias < 0)
        c += std::min(bias / -6, 1.0) * (tuning.lofi.jaCGritty - tuning.lofi.jaCMild);
    ja.c = std::clamp(c, 0.0, 1.0);
    // Uses the clamped c. At c = 1 the product is 0, and the lower bound still leaves 0.0001.
    ja.floor = std::max(ja.k * (1 - ja.c) * 0.1, 0.0001);
    return ja;
}

int TapeJilesAtherton::step(const std::array<double, 2> &h0, const std::array<double, 2> &h1,
                            std::array<double, 2> &m) const noexcept
{
    // m is both input and output: it carries the magnetisation of two independent lanes from one
    // step to the next.
    return TapeLoFi::stepLanes(*this, TapeLoFi::langevinCubics(), h0, h1, m);
}

// ---- Level table

TapeLoFiLevels::TapeLoFiLevels(const TapeTuning &tuning, double bias)
    : m_key(TapeJilesAtherton::lofi(tuning, bias))
{
    // Entry i is the RMS response to a sine of amplitude 10^(i/40 - 2), in steps of half a
    // decibel: entry 0 stands for 0.01, entry 40 for 0.1. Lane 0 does the work while lane 1 is fed
    // zeros.
    for (std::size_t i = 0; i < kSize; ++i) {
        const double amplitude = std::pow(10.0, static_cast<double>(i) / 40 - 2);
        std::array<double, 2> field{0, 0};
        std::array<double, 2> magnetisation{0, 0};
        double sum = 0;
        for (int n = 1; n <= 192; ++n) {
            const std::array<double, 2> next{amplitude * std::sin(kTwoPi * n / 64), 0};
            m_key.step(field, next, magnetisation);
            field = next;
            // Three cycles of 64 steps are run from a zero state; the first two let the hysteresis
            // loop settle, and the last alone is measured.
            if (n > 128)
                sum += magnetisation[0] * magnetisation[0];
        }
        m_table[i] = std::sqrt(sum / 64);
    }
}

double TapeLoFiLevels::level(double amplitude) const noexcept
{
    // Inverts the table's amplitude formula, so 0.1 gives u = 40. The lower bound keeps the
    // logarithm finite for a zero amplitude.
    const double u = 40 * (std::log10(std::max(amplitude, 1e-12)) + 2);
    if (u > 0) {
        // The index stops one short of the last entry so that i + 1 exists, and t stops at 1, so
        // louder input gets the last entry instead of an extrapolation.
        const std::size_t i = std::min(static_cast<std::size_t>(u), kSize - 2);
        const double t = std::min(u - static_cast<double>(i), 1.0);
        return m_table[i] + t * (m_table[i + 1] - m_table[i]);
    }
    // Below 0.01 the response is taken as proportional to the amplitude; it meets the table at
    // 0.01 and reaches 0 with the input.
    return amplitude * m_table[0] / 0.01;
}

// ---- Wow and flutter

std::int64_t TapeWow::loopCycles(std::int64_t length, double hz, double rate) noexcept
{
    // A whole number of cycles makes the modulation close at the loop seam. At 48000 Hz, 10 Hz
    // over 7200 frames is 1.5 cycles, rounded to 2, or 13.3 Hz, which is accepted; over 1920
    // frames it is 0.4, rounded to 0, and gives none. length must be at least 1.
    const std::int64_t n = nearest(hz * static_cast<double>(length) / rate);
    const double result = rate * static_cast<double>(n) / static_cast<double>(length);
    return n >= 1 && result >= hz / 2 && result <= 2 * hz ? n : 0;
}

TapeWow TapeWow::make(const TapeSettings &settings, const TapeTuning &tuning,
                      const std::optional<TapeLoop> &loop, double rate) noexcept
{
    if (!isLoFi(settings))
        return off();
    rate = std::max(rate, 1.0);
    const double wowHz = std::clamp(tuning.lofi.wowHz, 0.3, 4.0);
    const double flutterHz = std::clamp(tuning.lofi.flutterHz, 4.0, 30.0);
    TapeWow wow;
    double wowFrequency = wowHz;
    double flutterFrequency = flutterHz;
    if (!loop || loop->length < 1) {
        wow.wowRate = wowHz / rate;
        wow.flutterRate = flutterHz / rate;
    } else {
        const std::int64_t n = loop->length;
        const double length = static_cast<double>(n);
        // Flutter is fitted first because wow depends on it: without a flutter fit both are off,
        // and wow also needs a loop that lasts one full cycle at its nominal frequency.
        wow.flutterCycles = loopCycles(n, flutterHz, rate);
        wow.wowCycles =
            wow.flutterCycles >= 1 && length * wowHz >= rate ? loopCycles(n, wowHz, rate) : 0;
        wow.status = wow.flutterCycles == 0 ? TapeLoopStatus::bothOff
                     : wow.wowCycles == 0   ? TapeLoopStatus::wowOff
                                            : TapeLoopStatus::normal;
        wow.start = loop->start;
        wow.length = n;
        // No cycles means frequency 0, which skips the depth division below and leaves that depth
        // at its default.
        wowFrequency = rate * static_cast<double>(wow.wowCycles) / length;
        flutterFrequency = rate * static_cast<double>(wow.flutterCycles) / length;
    }
    const double amount =
        settings.wowFlutter && *settings.wowFlutter > 0 ? std::min(*settings.wowFlutter, 1.0) : 0;
    const double wowShare = std::clamp(tuning.lofi.wowPercent, 0.0, 1.0);
    const double flutterShare = std::clamp(tuning.lofi.flutterPercent, 0.0, 1.0);
    // A sine of depth D frames at f Hz changes the read speed by up to 2π·f·D / rate, so this
    // makes the peak speed change equal the share. A share of 0.5 percent at 1 Hz and 48000 Hz is
    // about 38 frames.
    if (wowFrequency > 0)
        wow.wowDepth = rate * (wowShare / 100 * amount) / (kTwoPi * wowFrequency);
    if (flutterFrequency > 0)
        wow.flutterDepth = rate * (flutterShare / 100 * amount) / (kTwoPi * flutterFrequency);
    // Full shares at the lowest wow and flutter frequencies; keeps the read inside the line.
    const double cap = std::ceil(rate * 0.005703052127459584);
    const double sum = wow.wowDepth + wow.flutterDepth;
    // Fitting to a loop can lower a frequency, as when 1.4 cycles become 1, and so raise its
    // depth. One common factor brings the sum back to the cap and keeps the balance of the two.
    if (sum > cap) {
        wow.wowDepth *= cap / sum;
        wow.flutterDepth *= cap / sum;
    }
    return wow;
}

double TapeWow::offset(std::int64_t position) const noexcept
{
    double result = 0;
    if (length < 1) {
        const auto phase = [&](double cyclesPerFrame) {
            // Dropping the whole cycles leaves the sine unchanged but keeps its argument small, so
            // precision holds at large positions.
            const double x = cyclesPerFrame * static_cast<double>(position);
            return std::sin(kTwoPi * (x - std::trunc(x)));
        };
        if (wowDepth > 0)
            result += wowDepth * phase(wowRate);
        if (flutterDepth > 0)
            result += flutterDepth * phase(flutterRate);
        return result;
    }
    // Folding into the loop and reducing cycles × p in integers makes the phase exact: the offset
    // at start + length equals the one at start, with no drift over repeats.
    const std::int64_t p = positiveMod(position - start, length);
    const double span = static_cast<double>(length);
    if (wowDepth > 0)
        result +=
            wowDepth * std::sin(kTwoPi * static_cast<double>((wowCycles * p) % length) / span);
    if (flutterDepth > 0)
        result += flutterDepth *
                  std::sin(kTwoPi * static_cast<double>((flutterCycles * p) % length) / span);
    return result;
}

// ---- Dropouts

TapeDropouts TapeDropouts::make(const TapeSettings &settings, const TapeTuning &tuning,
                                const std::optional<TapeLoop> &loop, double rate) noexcept
{
    const double amount = settings.dropouts ? std::clamp(*settings.dropouts, 0.0, 1.0) : 0;
    if (!(amount > 0) || !isLoFi(settings))
        return off();
    rate = std::max(rate, 1.0);
    TapeDropouts d;
    // At 48000 Hz a cell is 2400 frames, the longest dropout 9600, and lookBack 4. Each cell
    // starts at most one dropout, so the rate per second becomes a chance per cell: 2 per second
    // at full amount is 0.1.
    d.cellFrames = std::max<std::int64_t>(nearest(rate * 0.05), 1);
    d.longest = std::max<std::int64_t>(static_cast<std::int64_t>(std::ceil(rate * 0.2)), 2);
    d.probability = std::min(amount * std::max(tuning.lofi.dropoutsPerSecond, 0.0) *
                                 static_cast<double>(d.cellFrames) / rate,
                             1.0);
    d.depthDB = amount * std::min(tuning.lofi.dropoutDepthDB, 0.0);
    d.frames = rate * std::clamp(tuning.lofi.dropoutMS, 5.0, 200.0) / 1000;
    // Rounded up, so that a dropout that began in an earlier cell and still covers the position is
    // found.
    d.lookBack = (d.longest + d.cellFrames - 1) / d.cellFrames;
    if (loop && loop->length >= 1) {
        d.loopStart = loop->start;
        d.loopEnd = loop->start + loop->length;
    }
    return d;
}

double TapeDropouts::gain(std::int64_t position) const noexcept
{
    if (probability <= 0 || depthDB >= 0)
        return 1;
    const std::int64_t cell = floorDiv(position, cellFrames);
    const double span = static_cast<double>(cellFrames);
    double sum = 0;
    for (std::int64_t k = cell - lookBack; k <= cell; ++k) {
        // The draws depend on the cell index alone, so each position inside a dropout recomputes
        // the same start, length and depth.
        const std::uint64_t z1 =
            TapeLoFi::mix64((static_cast<std::uint64_t>(k) ^ kDropoutSalt) + kGolden);
        // The top 53 bits, scaled, give a number from 0 up to but not including 1, so a
        // probability of 1 accepts every cell.
        if (static_cast<double>(z1 >> 11) * 0x1p-53 >= probability)
            continue;
        const std::uint64_t z2 = TapeLoFi::mix64(z1 + kGolden);
        // Three separate 16-bit fields choose the start within the cell, a length of 0.5 to 1.5
        // times the nominal one, and a depth of half to all of depthDB.
        const double f0 = static_cast<double>(z2 & 0xFFFF) / 65536;
        const double f1 = static_cast<double>((z2 >> 16) & 0xFFFF) / 65536;
        const double f2 = static_cast<double>((z2 >> 32) & 0xFFFF) / 65536;
        const std::int64_t begin = k * cellFrames + static_cast<std::int64_t>(f0 * span);
        const std::int64_t length = std::max<std::int64_t>(
            std::min(longest, static_cast<std::int64_t>((f1 + 0.5) * frames)), 2);
        if (position < begin || position >= begin + length)
            continue;
        const auto covers = [&](const std::optional<std::int64_t> &edge) {
            return edge && *edge >= begin && *edge <= begin + length;
        };
        // A dropout touching either loop edge is dropped whole. The gain is therefore 1 at both
        // edges, and the jump back never cuts through a dip.
        if (covers(loopStart) || covers(loopEnd))
            continue;
        // A raised cosine, 0 at the start and deepest in the middle. With depthDB at -20 and f2 at
        // 0 the middle reaches -10 dB, a gain of about 0.316. Overlapping dropouts add in
        // decibels.
        sum += depthDB * (f2 * 0.5 + 0.5) * 0.5 *
               (1 - std::cos(kTwoPi * static_cast<double>(position - begin) /
                             static_cast<double>(length)));
    }
    return sum < 0 ? std::pow(10.0, sum / 20) : 1;
}

// ---- Shared pieces

namespace TapeLoFi {

const std::array<std::array<double, 3>, kLangevinPoints> &langevinTable()
{
    std::call_once(g_langevinOnce, buildLangevin);
    return g_langevin;
}

const Cubics &langevinCubics()
{
    // Forces the shared build, which fills the cubics along with the table.
    langevinTable();
    return g_langevinCubics;
}

void langevin(double q, double &value, double &slope) noexcept
{
    const double z = std::abs(q);
    // L is odd and L′ even, so the lookup uses the magnitude and the sign is restored at the end.
    // Here i is at most 1023, and the table must reach point 1024 for the right-hand neighbour.
    if (z < 32) {
        const std::array<std::array<double, 3>, kLangevinPoints> &table = langevinTable();
        const double u = 32 * z;
        const auto i = static_cast<std::size_t>(u);
        const double t = u - static_cast<double>(i);
        const double t2 = t * t;
        const double t3 = t2 * t;
        const double h00 = 2 * t3 - 3 * t2 + 1;
        const double h10 = (t3 - 2 * t2 + t) / 32;
        const double h01 = 3 * t2 - 2 * t3;
        const double h11 = (t3 - t2) / 32;
        const std::array<double, 3> &a = table[i];
        const std::array<double, 3> &b = table[i + 1];
        value = h00 * a[0] + h10 * a[1] + h01 * b[0] + h11 * b[1];
        slope = h00 * a[1] + h10 * a[2] + h01 * b[1] + h11 * b[2];
    } else {
        // From 32 on, coth equals 1 in double precision, so L reduces to 1 - 1/z and its slope to
        // 1/z².
        value = 1 - 1 / z;
        slope = 1 / (q * q);
    }
    if (q < 0)
        value = -value;
}

std::uint64_t mix64(std::uint64_t z) noexcept
{
    // Each step is reversible modulo 2⁶⁴, so different inputs give different outputs; zero maps to
    // zero.
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
    return z ^ (z >> 31);
}

double hissSlope(double dbPerOctave) noexcept
{
    return std::clamp(dbPerOctave, -6.0, 6.0) / 6.020599913279624;
}

TapeFirstOrder hissTiltSection(int index, double slope, double rate, double &gainAt1k) noexcept
{
    // The three sections start at 20, 200 and 2000 Hz, with zero and pole 10^|slope| apart: slope
    // 0.5 puts the first pair at 20 and 63.2 Hz. A rising tilt places the zero lower, a falling
    // one the pole. The bound keeps both under half the rate, where the shelf's tangent diverges;
    // if both hit it they coincide and the section passes its input unchanged.
    const double f0 = std::min(0.45 * rate, 20 * std::pow(10.0, index));
    const double f1 = std::min(0.45 * rate, f0 * std::pow(10.0, std::abs(slope)));
    const double zero = slope > 0 ? f0 : f1;
    const double pole = slope > 0 ? f1 : f0;
    gainAt1k = TapeFirstOrder::shelfGainAt1k(zero, pole);
    return TapeFirstOrder::shelf(zero, pole, rate);
}

std::array<TapeFirstOrder, 3> hissTilt(double dbPerOctave, double rate) noexcept
{
    const double slope = hissSlope(dbPerOctave);
    std::array<TapeFirstOrder, 3> sections{};
    if (slope == 0)
        return sections;
    double product = 1;
    for (int i = 0; i < 3; ++i) {
        double gain = 1;
        sections[static_cast<std::size_t>(i)] = hissTiltSection(i, slope, rate, gain);
        product *= gain;
    }
    // Scaling one section's numerator by the combined 1 kHz gain is enough to bring the cascade to
    // unity there, so the tilt pivots around 1 kHz.
    sections[0].b0 /= product;
    sections[0].b1 /= product;
    return sections;
}

double hissNoise(std::int64_t position, std::size_t channel) noexcept
{
    // Doubling the position gives channels 0 and 1 separate inputs; channel 2 would repeat channel
    // 0 of the next frame. Negative positions wrap in unsigned arithmetic, which is well defined.
    const std::uint64_t z = mix64(2 * static_cast<std::uint64_t>(position) + channel + kHissSalt);
    double sum = 0;
    for (int field = 0; field < 4; ++field)
        sum += static_cast<double>((z >> (16 * field)) & 0xFFFF) / 65536 - 0.5;
    // Each centred uniform field has variance 1/12, so four sum to 1/3 and √3 brings the noise to
    // unit variance. Values stay within about ±3.46.
    return std::numbers::sqrt3 * sum;
}

} // namespace TapeLoFi
} // namespace quillo
