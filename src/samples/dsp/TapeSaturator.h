#pragma once

#include "samples/dsp/CpuFeatures.h"
#include "samples/dsp/DynamicsTuning.h"
#include "samples/dsp/TapeCleanCurve.h"
#include "samples/dsp/TapeFilters.h"
#include "samples/dsp/TapeHalfband.h"
#include "samples/dsp/TapeLoFi.h"
#include "samples/dsp/TapeSettings.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace quillo {

// The tape stage: record equalisation, saturation (a static curve in clean mode, hysteresis
// behind a wow-and-flutter delay line in lo-fi mode), self-erasure of loud highs, playback
// equalisation, tone, DC blocking and mix, oversampled 2×, 4× or 8×; a mode switch cross-fades
// over 5 ms. Construction allocates everything and builds the shared tables; process, reset and
// makeShape allocate nothing. A plain value, one thread at a time.
class TapeSaturator
{
public:
    using FirstOrder = TapeFirstOrder;
    using Biquad = TapeBiquad;
    using JilesAtherton = TapeJilesAtherton;
    using Wow = TapeWow;
    using Dropouts = TapeDropouts;

    // 10^(−3.05/20): where a sine at the maximum output level meets the clean curve.
    static constexpr double kMolAmplitude = TapeLoFi::kMolAmplitude;
    static constexpr double kReferenceLevel = TapeCleanCurve::kReferenceLevel;
    static constexpr double kLoFiDriveScale = TapeLoFi::kDriveScale;
    static constexpr std::size_t kSlots = 23;

    // Slots of a state row after the half-band stages.
    enum Slot : std::size_t {
        emphasisSlot = 0,
        lowBoostSlot = 1,
        inputSlot = 2,    // previous driven sample (clean) or field H (lo-fi)
        integralSlot = 3, // clean: Y at the previous input
        erasureSplitSlot = 4,
        deemphasisSlot = 5,
        lowInverseSlot = 6,
        bumpSlot = 7,    // and 8
        dipSlot = 9,     // and 10
        lowCutSlot = 11, // and 12
        lossSlot = 13,
        toneSlot = 14,
        dcInputSlot = 15,
        dcOutputSlot = 16,
        detectorEmphasisSlot = 17,
        detectorLowpassSlot = 18,
        detectorPowerSlot = 19,
        detectorEnvelopeSlot = 20,
        erasureGainSlot = 21,
        magnetisationSlot = 22,
    };

    // Input and output gains of one path, running values and their targets.
    struct Gains {
        double drive = 1;
        double compensation = 1;
        double driveTarget = 1;
        double compensationTarget = 1;
        double detector = 1; // extra gain of the erasure detector's input
        friend bool operator==(const Gains &, const Gains &) = default;
    };

    // Coefficients and curve parameters, recomputed by makeShape.
    struct Shape {
        FirstOrder emphasis;
        FirstOrder deemphasis;
        FirstOrder lowBoost;
        FirstOrder lowInverse;
        FirstOrder detectorEmphasis;
        Biquad bump;
        Biquad dip;
        Biquad lowCut;
        double shelfPole = 0;
        double detectorPole = 0;
        double tonePole = 0;
        double toneGain = 1;
        double lossPole = 0; // 0: no gap-loss filter
        double dcCoefficient = 0;
        double riseCoefficient = 1;
        double fallCoefficient = 1;
        double kappa = 0;
        double erasureThreshold = 0;
        double tiltDB = 0;
        double erasureRestGain = 1;   // the erasure gain without reduction
        double erasureQuietPower = 0; // detector powers below this reduce nothing
        TapeCleanCurve::Shape curve;
        JilesAtherton ja;
        double emphasisAt1k = 1; // the emphasis gain at 1 kHz
        friend bool operator==(const Shape &, const Shape &) = default;
    };

    // Builds a ready saturator for `channelCount` channels (at least 1) at `sampleRate` (at
    // least 1). In lo-fi mode it builds its own level table. Any thread.
    TapeSaturator(std::size_t channelCount, const TapeSettings &settings,
                  const DynamicsTuning &tuning, std::optional<TapeLoop> loop, double sampleRate);

    // Replacing settings, tuning or loop takes effect at the next makeShape (call it before the
    // next frame); gains and mix then glide to their new targets over about 5 ms.
    const TapeSettings &settings() const noexcept { return m_settings; }
    void setSettings(const TapeSettings &settings) noexcept { m_settings = settings; }
    const TapeTuning &tuning() const noexcept { return m_tuning; }
    void setTuning(const DynamicsTuning &tuning) noexcept { m_tuning = tuning.tape; }
    const std::optional<TapeLoop> &loop() const noexcept { return m_loop; }
    void setLoop(std::optional<TapeLoop> loop) noexcept { m_loop = loop; }
    // Recomputes coefficients and targets; real-time safe.
    void makeShape() noexcept;

    // The lo-fi level table in use; setting a different object re-runs makeShape.
    const std::shared_ptr<const TapeLoFiLevels> &lofiLevels() const noexcept
    {
        return m_lofiLevels;
    }
    void setLoFiLevels(std::shared_ptr<const TapeLoFiLevels> levels) noexcept;

    // One frame in place. `position` is the frame's source position (absent: one past the last
    // one). Channels beyond channelCount pass unchanged; a non-finite sample enters as 0.
    void process(std::span<float> frame, std::optional<std::int64_t> position = {}) noexcept;
    // Clears all state; the next frame starts on the current targets.
    void reset() noexcept;
    // False in lo-fi mode until the delay line has filled twice.
    bool isReady() const noexcept;

    std::size_t channelCount() const noexcept { return m_channelCount; }
    double baseRate() const noexcept { return m_baseRate; }
    double rate() const noexcept { return m_rate; }
    const TapeHalfband::Plan &plan() const noexcept { return m_plan; }
    std::size_t stride() const noexcept { return m_stride; }
    std::int64_t delayFrames() const noexcept { return m_delayFrames; }
    // The lo-fi delay line's length of a tape at `sampleRate` (below 1 or not finite: 1).
    static std::int64_t delayFramesAt(double sampleRate) noexcept;
    std::size_t lineCapacity() const noexcept { return m_lineCapacity; }
    std::int64_t written() const noexcept { return m_written; }
    double modeStep() const noexcept { return m_modeStep; }
    double modeFade() const noexcept { return m_modeFade; }
    double glide() const noexcept { return m_glide; }
    double mix() const noexcept { return m_mix; }
    double mixTarget() const noexcept { return m_mixTarget; }
    const Shape &shape() const noexcept { return m_shape; }
    const Gains &clean() const noexcept { return m_clean; }
    const Gains &lofi() const noexcept { return m_lofi; }
    const Wow &wow() const noexcept { return m_wow; }
    const Dropouts &dropouts() const noexcept { return m_dropouts; }
    double hissLevel() const noexcept { return m_hissLevel; }
    const std::array<FirstOrder, 3> &hissTilt() const noexcept { return m_hissTilt; }
    // Row `row` of the state (clean rows first, then lo-fi rows, then the scratch row).
    std::span<const double> stateRow(std::size_t row) const noexcept;

    // The drive gain, tone, mix, speed (ips) and bias the kernel reads from `settings`.
    static double driveGain(const TapeSettings &settings) noexcept;
    static double ips(const TapeSettings &settings) noexcept;
    static double bias(const TapeSettings &settings) noexcept;

private:
    double *row(std::size_t index) noexcept { return m_state.data() + index * m_stride; }
    double *slots(std::size_t index) noexcept { return row(index) + m_plan.filterBase; }
    double silenceErasureGain() const noexcept;
    void resetPath(int path) noexcept;
    // Runs the erasure detector on `x`; returns the old gain (the new one is in slot 21).
    double detect(double *slot, double x, const Gains &gains) noexcept;
    double cleanPath(std::size_t channel, double x) noexcept;
    // Each built twice; `process` calls the AVX2 build when the processor has it. The AVX2
    // builds leave the upper register halves clear.
    void cleanPair(std::size_t channel, double xA, double xB, double &outA, double &outB) noexcept;
    __attribute__((target("avx2"))) void cleanPairAvx2(std::size_t channel, double xA, double xB,
                                                       double &outA, double &outB) noexcept;
    void lofiPair(std::size_t rowA, std::size_t rowB, double xA, double xB, double dropoutGain,
                  double &outA, double &outB) noexcept;
    __attribute__((target("avx2"))) void lofiPairAvx2(std::size_t rowA, std::size_t rowB, double xA,
                                                      double xB, double dropoutGain, double &outA,
                                                      double &outB) noexcept;
    // Their bodies, inlined into each build: the run for the oversampling factor.
    [[gnu::always_inline]] inline void cleanPairBody(std::size_t channel, double xA, double xB,
                                                     double &outA, double &outB) noexcept;
    [[gnu::always_inline]] inline void lofiPairBody(std::size_t rowA, std::size_t rowB, double xA,
                                                    double xB, double dropoutGain, double &outA,
                                                    double &outB) noexcept;
    // The two above for one oversampling factor, inlined into each of their builds; both are
    // pairAt with their own middle stage.
    template <std::size_t Factor, class Middle>
    [[gnu::always_inline]] inline void pairAt(std::size_t rowA, std::size_t rowB, double xA,
                                              double xB, const Gains &gains, double wet,
                                              double &outA, double &outB, Middle &&middle) noexcept;
    template <std::size_t Factor>
    [[gnu::always_inline]] inline void cleanPairAt(std::size_t channel, double xA, double xB,
                                                   double &outA, double &outB) noexcept;
    template <std::size_t Factor>
    [[gnu::always_inline]] inline void lofiPairAt(std::size_t rowA, std::size_t rowB, double xA,
                                                  double xB, double dropoutGain, double &outA,
                                                  double &outB) noexcept;

    TapeSettings m_settings;
    TapeTuning m_tuning;
    std::optional<TapeLoop> m_loop;
    std::shared_ptr<const TapeLoFiLevels> m_lofiLevels;
    std::size_t m_channelCount;
    double m_baseRate;
    TapeHalfband::Plan m_plan;
    const double *m_halfbandLanes; // TapeHalfband::laneCoefficients
    // TapeLoFi::langevinCubics
    const std::array<std::array<double, 8>, TapeLoFi::kLangevinPoints - 1> *m_langevin;
    double m_rate;
    std::size_t m_stride;
    std::vector<double> m_state;
    std::int64_t m_delayFrames;
    std::size_t m_lineCapacity;
    std::vector<double> m_line;
    std::vector<std::int64_t> m_positions;
    std::int64_t m_written = 0;
    std::int64_t m_nextPosition = 0;
    bool m_primed = false;
    bool m_avx2 = cpuHasAvx2();
    std::vector<double> m_hissState;
    std::array<FirstOrder, 3> m_hissTilt{};
    double m_hissLevel = 0;
    Wow m_wow;
    Dropouts m_dropouts;
    double m_modeFade = 0;
    double m_modeStep;
    Shape m_shape;
    TapeCleanCurve::BlendedIntegral m_integral; // F_β of shape.curve.beta
    Gains m_clean;
    Gains m_lofi;
    double m_glide;
    double m_mixTarget = 1;
    double m_mix = 1;
    bool m_fresh = true;
};

} // namespace quillo
