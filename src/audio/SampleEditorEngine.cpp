/*
 * Drives sample playback from the GUI thread: loads a file into memory, owns the output stream,
 * and turns what the audio thread measured into periodic reports. Control calls edit m_shared
 * under m_stateLock and bump epochs, so that results from before a change can be told from those
 * after it. play() applies the recipe, builds stages outside the lock, installs them with the new
 * range, starts the stream and then the tick timer. Ticks run buildLevels() and onTick until
 * nothing plays or rings, when stop() arms the idle timer. Replaced objects wait in m_retired
 * until releaseRetired() finds them unused. The timers, m_stream and m_retired have no lock, so
 * these calls must stay on one thread.
 */
#include "audio/SampleEditorEngine.h"

#include "audio/Log.h"
#include "audio/SampleEditorEngineDetail.h"
#include "samples/AudioReading.h"
#include "samples/dsp/SampleEditorMeter.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <utility>

namespace quillo {

namespace {

using SampleProcessor::FramePlan;
using namespace SampleEditorEngineDetail;
using namespace std::chrono_literals;

// About 30 reports a second.
constexpr auto kTickInterval = std::chrono::microseconds(33333);
constexpr auto kIdleDelay = std::chrono::seconds(300);
constexpr auto kHoldPoll = std::chrono::microseconds(500);
// Bounds the wait in pollHold(): at one poll per 500 microseconds, roughly a thousand polls before
// it gives up.
constexpr auto kHoldLimit = std::chrono::milliseconds(500);
constexpr int kOutputChannels = 2;
constexpr int kBlockFrames = 512;

} // namespace

std::optional<SampleEditorEngine::LoadedSource> SampleEditorEngine::loadSource(const QString &path,
                                                                               qint64 maxBytes)
{
    // Two levels of failure: an exception while opening or allocating ends in an absent result,
    // while an AudioFileError during the read keeps the frames already read.
    try {
        AudioFile file = openAudioFileForReading(path);
        const AudioFileFormat format = file.format();
        const qint64 length = SampleProcessor::readableLength(file);
        if (!(format.sampleRate > 0) || length < 1 || format.channelCount < 1)
            return std::nullopt;
        const auto channels = static_cast<qint64>(format.channelCount);
        // The division comes before the multiplication so that length * channels * 4 cannot
        // overflow; 4 is the size of a float sample. With a limit of 128000000 bytes, 16000000
        // stereo frames need exactly that much and pass, and one more frame is refused.
        if (length > std::numeric_limits<std::int32_t>::max() ||
            length > std::numeric_limits<qint64>::max() / (channels * 4) ||
            length * channels * 4 > maxBytes)
            return std::nullopt;
        auto buffer = std::make_shared<AudioBuffer>(format.channelCount, length);
        try {
            SampleProcessor::readFrames(file, *buffer, length);
        } catch (const AudioFileError &error) {
            // What was read stays; an empty read is refused below.
            qCWarning(lcAudio).noquote() << "Reading" << path << "stopped early -" << error.what();
        }
        if (buffer->frameLength < 1)
            return std::nullopt;
        return LoadedSource{std::move(buffer), format};
    } catch (const std::exception &error) {
        qCWarning(lcAudio).noquote() << "Cannot load" << path << "-" << error.what();
        return std::nullopt;
    }
}

void SampleEditorEngine::prewarm(const AudioStreamFactory &factory)
{
    // An empty factory and one that returns null both end here quietly.
    const std::unique_ptr<AudioStream> stream = factory ? factory() : nullptr;
    if (!stream)
        return;
    AudioStreamConfig config;
    config.channels = kOutputChannels;
    config.blockFrames = kBlockFrames;
    QString whyNot;
    const auto silence = [](float *const *channels, int count, int frames) {
        for (int c = 0; c < count; ++c)
            std::fill_n(channels[c], frames, 0.0f);
    };
    if (stream->open(config, silence, &whyNot)) {
        if (!stream->start(&whyNot))
            qCDebug(lcAudio).noquote() << "The editor's output warm-up did not start -" << whyNot;
        // Runs after a failed start as well, so both outcomes lead through the same stop and
        // close.
        stream->stop();
    } else {
        qCDebug(lcAudio).noquote() << "The editor's output warm-up did not open -" << whyNot;
    }
    stream->close();
}

// source.buffer must not be null, because the initialisers dereference it. m_source and m_rate are
// declared before m_meter in the class and are therefore ready when the meter's initialiser reads
// them; reordering those declarations would break this.
SampleEditorEngine::SampleEditorEngine(LoadedSource source, bool outputEnabled,
                                       AudioStreamFactory factory, Clock &clock, QObject *parent)
    : QObject(parent), m_source(std::move(source.buffer)), m_rate(source.fileFormat.sampleRate),
      m_clips(!source.fileFormat.isFloat), m_outputDisabled(!outputEnabled),
      m_factory(std::move(factory)), m_clock(clock), m_history(kHistoryFrames, 0),
      m_trailLocal(kTrailCapacity),
      m_meter(static_cast<std::size_t>(std::max(m_source->channelCount, 1)), m_rate),
      m_dryLeft(kDryFrames, 0.0f), m_dryRight(kDryFrames, 0.0f), m_trailRing(kTrailCapacity)
{
    // Five milliseconds in whole frames, at least one: 44100 Hz gives 220.5, cut to 220.
    m_stepFrames = std::max<std::int64_t>(static_cast<std::int64_t>(0.005 * m_rate), 1);
    // Coefficient of a one-pole smoother with a 5 ms time constant; at 48000 Hz it is 1 -
    // exp(-1/240), about 0.0042.
    m_smoothing = static_cast<float>(1 - std::exp(-1 / (0.005 * m_rate)));
    // Room for two full trail rings. buildLevels() appends to this vector while holding
    // m_trailLock, and the reserve keeps those appends from allocating under the lock as long as
    // they fit.
    m_pendingTrail.reserve(8192);
    m_retired.reserve(64);
    m_peaks = SampleProcessor::Peaks::none();

    auto tuning = resolvedTuning(SampleProcessing{});
    const auto channels = static_cast<std::size_t>(std::max(m_source->channelCount, 1));
    m_limiterBox =
        std::make_shared<LimiterBox>(SampleProcessing{}, channels, tuning, m_rate, 0, nullptr);
    m_clicks = std::make_shared<ClickSounds>(
        ClickSounds{clickTone(kClickBeatHz, m_rate), clickTone(kClickAccentHz, m_rate)});
    {
        std::lock_guard guard(m_stateLock);
        // An empty plan instead of a null pointer: play() and seek() read lengthFrames without a
        // check.
        m_shared.plan = std::make_shared<FramePlan>(FramePlan::empty());
        m_shared.tuning = tuning;
        m_shared.clicks = m_clicks;
        m_shared.limiterLatencyFrames = m_limiterBox->limiter.latency();
    }

    connect(&AudioConfigurationEvents::shared(), &AudioConfigurationEvents::configurationChanged,
            this, &SampleEditorEngine::onConfigurationChanged);
    if (!m_outputDisabled)
        startStream();
    // The stream may already be running although nothing plays, so the idle countdown starts at
    // once.
    armIdleTimer();
}

SampleEditorEngine::~SampleEditorEngine()
{
    cancelTickTimer();
    cancelIdleTimer();
    if (m_holdTimer)
        m_clock.cancel(m_holdTimer);
    // The render callback captures this. m_stream is declared before m_shared, so member
    // destruction alone would destroy the state first, while blocks could still be rendering from
    // it.
    closeStream();
}

// ---------------------------------------------------------------------------------------------
// Retirement

void SampleEditorEngine::park(std::shared_ptr<const void> object, std::int64_t serial,
                              EffectChain *chain)
{
    if (!object)
        return;
    // An object parked twice (installed again, then replaced again) keeps one entry.
    for (Retired &entry : m_retired)
        if (entry.object == object) {
            // The later serial wins: the object was in use again until its latest replacement, so
            // an acknowledgement of the earlier one proves nothing about it now.
            entry.serial = serial;
            entry.chain = entry.chain ? entry.chain : chain;
            return;
        }
    m_retired.push_back({std::move(object), serial, chain});
}

// Call this after the object has left m_shared. The serial is raised under the state lock, so a
// snapshot that carries the new value was taken after the replacement.
void SampleEditorEngine::retire(std::shared_ptr<const void> object, EffectChain *chain)
{
    if (!object)
        return;
    std::int64_t serial = 0;
    {
        std::lock_guard guard(m_stateLock);
        serial = ++m_shared.retireSerial;
    }
    park(std::move(object), serial, chain);
}

// Frees a parked object once two things hold: the audio thread has acknowledged its serial, and
// the list owns the last reference. An object parked with serial 7 stays while the acknowledged
// value is 6, or while a copy exists elsewhere.
void SampleEditorEngine::releaseRetired()
{
    if (!m_stream || !m_stream->isRunning()) {
        // No block can run: the audio side's copies can go now, on this thread.
        if (!m_rendering.load(std::memory_order_acquire)) {
            std::lock_guard guard(m_stateLock);
            // The snapshot and the working copy hold references of their own, which would keep the
            // use counts below above one for as long as no block replaces them.
            m_snapshot = State{};
            m_work = State{};
            // With no block running, nobody else would acknowledge the latest serial.
            m_acknowledged.store(m_shared.retireSerial, std::memory_order_release);
        }
    }
    const std::int64_t acknowledged = m_acknowledged.load(std::memory_order_acquire);
    std::vector<Retired> keep;
    for (Retired &entry : m_retired) {
        if (entry.serial <= acknowledged && entry.object.use_count() == 1) {
            // use_count() gives no ordering by itself. The fence makes the writes of the thread
            // that dropped its reference visible before the object is taken apart here.
            std::atomic_thread_fence(std::memory_order_acquire);
            if (entry.chain)
                entry.chain->uninitializeUnits();
            // The entry stays behind in m_retired and is destroyed by the assignment after the
            // loop, which puts the destructor on this thread.
            continue;
        }
        keep.push_back(std::move(entry));
    }
    m_retired = std::move(keep);
}

// ---------------------------------------------------------------------------------------------
// Playback control

void SampleEditorEngine::play(const SampleProcessing &recipe, std::int64_t start, std::int64_t end,
                              bool whole, bool loop, std::int64_t from, bool fromStart)
{
    m_pendingRange.reset();
    cancelIdleTimer();
    // Must come first: the plan, tuning and make-up gain read below are taken from m_shared as
    // apply() leaves it.
    apply(recipe, effects(), false);

    PlanPointer plan;
    std::optional<float> makeup;
    float outputGain = 1;
    std::shared_ptr<EffectChain> chain;
    std::shared_ptr<const DynamicsTuning> tuning;
    std::shared_ptr<const TapeLoFiLevels> tapeLevels;
    {
        // Copies pointers and scalars and lets go, so that makeStages() can do its work without
        // blocking the audio thread's try-lock.
        std::lock_guard guard(m_stateLock);
        plan = m_shared.plan;
        makeup = m_shared.compressorMakeupDB;
        outputGain = m_shared.outputGain;
        chain = m_shared.effects;
        tuning = m_shared.tuning;
        tapeLevels = m_shared.tapeLevels;
    }
    bool hold = false;
    if (chain)
        hold = !m_outputDisabled; // a disabled output renders nothing to reset against

    const std::int64_t length = plan->lengthFrames;
    // Clamps the request to the plan. With 1000 frames, start -50 and end 2000 become 0 and 1000.
    // A start of 400 with an end of 300 gives the empty range 400 to 400, and playing stays false.
    const std::int64_t s =
        whole ? 0 : std::min(std::max<std::int64_t>(start, 0), std::max<std::int64_t>(length, 0));
    const std::int64_t e = whole || length < end ? length : end;
    const std::int64_t rangeEnd = std::max(s, e);
    const bool playing = e > s;
    std::int64_t playhead = fromStart ? s : std::max(s, from);
    // The range end is exclusive, so the last valid playhead is one before it: for 400 to 1000, a
    // from of 1500 starts at 999. An empty range leaves the playhead at its start.
    playhead = std::min(playhead, std::max(s, rangeEnd - 1));

    auto stages = makeStages(recipe, *plan, playhead, makeup, tuning, outputGain, tapeLevels,
                             effectsActive(recipe, chain.get()));
    std::int64_t holdEpoch = 0;
    {
        std::lock_guard guard(m_stateLock);
        State &st = m_shared;
        st.rangeStart = s;
        st.rangeEnd = rangeEnd;
        st.loop = loop;
        st.playhead = playhead;
        // Position reports count from the anchor and stay on it until the output delay has passed.
        st.anchor = playhead;
        st.framesSinceAnchor = 0;
        st.lastWrapFrames = 0;
        ++st.positionEpoch;
        st.playing = playing;
        st.peak = 0;
        st.sumSquares = 0;
        st.sampleCount = 0;
        st.limiterGain = 1;
        st.compressorReductionDB = 0;
        st.clipCount = 0;
        st.dspLoadSum = 0;
        st.dspLoadCount = 0;
        st.dspLoadPeak = 0;
        st.insertFault = 0;
        ++st.meterEpoch;
        ++st.truePeakEpoch;
        ++st.trailEpoch;
        // Stages and shared state take the same new number, so stages of an earlier playback no
        // longer match.
        stages->epoch = ++st.limiterEpoch;
        replaceShared(st.stages, stages);
        ++st.effectsEpoch;
        replaceShared(st.fadingEffects, {});
        st.effectsFade = 0;
        if (hold) {
            // Keeps the audio thread off the effect chain until pollHold() has reset it; rendering
            // and resetting the chain at the same time would race.
            st.effectsHeld = true;
            holdEpoch = ++st.effectsHoldEpoch;
        }
        st.ringing = 0;
        st.flushing = 0;
        ++st.generation;
    }
    // Comes after the state is complete, since blocks may render as soon as the stream starts, and
    // outside the lock, which startStream() takes itself.
    ensureRunning();
    if (hold) {
        if (m_holdTimer)
            m_clock.cancel(m_holdTimer);
        pollHold(holdEpoch, m_clock.now());
    }
    releaseRetired();
    {
        std::lock_guard guard(m_meterLock);
        // Otherwise the first report would show the meter of the previous playback.
        m_sharedMeter = SampleEditorMeter{};
    }
    m_pendingTrail.clear();
    // If the range was empty or the output failed, playing is already false, and the first tick
    // ends this timer through stop().
    startTickTimer();
}

// Waits for the audio thread to acknowledge the hold numbered epoch, re-arming itself until that
// happens, the stream stops or kHoldLimit passes. The chain is reset with the lock free, and the
// hold ends only afterwards.
void SampleEditorEngine::pollHold(std::int64_t epoch, Clock::TimePoint started)
{
    m_holdTimer = 0;
    bool done = false;
    {
        std::lock_guard guard(m_stateLock);
        done = m_shared.effectsHoldAcknowledged >= epoch || m_shared.effectsHoldEpoch != epoch;
    }
    if (!done && m_stream && m_stream->isRunning() && m_clock.now() - started < kHoldLimit) {
        m_holdTimer = m_clock.callAfter(kHoldPoll, this,
                                        [this, epoch, started] { pollHold(epoch, started); });
        return;
    }
    // The render thread has let go of the chain (or no longer runs): reset it, then the hold
    // ends. A hold that timed out while blocks still render leaves the chain as it is.
    std::shared_ptr<EffectChain> chain;
    {
        std::lock_guard guard(m_stateLock);
        // A newer hold owns the flag now; clearing it here would let the audio thread into the
        // chain too early.
        if (m_shared.effectsHoldEpoch != epoch)
            return;
        if (done || !(m_stream && m_stream->isRunning()))
            chain = m_shared.effects;
    }
    if (chain)
        chain->reset();
    std::lock_guard guard(m_stateLock);
    // The lock was free during the reset, so the epoch is compared again.
    if (m_shared.effectsHoldEpoch == epoch)
        m_shared.effectsHeld = false;
}

// Ends playback but leaves the stream running, so a play() soon after need not start it again; the
// idle timer stops it later. The playhead and range stay as they are.
void SampleEditorEngine::stop()
{
    m_pendingRange.reset();
    {
        std::lock_guard guard(m_stateLock);
        State &s = m_shared;
        s.playing = false;
        s.ringing = 0;
        s.flushing = 0;
        s.peak = 0;
        s.sumSquares = 0;
        s.sampleCount = 0;
        s.limiterGain = 1;
        s.compressorReductionDB = 0;
        s.clipCount = 0;
        s.dspLoadSum = 0;
        s.dspLoadCount = 0;
        s.dspLoadPeak = 0;
        // Trail entries recorded before this point carry the old epoch, and buildLevels() drops
        // them.
        ++s.trailEpoch;
        ++s.generation;
        ++s.positionEpoch;
    }
    m_pendingTrail.clear();
    cancelTickTimer();
    if (!m_tornDown)
        armIdleTimer();
    releaseRetired();
    // A default report lets the listener fall back to silence instead of holding the last levels.
    if (onTick)
        onTick(Levels{});
}

// Returns true when the target lay outside the range and the range was widened to the whole plan.
// With a range of 100 to 200 in a plan of 1000 frames, seeking to 500 or to 200 itself gives 0 to
// 1000. An empty plan changes no position and returns false.
bool SampleEditorEngine::seek(std::int64_t frame)
{
    m_pendingRange.reset();
    std::lock_guard guard(m_stateLock);
    State &s = m_shared;
    const std::int64_t length = s.plan->lengthFrames;
    if (length < 1)
        return false;
    const std::int64_t f = std::min(std::max<std::int64_t>(frame, 0), length - 1);
    bool widened = false;
    if (f < s.rangeStart || f >= s.rangeEnd) {
        s.rangeStart = 0;
        s.rangeEnd = length;
        widened = true;
    }
    s.playhead = f;
    s.anchor = f;
    s.framesSinceAnchor = 0;
    s.lastWrapFrames = 0;
    ++s.meterEpoch;
    ++s.trailEpoch;
    ++s.generation;
    ++s.positionEpoch;
    return widened;
}

void SampleEditorEngine::wake()
{
    {
        std::lock_guard guard(m_stateLock);
        if (!m_shared.effects || m_shared.playing)
            return;
        // One second's worth of frames: 44100 at 44100 Hz.
        m_shared.awake = static_cast<std::int64_t>(m_rate);
    }
    ensureRunning();
    armIdleTimer();
}

void SampleEditorEngine::setLoop(bool loop)
{
    std::lock_guard guard(m_stateLock);
    m_shared.loop = loop;
}

void SampleEditorEngine::setClickTrack(std::optional<ClickTrack> click)
{
    std::lock_guard guard(m_stateLock);
    m_shared.click = click;
}

void SampleEditorEngine::resetTruePeak()
{
    std::lock_guard guard(m_stateLock);
    // The meter belongs to the audio thread, so this side just changes the epoch.
    ++m_shared.truePeakEpoch;
}

void SampleEditorEngine::setRecordsLimiterTrail(bool on)
{
    std::lock_guard guard(m_stateLock);
    m_shared.recordsLimiterTrail = on;
}

bool SampleEditorEngine::isPlaying()
{
    std::lock_guard guard(m_stateLock);
    return m_shared.playing;
}

bool SampleEditorEngine::loop()
{
    std::lock_guard guard(m_stateLock);
    return m_shared.loop;
}

std::optional<ClickTrack> SampleEditorEngine::clickTrack()
{
    std::lock_guard guard(m_stateLock);
    return m_shared.click;
}

std::shared_ptr<EffectChain> SampleEditorEngine::effects()
{
    std::lock_guard guard(m_stateLock);
    return m_shared.effects;
}

// The copy shares ownership of the plan, stages and chains. While a caller keeps it,
// releaseRetired() cannot free those objects once they are replaced.
SampleEditorEngine::State SampleEditorEngine::stateCopy()
{
    std::lock_guard guard(m_stateLock);
    return m_shared;
}

std::int64_t SampleEditorEngine::positionFrames()
{
    std::lock_guard guard(m_stateLock);
    return positionFrames(m_shared);
}

std::int64_t SampleEditorEngine::positionFrames(const State &s)
{
    // Sum of the delays between the playhead and what is heard. Until that many frames have been
    // rendered since the anchor, nothing from the new position is audible.
    const std::int64_t d = s.latencyFrames + s.blockFrames + s.effectsLatencyFrames +
                           s.limiterLatencyFrames + s.tapeLatencyFrames;
    if (s.framesSinceAnchor < d)
        return s.anchor;
    const std::int64_t length = s.plan ? s.plan->lengthFrames : 0;
    // The sustain loop applies when looping the whole plan with a valid inner section and an
    // anchor before its end. Playback then runs to the sustain end and repeats that section, so
    // the position follows from the frame count alone.
    if (s.loop && s.sustainStart && s.sustainEnd && s.rangeStart == 0 && s.rangeEnd == length &&
        0 <= *s.sustainStart && *s.sustainStart < *s.sustainEnd && *s.sustainEnd <= s.rangeEnd &&
        !(*s.sustainStart == 0 && *s.sustainEnd == length) && s.anchor < *s.sustainEnd) {
        const std::int64_t p = s.anchor + s.framesSinceAnchor - d;
        if (p < *s.sustainEnd)
            return std::max<std::int64_t>(p, 0);
        // For a sustain section of 200 to 500, anchor 0, 1300 frames rendered and a delay of 100,
        // p is 1200 and the result 200 + 1000 % 300 = 300.
        return *s.sustainStart + (p - *s.sustainStart) % (*s.sustainEnd - *s.sustainStart);
    }
    const std::int64_t p = s.playhead - d;
    if (p >= s.rangeStart)
        return p;
    // The audible point is already past the last wrap, so it must not be folded back to the end of
    // the range.
    if (s.lastWrapFrames && s.framesSinceAnchor - d >= *s.lastWrapFrames)
        return std::max<std::int64_t>(p, 0);
    if (!s.loop || s.rangeEnd <= s.rangeStart)
        return s.rangeStart;
    // The playhead has wrapped but the end of the previous pass is still heard. With a range of
    // 100 to 400, playhead 120 and delay 50, p is 70, k is 30 and the position 370. The modulo
    // also covers delays longer than the loop: a delay of 650 gives 370 again.
    const std::int64_t k = positiveModulo(s.rangeStart - p, s.rangeEnd - s.rangeStart);
    return k == 0 ? s.rangeStart : s.rangeEnd - k;
}

void SampleEditorEngine::teardown()
{
    stop();
    // Set after stop(), which has therefore just armed the idle timer; the next line cancels it.
    // From here on stop() arms none and configuration changes are ignored.
    m_tornDown = true;
    cancelIdleTimer();
    // Blocks must have ended before the effect units are uninitialised below.
    closeStream();
    std::shared_ptr<EffectChain> chain;
    {
        std::lock_guard guard(m_stateLock);
        chain = m_shared.effects;
        replaceShared(m_shared.effects, {});
        replaceShared(m_shared.fadingEffects, {});
    }
    for (Retired &entry : m_retired)
        if (entry.chain) {
            entry.chain->uninitializeUnits();
            // Cleared so that releaseRetired() does not uninitialise the same units again.
            entry.chain = nullptr;
        }
    if (chain)
        chain->uninitializeUnits();
    // Gives up the local reference first, or the use count could not fall to one in
    // releaseRetired().
    chain.reset();
    releaseRetired();
    // Kept until now so that stop() could still deliver its final report.
    onTick = nullptr;
    onOutputLost = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Timers, ticks and the output stream

void SampleEditorEngine::startTickTimer()
{
    cancelTickTimer();
    m_tickTimer = m_clock.callAfter(kTickInterval, this, [this] {
        m_tickTimer = 0;
        // The next tick is armed before this one runs, because tick() may call stop(), which has
        // to be able to cancel it. Arming afterwards would revive a stopped timer.
        startTickTimer();
        tick();
    });
}

void SampleEditorEngine::cancelTickTimer()
{
    if (m_tickTimer)
        m_clock.cancel(m_tickTimer);
    m_tickTimer = 0;
}

void SampleEditorEngine::armIdleTimer()
{
    cancelIdleTimer();
    m_idleTimer = m_clock.callAfter(kIdleDelay, this, [this] {
        m_idleTimer = 0;
        // The stream is stopped but stays open, so the next start can reuse it. With it stopped,
        // releaseRetired() can also drop the audio side's copies.
        if (m_stream && m_stream->isRunning())
            m_stream->stop();
        releaseRetired();
    });
}

void SampleEditorEngine::cancelIdleTimer()
{
    if (m_idleTimer)
        m_clock.cancel(m_idleTimer);
    m_idleTimer = 0;
}

void SampleEditorEngine::tick()
{
    const Levels levels = buildLevels();
    releaseRetired();
    if (onTick)
        onTick(levels);
    if (!levels.playing && !levels.ringing && !m_tornDown)
        stop();
}

// Reads the accumulated results and clears them under one lock, so a merge falls either wholly
// before or wholly after a report and no peak or clip is counted twice.
SampleEditorEngine::Levels SampleEditorEngine::buildLevels()
{
    Levels levels;
    std::int64_t audible = 0;
    {
        std::lock_guard guard(m_stateLock);
        State &s = m_shared;
        levels.playing = s.playing;
        levels.ringing = s.ringing >= 1 || s.flushing >= 1;
        levels.time = m_rate > 0 ? static_cast<double>(positionFrames(s)) / m_rate : 0;
        levels.peakDB = s.peak > 0 ? meterDecibels(s.peak) : -160;
        levels.averageDB =
            s.sampleCount >= 1
                ? meterDecibels(std::sqrt(s.sumSquares / static_cast<double>(s.sampleCount)))
                : -160;
        // Turns the lowest gain into a positive reduction: 0.5 gives about 6 dB. The floor of
        // 0.000001 caps it at 120 dB and keeps zero away from the logarithm.
        levels.gainReductionDB =
            s.limiterGain < 1
                ? static_cast<float>(-20 * std::log10(std::max(s.limiterGain, 0.000001f)))
                : 0;
        levels.compressorGainReductionDB = s.compressorReductionDB;
        levels.compressorMakeupDB = s.compressorMakeupDB;
        levels.clipCount = s.clipCount;
        levels.insertFault = InsertFault(s.insertFault);
        if (s.dspLoadCount >= 1)
            levels.dspLoad =
                DspLoad{s.dspLoadSum / static_cast<float>(s.dspLoadCount), s.dspLoadPeak};
        levels.trailEpoch = s.trailEpoch;
        levels.trailBucketSeconds =
            m_rate > 0 ? static_cast<double>(s.trailBucketFrames) / m_rate : 0;
        s.insertFault = 0;
        s.dspLoadSum = 0;
        s.dspLoadCount = 0;
        s.dspLoadPeak = 0;
        s.peak = 0;
        s.sumSquares = 0;
        s.sampleCount = 0;
        s.limiterGain = 1;
        s.compressorReductionDB = 0;
        s.clipCount = 0;
        // Frames since the anchor that have been heard, using the same delays as positionFrames();
        // negative while the first ones are on their way.
        audible = s.framesSinceAnchor - s.latencyFrames - s.blockFrames - s.effectsLatencyFrames -
                  s.limiterLatencyFrames - s.tapeLatencyFrames;
    }
    {
        std::lock_guard guard(m_meterLock);
        levels.meter = m_sharedMeter;
        m_sharedMeter.peakL = -160;
        m_sharedMeter.peakR = -160;
    }
    {
        std::lock_guard guard(m_trailLock);
        for (std::size_t i = 0; i < m_trailCount; ++i)
            m_pendingTrail.push_back(m_trailRing[i]);
        m_trailCount = 0;
    }
    // Compacts the list in place; kept never passes the entry being read. Entries of an old epoch
    // are dropped, heard ones go into the report and the rest wait: with audible at 4000, one at
    // 3900 is delivered and one at 4100 stays.
    std::size_t kept = 0;
    for (const TrailEntry &entry : m_pendingTrail) {
        if (entry.epoch != levels.trailEpoch)
            continue;
        if (entry.stream <= audible) {
            (entry.limiter ? levels.limiterTrail : levels.compressorTrail)
                .push_back({entry.bucket, entry.reductionDB});
            continue;
        }
        m_pendingTrail[kept++] = entry;
    }
    m_pendingTrail.resize(kept);
    return levels;
}

bool SampleEditorEngine::startStream()
{
    // Returns true at once if the stream runs, restarts one that is still open, and otherwise
    // makes a new one. On failure the stream is discarded, so the next attempt begins with the
    // factory.
    if (m_outputDisabled || !m_factory)
        return false;
    if (m_stream && m_stream->isRunning())
        return true;
    QString whyNot;
    if (!m_stream || !m_stream->isOpen()) {
        closeStream();
        m_stream = m_factory();
        if (!m_stream)
            return false;
        // Queued: the handler replaces the stream, which must not happen inside its signal. It
        // goes on in the loss's action: a reopen after an output that stopped answering fails at
        // once instead of waiting on the server again.
        connect(m_stream.get(), &AudioStream::lost, this, [this] {
            QMetaObject::invokeMethod(
                this,
                [this, action = AudioAction::current()] {
                    const AudioAction::Scope loss(action);
                    onConfigurationChanged();
                },
                Qt::QueuedConnection);
        });
        AudioStreamConfig config;
        config.sampleRate = m_rate;
        config.channels = kOutputChannels;
        config.blockFrames = kBlockFrames;
        if (!m_stream->open(
                config,
                [this](float *const *channels, int count, int frames) {
                    render(channels, count, frames);
                },
                &whyNot)) {
            m_outputFailure = whyNot;
            closeStream();
            return false;
        }
    }
    if (!m_stream->start(&whyNot)) {
        m_outputFailure = whyNot;
        closeStream();
        return false;
    }
    m_outputFailure.clear();
    std::lock_guard guard(m_stateLock);
    // Read after starting, with a negative latency counted as zero, since position reports
    // subtract it.
    m_shared.latencyFrames = std::max<qint64>(m_stream->latencyFrames(), 0);
    return true;
}

void SampleEditorEngine::closeStream()
{
    if (!m_stream)
        return;
    // Disconnected first, so that a loss signalled while stopping cannot trigger another reopen.
    m_stream->disconnect(this);
    m_stream->stop();
    m_stream->close();
    m_stream.reset();
}

void SampleEditorEngine::ensureRunning()
{
    if (m_outputDisabled)
        return;
    // Reached only with output enabled, so false here is a real failure.
    if (!startStream())
        outputLostCheck();
}

void SampleEditorEngine::onConfigurationChanged()
{
    if (m_tornDown || m_outputDisabled)
        return;
    bool active = false;
    {
        std::lock_guard guard(m_stateLock);
        const State &s = m_shared;
        // Includes awake, because a chain woken without playback needs the stream too.
        active = s.playing || s.flushing >= 1 || s.ringing >= 1 || s.awake >= 1;
    }
    // Reopening means a fresh stream on the default device.
    if (m_stream && (!m_stream->isOpen() || sender() == &AudioConfigurationEvents::shared()))
        closeStream();
    // An armed idle timer means the stream is being kept ready, so it is brought back even in
    // silence. Once that timer has fired, the next play() or wake() starts it.
    if (active || m_idleTimer)
        ensureRunning();
}

void SampleEditorEngine::outputLostCheck()
{
    bool active = false;
    {
        std::lock_guard guard(m_stateLock);
        const State &s = m_shared;
        // Read before stop(), which clears these three fields. awake is left out, so a failed
        // wake() alone does not report a lost output.
        active = s.playing || s.ringing >= 1 || s.flushing >= 1;
    }
    stop();
    if (active && onOutputLost)
        onOutputLost();
}

} // namespace quillo
