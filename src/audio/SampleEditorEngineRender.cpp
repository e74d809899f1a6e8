// The sample editor engine's audio thread: the plan walk, the effect inserts, the output
// stage with meter and click, the trail ring and the merge back into the shared state.
#include "audio/SampleEditorEngine.h"
#include "audio/SampleEditorEngineDetail.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace quillo {

namespace {

using SampleProcessor::FramePlan;
using namespace SampleEditorEngineDetail;

// The sustain loop applies while looping over the whole plan with a region inside it.
bool sustainApplies(const SampleEditorEngine::State &s)
{
    // Narrowing the range switches the sustain loop off, as does an empty region or one reaching
    // beyond the plan.
    const std::int64_t length = s.plan ? s.plan->lengthFrames : 0;
    return s.loop && s.sustainStart && s.sustainEnd && s.rangeStart == 0 && s.rangeEnd == length &&
           *s.sustainStart >= 0 && *s.sustainEnd <= s.rangeEnd && *s.sustainStart < *s.sustainEnd;
}

} // namespace

// Works on a private copy of the shared state and merges the outcome back at the end. Both locks
// of the state are attempts, so the audio thread does not wait for the editor.
void SampleEditorEngine::render(float *const *out, int channelCount, int frames) noexcept
{
    const auto started = std::chrono::steady_clock::now();
    // Silence comes first, so early returns and frames that nothing is written to stay silent.
    for (int c = 0; c < channelCount; ++c)
        std::fill(out[c], out[c] + frames, 0.0f);
    if (m_source->samples.empty() || frames < 0)
        return;
    m_rendering.store(true, std::memory_order_relaxed);

    // If the lock is busy, the block carries on from m_work as the previous one left it, and a
    // recipe change is picked up by a later block.
    if (m_stateLock.try_lock()) {
        // Results still waiting must be merged before the state is copied; otherwise the copy
        // would hold an old playhead and the last block would play again.
        if (m_resultsPending)
            mergeLocked();
        // m_snapshot stays as it was copied, so mergeLocked can tell what the editor changed
        // meanwhile, while m_work is advanced by the render methods.
        m_snapshot = m_shared;
        m_work = m_shared;
        const std::int64_t serial = m_shared.retireSerial;
        m_stateLock.unlock();
        // Both copies have now let go of objects replaced up to this serial. Those objects were
        // parked by replaceShared, so letting go of them here does not destroy them on the audio
        // thread.
        m_acknowledged.store(serial, std::memory_order_release);
    }
    State &w = m_work;
    if (!w.plan) {
        m_rendering.store(false, std::memory_order_release);
        return;
    }

    LimiterBox &box = w.stages ? *w.stages : *m_limiterBox;
    prepareStages(box);
    // Resets are requested by raising a counter, so a request is not lost if several blocks pass
    // before the state can be copied.
    if (m_meterEpoch != w.meterEpoch) {
        m_meter.reset();
        m_meterEpoch = w.meterEpoch;
    }
    if (m_truePeakEpoch != w.truePeakEpoch) {
        m_meter.clearTruePeaks();
        m_truePeakEpoch = w.truePeakEpoch;
    }
    box.lowestGain = 1;
    box.deepestCompression = 0;
    box.overs = 0;
    box.insertFault = 0;

    // Keeps the values from the start of the block, because stepPlan and the render methods change
    // the working state while later frames still count from here.
    m_startPlaying = w.playing;
    m_startFramesSinceAnchor = w.framesSinceAnchor;
    m_startPlayhead = w.playhead;
    m_startEffectsHoldEpoch = w.effectsHoldEpoch;
    m_clickEnabled = w.click && w.click->enabled && w.clicks && w.rangeStart == 0 &&
                     w.rangeEnd > 0 && w.rangeEnd == w.plan->lengthFrames;
    // The click has to wait for the whole delay, inserts included, while flushing after the end
    // concerns the tape and limiter alone.
    m_latencyStages = w.limiterLatencyFrames + w.tapeLatencyFrames;
    m_latencyAll = m_latencyStages + w.effectsLatencyFrames;
    // The cursors remember where the last lookup in the plan ended and mean nothing for another
    // plan.
    if (m_cursorPlan != w.plan.get()) {
        m_cursorPlan = w.plan.get();
        m_cursor = 0;
        m_gainCursor = 0;
        m_oldCursor = 0;
    }
    const int n = std::min(channelCount, m_source->channelCount);

    // Removing the chain still needs renderEffects until the old one has faded out. While the
    // effects are held, the block stays silent, the playhead stands still, and the hold is
    // acknowledged by its epoch.
    const bool fading = w.fadingEffects && w.effectsFade > 0;
    if (!w.effects && !fading)
        renderPlain(box, frames, out, n);
    else if (w.effectsHeld)
        w.effectsHoldAcknowledged = m_startEffectsHoldEpoch;
    else
        renderEffects(box, frames, out, n);

    // A mono source plays on both channels.
    if (m_source->channelCount == 1)
        for (int c = 1; c < channelCount; ++c)
            std::copy(out[0], out[0] + frames, out[c]);

    // Peaks are combined with those already published, so a short peak survives until the shared
    // meter is cleared; the other readings are simply the newest. If the lock is busy, m_measured
    // stays set and a later block publishes.
    if (m_measured >= 1 && m_meterLock.try_lock()) {
        const SampleEditorMeter reading = m_meter.reading();
        const float peakL = std::max(m_sharedMeter.peakL, reading.peakL);
        const float peakR = std::max(m_sharedMeter.peakR, reading.peakR);
        m_sharedMeter = reading;
        m_sharedMeter.peakL = peakL;
        m_sharedMeter.peakR = peakR;
        m_meterLock.unlock();
        m_measured = 0;
    }
    flushTrail();

    // Several blocks may pass before a merge succeeds, so results are gathered as minimum, maximum
    // or sum.
    BlockResults &r = m_results;
    r.lowestGain = std::min(r.lowestGain, box.lowestGain);
    r.deepestCompression = std::max(r.deepestCompression, box.deepestCompression);
    if (w.compressor && !w.compressor->makeupDB)
        r.makeup = static_cast<float>(box.compressor.makeupDB());
    else
        r.makeup.reset();
    r.overs += box.overs;
    r.insertFault |= box.insertFault;
    // The load is the time spent divided by the time the block lasts: 480 frames at 48000 Hz last
    // 10 ms, so 1 ms of work gives 0.1.
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const float load =
        frames > 0 && m_rate > 0 ? static_cast<float>(seconds / (frames / m_rate)) : 0.0f;
    r.loadSum += load;
    r.loadCount += 1;
    r.loadPeak = std::max(r.loadPeak, load);
    r.blockFrames = frames;
    // If the attempt below fails, the flag makes the next block merge these results before it
    // copies the state.
    m_resultsPending = true;
    if (m_stateLock.try_lock()) {
        mergeLocked();
        m_stateLock.unlock();
    }
    m_rendering.store(false, std::memory_order_release);
}

void SampleEditorEngine::addStatistic(float value) noexcept
{
    m_results.peak = std::max(m_results.peak, value);
    m_results.sumSquares += static_cast<double>(value) * value;
    m_results.sampleCount += 1;
}

std::optional<SampleEditorEngine::PlanStep>
SampleEditorEngine::stepPlan(State &w, std::int64_t framesIntoBlock, std::int64_t loopStart,
                             std::int64_t loopEnd) noexcept
{
    // Reads the plan at the playhead but leaves advancing to the caller. At the end it either
    // wraps to loopStart or stops playback and returns nothing.
    if (w.playhead >= loopEnd) {
        if (!w.loop) {
            w.playing = false;
            return std::nullopt;
        }
        // framesSinceAnchor is not advanced until the walk is over, so the offset in the block is
        // added: 1000 at the start and frame 37 give 1037.
        w.lastWrapFrames = w.framesSinceAnchor + framesIntoBlock;
        w.playhead = loopStart;
    }
    const std::int64_t p = w.playhead;
    const FramePlan &plan = *w.plan;
    const std::int64_t src = plan.sourceFrame(p, m_cursor);
    float g = plan.gain(p, m_gainCursor);
    // Moves from the old plan's gain to the new one's, so an edit does not click. With blendTotal
    // 4 the new gain weighs 0, 0.25, 0.5 and 0.75, then 1 once the blend is over. The old lookup
    // is held at its last frame if that plan was shorter.
    if (w.blendRemaining >= 1 && w.previousPlan) {
        const FramePlan &old = *w.previousPlan;
        if (old.lengthFrames >= 1) {
            const float gOld = old.gain(std::min(old.lengthFrames - 1, p), m_oldCursor);
            g = gOld +
                (1 - static_cast<float>(w.blendRemaining) / static_cast<float>(w.blendTotal)) *
                    (g - gOld);
        }
        --w.blendRemaining;
    }
    return PlanStep{p, src, g};
}

void SampleEditorEngine::renderPlain(LimiterBox &box, int frames, float *const *out, int n) noexcept
{
    State &w = m_work;
    int produced = 0;
    // An empty range is skipped here, since wrapping in it could not reach a playable frame.
    if (w.playing && frames > 0 && w.rangeEnd > w.rangeStart) {
        const bool sustain = sustainApplies(w);
        const std::int64_t loopStart = sustain ? *w.sustainStart : w.rangeStart;
        const std::int64_t loopEnd = sustain ? *w.sustainEnd : w.rangeEnd;
        for (int k = 0; k < frames; ++k) {
            const std::optional<PlanStep> step = stepPlan(w, k, loopStart, loopEnd);
            if (!step)
                break;
            const std::int64_t p = step->frame;
            const std::int64_t src = step->source;
            float g = step->gain;
            // A plan frame outside the source gives no value: it stays silent and out of the
            // statistics, yet the playhead still moves on.
            if (const auto value = frameChain(box, k, p, src, g, m_startFramesSinceAnchor, out, n))
                addStatistic(*value);
            ++w.playhead;
            ++produced;
        }
        w.framesSinceAnchor += produced;
        if (w.blendRemaining == 0)
            w.previousPlan = nullptr;
    }
    m_results.produced += produced;
    // Playback ended within this block, so the audio still delayed in tape and limiter has to be
    // pushed out. The flush begins right after the last produced frame.
    if (m_startPlaying && !w.playing)
        w.flushing = m_latencyStages;
    if (!w.playing)
        flush(box, produced, frames, out, n);
}

std::optional<float> SampleEditorEngine::frameChain(LimiterBox &box, int k, std::int64_t p,
                                                    std::int64_t src, float gain,
                                                    std::int64_t streamBase, float *const *out,
                                                    int n) noexcept
{
    const AudioBuffer &source = *m_source;
    if (src < 0 || src >= source.frameLength)
        return std::nullopt;
    const float *input = source.frame(src);
    const std::size_t channels =
        std::min<std::size_t>(box.frame.size(), static_cast<std::size_t>(source.channelCount));
    for (std::size_t c = 0; c < channels; ++c)
        box.frame[c] = gain * input[c];
    const std::int64_t s = streamBase + k;
    // Written before dynamics runs, because without insert latency dynamics reads this same slot.
    m_history[static_cast<std::size_t>(s & kHistoryMask)] = p;
    dynamics(box, s, true, true);
    return outputStage(box, k, out, n);
}

float SampleEditorEngine::outputStage(LimiterBox &box, int k, float *const *out, int n) noexcept
{
    const State &w = m_work;
    // Counts samples per channel before clamping and before the click is added, so the clip count
    // reflects the sample itself.
    for (float x : box.frame)
        if (std::abs(x) > 1)
            ++box.overs;
    // NaN becomes silence, since std::clamp would pass it through.
    const auto clamp = [](float x) { return std::isnan(x) ? 0.0f : std::clamp(x, -1.0f, 1.0f); };
    float left = box.frame[0];
    float right = box.frame.size() > 1 ? box.frame[1] : left;
    if (m_clips) {
        left = clamp(left);
        right = clamp(right);
    }
    // The meter is fed, and the returned value taken, before the click is mixed in, so the
    // metronome does not show in the levels.
    m_meter.feed(left, right);
    ++m_measured;
    const float value = std::max(std::abs(left), std::abs(right));

    // What is heard now was read m_latencyAll frames ago, so the click is moved back by the same
    // amount. With a start at 0 and a latency of 100, the click position 0 falls on frame 100.
    if (m_clickEnabled && m_startFramesSinceAnchor + k >= m_latencyAll) {
        std::int64_t position = m_startPlayhead + k - m_latencyAll;
        bool inside = true;
        // Just after a wrap the delayed position is negative and belongs to the end of the
        // previous pass: -30 in a range of 1000 becomes 970.
        if (w.loop)
            position = positiveModulo(position, w.rangeEnd);
        else
            inside = position >= 0 && position < w.rangeEnd;
        if (inside) {
            if (const auto beat = w.click->beat(position, m_rate)) {
                const auto &sound = beat->isDownbeat ? w.clicks->accent : w.clicks->beat;
                // The offset counts frames since the beat and indexes its sound; beyond the end of
                // the sound there is nothing to add.
                if (beat->offset >= 0 && beat->offset < static_cast<std::int64_t>(sound.size())) {
                    const float v = sound[static_cast<std::size_t>(beat->offset)] *
                                    (beat->isDownbeat ? 1.0f : 0.75f) * w.click->volume;
                    if (v != 0)
                        for (float &x : box.frame)
                            x += v;
                }
            }
        }
    }
    // Clamped again, because the click may have pushed the sum above full scale.
    for (int c = 0; c < n; ++c) {
        const float x = box.frame[static_cast<std::size_t>(c)];
        out[c][k] = m_clips ? clamp(x) : x;
    }
    return value;
}

void SampleEditorEngine::flush(LimiterBox &box, int from, int frames, float *const *out,
                               int n) noexcept
{
    State &w = m_work;
    // Feeds silence so that tape and limiter give out what they still hold. There is no plan
    // position, so no trail is recorded, and the compressor is not run. What does not fit in this
    // block stays in w.flushing for the next.
    for (int k = from; k < frames && w.flushing > 0; ++k) {
        std::fill(box.frame.begin(), box.frame.end(), 0.0f);
        dynamics(box, 0, false, false);
        addStatistic(outputStage(box, k, out, n));
        --w.flushing;
    }
}

void SampleEditorEngine::renderEffects(LimiterBox &box, int frames, float *const *out,
                                       int n) noexcept
{
    State &w = m_work;
    // A newly set chain starts at its own scale; gliding there from the old chain's scale would
    // make the level drift.
    if (m_effectsBoxEpoch != w.effectsEpoch) {
        m_effectsBoxEpoch = w.effectsEpoch;
        m_effectsScale = w.outputScale;
    }
    EffectChain *current = w.effects.get();
    EffectChain *fadingChain =
        w.fadingEffects && w.effectsFade > 0 ? w.fadingEffects.get() : nullptr;
    // The plan is written into the new chain's buffers, or into the old chain's if the effects
    // were removed. The dry copy stands in for whichever side of the crossfade has no chain.
    EffectChain *input = current ? current : fadingChain;
    const bool dryNeeded = !current || (w.effectsFade >= 1 && !fadingChain);
    // Limited to what each chain and buffer in use can take in one go.
    std::int64_t chunk =
        std::min<std::int64_t>(frames, static_cast<std::int64_t>(input->maximumFrames()));
    if (fadingChain)
        chunk =
            std::min<std::int64_t>(chunk, static_cast<std::int64_t>(fadingChain->maximumFrames()));
    if (dryNeeded)
        chunk = std::min<std::int64_t>(chunk, kDryFrames);
    chunk = std::min<std::int64_t>({chunk, static_cast<std::int64_t>(input->left.size()),
                                    static_cast<std::int64_t>(input->right.size())});
    const auto chunkSize = static_cast<std::size_t>(std::max<std::int64_t>(chunk, 0));
    // Cleared beforehand, so frames outside the source and the ringing after the end feed silence
    // into the chain.
    std::fill_n(input->left.begin(), chunkSize, 0.0f);
    std::fill_n(input->right.begin(), chunkSize, 0.0f);

    // Plan walk into the chain's input.
    std::int64_t produced = 0;
    const AudioBuffer &source = *m_source;
    if (w.playing && chunk > 0 && w.rangeEnd > w.rangeStart) {
        const bool sustain = sustainApplies(w);
        const std::int64_t loopStart = sustain ? *w.sustainStart : w.rangeStart;
        const std::int64_t loopEnd = sustain ? *w.sustainEnd : w.rangeEnd;
        for (std::int64_t k = 0; k < chunk; ++k) {
            const std::optional<PlanStep> step = stepPlan(w, k, loopStart, loopEnd);
            if (!step)
                break;
            const std::int64_t p = step->frame;
            const std::int64_t src = step->source;
            float g = step->gain;
            if (src >= 0 && src < source.frameLength) {
                const float *frame = source.frame(src);
                const auto i = static_cast<std::size_t>(k);
                input->left[i] = g * frame[0];
                input->right[i] = g * frame[source.channelCount > 1 ? 1 : 0];
            }
            // Recorded for frames outside the source too, since the inserts delay silence just as
            // they delay sound.
            m_history[static_cast<std::size_t>((m_startFramesSinceAnchor + k) & kHistoryMask)] = p;
            ++w.playhead;
            ++produced;
        }
        w.framesSinceAnchor += produced;
        if (w.blendRemaining == 0)
            w.previousPlan = nullptr;
    }
    m_results.produced += produced;

    // At the end of the plan the inserts ring out first; the flush of the later stages waits until
    // ringing reaches 0.
    if (m_startPlaying && !w.playing) {
        w.ringing = w.tailFrames;
        w.flushing = m_latencyStages;
    }
    std::int64_t ring = 0;
    // Fills the rest of the block with the tail: with a chunk of 512, 200 frames produced and 1000
    // left to ring, 312 ring now and 688 remain.
    if (!w.playing && produced < chunk)
        ring = std::min(chunk - produced, w.ringing);
    const std::int64_t count = produced + ring;
    // After the stop framesSinceAnchor no longer moves, so the stream count continues in
    // ringStream. That way delayed frames still find their plan position in m_history.
    const std::int64_t streamBase = m_startPlaying ? m_startFramesSinceAnchor : box.ringStream;
    box.ringStream = streamBase + count;

    if (count == 0) {
        // With nothing to play, the chain is run on silence while w.awake lasts, and its output is
        // not used.
        if (current && w.awake >= 1) {
            const std::int64_t awake = std::min(chunk, w.awake);
            current->render(chunk);
            m_results.awakeConsumed += awake;
        }
        w.fadingEffects = nullptr;
        if (!w.playing && w.ringing == 0)
            flush(box, 0, frames, out, n);
        return;
    }

    const std::int64_t q = std::min(count, w.effectsFade);
    const auto countSize = static_cast<std::size_t>(count);
    if (dryNeeded) {
        // Has to happen before the chain runs, because it renders in place and overwrites its
        // input.
        std::copy_n(input->left.begin(), countSize, m_dryLeft.begin());
        std::copy_n(input->right.begin(), countSize, m_dryRight.begin());
    }
    // Both chains must hear the same input for the crossfade to match; the old one needs just the
    // frames left in the fade.
    if (current && fadingChain) {
        std::copy_n(current->left.begin(), static_cast<std::size_t>(q), fadingChain->left.begin());
        std::copy_n(current->right.begin(), static_cast<std::size_t>(q),
                    fadingChain->right.begin());
    }
    const auto runChain = [&](EffectChain &chain, std::int64_t frameCount) {
        if (!chain.render(frameCount))
            box.insertFault |= InsertFault::renderFailed.rawValue();
        if (chain.lastRenderHadInvalidSamples)
            box.insertFault |= InsertFault::invalidOutput.rawValue();
    };
    if (current)
        runChain(*current, count);
    if (fadingChain && q > 0)
        runChain(*fadingChain, q);
    if (!w.playing)
        w.ringing = std::max<std::int64_t>(w.ringing - ring, 0);

    const float *curL = current ? current->left.data() : m_dryLeft.data();
    const float *curR = current ? current->right.data() : m_dryRight.data();
    const float *oldL = fadingChain ? fadingChain->left.data() : m_dryLeft.data();
    const float *oldR = fadingChain ? fadingChain->right.data() : m_dryRight.data();
    for (std::int64_t k = 0; k < count; ++k) {
        const auto i = static_cast<std::size_t>(k);
        m_effectsScale += (w.outputScale - m_effectsScale) * m_smoothing;
        if (std::abs(m_effectsScale - w.outputScale) < 0.000001f)
            m_effectsScale = w.outputScale;
        float l = curL[i];
        float r = curR[i];
        // The weight starts at 0, all old signal, and rises to 1. With m_stepFrames 480 and 240
        // frames of fade left, the first frame mixes both halves equally.
        if (k < q) {
            const float mix =
                1 - static_cast<float>(w.effectsFade - k) / static_cast<float>(m_stepFrames);
            l = mix * l + (1 - mix) * oldL[i];
            r = mix * r + (1 - mix) * oldR[i];
        }
        // The inserts work in stereo, so further channels are silent, and a single-channel box
        // gets the average of left and right.
        std::fill(box.frame.begin(), box.frame.end(), 0.0f);
        if (box.frame.size() == 1) {
            box.frame[0] = m_effectsScale * (l + r) / 2;
        } else {
            box.frame[0] = m_effectsScale * l;
            box.frame[1] = m_effectsScale * r;
        }
        dynamics(box, streamBase + k, true, true);
        addStatistic(outputStage(box, static_cast<int>(k), out, n));
    }
    w.effectsFade -= q;
    if (w.effectsFade == 0)
        w.fadingEffects = nullptr;
    if (!w.playing && w.ringing == 0)
        flush(box, static_cast<int>(count), frames, out, n);
}

void SampleEditorEngine::recordTrail(bool limiter, std::int64_t bucket, float value,
                                     std::int64_t stream) noexcept
{
    TrailEntry &entry = m_trailAccumulators[limiter ? 1 : 0];
    const std::int64_t epoch = m_work.trailEpoch;
    // Within a bucket the deepest reduction is kept, along with the latest stream frame.
    // Compressor and limiter have separate accumulators, as their positions differ.
    if (entry.bucket == bucket && entry.epoch == epoch) {
        entry.reductionDB = std::max(entry.reductionDB, value);
        entry.stream = stream;
        return;
    }
    // The finished bucket is stored when another one begins. It is dropped if it belongs to an
    // older epoch or if the local buffer is full.
    if (entry.bucket >= 0 && entry.epoch == epoch && m_trailLocalCount < m_trailLocal.size())
        m_trailLocal[m_trailLocalCount++] = entry;
    entry = TrailEntry{limiter, bucket, value, stream, epoch};
}

void SampleEditorEngine::flushTrail() noexcept
{
    // If the reader has the lock, the entries stay in the local buffer for a later block. Once the
    // lock is held, entries that no longer fit in the ring are dropped.
    if (m_trailLocalCount == 0 || !m_trailLock.try_lock())
        return;
    for (std::size_t i = 0; i < m_trailLocalCount && m_trailCount < m_trailRing.size(); ++i)
        m_trailRing[m_trailCount++] = m_trailLocal[i];
    m_trailLock.unlock();
    m_trailLocalCount = 0;
}

void SampleEditorEngine::mergeLocked() noexcept
{
    State &S = m_shared;
    const State &s = m_snapshot;
    const State &w = m_work;
    BlockResults &r = m_results;
    // The caller holds m_stateLock. With an unchanged generation the block's position is simply
    // taken over. If the position epoch changed too, the playhead was set anew and the block's
    // movement is discarded.
    if (S.generation == s.generation) {
        S.playhead = w.playhead;
        S.framesSinceAnchor = w.framesSinceAnchor;
        S.lastWrapFrames = w.lastWrapFrames;
        S.playing = w.playing;
        S.ringing = w.ringing;
        S.flushing = w.flushing;
        S.blendRemaining = w.blendRemaining;
        if (S.blendRemaining == 0)
            S.previousPlan = nullptr;
    } else if (S.positionEpoch == s.positionEpoch) {
        // The plan changed during the block, but the position was merely carried over to it. The
        // frames produced are therefore added to the new playhead instead of copying the old one.
        if (!S.playing) {
            S.ringing = w.ringing;
            S.flushing = w.flushing;
        } else {
            S.framesSinceAnchor += r.produced;
            std::int64_t p = S.playhead + r.produced;
            bool wrapped = false;
            if (S.loop) {
                std::int64_t start = S.rangeStart;
                std::int64_t end = S.rangeEnd;
                if (sustainApplies(S)) {
                    start = *S.sustainStart;
                    end = *S.sustainEnd;
                }
                if (end > start && p >= end) {
                    // Several passes can fit in one block. In a loop from 100 to 200, position 230
                    // becomes 100 + 130 % 100 = 130, and the last wrap lies 30 frames back.
                    p = start + (p - start) % (end - start);
                    S.lastWrapFrames = S.framesSinceAnchor - (p - start);
                    wrapped = true;
                }
            }
            if (!wrapped && p >= S.rangeEnd) {
                S.playing = false;
                // If the block saw the end itself, its ringing and flushing counts are already
                // under way and are kept. Otherwise the new, shorter plan ended playback, and both
                // start at full length.
                if (s.playing && !w.playing) {
                    S.ringing = w.ringing;
                    S.flushing = w.flushing;
                } else {
                    S.ringing = S.effects ? S.tailFrames : 0;
                    S.flushing = S.limiterLatencyFrames + S.tapeLatencyFrames;
                }
                p = S.rangeEnd;
            }
            S.playhead = p;
        }
    }
    S.peak = std::max(S.peak, r.peak);
    S.sumSquares += r.sumSquares;
    S.sampleCount += r.sampleCount;
    S.limiterGain = std::min(S.limiterGain, r.lowestGain);
    S.compressorReductionDB = std::max(S.compressorReductionDB, r.deepestCompression);
    S.compressorMakeupDB = r.makeup;
    S.clipCount += r.overs;
    S.tapeLevelsHeld = w.tapeLevelsHeld;
    S.insertFault |= r.insertFault;
    S.effectsHoldAcknowledged = std::max(S.effectsHoldAcknowledged, w.effectsHoldAcknowledged);
    // After a chain swap the fade in the shared state belongs to the new chain, so the block's
    // count is left out.
    if (S.effectsEpoch == s.effectsEpoch) {
        S.effectsFade = w.effectsFade;
        if (S.effectsFade == 0)
            S.fadingEffects = nullptr;
    }
    S.dspLoadSum += r.loadSum;
    S.dspLoadCount += r.loadCount;
    S.dspLoadPeak = std::max(S.dspLoadPeak, r.loadPeak);
    S.blockFrames = r.blockFrames;
    // Subtracted instead of copied, so that awake time added by the editor during the block is not
    // lost.
    S.awake = std::max<std::int64_t>(S.awake - r.awakeConsumed, 0);
    // Cleared in the same step as the flag, because sums and counts would otherwise be added
    // twice.
    m_results = BlockResults{};
    m_resultsPending = false;
}

} // namespace quillo
