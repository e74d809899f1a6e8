// The sample editor engine's processing chain: a recipe's plan and stages assembled, kept
// current while playing, and run on each frame.
#include "audio/SampleEditorEngine.h"
#include "audio/SampleEditorEngineDetail.h"
#include "samples/FramePeaks.h"
#include "samples/LeadIn.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace quillo {

namespace {

using SampleProcessor::FramePlan;
using namespace SampleEditorEngineDetail;

// Compares just what decides which source frame plays at which plan frame. Gains are left out on
// purpose: after a change of gain alone, setPlanLocked can keep the playhead, the anchor and the
// reduction trail as they are.
bool sameGeometry(const FramePlan &a, const FramePlan &b)
{
    if (a.startFrame != b.startFrame || a.lengthFrames != b.lengthFrames ||
        a.reverse != b.reverse || a.segments.size() != b.segments.size())
        return false;
    for (std::size_t i = 0; i < a.segments.size(); ++i) {
        const auto &x = a.segments[i];
        const auto &y = b.segments[i];
        if (x.startFrame != y.startFrame || x.endFrame != y.endFrame || x.reverse != y.reverse)
            return false;
    }
    return true;
}

} // namespace

// The chain is built from *tuning after t has been moved into that member, so tuning must stay
// declared before chain in the class. The buffers hold at least one channel because outputStage
// reads frame[0] without a check. Setting appliedTuning here keeps prepareStages from applying the
// same tuning again on the first block.
SampleEditorEngine::LimiterBox::LimiterBox(const SampleProcessing &recipe, std::size_t channels,
                                           std::shared_ptr<const DynamicsTuning> t, double rate,
                                           std::int64_t lengthFrames,
                                           std::shared_ptr<const TapeLoFiLevels> levels)
    : tuning(std::move(t)), chain(recipe, channels, rate, lengthFrames, *tuning, std::move(levels)),
      limiter(chain.limiter()), compressor(chain.compressor()), tape(chain.tape()),
      frame(std::max<std::size_t>(channels, 1), 0.0f),
      dry(std::max<std::size_t>(channels, 1), 0.0f), appliedTuning(tuning.get())
{}

// ---------------------------------------------------------------------------------------------
// Recipe updates

std::shared_ptr<const TapeLoFiLevels> SampleEditorEngine::loFiTable(const SampleProcessing &recipe,
                                                                    const DynamicsTuning &tuning)
{
    // Without a lo-fi tape the newest table is returned untouched, so switching lo-fi off and on
    // again at the same bias finds it still there.
    if (!recipe.tape || recipe.tape->mode.value_or(TapeMode::clean) != TapeMode::lofi)
        return m_newestLoFi;
    // The key is built from the clamped bias, so out-of-range values share a table: 5 dB and 4 dB
    // both give 4.
    const double bias = std::clamp(recipe.tape->biasDB.value_or(0.0), -6.0, 4.0);
    const TapeJilesAtherton key = TapeJilesAtherton::lofi(tuning.tape, bias);
    if (m_newestLoFi && m_newestLoFi->key() == key)
        return m_newestLoFi;
    // The replaced table goes through retire instead of being dropped here, since the audio
    // thread's copies of the state may still refer to it.
    retire(std::move(m_newestLoFi));
    m_newestLoFi = std::make_shared<TapeLoFiLevels>(tuning.tape, bias);
    return m_newestLoFi;
}

// Does the slow work first (peaks, plan, tuning, lo-fi table) and takes the state lock just to
// publish the results together, so the audio thread sees either the old set or the new one.
// Returns the replaced chain when swapChain puts in a different one, otherwise null.
std::shared_ptr<EffectChain> SampleEditorEngine::apply(const SampleProcessing &recipe,
                                                       std::shared_ptr<EffectChain> effects,
                                                       bool swapChain)
{
    const bool active = effectsActive(recipe, effects.get());
    SampleProcessing planRecipe = recipe;
    // With active inserts, gain, limiter, compressor and tape have to act after them. The plan is
    // therefore made without these, and the full recipe supplies them to the stages further down.
    if (active) {
        planRecipe.gainDB = 0;
        planRecipe.limit = false;
        planRecipe.compressor.reset();
        planRecipe.tape.reset();
    }

    const bool needsPeaks =
        recipe.normalize || std::any_of(recipe.slices.begin(), recipe.slices.end(),
                                        [](const SampleSlice &s) { return s.normalize; });
    const SampleProcessor::Peaks *peaks = &SampleProcessor::Peaks::none();
    if (needsPeaks) {
        // The key holds the recipe parts that cause a new measurement: trim, reverse, slice
        // positions and slice normalize flags. Moving a gain control leaves it equal, and the
        // measured peaks are reused.
        PeaksKey key{planRecipe.trim, planRecipe.reverse, {}, {}};
        for (const SampleSlice &slice : planRecipe.slices) {
            key.positions.push_back(slice.position);
            key.normalized.push_back(slice.normalize);
        }
        // While measurement is deferred, peaks from an older key are good enough; endGesture
        // clears the flag and applies again. The very first measurement is still made, because
        // m_peaksKey is empty then.
        const bool keep = m_peaksKey && (*m_peaksKey == key || m_deferringMeasurement);
        if (!keep) {
            m_peaks = SampleProcessor::bufferPeaks(*m_source, m_rate, planRecipe);
            m_peaksKey = std::move(key);
        }
        peaks = &m_peaks;
    }

    auto plan = std::make_shared<const FramePlan>(
        FramePlan::make(planRecipe, m_source->frameLength, *peaks, m_clips && !active, m_rate));

    const ProcessingChain::Parameters stages =
        ProcessingChain::parameters(recipe, plan->lengthFrames, m_rate);
    const float g = stages.outputGain;
    float outputScale = 1;
    float outputGain = 1;
    // The gain must be applied exactly once. With a compressor or a tape it is outputGain, applied
    // within the processing chain. With active inserts alone it is outputScale, which
    // renderEffects applies right after them. With none of these both stay 1, as the plan already
    // carries the gain.
    if (recipe.compressor) {
        outputGain = g;
    } else {
        outputScale = active && !recipe.tape ? g : 1;
        outputGain = recipe.tape ? g : 1;
    }

    std::optional<std::int64_t> sustainStart;
    std::optional<std::int64_t> sustainEnd;
    // The region is given in seconds and the render loop counts frames: 0.5 s at 48000 Hz becomes
    // frame 24000.
    if (recipe.loopRegion) {
        sustainStart = static_cast<std::int64_t>(std::round(recipe.loopRegion->start * m_rate));
        sustainEnd = static_cast<std::int64_t>(std::round(recipe.loopRegion->end * m_rate));
    }

    auto tuning = resolvedTuning(recipe);
    const std::int64_t tapeLatency = ProcessingChain::tapeLatency(recipe, m_rate);

    auto levels = loFiTable(recipe, *tuning);

    // The tail includes the inserts' latency even when the recipe wants no effect tail; otherwise
    // the last frames of the plan would stay inside the chain and be cut off.
    const std::int64_t effectsLatency = active ? effects->latencyFrames() : 0;
    const std::int64_t tail = effectsLatency + (recipe.effectTail ? m_effectTailFrames : 0);
    // A trail bucket covers at least 5 ms and is large enough that a plan fills no more than 16384
    // of them. At 48000 Hz, 5 ms is 240 frames; a plan of 10,000,000 frames needs ceil(610.35) =
    // 611 instead.
    const std::int64_t bucket = std::max<std::int64_t>(
        {static_cast<std::int64_t>(std::ceil(static_cast<double>(plan->lengthFrames) / 16384)),
         static_cast<std::int64_t>(std::round(0.005 * m_rate)), 1});

    std::shared_ptr<EffectChain> previous;
    {
        std::lock_guard guard(m_stateLock);
        State &s = m_shared;
        if (swapChain) {
            std::int64_t crossfade = 0;
            // Passing the same chain again needs no fade. A different one crossfades over
            // m_stepFrames while playing, with the old chain kept as fadingEffects. When stopped
            // or held there is nothing to fade, so the swap is immediate.
            if (effects == s.effects) {
                replaceShared(s.fadingEffects, {});
            } else if (s.playing && !s.effectsHeld) {
                replaceShared(s.fadingEffects, s.effects);
                crossfade = m_stepFrames;
            } else {
                replaceShared(s.fadingEffects, {});
            }
            s.effectsFade = crossfade;
            // Taken before replaceShared overwrites the field, so that setEffects can find the old
            // chain among the retired objects.
            if (effects != s.effects)
                previous = s.effects;
            replaceShared(s.effects, effects);
            // The new epoch makes renderEffects jump to the new output scale, and stops
            // mergeLocked from overwriting this fade with the count from a block that began before
            // the swap.
            ++s.effectsEpoch;
            s.ringing = 0;
        }
        // A chain swap has its own crossfade, so the plan gains are not blended on top of it.
        setPlanLocked(plan, recipe.limit, swapChain ? 0 : m_stepFrames);
        s.sustainStart = sustainStart;
        s.sustainEnd = sustainEnd;
        s.outputScale = outputScale;
        s.outputGain = outputGain;
        // When stopped, a make-up value measured with other compressor settings must not be kept.
        // During playback mergeLocked refreshes it.
        if (!s.playing && s.compressor != recipe.compressor)
            s.compressorMakeupDB.reset();
        s.compressor = recipe.compressor;
        s.tape = recipe.tape;
        s.tapeLatencyFrames = tapeLatency;
        s.tapeLoop = stages.tapeLoop;
        replaceShared(s.tapeLevels, levels);
        s.tapePositionShift = stages.positionShift;
        replaceShared(s.tuning, std::shared_ptr<const DynamicsTuning>(tuning));
        s.effectsLatencyFrames = effectsLatency;
        // Bucket numbers mean other positions once the size changes, so the epoch moves on to tell
        // old trail entries from new ones.
        if (s.trailBucketFrames != bucket) {
            s.trailBucketFrames = bucket;
            ++s.trailEpoch;
        }
        s.tailFrames = tail;
        s.limiterCeiling = stages.limiterCeiling;
        s.limiterReleaseSeconds = stages.limiterReleaseSeconds;
        s.limiterAutoRelease = stages.limiterAutoRelease;
        s.limiterStyle = stages.limiterStyle;
    }
    releaseRetired();
    return previous;
}

// The caller must hold m_stateLock, and a plan must already be set. Moves playhead, anchor and
// range over to the new plan and, during playback, keeps the old plan for a gain blend of the
// given length.
void SampleEditorEngine::setPlanLocked(PlanPointer plan, bool limit, std::int64_t blend)
{
    State &s = m_shared;
    s.limit = limit;
    const FramePlan &old = *s.plan;
    std::int64_t playhead = s.playhead;
    std::int64_t anchor = s.anchor;
    const bool same = sameGeometry(old, *plan);
    if (!same) {
        // Goes from the old plan frame to its source frame and on to the new plan frame, so the
        // same audio keeps playing. If a plain forward plan moves its start from source frame 1000
        // to 1200, playhead 500 (source 1500) becomes 300. Audio no longer in the plan maps to 0,
        // as does an empty plan.
        const auto map = [&](std::int64_t frame) -> std::int64_t {
            if (old.lengthFrames < 1 || plan->lengthFrames < 1)
                return 0;
            std::size_t cursor = 0;
            const std::int64_t source = old.sourceFrame(frame, cursor);
            return plan->outputFrame(source).value_or(0);
        };
        playhead = map(playhead);
        anchor = map(anchor);
    }
    // A range over the whole plan keeps covering the whole plan; other ranges are cut to fit.
    // Going from 1000 to 800 frames, 0 to 1000 becomes 0 to 800 and 100 to 900 becomes 100 to 800.
    if ((s.rangeStart == 0 && s.rangeEnd == old.lengthFrames) || s.rangeEnd == 0) {
        s.rangeStart = 0;
        s.rangeEnd = plan->lengthFrames;
    } else {
        s.rangeStart = std::min(s.rangeStart, plan->lengthFrames);
        s.rangeEnd = std::min(s.rangeEnd, plan->lengthFrames);
    }
    PlanPointer oldPlan = s.plan;
    replaceShared(s.plan, plan);
    if (!same)
        ++s.trailEpoch;
    // The playhead ends up on a playable frame, at most rangeEnd - 1, or on rangeStart if the
    // range is empty. The anchor is then kept from lying after it.
    s.playhead = std::min(std::max(playhead, s.rangeStart), std::max(s.rangeEnd - 1, s.rangeStart));
    s.anchor = std::min(s.playhead, std::max(anchor, s.rangeStart));
    if (s.playing) {
        replaceShared(s.previousPlan, oldPlan);
        s.blendRemaining = blend;
        s.blendTotal = blend;
    } else {
        replaceShared(s.previousPlan, {});
        s.blendRemaining = 0;
        s.blendTotal = 0;
    }
    // Tells mergeLocked that a block begun before this point used the old plan, so its playhead
    // must not be copied back.
    ++s.generation;
}

void SampleEditorEngine::scheduleUpdate(const SampleProcessing &recipe)
{
    if (!isPlaying())
        return;
    // The latest recipe wins: three calls before the event loop runs again lead to one apply, with
    // the third recipe.
    m_pendingProcessing = recipe;
    if (m_updateScheduled)
        return;
    m_updateScheduled = true;
    QMetaObject::invokeMethod(this, &SampleEditorEngine::runUpdate, Qt::QueuedConnection);
}

void SampleEditorEngine::runUpdate()
{
    m_updateScheduled = false;
    if (m_pendingProcessing) {
        SampleProcessing recipe = std::move(*m_pendingProcessing);
        m_pendingProcessing.reset();
        apply(recipe, effects(), false);
    }
    // Handled after the recipe, because the waiting range counts frames of the plan that apply has
    // just published.
    if (m_pendingRange) {
        const auto [start, end] = *m_pendingRange;
        m_pendingRange.reset();
        std::lock_guard guard(m_stateLock);
        const std::int64_t length = m_shared.plan->lengthFrames;
        const std::int64_t s = std::min(std::max<std::int64_t>(start, 0), length);
        const std::int64_t e = std::min(std::max(end, s), length);
        // Ranges left empty by clamping are ignored and the current one stays. With 1000 frames,
        // 900 to 1200 becomes 900 to 1000, while 1000 to 1200 is dropped.
        if (std::max<std::int64_t>(start, 0) < e) {
            m_shared.rangeStart = s;
            m_shared.rangeEnd = e;
        }
    }
}

void SampleEditorEngine::setRange(std::int64_t start, std::int64_t end)
{
    if (!isPlaying())
        return;
    // A queued recipe may change the plan length, so clamping against the current plan would be
    // premature; runUpdate does it later. A newer range replaces one still waiting.
    if (m_updateScheduled) {
        m_pendingRange = {start, end};
        return;
    }
    std::lock_guard guard(m_stateLock);
    const std::int64_t length = m_shared.plan->lengthFrames;
    const std::int64_t s = std::min(std::max<std::int64_t>(start, 0), length);
    const std::int64_t e = std::min(std::max(end, s), length);
    if (std::max<std::int64_t>(start, 0) < e) {
        m_shared.rangeStart = s;
        m_shared.rangeEnd = e;
    }
}

void SampleEditorEngine::endGesture(const SampleProcessing &recipe)
{
    // Must be cleared before apply, or the peaks of the unfinished gesture would be kept.
    m_deferringMeasurement = false;
    if (isPlaying())
        apply(recipe, effects(), false);
}

void SampleEditorEngine::setEffects(std::shared_ptr<EffectChain> chain,
                                    const SampleProcessing &recipe)
{
    // Set before apply, which adds this count to the tail. A chain reporting 0.2 s gets 1 s, and
    // one reporting NaN gets 10 s.
    m_effectTailFrames = 0;
    if (chain) {
        const double t = chain->tailSeconds();
        const double seconds = std::isnan(t) ? 10.0 : std::max(t, 1.0);
        m_effectTailFrames = EffectChain::tailFrameCount(seconds, m_rate, 10);
    }
    std::shared_ptr<EffectChain> old = apply(recipe, chain, true);
    if (old && old != chain) {
        // apply() parked it already; mark it so its units are uninitialised on release.
        for (Retired &entry : m_retired)
            if (entry.object.get() == old.get())
                entry.chain = old.get();
    }
    // Drops the local reference first, so it does not keep the old chain alive while
    // releaseRetired runs.
    old.reset();
    releaseRetired();
}

// ---------------------------------------------------------------------------------------------
// Stages

std::shared_ptr<SampleEditorEngine::LimiterBox>
SampleEditorEngine::makeStages(const SampleProcessing &recipe, const FramePlan &plan,
                               std::int64_t playhead, std::optional<float> makeup,
                               std::shared_ptr<const DynamicsTuning> tuning, float outputGain,
                               std::shared_ptr<const TapeLoFiLevels> tapeLevels, bool active)
{
    const auto channels = static_cast<std::size_t>(std::max(m_source->channelCount, 1));
    auto box = std::make_shared<LimiterBox>(recipe, channels, std::move(tuning), m_rate,
                                            plan.lengthFrames, std::move(tapeLevels));
    box->outputGain = outputGain;
    // A fresh box starts with its stages fully on or off; fades are for changes during playback.
    box->compressorFade = recipe.compressor ? 1 : 0;
    box->tapeFade = recipe.tape ? 1 : 0;
    // Warming up matters to stages with a memory, compressor and tape, and just when there is
    // audio before the starting point: an earlier part of the plan or a lead-in.
    if ((!recipe.compressor && !recipe.tape) || (playhead < 1 && !recipe.leadIn))
        return box;
    if (active) {
        // The chain runs first: no pre-roll, at most a seeded make-up.
        if (recipe.compressor && !recipe.compressor->makeupDB && makeup)
            box->compressor.seedAutoMakeup(std::clamp<double>(*makeup, 0, 24));
        return box;
    }
    box->chain.warmUp(SampleProcessor::LeadInSource::of(*m_source, m_rate), recipe, plan, playhead);
    return box;
}

// Called at the start of a block to bring the box in line with the working state. Most settings
// are compared first, so an unchanged state costs little on the audio thread.
void SampleEditorEngine::prepareStages(LimiterBox &box) noexcept
{
    const State &w = m_work;
    // A new epoch asks for a clean start: stage memory is cleared, and gain and fades jump to
    // their targets instead of gliding there.
    if (box.epoch != w.limiterEpoch) {
        box.limiter.reset();
        box.compressor.reset();
        box.tape.reset();
        box.outputGain = w.outputGain;
        box.compressorFade = w.compressor ? 1 : 0;
        box.tapeFade = w.tape ? 1 : 0;
        box.epoch = w.limiterEpoch;
    }
    if (box.limiter.ceiling() != w.limiterCeiling)
        box.limiter.setCeiling(w.limiterCeiling);
    if (box.appliedRelease != w.limiterReleaseSeconds) {
        box.limiter.setReleaseSeconds(w.limiterReleaseSeconds);
        box.appliedRelease = w.limiterReleaseSeconds;
    }
    box.limiter.setAutoRelease(w.limiterAutoRelease);
    if (box.limiter.style() != w.limiterStyle)
        box.limiter.setStyle(w.limiterStyle);
    box.limiter.setEngaged(w.limit);
    // A stage that had faded out fully still holds the audio from before. It is cleared before
    // dynamics starts fading it in again.
    if (w.compressor && box.compressorFade == 0)
        box.compressor.reset();
    if (w.tape && box.tapeFade == 0)
        box.tape.reset();
    if (w.compressor && !(*w.compressor == box.compressor.settings()))
        box.compressor.setSettings(*w.compressor);
    // Settings, loop and tuning all affect the tape shape; collecting them in one flag rebuilds it
    // once, after all of them are in place.
    bool reshape = false;
    if (w.tape && !(*w.tape == box.tape.settings())) {
        box.tape.setSettings(*w.tape);
        reshape = true;
    }
    if (!(w.tapeLoop == box.tape.loop())) {
        box.tape.setLoop(w.tapeLoop);
        reshape = true;
    }
    if (w.tuning && box.appliedTuning != w.tuning.get()) {
        // Curve-less tunings: these copies allocate nothing.
        box.limiter.setTuning(*w.tuning);
        box.compressor.setTuning(*w.tuning);
        box.compressor.configure();
        box.tape.setTuning(*w.tuning);
        box.appliedTuning = w.tuning.get();
        reshape = true;
    }
    if (w.tapeLevels != box.tape.lofiLevels())
        box.tape.setLoFiLevels(w.tapeLevels);
    box.chain.setPositionShift(w.tapePositionShift);
    if (reshape)
        box.tape.makeShape();
    // Reports which table the tape now uses; mergeLocked passes this on to the shared state.
    m_work.tapeLevelsHeld = w.tapeLevels.get();
}

// Compressor, tape, output gain and limiter on box.frame for stream frame `s`.
void SampleEditorEngine::dynamics(LimiterBox &box, std::int64_t s, bool clockCompressor,
                                  bool hasPosition) noexcept
{
    State &w = m_work;
    const float step = 1.0f / static_cast<float>(m_stepFrames);
    // A frame leaving the inserts entered them effectsLatencyFrames earlier, and m_history tells
    // which plan frame that was. With a latency of 512, stream frame 2000 looks up 1488. The
    // position is unknown before the stream start or once the ring has been overwritten.
    const std::int64_t sc = s - w.effectsLatencyFrames;
    const bool validC =
        hasPosition && sc >= 0 && s - sc < static_cast<std::int64_t>(kHistoryFrames);
    const std::int64_t planC = validC ? m_history[static_cast<std::size_t>(sc & kHistoryMask)] : 0;
    const std::int64_t bucketSize = std::max<std::int64_t>(w.trailBucketFrames, 1);

    // The fades are the live engine's own: a stage switched on or off fades over a step.
    ProcessingChain::Mix mix;
    // A compressor that was switched off keeps running until its fade reaches 0 and is skipped
    // from then on.
    if (clockCompressor) {
        if (w.compressor)
            box.compressorFade = std::min(box.compressorFade + step, 1.0f);
        else if (box.compressorFade > 0)
            box.compressorFade = std::max(box.compressorFade - step, 0.0f);
        else
            clockCompressor = false;
    }
    mix.compressor = clockCompressor;
    mix.compressorFade = box.compressorFade;
    mix.tape = true;
    // The tape fades in once it reports ready, so until then the fade stays where it is.
    if (w.tape) {
        if (box.tapeFade < 1 && box.tape.isReady())
            box.tapeFade = std::min(box.tapeFade + step, 1.0f);
    } else if (box.tapeFade > 0) {
        box.tapeFade = std::max(box.tapeFade - step, 0.0f);
    } else {
        mix.tape = false;
    }
    mix.tapeFade = box.tapeFade;
    // Glides towards the target gain and snaps to it when less than 0.000001 away, since the
    // approach alone would go on in ever smaller steps.
    box.outputGain += (w.outputGain - box.outputGain) * m_smoothing;
    if (std::abs(box.outputGain - w.outputGain) < 0.000001f)
        box.outputGain = w.outputGain;
    mix.gain = box.outputGain;
    // The limiter always runs: its look-ahead delays the output whether or not it is engaged.
    mix.limiter = true;
    box.chain.process(box.frame, validC ? std::optional<std::int64_t>(planC) : std::nullopt, mix,
                      box.dry);

    if (mix.compressor && w.compressor) {
        const float reduction = box.compressor.gainReductionDB();
        box.deepestCompression = std::max(box.deepestCompression, reduction);
        if (validC)
            recordTrail(false, planC / bucketSize, reduction, s);
    }
    if (w.limit) {
        const float gain = box.limiter.gain();
        box.lowestGain = std::min(box.lowestGain, gain);
        if (w.recordsLimiterTrail && validC) {
            // The limiter trail also subtracts the tape and limiter latency, so the reduction is
            // drawn at the plan frame now leaving the output.
            const std::int64_t sl = sc - m_latencyStages;
            if (sl >= 0 && s - sl < static_cast<std::int64_t>(kHistoryFrames)) {
                const std::int64_t planL = m_history[static_cast<std::size_t>(sl & kHistoryMask)];
                // Turns the gain into positive decibels: 0.5 gives about 6.02. The floor of
                // 0.000001 avoids the logarithm of zero and caps the value at 120.
                const float reduction =
                    gain >= 1 ? 0.0f : -20 * std::log10(std::max(gain, 0.000001f));
                recordTrail(true, planL / bucketSize, reduction, s);
            }
        }
    }
}

} // namespace quillo
