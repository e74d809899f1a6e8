/*
 * Measures each frame's peak across the channels, turns it into one reduction in dB and applies
 * the resulting gain to the whole frame. configure derives the coefficients from settings and
 * tuning, and the constructor and both setters end with it, so process works from ready values.
 * The clean style goes curve, hold, release stage, attack; the bus style holds the level first and
 * then lets two leaking stores follow it. Both write m_reduction, which the make-up and the meter
 * value are computed from. reset clears the running state and keeps the derived coefficients.
 */
#include "samples/dsp/Compressor.h"

#include "samples/dsp/LogScale.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quillo {
namespace {

// dB to a linear factor, in single precision.
float factor(double dB)
{
    // exp with ln10 / 20 equals 10^(dB / 20): -6 dB gives exp(-0.691), about 0.501.
    constexpr float scale = static_cast<float>(std::numbers::ln10 / 20);
    return std::exp(static_cast<float>(dB) * scale);
}

} // namespace

// The hold ring is sized for 50 ms, the longest hold effectiveHoldMS returns, plus two slots: 2402
// at 48 kHz. The vectors take their sizes from m_holdCapacity and m_channelCount, so those must
// stay declared before them.
Compressor::Compressor(std::size_t channelCount, const CompressorSettings &settings,
                       DynamicsTuning tuning, double sampleRate)
    : m_settings(settings), m_tuning(std::move(tuning)), m_sampleRate(sampleRate),
      m_channelCount(std::max<std::size_t>(channelCount, 1)),
      m_holdCapacity(static_cast<std::size_t>(std::llround(0.05 * std::max(sampleRate, 1.0))) + 2),
      m_holdValues(m_holdCapacity, 0.0), m_holdStamps(m_holdCapacity, 0),
      m_highPassState(2 * m_channelCount, 0.0),
      m_makeupGlide(smoothingCoefficient(0.005, sampleRate)),
      m_kWeighting(std::max(sampleRate, 1.0)),
      m_levelCoefficient(smoothingCoefficient(0.3, sampleRate)),
      m_fastCoefficient(smoothingCoefficient(0.05, sampleRate)),
      m_smoothingCoefficient(smoothingCoefficient(2, sampleRate)),
      m_fastPhaseFrames(static_cast<std::int64_t>(0.3 * sampleRate))
{
    configure();
}

void Compressor::setSettings(const CompressorSettings &settings) noexcept
{
    m_settings = settings;
    configure();
}

void Compressor::setTuning(const DynamicsTuning &tuning)
{
    m_tuning = tuning;
    configure();
}

void Compressor::seedAutoMakeup(double dB) noexcept
{
    // The make-up, its factor and the dB value behind the factor change together; otherwise
    // process could compare against a stale value and keep an old factor.
    m_autoMakeupDB = std::clamp(dB, 0.0, 24.0);
    m_autoMakeupFactor = factor(m_autoMakeupDB);
    m_autoMakeupFactorDB = static_cast<float>(m_autoMakeupDB);
}

void Compressor::configure() noexcept
{
    const CompressorSettings &s = m_settings;
    const CompressorStyle style = s.style.value_or(CompressorStyle::clean);
    const double rate = m_sampleRate;
    const double r = std::max(rate, 1.0);
    // A change of style carries the present reduction into the state of both styles, so the gain
    // does not jump. The hold ring is emptied because the clean style stores reductions in it and
    // the bus style stores levels.
    if (style != m_style) {
        m_releaseStage = m_reduction;
        m_fastCharge = m_reduction;
        m_slowCharge = 0;
        m_holdCount = 0;
        m_style = style;
    }

    if (style == CompressorStyle::clean) {
        m_curveThreshold = std::clamp(s.thresholdDB, -60.0, 0.0);
        m_curveKnee = std::clamp(s.kneeDB, 0.0, 12.0);
        // Reduction per dB of overshoot: ratio 4 gives 0.75, ratio 1 gives 0.
        m_curveSlope = 1 - 1 / std::clamp(s.ratio, 1.0, 20.0);
        const double threshold = s.thresholdDB <= -60 ? -60 : std::min(s.thresholdDB, 0.0);
        const double knee = std::clamp(s.kneeDB, 0.0, 12.0);
        // The linear peak at which the curve begins to reduce. Threshold -18 dB with a 6 dB knee
        // gives -21 dB, about 0.089, so process can compare peaks without taking a logarithm.
        m_kneeFoot = static_cast<float>(std::pow(10.0, (threshold - knee / 2) / 20));
        const double attack = s.attackMS <= 0.1 ? 0.0001 : std::min(s.attackMS, 100.0) / 1000;
        const double release = s.releaseMS <= 10    ? 0.01
                               : s.releaseMS > 1000 ? 1.0
                                                    : s.releaseMS / 1000;
        if (rate > 0) {
            m_attackCoefficient = std::exp(-1 / (rate * attack));
            // The release stage feeds the attack stage, so the attack time is taken off the
            // release: 120 ms with a 10 ms attack leaves 110 ms. The 1 ms floor keeps the time
            // positive when the attack is as long as the release or longer.
            m_releaseCoefficient = std::exp(-1 / (rate * std::max(release - attack, 0.001)));
        } else {
            m_attackCoefficient = m_releaseCoefficient = 0;
        }
    } else {
        const CompBusTuning &bus = m_tuning.comp.bus;
        m_busRatio = SampleProcessor::nearestOnLogScale(CompressorSettings::busRatios(),
                                                        std::clamp(s.ratio, 1.0, 20.0));
        m_busKnee = std::max(bus.kneeDB, 0.0);
        m_busThreshold = bus.thresholdOffsetDB + std::clamp(s.thresholdDB, -60.0, 0.0);
        m_progressive = std::max(bus.progressiveRatio, 0.0);
        m_kneeFoot = static_cast<float>(std::pow(10.0, (m_busThreshold - m_busKnee / 2) / 20));
        const double attackMS = SampleProcessor::nearestOnLogScale(
            CompressorSettings::busAttacksMS(), std::clamp(s.attackMS, 0.1, 100.0));
        m_chargeRate = smoothingCoefficient(attackMS / 1000, rate);
        const auto leak = [rate](double seconds) { return smoothingCoefficient(seconds, rate); };
        // The automatic releases use two stores, one leaking in milliseconds and one in seconds.
        // With a share of 0.069 the slow store takes 0.069 / 1.069, about 6.5 %, of each increase,
        // so it builds up mainly under sustained reduction.
        switch (s.busRelease.value_or(CompressorBusRelease::automatic)) {
        case CompressorBusRelease::automatic:
            m_fastLeak = leak(0.043);
            m_slowLeak = leak(5.1);
            m_slowShare = 0.069;
            break;
        case CompressorBusRelease::autoFast:
            m_fastLeak = leak(0.0215);
            m_slowLeak = leak(2.55);
            m_slowShare = 0.069;
            break;
        case CompressorBusRelease::ms100:
        case CompressorBusRelease::ms300:
        case CompressorBusRelease::ms600:
        case CompressorBusRelease::ms1200: {
            const auto release = *s.busRelease;
            const double ms = release == CompressorBusRelease::ms100   ? 100
                              : release == CompressorBusRelease::ms300 ? 300
                              : release == CompressorBusRelease::ms600 ? 600
                                                                       : 1200;
            const double seconds = bus.releaseLabelScale * ms / 1000;
            m_fastLeak = leak(std::max(seconds, 0.001));
            m_slowLeak = rate > 0 ? 0 : 1;
            m_slowShare = 0;
            // A fixed release runs on the fast store alone. Moving the slow charge into it keeps
            // the total, and with it the gain, unchanged at the switch.
            m_fastCharge += m_slowCharge;
            m_slowCharge = 0;
            break;
        }
        }
    }

    // The cap leaves two slots spare: the window spans holdFrames + 1 frames, and hold adds the
    // new entry before it drops the expired one.
    m_holdFrames =
        std::min(static_cast<std::int64_t>(m_holdCapacity) - 2,
                 static_cast<std::int64_t>(std::llround(r * s.effectiveHoldMS() / 1000)));

    if (s.sidechainHPFHz) {
        // The cutoff also stays below 0.45 of the sample rate, under the Nyquist limit. The
        // coefficients are those of a second-order Butterworth high-pass, divided by 1 + alpha so
        // that the leading feedback term is 1.
        const double f = std::min(std::clamp(*s.sidechainHPFHz, 30.0, 300.0), 0.45 * r);
        const double w = 2 * std::numbers::pi * f / r;
        const double alpha = std::sin(w) / std::numbers::sqrt2;
        const double cosine = std::cos(w);
        m_highPass.b0 = (1 + cosine) / 2 / (1 + alpha);
        m_highPass.b1 = -(1 + cosine) / (1 + alpha);
        m_highPass.b2 = m_highPass.b0;
        m_highPass.a1 = -2 * cosine / (1 + alpha);
        m_highPass.a2 = (1 - alpha) / (1 + alpha);
        // The state is cleared just when the filter turns on; a new cutoff on a running filter
        // keeps it, which avoids a jump in the detector.
        if (!m_filtering)
            std::fill(m_highPassState.begin(), m_highPassState.end(), 0.0);
        m_filtering = true;
    } else {
        m_filtering = false;
    }

    m_mix = s.mix ? std::clamp(*s.mix, 0.0, 1.0) : 1.0;

    const bool wasAutomatic = m_automatic;
    m_automatic = !s.makeupDB;
    // Without a fixed make-up the value is the static curve's reduction at 0 dBFS: threshold -18,
    // ratio 4 and knee 6 give 0.75 * 18 = 13.5 dB.
    m_makeupDB =
        static_cast<float>(std::clamp(s.makeupDB ? *s.makeupDB : s.clampedCurve(0), 0.0, 24.0));
    m_makeupFactor = factor(m_makeupDB);
    // Before the first frame the make-up starts at its target. Later, each mode starts from the
    // value the other had reached, so the loudness does not step. Going to automatic also skips
    // the fast phase, since the seed is already in use.
    if (m_fresh) {
        m_currentMakeupDB = m_makeupDB;
    } else if (m_automatic && !wasAutomatic) {
        seedAutoMakeup(m_currentMakeupDB);
        m_adaptedFrames = m_fastPhaseFrames;
    } else if (!m_automatic && wasAutomatic) {
        m_currentMakeupDB = m_autoMakeupDB;
    }
}

// The automatic make-up returns to 0 dB and its fast phase starts again, so a seed has to be given
// after the reset. Setting m_fresh lets the next configure place the make-up without a glide.
void Compressor::reset() noexcept
{
    m_gainReductionDB = 0;
    m_reduction = 0;
    m_releaseStage = 0;
    m_fastCharge = 0;
    m_slowCharge = 0;
    m_holdCount = 0;
    m_holdHead = 0;
    m_frameCount = 0;
    std::fill(m_highPassState.begin(), m_highPassState.end(), 0.0);
    m_kWeighting.reset();
    m_inputLevel = 0;
    m_outputLevel = 0;
    m_autoMakeupDB = 0;
    m_autoMakeupFactor = 1;
    m_autoMakeupFactorDB = 0;
    m_adaptedFrames = 0;
    m_currentMakeupDB = m_makeupDB;
    m_fresh = true;
}

// Returns the largest value of the last m_holdFrames + 1 frames. The ring keeps values falling
// from head to back, so the head is the maximum: with a hold of 2 frames, 5, 3, 1, 1 comes out as
// 5, 5, 5, 3.
double Compressor::hold(double value) noexcept
{
    if (m_holdFrames < 1)
        return value;
    // Ring positions wrap by one subtraction: head and count stay within the capacity.
    const std::size_t capacity = m_holdCapacity;
    const auto wrap = [capacity](std::size_t at) { return at >= capacity ? at - capacity : at; };
    while (m_holdCount > 0) {
        const std::size_t back = wrap(m_holdHead + m_holdCount - 1);
        // An older value that is not larger than the new one expires sooner and can no longer be
        // the maximum, so it is dropped.
        if (m_holdValues[back] > value)
            break;
        --m_holdCount;
    }
    const std::size_t slot = wrap(m_holdHead + m_holdCount);
    m_holdValues[slot] = value;
    m_holdStamps[slot] = m_frameCount;
    ++m_holdCount;
    // A shortened hold can expire several entries at once, hence the loop. The entry just added
    // carries the current stamp and stays, so there is a head to return.
    while (m_holdCount > 0 && m_holdStamps[m_holdHead] < m_frameCount - m_holdFrames) {
        m_holdHead = wrap(m_holdHead + 1);
        --m_holdCount;
    }
    return m_holdValues[m_holdHead];
}

double Compressor::cleanCurve(double levelDB) const noexcept
{
    // CompressorSettings::clampedCurve on the clamped values kept by configure.
    const double d = levelDB - m_curveThreshold;
    const double knee = m_curveKnee;
    if (2 * d <= -knee)
        return 0;
    // The parabola meets 0 at the knee's lower edge and the straight line at its upper edge: with
    // slope 0.75 and knee 6 both give 2.25 dB at d = 3.
    if (knee > 0 && 2 * std::abs(d) < knee)
        return m_curveSlope * (d + knee / 2) * (d + knee / 2) / (2 * knee);
    return m_curveSlope * d;
}

// Here the level is the one after reduction, so the slope is ratio - 1. At ratio 4, an input 12 dB
// over the threshold settles at 9 dB of reduction: 3 dB remain over, and 3 * 3 = 9.
double Compressor::busCurve(double level, double slope) const noexcept
{
    const double d = level - m_busThreshold;
    const double knee = m_busKnee;
    if (2 * d <= -knee)
        return 0;
    if (knee > 0 && 2 * std::abs(d) < knee)
        return slope * (d + knee / 2) * (d + knee / 2) / (2 * knee);
    return slope * d;
}

// Leaks both stores, then charges them if the curve, read at the level less the leaked reduction,
// asks for more than the previous total. Returns the new total in dB.
double Compressor::busEnvelope(double level) noexcept
{
    const double total = m_fastCharge + m_slowCharge;
    double fast = m_fastCharge * (1 - m_fastLeak);
    double slow = m_slowCharge * (1 - m_slowLeak);
    const double leaked = fast + slow;
    const double slope = busSlope(total);
    if (slope > 0 && total < busCurve(level - leaked, slope)) {
        const double knee = m_busKnee;
        const double c = m_chargeRate * (1 + m_slowShare);
        const double a = leaked - total * c;
        const double b = slope * c;
        // The new reduction also lowers the level the curve sees, so it stands on both sides of
        // the equation; this solves for it directly. With slope 3, c = 1, empty stores and 12 dB
        // of overshoot, rho = 36 / 4 = 9.
        double rho = (a + b * (level - m_busThreshold)) / (b + 1);
        // Inside the knee the curve is quadratic, so the same equation is solved again with u, the
        // distance above the knee's lower edge, as the positive root.
        if (knee > 0 && level - rho - m_busThreshold < knee / 2) {
            const double rho0 = level - m_busThreshold + knee / 2;
            const double q = b / (2 * knee);
            const double u = (std::sqrt(4 * q * (rho0 - a) + 1) - 1) / (2 * q);
            rho = rho0 - std::max(u, 0.0);
        }
        const double increase = std::max(rho, leaked) - leaked;
        // The factor 1 + m_slowShare in c and this division cancel, so the fast store charges at
        // m_chargeRate whatever the share.
        fast += increase / (1 + m_slowShare);
        slow += m_slowShare * increase / (1 + m_slowShare);
    }
    m_fastCharge = fast < 1e-9 ? 0 : fast;
    m_slowCharge = slow < 1e-9 ? 0 : slow;
    return m_fastCharge + m_slowCharge;
}

void Compressor::process(std::span<float> frame) noexcept
{
    const std::size_t n = std::min(m_channelCount, frame.size());
    m_fresh = false;

    double peak = 0;
    for (std::size_t c = 0; c < n; ++c) {
        double y = frame[c];
        if (m_filtering) {
            const double x = y;
            // The filter shapes the detector signal alone; the frame's samples are not touched
            // until the gain is applied.
            double &z1 = m_highPassState[2 * c];
            double &z2 = m_highPassState[2 * c + 1];
            y = m_highPass.b0 * x + z1;
            z1 = z2 + m_highPass.b1 * x - m_highPass.a1 * y;
            z2 = m_highPass.b2 * x - m_highPass.a2 * y;
        }
        peak = std::max(peak, std::abs(y));
    }

    if (m_style == CompressorStyle::clean) {
        // At or below the knee foot the reduction is 0, which saves the logarithm and keeps a
        // silent frame away from log(0).
        const double value = peak > static_cast<double>(m_kneeFoot)
                                 ? cleanCurve(std::log(peak) * (20 / std::numbers::ln10))
                                 : 0.0;
        const double held = hold(value);
        // The release stage rises to the held value at once and falls back gradually; the attack
        // stage after it smooths the rise.
        m_releaseStage = std::max(held, m_releaseCoefficient * m_releaseStage +
                                            (1 - m_releaseCoefficient) * held);
        m_reduction =
            m_attackCoefficient * m_reduction + (1 - m_attackCoefficient) * m_releaseStage;
    } else {
        const double level = peak <= 1e-10 ? -200 : std::log(peak) * (20 / std::numbers::ln10);
        m_reduction = busEnvelope(hold(level));
    }

    ++m_frameCount;
    // Snapping to exactly 0 ends the decay and lets the fixed make-up path use its stored factor.
    if (m_reduction < 1e-6) {
        m_reduction = 0;
        if (m_releaseStage < 0)
            m_releaseStage = 0;
    }
    m_gainReductionDB = static_cast<float>(m_reduction);

    float gain;
    if (m_automatic) {
        const float g = factor(-m_reduction);
        const auto [k0, k1] = m_kWeighting.filter(n > 0 ? frame[0] : 0.0f, n > 1 ? frame[1] : 0.0f);
        const double energy = (k0 * k0 + k1 * k1) / (n >= 2 ? 2 : 1);
        m_inputLevel += (energy - m_inputLevel) * m_levelCoefficient;
        // The output energy is the weighted input energy times the squared gain, so no second
        // filter is run on the output.
        m_outputLevel +=
            (energy * static_cast<double>(g) * static_cast<double>(g) - m_outputLevel) *
            m_levelCoefficient;
        // Quiet frames leave the make-up where it is, so it does not drift in pauses; the level
        // checks also keep the logarithm's argument finite and positive.
        if (peak > static_cast<double>(m_kneeFoot) && m_inputLevel > 1e-6 && m_outputLevel > 0) {
            const double step =
                m_adaptedFrames < m_fastPhaseFrames ? m_fastCoefficient : m_smoothingCoefficient;
            ++m_adaptedFrames;
            // These are energies, hence 10 and not 20: an input level twice the output level asks
            // for about 3 dB.
            const double target = std::clamp(
                std::log(m_inputLevel / m_outputLevel) * (10 / std::numbers::ln10), 0.0, 24.0);
            m_autoMakeupDB =
                std::clamp(m_autoMakeupDB + step * (target - m_autoMakeupDB), 0.0, 24.0);
            // The factor follows from the make-up in single precision, which the slow glide
            // often leaves as it was.
            if (static_cast<float>(m_autoMakeupDB) != m_autoMakeupFactorDB) {
                m_autoMakeupFactor = factor(m_autoMakeupDB);
                m_autoMakeupFactorDB = static_cast<float>(m_autoMakeupDB);
            }
        }
        gain = g * m_autoMakeupFactor;
    } else if (m_currentMakeupDB == static_cast<double>(m_makeupDB)) {
        gain = m_reduction == 0 ? m_makeupFactor : factor(m_makeupDB - m_reduction);
    } else {
        const double target = m_makeupDB;
        m_currentMakeupDB += m_makeupGlide * (target - m_currentMakeupDB);
        // The glide approaches its target without surely reaching it; the snap makes the equality
        // test above succeed and ends the glide.
        if (std::abs(target - m_currentMakeupDB) < 1e-6)
            m_currentMakeupDB = target;
        gain = factor(m_currentMakeupDB - m_reduction);
    }

    for (std::size_t c = 0; c < n; ++c) {
        const float x = frame[c];
        frame[c] = m_mix >= 1 ? x * gain : static_cast<float>(x + (x * gain - x) * m_mix);
    }
}

} // namespace quillo
