/*
 * Carries a recipe's settings into compressor, tape and limiter and runs frames through them. The
 * constructor derives the parameters first, because the tape and limiter are built from them;
 * warmUp may then settle compressor and tape before process is called frame by frame. Both process
 * overloads end in the one taking a Mix, so the stage order is written once. The position shift is
 * shared by warm-up and processing, which keeps the tape's positions continuous from one to the
 * other.
 */
#include "samples/ProcessingChain.h"

#include "samples/dsp/FramePlan.h"

#include <algorithm>
#include <cmath>

namespace quillo {

ProcessingChain::Parameters ProcessingChain::parameters(const SampleProcessing &recipe,
                                                        std::int64_t lengthFrames, double rate)
{
    Parameters p;
    p.outputGain = static_cast<float>(std::pow(10.0, recipe.gainDB / 20));
    p.gainAfterStages = recipe.compressor || recipe.tape;
    p.limiterCeiling = PeakLimiter::recipeCeiling(recipe);
    p.limiterReleaseSeconds = PeakLimiter::recipeReleaseSeconds(recipe);
    p.limiterAutoRelease = recipe.limiterAutoRelease.value_or(false);
    p.limiterStyle = recipe.limiterStyle.value_or(LimiterStyle::clean);
    if (recipe.positionOffset) {
        // 1.5 s at 48000 Hz becomes 72000 frames. Casting a double outside the 64-bit range is
        // undefined, so a non-finite or huge product leaves the shift at 0.
        const double product = std::round(rate * *recipe.positionOffset);
        if (std::isfinite(product) && std::fabs(product) < 9.2e18)
            p.positionShift = static_cast<std::int64_t>(product);
    }
    if (const auto loop = recipe.loopFrames(lengthFrames, rate)) {
        // The loop's upper frame is inclusive, hence the + 1: 100 to 199 is 100 frames. Without
        // explicit bounds the whole output loops, and both cases move with the position shift.
        p.tapeLoop = loop->loop ? TapeLoop{loop->loop->lower + p.positionShift,
                                           loop->loop->upper - loop->loop->lower + 1}
                                : TapeLoop{p.positionShift, lengthFrames};
    }
    return p;
}

namespace {

// The tape's first settings: with a shared lo-fi table it starts clean (building no table of its
// own) and takes the recipe's mode with the table.
TapeSettings firstTapeSettings(const SampleProcessing &recipe, bool sharedLevels)
{
    TapeSettings settings = recipe.tape.value_or(TapeSettings::defaults());
    if (sharedLevels)
        settings.mode.reset();
    return settings;
}

} // namespace

ProcessingChain::ProcessingChain(const SampleProcessing &recipe, std::size_t channels, double rate,
                                 std::int64_t lengthFrames, const DynamicsTuning &tuning,
                                 std::shared_ptr<const TapeLoFiLevels> levels)
    : m_parameters(parameters(recipe, lengthFrames, rate)),
      m_compressorOn(recipe.compressor.has_value()), m_tapeOn(recipe.tape.has_value()),
      m_limiterOn(recipe.limit),
      m_compressor(channels, recipe.compressor.value_or(CompressorSettings::defaults()), tuning,
                   rate),
      m_tape(channels, firstTapeSettings(recipe, levels != nullptr), tuning, m_parameters.tapeLoop,
             std::max(rate, 1.0)),
      m_limiter(channels, m_parameters.limiterStyle, tuning, rate)
{
    // The tape was built without its mode, so the recipe's settings go in now, then the table, and
    // the shape is made last, with both in place.
    if (levels) {
        m_tape.setSettings(recipe.tape.value_or(TapeSettings::defaults()));
        m_tape.setLoFiLevels(std::move(levels));
        m_tape.makeShape();
    }
    // Set even when the limiter is off, so that it is ready if it is switched on later.
    m_limiter.setCeiling(m_parameters.limiterCeiling);
    m_limiter.setReleaseSeconds(m_parameters.limiterReleaseSeconds);
    m_limiter.setAutoRelease(m_parameters.limiterAutoRelease);
    m_limiter.setEngaged(m_limiterOn);
}

std::int64_t ProcessingChain::latency(bool withLimiter) const noexcept
{
    // Reads the tape's present settings, not the recipe's, so a mode changed after construction
    // counts.
    const bool lofi =
        m_tapeOn && m_tape.settings().mode.value_or(TapeMode::clean) == TapeMode::lofi;
    return (lofi ? m_tape.delayFrames() : 0) +
           (withLimiter || m_limiterOn ? m_limiter.latency() : 0);
}

std::int64_t ProcessingChain::tapeLatency(const SampleProcessing &recipe, double rate) noexcept
{
    // Needs no chain, but leaves out the limiter's look-ahead.
    const bool lofi = recipe.tape && recipe.tape->mode.value_or(TapeMode::clean) == TapeMode::lofi;
    return lofi ? TapeSaturator::delayFramesAt(rate) : 0;
}

void ProcessingChain::warmUp(const SampleProcessor::LeadInSource &source,
                             const SampleProcessing &recipe, const SampleProcessor::FramePlan &plan,
                             std::int64_t playhead)
{
    const float inputGain =
        recipe.inputGainDB ? static_cast<float>(std::pow(10.0, *recipe.inputGainDB / 20)) : 1.0f;
    // A named empty list lets the conditional below yield a reference, so the recipe's stretches
    // are not copied.
    static const std::vector<SampleLeadIn::Stretch> none;
    // The plan's scale is divided by the input gain to leave the normalization: a scale of 3 with
    // an input gain of 2 passes 1.5. Stages that are off go in as null and stay unsettled.
    SampleProcessor::warmUp(source, recipe.leadIn ? recipe.leadIn->stretches : none, &plan,
                            playhead, m_compressorOn ? &m_compressor : nullptr,
                            m_tapeOn ? &m_tape : nullptr, m_parameters.positionShift,
                            plan.scale / inputGain);
}

namespace {

// Runs `stage` on `frame`; below a fade of 1 the result is mixed with the input.
template <typename Stage>
void faded(std::span<float> frame, float fade, std::span<float> dry, Stage &&stage) noexcept
{
    // `dry` is touched only below a fade of 1, so callers at full strength may pass an empty span;
    // otherwise it needs room for the whole frame.
    if (fade < 1)
        std::copy(frame.begin(), frame.end(), dry.begin());
    stage();
    // With dry 0.2, processed 0.6 and fade 0.25 the result is 0.2 + 0.25 * 0.4 = 0.3.
    if (fade < 1)
        for (std::size_t c = 0; c < frame.size(); ++c)
            frame[c] = dry[c] + fade * (frame[c] - dry[c]);
}

} // namespace

void ProcessingChain::process(std::span<float> frame, std::optional<std::int64_t> planFrame,
                              const Mix &mix, std::span<float> dry) noexcept
{
    if (mix.compressor)
        faded(frame, mix.compressorFade, dry, [&] { m_compressor.process(frame); });
    if (mix.tape) {
        // Past the plan's end there is no position, and the tape is told so instead of being given
        // an invented one.
        const std::optional<std::int64_t> position =
            planFrame ? std::optional<std::int64_t>(*planFrame + m_parameters.positionShift)
                      : std::nullopt;
        faded(frame, mix.tapeFade, dry, [&] { m_tape.process(frame, position); });
    }
    if (mix.gain != 1)
        for (float &x : frame)
            x *= mix.gain;
    // Last, so that the ceiling also holds back what the gain raised.
    if (mix.limiter)
        m_limiter.process(frame);
}

void ProcessingChain::process(std::span<float> frame, std::optional<std::int64_t> planFrame,
                              bool gainAfter) noexcept
{
    Mix mix;
    mix.compressor = m_compressorOn;
    mix.tape = m_tapeOn;
    mix.gain = gainAfter ? m_parameters.outputGain : 1;
    mix.limiter = m_limiterOn;
    // Both fades stay at 1, so the empty `dry` is never read.
    process(frame, planFrame, mix, {});
}

} // namespace quillo
