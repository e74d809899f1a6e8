#pragma once

#include "samples/LeadIn.h"
#include "samples/dsp/Compressor.h"
#include "samples/dsp/DynamicsTuning.h"
#include "samples/dsp/PeakLimiter.h"
#include "samples/dsp/SampleProcessing.h"
#include "samples/dsp/TapeSaturator.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace quillo {

namespace SampleProcessor {
struct FramePlan;
}

// The stages of a recipe after the frame gain, in their one order: compressor, tape, output
// gain, limiter; and the warm-up that settles compressor and tape before the first frame. The
// offline render and the live engine both run it. Every stage is built, the recipe's absent ones
// switched off (the live engine switches them while playing). Construction and warm-up allocate:
// do them off the audio thread; the per-frame calls allocate nothing. One thread at a time.
class ProcessingChain
{
public:
    // What the stages take from a recipe over an output of `lengthFrames` frames at `rate`.
    struct Parameters {
        float outputGain = 1;         // 10^(gainDB/20)
        bool gainAfterStages = false; // with compressor or tape the output gain follows them
        float limiterCeiling = 0.9661f;
        double limiterReleaseSeconds = 0.08;
        bool limiterAutoRelease = false;
        LimiterStyle limiterStyle = LimiterStyle::clean;
        std::int64_t positionShift = 0; // the tape position of output frame 0
        std::optional<TapeLoop> tapeLoop;
    };
    static Parameters parameters(const SampleProcessing &recipe, std::int64_t lengthFrames,
                                 double rate);

    // `tuning` is the recipe's resolved tuning; `levels` a lo-fi table to share (absent: the
    // tape builds its own when it starts in lo-fi mode).
    ProcessingChain(const SampleProcessing &recipe, std::size_t channels, double rate,
                    std::int64_t lengthFrames, const DynamicsTuning &tuning,
                    std::shared_ptr<const TapeLoFiLevels> levels = {});

    const Parameters &parameters() const noexcept { return m_parameters; }
    bool compressorOn() const noexcept { return m_compressorOn; }
    bool tapeOn() const noexcept { return m_tapeOn; }
    bool limiterOn() const noexcept { return m_limiterOn; }
    // The frames by which the output lags the input: the lo-fi tape's delay when the tape is on,
    // plus the limiter's look-ahead (when `withLimiter`, else only while it is on).
    std::int64_t latency(bool withLimiter) const noexcept;
    // The lo-fi tape's delay in frames at `rate` for `recipe`; 0 unless its tape is lo-fi.
    static std::int64_t tapeLatency(const SampleProcessing &recipe, double rate) noexcept;

    Compressor &compressor() noexcept { return m_compressor; }
    TapeSaturator &tape() noexcept { return m_tape; }
    PeakLimiter &limiter() noexcept { return m_limiter; }

    // Settles the compressor and tape that are on over the pre-roll ending at plan frame
    // `playhead`: the lead-in when it reaches back past frame 0, then the plan's frames.
    void warmUp(const SampleProcessor::LeadInSource &source, const SampleProcessing &recipe,
                const SampleProcessor::FramePlan &plan, std::int64_t playhead);

    // The tape position of plan frame 0 (the recipe's position offset in frames); the live
    // engine moves it while playing.
    void setPositionShift(std::int64_t frames) noexcept { m_parameters.positionShift = frames; }

    // How the stages run on one frame: whether compressor and tape run and how much of their
    // output replaces their input (1: all; below 1 a cross-fade with `dry`, as the live engine
    // fades a stage in or out), the gain after them (skipped at 1), and whether the limiter runs.
    struct Mix {
        bool compressor = false;
        float compressorFade = 1;
        bool tape = false;
        float tapeFade = 1;
        float gain = 1;
        bool limiter = false;
    };

    // One frame through compressor, tape, gain and limiter as `mix` says; `planFrame` positions
    // the tape (absent past the end). `dry` holds a frame's samples when a fade is below 1.
    void process(std::span<float> frame, std::optional<std::int64_t> planFrame, const Mix &mix,
                 std::span<float> dry) noexcept;

    // One frame through the stages that are on; the output gain is applied after compressor
    // and tape when `gainAfter`.
    void process(std::span<float> frame, std::optional<std::int64_t> planFrame,
                 bool gainAfter) noexcept;

private:
    Parameters m_parameters;
    bool m_compressorOn;
    bool m_tapeOn;
    bool m_limiterOn;
    Compressor m_compressor;
    TapeSaturator m_tape;
    PeakLimiter m_limiter;
};

} // namespace quillo
