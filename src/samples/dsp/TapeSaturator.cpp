/*
 * Runs audio frames through a tape model at a raised sample rate, between half-band up- and
 * down-sampling. makeShape turns settings and tuning into coefficients and gain targets; process
 * glides towards those targets and runs the clean path, the lo-fi path or, during a mode fade,
 * both. The paths share filter code and m_shape but keep separate rows of m_state, and the lo-fi
 * path reads its input late from a ring buffer. Channels go in pairs, two doubles to a register; a
 * lone channel takes the scalar clean code or a spare lo-fi row.
 */
#include "samples/dsp/TapeSaturator.h"

#include "samples/dsp/TapeHalfbandPair.h"
#include "samples/dsp/TapeLoFiStep.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <immintrin.h>
#include <numbers>
#include <type_traits>

namespace quillo {
namespace {

// Longest wow-and-flutter swing in seconds: full shares at the lowest wow and flutter rates.
constexpr double kSwingSeconds = 0.005703052127459584;
constexpr double kEighteenDB = 7.943282347242816; // 10^(18/20)

// Catches NaN as well as the infinities. Callers apply it before std::clamp or std::max, since a
// NaN fails the comparisons inside those and could come out unchanged.
double finiteOr(double value, double fallback) noexcept
{
    return std::isfinite(value) ? value : fallback;
}

// Emphasis corner by speed: 50 µs at 7.5 ips, 17.5 µs at 30 ips.
double emphasisCorner(double ips) noexcept
{
    // Exact comparison of doubles works here because ips() returns the literals 7.5, 15 and 30 and
    // nothing else. The corners follow from 1 / (2π × time constant): 50 µs gives 3183 Hz.
    return ips == 7.5 ? 3183 : ips == 30 ? 9095 : 8100;
}

} // namespace

// Linear gain of the drive setting, from 1 up to 24 dB (about 15.8); 6 dB gives about 2.
double TapeSaturator::driveGain(const TapeSettings &settings) noexcept
{
    // Written as a negated comparison so that a NaN also ends up at unity gain, together with zero
    // and negative drive.
    if (!(settings.driveDB > 0))
        return 1;
    return std::pow(10.0, std::min(settings.driveDB, 24.0) / 20);
}

// Tape speed in inches per second. An unset speed counts as 15, and so does any value that matches
// none of the cases, because they all reach the last return.
double TapeSaturator::ips(const TapeSettings &settings) noexcept
{
    switch (settings.speed.value_or(TapeSpeed::ips15)) {
    case TapeSpeed::ips7_5:
        return 7.5;
    case TapeSpeed::ips30:
        return 30;
    case TapeSpeed::ips15:
        break;
    }
    return 15;
}

// Bias offset in dB, held to −6 … 4; unset or non-finite bias is 0. Negative values are
// under-bias. The constructor and makeShape both take the bias from here, so the level table and
// the hysteresis parameters start from the same number.
double TapeSaturator::bias(const TapeSettings &settings) noexcept
{
    return std::clamp(finiteOr(settings.biasDB.value_or(0), 0), -6.0, 4.0);
}

std::int64_t TapeSaturator::delayFramesAt(double sampleRate) noexcept
{
    // At 48000 Hz the swing is 273.7 frames, rounded up to 274, plus one: 275. The extra frame
    // leaves room for the interpolation's second sample when the swing moves the read point
    // towards the newest frame.
    const double rate = std::max(finiteOr(sampleRate, 1), 1.0);
    return static_cast<std::int64_t>(std::ceil(rate * kSwingSeconds)) + 1;
}

// m_state holds 2 × channels + 1 rows: the clean rows, the lo-fi rows, then one spare for a lone
// lo-fi channel. In a row the half-band memory fills the first filterBase doubles and the slots
// follow. The line covers a swing of the full delay either way and is rounded up to a power of two
// so that indices wrap with a mask: a delay of 275 needs 552 frames and gets 1024.
TapeSaturator::TapeSaturator(std::size_t channelCount, const TapeSettings &settings,
                             const DynamicsTuning &tuning, std::optional<TapeLoop> loop,
                             double sampleRate)
    : m_settings(settings), m_tuning(tuning.tape), m_loop(loop),
      m_channelCount(std::max<std::size_t>(channelCount, 1)),
      m_baseRate(std::max(finiteOr(sampleRate, 1), 1.0)),
      m_plan(TapeHalfband::Plan::forRate(m_baseRate)),
      m_halfbandLanes(TapeHalfband::laneCoefficients().data()),
      m_langevin(&TapeLoFi::langevinCubics()),
      m_rate(m_baseRate * static_cast<double>(m_plan.factor)), m_stride(m_plan.filterBase + kSlots),
      m_state((2 * m_channelCount + 1) * m_stride), m_delayFrames(delayFramesAt(m_baseRate)),
      m_lineCapacity(std::bit_ceil(static_cast<std::size_t>(2 * m_delayFrames + 2))),
      m_line(m_channelCount * m_lineCapacity), m_positions(m_lineCapacity),
      m_hissState(3 * m_channelCount),
      m_modeStep(1 / std::max(std::round(m_baseRate * 0.005), 1.0)),
      m_glide(1 - std::exp(-1 / (m_baseRate * 0.005)))
{
    // kDriveScale carries a factor of 3, because the Langevin function starts with slope 1/3. This
    // takes the factor out again, so the erasure detector compares a level on the magnetisation's
    // scale with its threshold.
    m_lofi.detector = 1.0 / 3;
    // Pole of the 5 Hz DC blocker at the oversampled rate. It depends on the rate alone, so it is
    // set once and makeShape leaves it untouched.
    m_shape.dcCoefficient = std::exp(-2 * std::numbers::pi * 5 / m_rate);
    TapeCleanCurve::ensureTables();
    // Starting in lo-fi builds the level table on the spot, at the cost of its 141 model runs. An
    // object that starts clean has no table until setLoFiLevels brings one; until then makeShape
    // uses a linear estimate.
    if (isLoFi(m_settings)) {
        m_lofiLevels = std::make_shared<const TapeLoFiLevels>(m_tuning, bias(m_settings));
        m_modeFade = 1;
    }
    makeShape();
}

void TapeSaturator::setLoFiLevels(std::shared_ptr<const TapeLoFiLevels> levels) noexcept
{
    // Compares the pointers, not the contents: an equal table in another object still goes through
    // makeShape. The table's key is not compared with the current parameters, so the caller has to
    // pair it with the tuning and bias in use.
    if (levels.get() == m_lofiLevels.get())
        return;
    // If this was the last owner of the old table, its memory is released here, on the calling
    // thread.
    m_lofiLevels = std::move(levels);
    makeShape();
}

// The gain the detector settles at with no signal. The −300 dB is the detector's own lower limit,
// 10 log10 of 1e-30, so a row filled with this value continues without a step once detectIn takes
// over.
double TapeSaturator::silenceErasureGain() const noexcept
{
    const double reduction =
        std::min(m_shape.kappa * std::max(-300 - m_shape.erasureThreshold, 0.0), 18.0);
    return std::pow(10.0, (m_shape.tiltDB - reduction) / 20);
}

// Recomputes coefficients and gain targets but leaves the running filter memory alone, apart from
// the curve's integral and the values set while m_fresh holds, so it can run between frames. The
// order matters: the 1 kHz emphasis gain, the curve and the drive targets must be in place before
// the compensations that use them, and the erasure values before silenceErasureGain.
void TapeSaturator::makeShape() noexcept
{
    const TapeTuning &t = m_tuning;
    const double fs = m_rate;
    const double fb = m_baseRate;
    // Corner frequencies are held to 45 % of the rate they run at, just under half the rate,
    // beyond which a digital filter has no such frequency. The detector runs at the base rate and
    // has its own, lower cap.
    const double cap = 0.45 * fs;
    const double capB = 0.45 * fb;
    const double speed = ips(m_settings);
    const double scale = speed / 15;
    const double b = bias(m_settings);
    const double drive = driveGain(m_settings);
    Shape &shape = m_shape;

    // Record emphasis and its exact inverse; the detector's copy at the base rate.
    const double fe = std::min(cap, emphasisCorner(speed));
    const double fp = std::min(cap, fe * kEighteenDB);
    shape.emphasis = FirstOrder::shelf(fe, fp, fs);
    shape.deemphasis = FirstOrder::shelf(fp, fe, fs);
    shape.emphasisAt1k = FirstOrder::shelfGainAt1k(fe, fp);
    // At 48 kHz the detector's upper corner is cut from about 64 kHz to 21.6 kHz, so at 15 ips its
    // shelf spans 8.1 to 21.6 kHz and rises at most about 8.5 dB instead of 18.
    const double feB = std::min(capB, fe);
    shape.detectorEmphasis = FirstOrder::shelf(feB, std::min(capB, feB * kEighteenDB), fb);

    // +3 dB below about 50 Hz on record, undone on playback; none at 30 ips.
    if (speed == 30) {
        shape.lowBoost = {};
        shape.lowInverse = {};
    } else {
        // The shelf is g (1 + s/w2) / (1 + s/w1) with w2 = g × w1: gain g (3 dB) at DC and g × w1
        // / w2 = 1 at the top. w1 is the 3180 µs time constant, about 50 Hz.
        const double w1 = 314.4654088050314;
        const double w2 = 444.19419642224983;
        const double g = 1.4125375446227544;
        // Bilinear transform constant, warped so that the digital filter matches the analogue one
        // exactly at w1.
        const double k = w1 / std::tan(w1 / (2 * fs));
        shape.lowBoost = {g * (1 + k / w2) / (1 + k / w1), g * (1 - k / w2) / (1 + k / w1),
                          (1 - k / w1) / (1 + k / w1)};
        // Numerator and denominator of the boost exchanged, so the two sections cancel when
        // nothing lies between them. Any change to the boost has to be mirrored here.
        shape.lowInverse = {(1 + k / w1) / (g * (1 + k / w2)), (1 - k / w1) / (g * (1 + k / w2)),
                            (1 - k / w2) / (1 + k / w2)};
    }

    shape.shelfPole = tapeOnePolePole(fe, fs);
    shape.detectorPole = tapeOnePolePole(std::min(capB, fe / 2), fb);

    // Self-erasure: the attack time constant is half the tuned value.
    shape.riseCoefficient =
        1 - std::exp(-1 / (std::max(t.erasureAttackMS * 0.5 / 1000, 1e-5) * fb));
    // The floor of 1e-5 s keeps the divisor above zero when a tuned time is 0; at 48 kHz the
    // coefficient is then about 0.88, close to an immediate jump.
    shape.fallCoefficient = 1 - std::exp(-1 / (std::max(t.erasureReleaseMS / 1000, 1e-5) * fb));
    // Negative and NaN strengths both turn level-dependent erasure off and leave only the bias
    // tilt.
    shape.kappa = t.erasureKappa >= 0 ? t.erasureKappa : 0;
    // The tuned threshold is relative to kMolAmplitude, which adds about −3.05 dB. The detector
    // takes 10 log10 of twice the mean square, so a steady sine of amplitude A in its band reads
    // as 20 log10 A on the same scale.
    shape.erasureThreshold = t.erasureThresholdDB + 20 * std::log10(kMolAmplitude);
    // Each side of zero has its own slope, and both multiply a positive number of dB: a bias of −2
    // gives 2 × biasTiltUnderPerDB, +2 gives 2 × biasTiltOverPerDB.
    shape.tiltDB = b < 0 ? -b * t.biasTiltUnderPerDB : b * t.biasTiltOverPerDB;
    shape.erasureRestGain = std::pow(10.0, shape.tiltDB / 20);
    // The margin keeps powers near the threshold on the logarithmic path.
    shape.erasureQuietPower = std::pow(10.0, shape.erasureThreshold / 10) * (1 - 1e-9);

    // The tuned frequencies hold at 15 ips and move in proportion to the speed: doubled at 30 ips,
    // halved at 7.5.
    shape.bump = Biquad::peaking(std::min(cap, t.bumpHz * scale), t.bumpGainDB, fs);
    shape.dip = Biquad::peaking(std::min(cap, t.dipHz * scale), t.dipGainDB, fs);
    shape.lowCut = Biquad::highPass(std::min(cap, t.lowCutHz * scale), fs);

    // Gap loss: `loss` dB at 20 kHz from a one-pole lowpass.
    const double loss = t.gapMicrons * 54.6 * 20000 / (speed * 25400);
    // Zero marks "no gap loss", and playbackRun then skips the stage. A 1 µm gap at 15 ips loses
    // 54.6 × 20000 / 381000 = 2.87 dB; half the speed doubles that.
    shape.lossPole = 0;
    if (loss > 1e-6) {
        // Solves 1 + (20000 / corner)² = 10^(loss/10): a loss of 3.01 dB puts the corner at 20
        // kHz, 2.87 dB at about 20.7 kHz. The test above keeps the root away from zero, where the
        // corner would be infinite.
        const double corner = 20000 / std::sqrt(std::pow(10.0, loss / 10) - 1);
        shape.lossPole = tapeOnePolePole(std::min(cap, corner), fs);
    }

    const double tone = std::clamp(finiteOr(m_settings.tone, 0), -1.0, 1.0);
    shape.tonePole = tapeOnePolePole(std::min(cap, 9000.0), fs);
    // Uneven range for the band above 9 kHz: tone 1 gives +3 dB, −0.5 gives −3 dB and −1 gives −6
    // dB.
    shape.toneGain = std::pow(10.0, tone * (tone >= 0 ? 3 : 6) / 20);

    const double beta = std::clamp(0.6 + t.betaPerBiasDB * b, 0.0, 1.0);
    // The stored integral belongs to the curve that produced it. After a curve change it is
    // recomputed at the same last input; otherwise the next divided difference would subtract
    // values of two different curves and, over a small input step, give a spike. Only the clean
    // rows need this, as the lo-fi path does not use the integral.
    if (beta != shape.curve.beta || t.asymmetry != shape.curve.offset || m_fresh) {
        shape.curve = TapeCleanCurve::Shape::make(beta, t.asymmetry);
        m_integral.setBeta(beta);
        // Keeps the next divided difference continuous.
        for (std::size_t c = 0; c < m_channelCount; ++c) {
            double *slot = slots(c);
            slot[integralSlot] = m_integral.antiderivative(shape.curve, slot[inputSlot]);
        }
    }

    // At 0 dB drive an input MOL dB above the reference meets the curve at kMolAmplitude.
    const double mol = t.molDB - t.biasMOLPerDB * std::max(-b, 0.0);
    // Only under-bias lowers the MOL, and a lower MOL means more drive: each dB less raises the
    // target by 1 dB.
    m_clean.driveTarget =
        kMolAmplitude / (TapeCleanCurve::kReferenceLevel * std::pow(10.0, mol / 20)) * drive;
    m_clean.compensationTarget =
        TapeCleanCurve::compensation(m_clean.driveTarget, shape.curve.beta, shape.emphasisAt1k);
    m_mixTarget = std::clamp(finiteOr(m_settings.mix, 1), 0.0, 1.0);

    shape.ja = JilesAtherton::lofi(t, b);
    m_lofi.driveTarget = TapeLoFi::kDriveScale * drive;
    const double x = shape.emphasisAt1k * TapeCleanCurve::kReferenceLevel * m_lofi.driveTarget;
    // Without a table the magnetisation is taken as linear, a third of the field, over √2 for the
    // RMS of a sine. At 0 dB drive the compensation then comes to 3 / 3.3467 ≈ 0.896.
    const double level = m_lofiLevels ? m_lofiLevels->level(x) : x / 3 / std::numbers::sqrt2;
    // RMS of the reference sine over RMS of the magnetisation it causes. The emphasis gain is in
    // both, because the de-emphasis that removes it comes after the model. The lower limit avoids
    // dividing by zero.
    m_lofi.compensationTarget = shape.emphasisAt1k * TapeCleanCurve::kReferenceLevel /
                                std::numbers::sqrt2 / std::max(level, 1e-12);

    // A fade back to clean keeps the lo-fi sound it fades out.
    const bool fadingOut = !isLoFi(m_settings) && m_modeFade != 0 && !m_fresh;
    // Outside lo-fi mode the makers return neutral values, which would stop the swing, dropouts
    // and hiss at the first frame of a fade-out. After the fade the old values simply stay, and
    // process reads them only while the fade is above 0.
    if (!fadingOut) {
        m_wow = Wow::make(m_settings, t, m_loop, fb);
        m_dropouts = Dropouts::make(m_settings, t, m_loop, fb);
        // Hiss that is unset, zero, negative or NaN gives level 0, which makes process skip the
        // noise altogether. Amounts above 1 count as 1.
        m_hissLevel =
            isLoFi(m_settings) && m_settings.hiss && *m_settings.hiss > 0
                ? std::pow(10.0, t.lofi.hissLevelDB / 20) * std::min(*m_settings.hiss, 1.0)
                : 0;
    }
    m_hissTilt = TapeLoFi::hissTilt(t.lofi.hissTiltDBPerOctave, fb);

    // Before the first frame there is no sound to keep continuous, so gains, mix and fade jump to
    // their targets and the erasure gains start at their silent value. process clears m_fresh, and
    // later changes glide instead.
    if (m_fresh) {
        m_clean.drive = m_clean.driveTarget;
        m_clean.compensation = m_clean.compensationTarget;
        m_lofi.drive = m_lofi.driveTarget;
        m_lofi.compensation = m_lofi.compensationTarget;
        m_mix = m_mixTarget;
        m_modeFade = isLoFi(m_settings) ? 1 : 0;
        const double gain = silenceErasureGain();
        for (std::size_t r = 0; r < 2 * m_channelCount; ++r)
            slots(r)[erasureGainSlot] = gain;
    }
}

// Puts one path's rows in the state of long silence: 0 for the clean path, 1 for lo-fi. Two slots
// do not rest at zero: the integral must equal the antiderivative at the zero input beside it, and
// the erasure gain its silent value. The delay line is kept, so a lo-fi path that fades in has
// real audio to read.
void TapeSaturator::resetPath(int path) noexcept
{
    const double integral = m_integral.antiderivative(m_shape.curve, 0);
    const double gain = silenceErasureGain();
    for (std::size_t c = 0; c < m_channelCount; ++c) {
        double *r = row(static_cast<std::size_t>(path) * m_channelCount + c);
        std::fill(r, r + m_stride, 0.0);
        r[m_plan.filterBase + integralSlot] = integral;
        r[m_plan.filterBase + erasureGainSlot] = gain;
    }
    if (path == 1)
        std::fill(m_hissState.begin(), m_hissState.end(), 0.0);
}

void TapeSaturator::reset() noexcept
{
    std::fill(m_state.begin(), m_state.end(), 0.0);
    std::fill(m_line.begin(), m_line.end(), 0.0);
    std::fill(m_hissState.begin(), m_hissState.end(), 0.0);
    // The position table is not cleared; with m_primed false the next process call refills the
    // entries it will read.
    m_written = 0;
    m_nextPosition = 0;
    m_primed = false;
    // Must be set before makeShape, which then restores the integral and erasure gain slots that
    // the zero fill above wiped.
    m_fresh = true;
    makeShape();
}

// The swing can reach back almost a second full delay beyond the fixed one, so the lo-fi path
// needs 2 × m_delayFrames written frames, 550 at 48 kHz, before its reads stay clear of the line's
// initial silence. The clean path reads no line and is ready at once.
bool TapeSaturator::isReady() const noexcept
{
    return !isLoFi(m_settings) || m_written >= 2 * m_delayFrames;
}

// A view into m_state, not a copy, that changes with the next frame. Rows run clean, lo-fi, spare,
// so with two channels the index is 0 to 4; it is not checked.
std::span<const double> TapeSaturator::stateRow(std::size_t index) const noexcept
{
    return {m_state.data() + index * m_stride, m_stride};
}

namespace {

using Pair = TapeHalfband::Pair;

// The detector's slots of one row (T = double) or of a pair's two rows (T = Pair).
template <class T> struct Slots;

template <> struct Slots<double> {
    double *row;
    double get(std::size_t at) const noexcept { return row[at]; }
    void set(std::size_t at, double value) const noexcept { row[at] = value; }
};

// Gathers one slot from two rows and scatters it back. The rows need not be neighbours, since the
// second may be the spare one.
template <> struct Slots<Pair> {
    double *a;
    double *b;
    Pair get(std::size_t at) const noexcept { return Pair{a[at], b[at]}; }
    void set(std::size_t at, Pair value) const noexcept
    {
        a[at] = value[0];
        b[at] = value[1];
    }
};

// The erasure gain for a detector power of `doubled` (twice the envelope, at least 1e-30).
double erasureGain(const TapeSaturator::Shape &s, double doubled) noexcept
{
    // The quiet limit is the threshold converted to a power, so this skips a logarithm and an
    // exponential only where the reduction would be 0 anyway.
    if (doubled < s.erasureQuietPower) // clearly below the threshold: the tilt alone
        return s.erasureRestGain;
    // 10 log10 and 10^(x/20) through the natural logarithm and exponential: cheaper.
    const double level = std::log(doubled) * (10 / std::numbers::ln10);
    // With kappa 0.5 a level 10 dB over the threshold loses 5 dB. The cap holds the loss at 18 dB
    // however hot the signal gets.
    const double reduction = std::min(s.kappa * std::max(level - s.erasureThreshold, 0.0), 18.0);
    return std::exp((s.tiltDB - reduction) * (std::numbers::ln10 / 20));
}

// The erasure detector on one channel or, lane by lane with the same arithmetic, on a pair.
// Returns the old gain; the new one goes to slot 21.
template <class T>
[[gnu::always_inline]] inline T detectIn(const TapeSaturator::Shape &s, Slots<T> slot, T x,
                                         const TapeSaturator::Gains &gains) noexcept
{
    const TapeFirstOrder &emphasis = s.detectorEmphasis;
    const T state = slot.get(TapeSaturator::detectorEmphasisSlot);
    const T emphasised = emphasis.b0 * x + state;
    slot.set(TapeSaturator::detectorEmphasisSlot, emphasis.b1 * x - emphasis.a1 * emphasised);
    // The current drive is applied so that the detector follows the level that reaches the tape,
    // including a drive that is still gliding.
    const T d = emphasised * gains.drive * gains.detector;
    // The band above half the emphasis corner.
    const T lowState = slot.get(TapeSaturator::detectorLowpassSlot);
    // Trapezoidal one-pole step: the output is state + v and the next state is state + 2v, the
    // same form as RunOnePole.
    const T v = s.detectorPole * (d - lowState);
    const T low = lowState + v;
    slot.set(TapeSaturator::detectorLowpassSlot, low + v);
    const T high = d - low;
    T power = slot.get(TapeSaturator::detectorPowerSlot);
    // First of two smoothers in a row, both with the rise coefficient on the way up. That is why
    // each has half the tuned attack time; the release acts in the second one alone.
    power += s.riseCoefficient * (high * high - power);
    slot.set(TapeSaturator::detectorPowerSlot, power);
    T envelope = slot.get(TapeSaturator::detectorEnvelopeSlot);
    // Read before the new gain overwrites the slot. The caller needs both, the old one from the
    // return value and the new one from the slot, to ramp between them across the frame.
    const T previous = slot.get(TapeSaturator::erasureGainSlot);
    if constexpr (std::is_same_v<T, double>) {
        envelope +=
            (power - envelope) * (power <= envelope ? s.fallCoefficient : s.riseCoefficient);
        slot.set(TapeSaturator::detectorEnvelopeSlot, envelope);
        slot.set(TapeSaturator::erasureGainSlot, erasureGain(s, std::max(2 * envelope, 1e-30)));
    } else {
        const Pair fall{s.fallCoefficient, s.fallCoefficient};
        const Pair rise{s.riseCoefficient, s.riseCoefficient};
        envelope += (power - envelope) * (power <= envelope ? fall : rise);
        slot.set(TapeSaturator::detectorEnvelopeSlot, envelope);
        const Pair twice = 2 * envelope;
        const Pair least{1e-30, 1e-30};
        const Pair doubled = twice < least ? least : twice; // std::max, lane by lane
        // The shortcut needs both lanes to be quiet. With one quiet lane, erasureGain makes its
        // own test for each, so a pair gives the same values as two single channels.
        if (doubled[0] < s.erasureQuietPower && doubled[1] < s.erasureQuietPower) {
            slot.set(TapeSaturator::erasureGainSlot, Pair{s.erasureRestGain, s.erasureRestGain});
        } else {
            slot.set(TapeSaturator::erasureGainSlot,
                     Pair{erasureGain(s, doubled[0]), erasureGain(s, doubled[1])});
        }
    }
    return previous;
}

} // namespace

double TapeSaturator::detect(double *slot, double x, const Gains &gains) noexcept
{
    return detectIn(m_shape, Slots<double>{slot}, x, gains);
}

namespace {

// Two doubles in one register: the two channels of a pair run in lockstep, each lane doing
// exactly the arithmetic of the one-channel form (Pair, above).

inline Pair pairOf(const double *a, const double *b, std::size_t at) noexcept
{
    return Pair{a[at], b[at]};
}

inline void storePair(Pair value, double *a, double *b, std::size_t at) noexcept
{
    a[at] = value[0];
    b[at] = value[1];
}

// The sections as a frame's oversampled run evaluates them: the same filters rearranged so
// that a state follows from the one before by one multiply and one add, with the output off
// that path (k = b1 − a1·b0 folds the output's share into the input's). Equal to the forms of
// TapeFilters.h up to rounding.
struct RunFirst {
    // Substituting y = b0·x + s into the usual update s = b1·x − a1·y gives s = k·x − a1·s. With
    // b0 = 1, b1 = 0.5, a1 = −0.5, k is 1: from rest, x = 1 gives y = 1 and s = 1 in either form.
    double b0, k, a1;

    explicit RunFirst(const TapeFirstOrder &f) noexcept : b0(f.b0), k(f.b1 - f.a1 * f.b0), a1(f.a1)
    {}
    template <class T> [[gnu::always_inline]] T operator()(T x, T &s) const noexcept
    {
        const T y = b0 * x + s;
        s = k * x - a1 * s;
        return y;
    }
};

struct RunBiquad {
    double b0, k1, k2, a1, a2;

    explicit RunBiquad(const TapeBiquad &f) noexcept
        : b0(f.b0), k1(f.b1 - f.a1 * f.b0), k2(f.b2 - f.a2 * f.b0), a1(f.a1), a2(f.a2)
    {}
    template <class T> [[gnu::always_inline]] T operator()(T x, T &s1, T &s2) const noexcept
    {
        const T y = b0 * x + s1;
        // The second state needs s1 as it was before this sample, so it is saved before the next
        // line replaces it.
        const T old = s1;
        s1 = s2 + k1 * x - a1 * old;
        s2 = k2 * x - a2 * old;
        return y;
    }
};

// The trapezoidal one-pole lowpass (tapeOnePole): the state moves as s + 2g(x − s).
struct RunOnePole {
    double g, keep, take;

    explicit RunOnePole(double pole) noexcept : g(pole), keep(1 - 2 * pole), take(2 * pole) {}
    template <class T> [[gnu::always_inline]] T operator()(T x, T &s) const noexcept
    {
        // The output must be taken from the old state. With g = 0.25 and a unit step from rest,
        // the outputs are 0.25 and 0.625 while the state goes to 0.5 and 0.75.
        const T lp = s + g * (x - s);
        s = keep * s + take * x;
        return lp;
    }
};

// A row's per-sample filter states (one channel's, or a pair's), kept in locals while a
// frame's oversampled steps run.
template <class T> struct Lane {
    T emphasis, lowBoost, input, integral, split, deemphasis, lowInverse;
    T bump1, bump2, dip1, dip2, cut1, cut2, loss, tone, dcInput, dcOutput, magnetisation;

    // Each member with its slot, in slot order.
    template <class F> [[gnu::always_inline]] void each(F &&f) noexcept
    {
        // Loading and storing both go through this one list, so a new state needs a member and a
        // line here; without the line it would be read uninitialised and lost after the frame. The
        // detector's slots are left out because detectIn writes them directly.
        f(emphasis, TapeSaturator::emphasisSlot);
        f(lowBoost, TapeSaturator::lowBoostSlot);
        f(input, TapeSaturator::inputSlot);
        f(integral, TapeSaturator::integralSlot);
        f(split, TapeSaturator::erasureSplitSlot);
        f(deemphasis, TapeSaturator::deemphasisSlot);
        f(lowInverse, TapeSaturator::lowInverseSlot);
        f(bump1, TapeSaturator::bumpSlot);
        f(bump2, TapeSaturator::bumpSlot + 1);
        f(dip1, TapeSaturator::dipSlot);
        f(dip2, TapeSaturator::dipSlot + 1);
        f(cut1, TapeSaturator::lowCutSlot);
        f(cut2, TapeSaturator::lowCutSlot + 1);
        f(loss, TapeSaturator::lossSlot);
        f(tone, TapeSaturator::toneSlot);
        f(dcInput, TapeSaturator::dcInputSlot);
        f(dcOutput, TapeSaturator::dcOutputSlot);
        f(magnetisation, TapeSaturator::magnetisationSlot);
    }

    [[gnu::always_inline]] explicit Lane(const double *slot) noexcept
    {
        each([slot](T &member, std::size_t at) { member = slot[at]; });
    }
    [[gnu::always_inline]] Lane(const double *a, const double *b) noexcept
    {
        each([a, b](T &member, std::size_t at) { member = pairOf(a, b, at); });
    }

    [[gnu::always_inline]] void store(double *slot) noexcept
    {
        each([slot](T &member, std::size_t at) { slot[at] = member; });
    }
    [[gnu::always_inline]] void store(double *a, double *b) noexcept
    {
        each([a, b](T &member, std::size_t at) { storePair(member, a, b, at); });
    }
};

using Work = std::array<double, TapeHalfband::kMaxFactor>;

// Erasure band scaling, playback equalisation, gap loss, tone and DC blocker over a frame's
// oversampled run, stage by stage: each filter goes over the whole run before the next one
// starts, so the recursions of neighbouring stages overlap in the processor. Coefficients are
// copied to locals, which stores to `y` cannot alias.
template <class T>
[[gnu::always_inline]] inline void playbackRun(const TapeSaturator::Shape &s, Lane<T> &lane, T *y,
                                               const T *erasure, std::size_t count) noexcept
{
    const RunOnePole split(s.shelfPole);
    for (std::size_t j = 0; j < count; ++j) {
        const T low = split(y[j], lane.split);
        // Scales only what lies above the split: with y = 1, low = 0.4 and a gain of 0.5 the
        // result is 0.4 + 0.5 × 0.6 = 0.7. A gain of 1 changes nothing.
        y[j] += (erasure[j] - 1) * (y[j] - low);
    }
    // De-emphasis and the low inverse undo the record filters only after the nonlinear stage. The
    // programme comes back level while the harmonics made in between are filtered on playback
    // only.
    const RunFirst deemphasis(s.deemphasis);
    for (std::size_t j = 0; j < count; ++j)
        y[j] = deemphasis(y[j], lane.deemphasis);
    const RunFirst lowInverse(s.lowInverse);
    for (std::size_t j = 0; j < count; ++j)
        y[j] = lowInverse(y[j], lane.lowInverse);
    const RunBiquad bump(s.bump);
    for (std::size_t j = 0; j < count; ++j)
        y[j] = bump(y[j], lane.bump1, lane.bump2);
    const RunBiquad dip(s.dip);
    for (std::size_t j = 0; j < count; ++j)
        y[j] = dip(y[j], lane.dip1, lane.dip2);
    const RunBiquad lowCut(s.lowCut);
    for (std::size_t j = 0; j < count; ++j)
        y[j] = lowCut(y[j], lane.cut1, lane.cut2);
    if (s.lossPole > 0) {
        const RunOnePole loss(s.lossPole);
        for (std::size_t j = 0; j < count; ++j)
            y[j] = loss(y[j], lane.loss);
    }
    const RunOnePole tone(s.tonePole);
    const double toneGain = s.toneGain;
    for (std::size_t j = 0; j < count; ++j) {
        const T toneLow = tone(y[j], lane.tone);
        y[j] += (toneGain - 1) * (y[j] - toneLow);
    }
    const double dcCoefficient = s.dcCoefficient;
    for (std::size_t j = 0; j < count; ++j) {
        // Passes changes and lets a constant offset decay. The input memory must take y[j] before
        // the result overwrites it, hence the order of these lines.
        const T z = y[j] - lane.dcInput + dcCoefficient * lane.dcOutput;
        lane.dcInput = y[j];
        lane.dcOutput = z;
        y[j] = z;
    }
}

// The clean curve's step (TapeCleanCurve::step) over a run of `count` samples of `Lanes`
// interleaved lanes, in place: every Y first, none depending on another, then the divided
// differences; nearly equal neighbours take the midpoint form. `previous` and
// `previousIntegral` hold each lane's memory and are updated.
template <std::size_t Lanes>
inline void curveRun(const TapeCleanCurve::BlendedIntegral &integral,
                     const TapeCleanCurve::Shape &shape, double *x, std::size_t count,
                     double *previous, double *previousIntegral) noexcept
{
    // One extra group of Lanes entries at the front holds the last samples of the previous frame.
    // in[k] is therefore the same lane's sample one step before in[Lanes + k], across the frame
    // boundary too.
    constexpr std::size_t kSize = Lanes * (TapeHalfband::kMaxFactor + 1);
    std::array<double, kSize> in;
    std::array<double, kSize> ys;
    const std::size_t n = Lanes * count;
    for (std::size_t l = 0; l < Lanes; ++l) {
        in[l] = previous[l];
        ys[l] = previousIntegral[l];
    }
    for (std::size_t k = 0; k < n; ++k) {
        in[Lanes + k] = x[k];
        ys[Lanes + k] = integral.antiderivative(shape, x[k]);
    }
    bool still = false;
    for (std::size_t k = 0; k < n; ++k) {
        const double difference = in[Lanes + k] - in[k];
        // The mean of the curve between two neighbouring inputs, which reduces aliasing. For the
        // plain line f(x) = x with integral x²/2, going from 1 to 3 gives (4.5 − 0.5) / 2 = 2.
        x[k] = (ys[Lanes + k] - ys[k]) / difference;
        // Equal neighbours have just divided by zero; the flag sends them to the second pass,
        // which overwrites the result. The negated test also catches a NaN difference. Keeping the
        // repair out of this loop leaves it free of branches.
        still |= !(std::abs(difference) >= 1e-6);
    }
    if (still) {
        for (std::size_t k = 0; k < n; ++k) {
            if (!(std::abs(in[Lanes + k] - in[k]) >= 1e-6)) {
                const double middle = shape.offset + (in[Lanes + k] + in[k]) / 2;
                x[k] = shape.inverseSlope *
                       (TapeCleanCurve::curve(middle, shape.beta) - shape.offsetValue);
            }
        }
    }
    // The last group of the run becomes the memory for the next frame. Input and integral must
    // move together, as a mismatch would show up in the next difference.
    for (std::size_t l = 0; l < Lanes; ++l) {
        previous[l] = in[n + l];
        previousIntegral[l] = ys[n + l];
    }
}

// `curveRun` on a pair's run of `Factor` samples, both lanes in one register: the same values.
template <std::size_t Factor>
[[gnu::always_inline]] inline void curvePairRun(const TapeCleanCurve::BlendedIntegral &integral,
                                                const TapeCleanCurve::Shape &shape, Pair *x,
                                                Pair &previous, Pair &previousIntegral) noexcept
{
    std::array<Pair, Factor> ys;
    for (std::size_t j = 0; j < Factor; ++j)
        ys[j] = integral.antiderivative(shape, x[j]);
    Pair in = previous;
    Pair integralIn = previousIntegral;
    for (std::size_t j = 0; j < Factor; ++j) {
        const Pair v = x[j];
        const Pair difference = v - in;
        // The lane test after this replaces a quotient whose difference is too small, one lane at
        // a time, so the other lane keeps its divided difference.
        x[j] = (ys[j] - integralIn) / difference;
        for (std::size_t l = 0; l < 2; ++l) {
            if (!(std::abs(difference[l]) >= 1e-6)) [[unlikely]] {
                const double middle = shape.offset + (v[l] + in[l]) / 2;
                x[j][l] = shape.inverseSlope *
                          (TapeCleanCurve::curve(middle, shape.beta) - shape.offsetValue);
            }
        }
        in = v;
        integralIn = ys[j];
    }
    previous = in;
    previousIntegral = integralIn;
}

// Up-samples `x` into `out` (the first `factor` elements).
void upInto(const TapeHalfband::Plan &plan, double *row, double x, Work &out) noexcept
{
    Work a;
    Work b;
    // The result may lie in either work buffer, both of which end with this function, so it is
    // copied out.
    const double *result = TapeHalfband::up(plan, row, x, a.data(), b.data());
    std::copy(result, result + plan.factor, out.begin());
}

} // namespace

// One channel through the clean chain: detector, up-sampling, record filters, curve, playback
// filters, mix and down-sampling. process uses it for a last channel without a partner.
double TapeSaturator::cleanPath(std::size_t channel, double x) noexcept
{
    double *r = row(channel);
    double *slot = r + m_plan.filterBase;
    const double oldGain = detect(slot, x, m_clean);
    // Valid only after detect has run, which replaces this slot and returns its former value.
    const double newGain = slot[erasureGainSlot];
    Work u;
    upInto(m_plan, r, x, u);
    const Shape &s = m_shape;
    const double drive = m_clean.drive;
    const double wet = m_clean.compensation;
    const double mix = m_mix;
    const std::size_t factor = m_plan.factor;
    Lane<double> lane(slot);
    Work y;
    Work erasure;
    const RunFirst lowBoost(s.lowBoost);
    const RunFirst emphasis(s.emphasis);
    for (std::size_t j = 0; j < factor; ++j) {
        const double boosted = lowBoost(u[j], lane.lowBoost);
        y[j] = drive * emphasis(boosted, lane.emphasis);
        // The ramp ends exactly on the new gain: for factor 4 the shares are 1/4, 2/4, 3/4 and 1.
        // The next frame starts from there, so the gain has no step between frames.
        erasure[j] = oldGain +
                     (newGain - oldGain) * static_cast<double>(j + 1) / static_cast<double>(factor);
    }
    curveRun<1>(m_integral, s.curve, y.data(), factor, &lane.input, &lane.integral);
    playbackRun(s, lane, y.data(), erasure.data(), factor);
    // The dry signal is the up-sampled input, not x itself, so dry and wet pass through the same
    // half-band filters and stay aligned at any mix.
    for (std::size_t j = 0; j < factor; ++j)
        u[j] += mix * (wet * y[j] - u[j]);
    lane.store(slot);
    Work spare;
    return TapeHalfband::down(m_plan, r, u.data(), spare.data());
}

// Each oversampling factor has its own inlined run.
[[gnu::always_inline]] inline void TapeSaturator::cleanPairBody(std::size_t channel, double xA,
                                                                double xB, double &outA,
                                                                double &outB) noexcept
{
    switch (m_plan.factor) {
    case 8:
        cleanPairAt<8>(channel, xA, xB, outA, outB);
        break;
    case 4:
        cleanPairAt<4>(channel, xA, xB, outA, outB);
        break;
    // Anything other than 8 and 4 runs as factor 2, so a further factor in the plan would need its
    // own case here and in lofiPairBody.
    default:
        cleanPairAt<2>(channel, xA, xB, outA, outB);
        break;
    }
}

// Both lanes through the half-band stages, the record fields, `middle` (the curve or the
// hysteresis model, over the oversampled run `y` and the lanes' state) and the playback
// filters, each in one register.
template <std::size_t Factor, class Middle>
[[gnu::always_inline]] inline void
TapeSaturator::pairAt(std::size_t rowA, std::size_t rowB, double xA, double xB, const Gains &gains,
                      double wet, double &outA, double &outB, Middle &&middle) noexcept
{
    // Number of doubling stages, the base-2 logarithm of the factor: 8 has bit width 4 and so 3
    // stages.
    constexpr std::size_t kStages = std::bit_width(Factor) - 1;
    double *ra = row(rowA);
    double *rb = row(rowB);
    double *sa = ra + m_plan.filterBase;
    double *sb = rb + m_plan.filterBase;
    // Both lanes work in memory at once, so the two rows must be different ones; they may lie
    // apart.
    const Pair oldGain = detectIn(m_shape, Slots<Pair>{sa, sb}, Pair{xA, xB}, gains);
    const Pair gainStep = Pair{sa[erasureGainSlot], sb[erasureGainSlot]} - oldGain;
    std::array<Pair, Factor> u;
    TapeHalfband::upPair<kStages>(m_plan, m_halfbandLanes, ra, rb, Pair{xA, xB}, u.data());
    const Shape &s = m_shape;
    const double drive = gains.drive;
    const double mix = m_mix;
    Lane<Pair> lane(sa, sb);
    std::array<Pair, Factor> y;
    std::array<Pair, Factor> erasure;
    // Stage by stage over the run (see playbackRun); the fields do not depend on the middle.
    const RunFirst lowBoost(s.lowBoost);
    for (std::size_t j = 0; j < Factor; ++j)
        y[j] = lowBoost(u[j], lane.lowBoost);
    const RunFirst emphasis(s.emphasis);
    for (std::size_t j = 0; j < Factor; ++j)
        y[j] = drive * emphasis(y[j], lane.emphasis);
    // The middle replaces y in place and must leave its own memory in `lane`, which is written
    // back to the rows below. It must not need u, which still holds the dry signal for the mix.
    middle(y, lane);
    for (std::size_t j = 0; j < Factor; ++j) {
        const double share = static_cast<double>(j + 1) / static_cast<double>(Factor);
        erasure[j] = oldGain + gainStep * share;
    }
    playbackRun(s, lane, y.data(), erasure.data(), Factor);
    for (std::size_t j = 0; j < Factor; ++j)
        y[j] = u[j] + mix * (wet * y[j] - u[j]);
    lane.store(sa, sb);
    const Pair out = TapeHalfband::downPair<kStages>(m_plan, m_halfbandLanes, ra, rb, y.data());
    outA = out[0];
    outB = out[1];
}

template <std::size_t Factor>
[[gnu::always_inline]] inline void TapeSaturator::cleanPairAt(std::size_t channel, double xA,
                                                              double xB, double &outA,
                                                              double &outB) noexcept
{
    // Two independent channels in lockstep: the same results as cleanPath on each.
    pairAt<Factor>(
        channel, channel + 1, xA, xB, m_clean, m_clean.compensation, outA, outB,
        [this](std::array<Pair, Factor> & y, Lane<Pair> & lane) __attribute__((always_inline)) {
            curvePairRun<Factor>(m_integral, m_shape.curve, y.data(), lane.input, lane.integral);
        });
}

[[gnu::always_inline]] inline void TapeSaturator::lofiPairBody(std::size_t rowA, std::size_t rowB,
                                                               double xA, double xB,
                                                               double dropoutGain, double &outA,
                                                               double &outB) noexcept
{
    switch (m_plan.factor) {
    case 8:
        lofiPairAt<8>(rowA, rowB, xA, xB, dropoutGain, outA, outB);
        break;
    case 4:
        lofiPairAt<4>(rowA, rowB, xA, xB, dropoutGain, outA, outB);
        break;
    default:
        lofiPairAt<2>(rowA, rowB, xA, xB, dropoutGain, outA, outB);
        break;
    }
}

template <std::size_t Factor>
[[gnu::always_inline]] inline void
TapeSaturator::lofiPairAt(std::size_t rowA, std::size_t rowB, double xA, double xB,
                          double dropoutGain, double &outA, double &outB) noexcept
{
    // The dropout gain multiplies the wet gain only, so a dip leaves the dry share of the mix
    // untouched.
    pairAt<Factor>(
        rowA, rowB, xA, xB, m_lofi, m_lofi.compensation * dropoutGain, outA, outB,
        [this](std::array<Pair, Factor> & y, Lane<Pair> & lane) __attribute__((always_inline)) {
            const JilesAtherton ja = m_shape.ja;
            std::array<double, 2> input{lane.input[0], lane.input[1]};
            std::array<double, 2> magnetisation{lane.magnetisation[0], lane.magnetisation[1]};
            for (std::size_t j = 0; j < Factor; ++j) {
                const std::array<double, 2> field{y[j][0], y[j][1]};
                // The model integrates along the change of field, from the previous sample's field
                // to this one, and updates the magnetisation in place.
                TapeLoFi::stepLanes(ja, *m_langevin, input, field, magnetisation);
                // Each step has to start where the last one ended. The final field goes back to
                // the input slot, so the first step of the next frame continues the same path.
                input = field;
                y[j] = Pair{magnetisation[0], magnetisation[1]};
            }
            lane.input = Pair{input[0], input[1]};
            lane.magnetisation = Pair{magnetisation[0], magnetisation[1]};
        });
}

// The instruction set is chosen per function, so the shared body is force-inlined into this
// function and into its AVX2 twin, and each compiles its own copy.
void TapeSaturator::cleanPair(std::size_t channel, double xA, double xB, double &outA,
                              double &outB) noexcept
{
    cleanPairBody(channel, xA, xB, outA, outB);
}

// The same code with AVX2 (three-operand forms, no fused multiply-add, so the same results),
// where the processor has it; the upper register halves are cleared before returning so that
// the SSE code after it runs at full speed.
__attribute__((target("avx2"))) void TapeSaturator::cleanPairAvx2(std::size_t channel, double xA,
                                                                  double xB, double &outA,
                                                                  double &outB) noexcept
{
    cleanPairBody(channel, xA, xB, outA, outB);
    _mm256_zeroupper();
}

void TapeSaturator::lofiPair(std::size_t rowA, std::size_t rowB, double xA, double xB,
                             double dropoutGain, double &outA, double &outB) noexcept
{
    lofiPairBody(rowA, rowB, xA, xB, dropoutGain, outA, outB);
}

// With AVX2, as cleanPair.
__attribute__((target("avx2"))) void TapeSaturator::lofiPairAvx2(std::size_t rowA, std::size_t rowB,
                                                                 double xA, double xB,
                                                                 double dropoutGain, double &outA,
                                                                 double &outB) noexcept
{
    lofiPairBody(rowA, rowB, xA, xB, dropoutGain, outA, outB);
    _mm256_zeroupper();
}

void TapeSaturator::process(std::span<float> frame, std::optional<std::int64_t> position) noexcept
{
    // Without a position the frame follows the previous one. The caller passes one when playback
    // jumps, for instance at a loop, so that wow, dropouts and hiss follow the source.
    const std::int64_t p = position.value_or(m_nextPosition);
    m_nextPosition = p + 1;
    const auto capacity = static_cast<std::int64_t>(m_lineCapacity);
    const std::int64_t mask = capacity - 1; // also the non-negative remainder for a power of two
    // Until the delay has filled, the frames that leave the line are ones that were never
    // processed. They get the positions just before p, so the position lookup below finds a value
    // for them too.
    if (!m_primed) {
        // The frames already in the line came just before this one.
        for (std::int64_t i = 0; i < m_delayFrames; ++i)
            m_positions[static_cast<std::size_t>((m_written - 1 - i) & mask)] = p - 1 - i;
        m_primed = true;
    }
    m_fresh = false;

    // One-pole glides with a 5 ms time constant: at 48 kHz about 0.42 % of the remaining distance
    // per frame, 63 % after 240 frames. The values of both paths move even while one is silent, so
    // a fade starts from current gains.
    m_clean.compensation += m_glide * (m_clean.compensationTarget - m_clean.compensation);
    m_clean.drive += m_glide * (m_clean.driveTarget - m_clean.drive);
    m_lofi.compensation += m_glide * (m_lofi.compensationTarget - m_lofi.compensation);
    m_lofi.drive += m_glide * (m_lofi.driveTarget - m_lofi.drive);
    m_mix += m_glide * (m_mixTarget - m_mix);

    const double fadeTarget = isLoFi(m_settings) ? 1 : 0;
    if (m_modeFade != fadeTarget) {
        const double before = m_modeFade;
        m_modeFade = fadeTarget > before ? std::min(before + m_modeStep, fadeTarget)
                                         : std::max(before - m_modeStep, fadeTarget);
        // Rounding must not add a frame to the 5 ms fade.
        if (std::abs(m_modeFade - fadeTarget) < m_modeStep * 1e-6)
            m_modeFade = fadeTarget;
        // The path that starts to sound starts from silence.
        if (before >= 1 && m_modeFade < 1)
            resetPath(0);
        // A fade that turns round halfway resets neither path, since both are still running and
        // audible.
        if (before <= 0 && m_modeFade > 0)
            resetPath(1);
    }

    m_positions[static_cast<std::size_t>(m_written & mask)] = p;
    const std::int64_t leaving = m_written - m_delayFrames;
    // The source position stored with the delayed frame, not the current one. Modulation is tied
    // to the audio being heard, also for the frames still in the line after a jump.
    const std::int64_t q = m_positions[static_cast<std::size_t>(leaving & mask)];
    // Both hold only during a fade; otherwise the silent path is skipped and its state stands
    // still. The clean path takes the input directly, while lo-fi runs m_delayFrames behind it.
    const bool lofiRuns = m_modeFade > 0;
    const bool cleanRuns = m_modeFade < 1;
    double swing = 0;
    double dropoutGain = 1;
    if (lofiRuns) {
        swing = m_wow.offset(q);
        dropoutGain = m_dropouts.gain(q);
    }
    const double read = static_cast<double>(leaving) - swing;
    // With leaving = 1000 and a swing of 2.25 the read point is 997.75: index 997, fraction 0.75,
    // blended with 998. floor rather than truncation keeps the fraction in 0 … 1 for the negative
    // indices of the first frames, which the mask then wraps.
    const double readFloor = std::floor(read);
    const double readFraction = read - readFloor;
    const auto readIndex = static_cast<std::int64_t>(readFloor);
    const auto readAt = static_cast<std::size_t>(readIndex & mask);
    const auto readNext = static_cast<std::size_t>((readIndex + 1) & mask);
    const auto writeAt = static_cast<std::size_t>(m_written & mask);

    // A frame narrower than the channel count leaves the remaining channels' state untouched;
    // samples beyond the channel count stay as they came.
    const std::size_t n = std::min(m_channelCount, frame.size());
    for (std::size_t c = 0; c < n; c += 2) {
        const bool pair = c + 1 < n;
        const std::size_t lanes = pair ? 2 : 1;
        std::array<double, 2> in{0, 0};
        std::array<double, 2> delayed{0, 0};
        std::array<double, 2> clean{0, 0};
        std::array<double, 2> lofi{0, 0};
        for (std::size_t k = 0; k < lanes; ++k) {
            // A NaN or infinity would stay in the recursive filters' memory for good, so it
            // becomes silence here. The line is written in clean mode too, so that lo-fi has
            // history when it fades in.
            in[k] = finiteOr(static_cast<double>(frame[c + k]), 0);
            double *line = m_line.data() + (c + k) * m_lineCapacity;
            line[writeAt] = in[k];
            if (lofiRuns)
                delayed[k] = line[readAt] + readFraction * (line[readNext] - line[readAt]);
        }
        if (cleanRuns && pair) {
            if (m_avx2)
                cleanPairAvx2(c, in[0], in[1], clean[0], clean[1]);
            else
                cleanPair(c, in[0], in[1], clean[0], clean[1]);
        } else if (cleanRuns) {
            clean[0] = cleanPath(c, in[0]);
        }
        if (lofiRuns) {
            const std::size_t rowA = m_channelCount + c;
            // A lone channel borrows the spare row as its second lane, with zero input and the
            // result dropped. With three channels the last one uses rows 5 and 6. Taking the next
            // row would disturb another channel's state when the frame is narrow.
            const std::size_t rowB = pair ? rowA + 1 : 2 * m_channelCount;
            if (m_avx2)
                lofiPairAvx2(rowA, rowB, delayed[0], delayed[1], dropoutGain, lofi[0], lofi[1]);
            else
                lofiPair(rowA, rowB, delayed[0], delayed[1], dropoutGain, lofi[0], lofi[1]);
            if (m_hissLevel > 0) {
                // Hiss belongs to the wet sound: it falls with the mix and dips with the dropouts.
                // It is added after down-sampling, which is why the tilt filters are built for the
                // base rate.
                const double level = m_mix * dropoutGain * m_hissLevel;
                for (std::size_t k = 0; k < lanes; ++k) {
                    // Hashed from the delayed frame's position and the channel, so a repeated loop
                    // brings the same noise while channels differ. The tilt filters keep three
                    // states per channel between frames.
                    double noise = TapeLoFi::hissNoise(q, c + k);
                    double *state = m_hissState.data() + 3 * (c + k);
                    for (std::size_t i = 0; i < 3; ++i)
                        noise = m_hissTilt[i].run(noise, state[i]);
                    lofi[k] += level * noise;
                }
            }
        }
        for (std::size_t k = 0; k < lanes; ++k) {
            double out;
            // At the ends of the fade the output is one path's value alone, as the other was not
            // computed and holds zero. In between it is a straight blend: a fade of 0.25 takes a
            // quarter of lo-fi.
            if (m_modeFade <= 0)
                out = clean[k];
            else if (m_modeFade >= 1)
                out = lofi[k];
            else
                out = clean[k] + (lofi[k] - clean[k]) * m_modeFade;
            frame[c + k] = static_cast<float>(out);
        }
    }
    // Moves on only after all channels are done, because their write and read indices all come
    // from the same count.
    ++m_written;
}

} // namespace quillo
