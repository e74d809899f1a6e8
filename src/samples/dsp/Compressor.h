#pragma once

#include "samples/dsp/CompressorSettings.h"
#include "samples/dsp/DynamicsTuning.h"
#include "samples/dsp/KWeighting.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quillo {

// Reduces the level above a threshold with one gain for all channels: the clean style follows
// the static curve with hold, release stage and attack; the bus style steps its ratio, attack
// and release through short lists, grows its ratio with the present reduction and can release
// through a fast and a slow store. Sidechain high-pass, fixed or automatic make-up, dry mix.
// Reductions are positive dB. Construction allocates everything; `process` is real-time safe.
// One thread at a time.
class Compressor
{
public:
    struct HighPass {
        double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    };

    Compressor(std::size_t channelCount, const CompressorSettings &settings, DynamicsTuning tuning,
               double sampleRate);

    std::size_t channelCount() const noexcept { return m_channelCount; }
    const CompressorSettings &settings() const noexcept { return m_settings; }
    void setSettings(const CompressorSettings &settings) noexcept;
    const DynamicsTuning &tuning() const noexcept { return m_tuning; }
    // Copies the curves map: call between blocks, not per frame.
    void setTuning(const DynamicsTuning &tuning);

    // Recomputes what follows from the settings and the tuning.
    void configure() noexcept;
    void reset() noexcept;

    // One frame, rewritten in place; channels beyond `channelCount` are left as they came.
    void process(std::span<float> frame) noexcept;

    // The reduction of the last frame.
    float gainReductionDB() const noexcept { return m_gainReductionDB; }
    bool automaticMakeup() const noexcept { return m_automatic; }
    // The make-up in use: the automatic one, or the fixed one on its glide.
    double makeupDB() const noexcept { return m_automatic ? m_autoMakeupDB : m_currentMakeupDB; }
    // Starts the automatic make-up at `dB` (clamped to 0 … 24).
    void seedAutoMakeup(double dB) noexcept;

    // Derived values, for meters and checks.
    std::int64_t holdFrames() const noexcept { return m_holdFrames; }
    double attackCoefficient() const noexcept { return m_attackCoefficient; }
    double releaseCoefficient() const noexcept { return m_releaseCoefficient; }
    double busRatio() const noexcept { return m_busRatio; }
    double chargeRate() const noexcept { return m_chargeRate; }
    bool filtering() const noexcept { return m_filtering; }
    const HighPass &sidechainHighPass() const noexcept { return m_highPass; }
    // The bus style's slope of the overshoot at `presentReductionDB`: ratio - 1, growing with
    // the reduction already applied.
    double busSlope(double presentReductionDB) const noexcept
    {
        return m_busRatio + m_progressive * presentReductionDB - 1;
    }

private:
    double hold(double value) noexcept;
    double cleanCurve(double levelDB) const noexcept;
    double busCurve(double level, double slope) const noexcept;
    double busEnvelope(double level) noexcept;

    CompressorSettings m_settings;
    DynamicsTuning m_tuning;
    float m_gainReductionDB = 0;
    double m_sampleRate;
    std::size_t m_channelCount;
    CompressorStyle m_style = CompressorStyle::clean;
    float m_kneeFoot = 0;
    double m_curveThreshold = 0; // the clean style's curve, clamped
    double m_curveKnee = 0;
    double m_curveSlope = 0;
    double m_attackCoefficient = 0;
    double m_releaseCoefficient = 0;
    double m_releaseStage = 0;
    double m_fastCharge = 0;
    double m_slowCharge = 0;
    double m_chargeRate = 0;
    double m_fastLeak = 0;
    double m_slowLeak = 0;
    double m_slowShare = 0;
    double m_busRatio = 4;
    double m_busThreshold = 0;
    double m_busKnee = 0;
    double m_progressive = 0;
    double m_reduction = 0;
    std::int64_t m_holdFrames = 0;
    std::size_t m_holdCapacity;
    std::vector<double> m_holdValues;
    std::vector<std::int64_t> m_holdStamps;
    std::size_t m_holdHead = 0;
    std::size_t m_holdCount = 0;
    std::int64_t m_frameCount = 0;
    bool m_filtering = false;
    HighPass m_highPass;
    std::vector<double> m_highPassState; // z1, z2 per channel
    double m_mix = 1;
    float m_makeupDB = 0;
    float m_makeupFactor = 1;
    double m_currentMakeupDB = 0;
    double m_makeupGlide;
    bool m_fresh = true;
    bool m_automatic = false;
    KWeighting m_kWeighting;
    double m_inputLevel = 0;
    double m_outputLevel = 0;
    double m_autoMakeupDB = 0;
    float m_autoMakeupFactor = 1;
    float m_autoMakeupFactorDB = 0; // the make-up the factor was computed from
    std::int64_t m_adaptedFrames = 0;
    double m_levelCoefficient;
    double m_fastCoefficient;
    double m_smoothingCoefficient;
    std::int64_t m_fastPhaseFrames;
};

} // namespace quillo
