#include "audio/SampleEditorEngine.h"

#include "samples/AudioReading.h"
#include "samples/FramePeaks.h"
#include "samples/LeadIn.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <utility>

namespace quillo {

namespace {

using SampleProcessor::FramePlan;
using namespace std::chrono_literals;

constexpr std::int64_t kHistoryMask = SampleEditorEngine::kHistoryFrames - 1;
constexpr auto kTickInterval = std::chrono::microseconds(33333);
constexpr auto kIdleDelay = std::chrono::seconds(300);
constexpr auto kHoldPoll = std::chrono::microseconds(500);
constexpr auto kHoldLimit = std::chrono::milliseconds(500);
constexpr int kOutputChannels = 2;
constexpr int kBlockFrames = 512;

float decibels(double linear)
{
    if (!(linear > 0))
        return -160;
    return static_cast<float>(std::max(20 * std::log10(linear), -160.0));
}

bool effectsActive(const SampleProcessing &recipe, const EffectChain *chain)
{
    return chain && std::any_of(recipe.effects.begin(), recipe.effects.end(),
                                [](const SampleEffect &effect) { return !effect.bypass; });
}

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

// The sustain loop applies while looping over the whole plan with a region inside it.
bool sustainApplies(const SampleEditorEngine::State &s)
{
    const std::int64_t length = s.plan ? s.plan->lengthFrames : 0;
    return s.loop && s.sustainStart && s.sustainEnd && s.rangeStart == 0 && s.rangeEnd == length &&
           *s.sustainStart >= 0 && *s.sustainEnd <= s.rangeEnd && *s.sustainStart < *s.sustainEnd;
}

std::int64_t positiveModulo(std::int64_t value, std::int64_t modulus)
{
    const std::int64_t r = value % modulus;
    return r < 0 ? r + modulus : r;
}

// The resolved tuning without its curves: their values are already applied, and a tuning
// without curves can be copied into a stage without allocating.
std::shared_ptr<const DynamicsTuning> resolvedTuning(const SampleProcessing &recipe)
{
    auto tuning = std::make_shared<DynamicsTuning>(DynamicsTuning::standard().resolved(recipe));
    tuning->curves.clear();
    return tuning;
}

} // namespace

SampleEditorEngine::LimiterBox::LimiterBox(const SampleProcessing &recipe, std::size_t channels,
                                           std::shared_ptr<const DynamicsTuning> t, double rate,
                                           std::int64_t lengthFrames,
                                           std::shared_ptr<const TapeLoFiLevels> levels)
    : tuning(std::move(t)), chain(recipe, channels, rate, lengthFrames, *tuning, std::move(levels)),
      limiter(chain.limiter()), compressor(chain.compressor()), tape(chain.tape()),
      frame(std::max<std::size_t>(channels, 1), 0.0f),
      dry(std::max<std::size_t>(channels, 1), 0.0f), appliedTuning(tuning.get())
{}

std::optional<SampleEditorEngine::LoadedSource> SampleEditorEngine::loadSource(const QString &path,
                                                                               qint64 maxBytes)
{
    try {
        AudioFile file = openAudioFileForReading(path);
        const AudioFileFormat format = file.format();
        const qint64 length = SampleProcessor::readableLength(file);
        if (!(format.sampleRate > 0) || length < 1 || format.channelCount < 1)
            return std::nullopt;
        const auto channels = static_cast<qint64>(format.channelCount);
        if (length > std::numeric_limits<std::int32_t>::max() ||
            length > std::numeric_limits<qint64>::max() / (channels * 4) ||
            length * channels * 4 > maxBytes)
            return std::nullopt;
        auto buffer = std::make_shared<AudioBuffer>(format.channelCount, length);
        try {
            SampleProcessor::readFrames(file, *buffer, length);
        } catch (const AudioFileError &) {
            // What was read stays; an empty read is refused below.
        }
        if (buffer->frameLength < 1)
            return std::nullopt;
        return LoadedSource{std::move(buffer), format};
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

SampleEditorEngine::SampleEditorEngine(LoadedSource source, bool outputEnabled,
                                       AudioStreamFactory factory, Clock &clock, QObject *parent)
    : QObject(parent), m_source(std::move(source.buffer)), m_rate(source.fileFormat.sampleRate),
      m_clips(!source.fileFormat.isFloat), m_outputDisabled(!outputEnabled),
      m_factory(std::move(factory)), m_clock(clock), m_history(kHistoryFrames, 0),
      m_trailLocal(kTrailCapacity),
      m_meter(static_cast<std::size_t>(std::max(m_source->channelCount, 1)), m_rate),
      m_dryLeft(kDryFrames, 0.0f), m_dryRight(kDryFrames, 0.0f), m_trailRing(kTrailCapacity)
{
    m_stepFrames = std::max<std::int64_t>(static_cast<std::int64_t>(0.005 * m_rate), 1);
    m_smoothing = static_cast<float>(1 - std::exp(-1 / (0.005 * m_rate)));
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
        m_shared.plan = std::make_shared<FramePlan>(FramePlan::empty());
        m_shared.tuning = tuning;
        m_shared.clicks = m_clicks;
        m_shared.limiterLatencyFrames = m_limiterBox->limiter.latency();
    }

    connect(&AudioConfigurationEvents::shared(), &AudioConfigurationEvents::configurationChanged,
            this, &SampleEditorEngine::onConfigurationChanged);
    if (!m_outputDisabled)
        startStream();
    armIdleTimer();
}

SampleEditorEngine::~SampleEditorEngine()
{
    cancelTickTimer();
    cancelIdleTimer();
    if (m_holdTimer)
        m_clock.cancel(m_holdTimer);
    closeStream();
}

// ---------------------------------------------------------------------------------------------
// Retirement

template <typename T>
void SampleEditorEngine::replaceShared(std::shared_ptr<T> &field, std::shared_ptr<T> value)
{
    if (field == value)
        return;
    std::shared_ptr<const void> old = std::move(field);
    field = std::move(value);
    ++m_shared.retireSerial;
    park(std::move(old), m_shared.retireSerial, nullptr);
}

void SampleEditorEngine::park(std::shared_ptr<const void> object, std::int64_t serial,
                              EffectChain *chain)
{
    if (!object)
        return;
    // An object parked twice (installed again, then replaced again) keeps one entry.
    for (Retired &entry : m_retired)
        if (entry.object == object) {
            entry.serial = serial;
            entry.chain = entry.chain ? entry.chain : chain;
            return;
        }
    m_retired.push_back({std::move(object), serial, chain});
}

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

void SampleEditorEngine::releaseRetired()
{
    if (!m_stream || !m_stream->isRunning()) {
        // No block can run: the audio side's copies can go now, on this thread.
        if (!m_rendering.load(std::memory_order_acquire)) {
            std::lock_guard guard(m_stateLock);
            m_snapshot = State{};
            m_work = State{};
            m_acknowledged.store(m_shared.retireSerial, std::memory_order_release);
        }
    }
    const std::int64_t acknowledged = m_acknowledged.load(std::memory_order_acquire);
    std::vector<Retired> keep;
    for (Retired &entry : m_retired) {
        if (entry.serial <= acknowledged && entry.object.use_count() == 1) {
            std::atomic_thread_fence(std::memory_order_acquire);
            if (entry.chain)
                entry.chain->uninitializeUnits();
            continue;
        }
        keep.push_back(std::move(entry));
    }
    m_retired = std::move(keep);
}

// ---------------------------------------------------------------------------------------------
// Recipe updates

std::shared_ptr<const TapeLoFiLevels> SampleEditorEngine::loFiTable(const SampleProcessing &recipe,
                                                                    const DynamicsTuning &tuning)
{
    if (!recipe.tape || recipe.tape->mode.value_or(TapeMode::clean) != TapeMode::lofi)
        return m_newestLoFi;
    const double bias = std::clamp(recipe.tape->biasDB.value_or(0.0), -6.0, 4.0);
    const TapeJilesAtherton key = TapeJilesAtherton::lofi(tuning.tape, bias);
    if (m_newestLoFi && m_newestLoFi->key() == key)
        return m_newestLoFi;
    retire(std::move(m_newestLoFi));
    m_newestLoFi = std::make_shared<TapeLoFiLevels>(tuning.tape, bias);
    return m_newestLoFi;
}

std::shared_ptr<EffectChain> SampleEditorEngine::apply(const SampleProcessing &recipe,
                                                       std::shared_ptr<EffectChain> effects,
                                                       bool swapChain)
{
    const bool active = effectsActive(recipe, effects.get());
    SampleProcessing planRecipe = recipe;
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
        PeaksKey key{planRecipe.trim, planRecipe.reverse, {}, {}};
        for (const SampleSlice &slice : planRecipe.slices) {
            key.positions.push_back(slice.position);
            key.normalized.push_back(slice.normalize);
        }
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
    if (recipe.compressor) {
        outputGain = g;
    } else {
        outputScale = active && !recipe.tape ? g : 1;
        outputGain = recipe.tape ? g : 1;
    }

    std::optional<std::int64_t> sustainStart;
    std::optional<std::int64_t> sustainEnd;
    if (recipe.loopRegion) {
        sustainStart = static_cast<std::int64_t>(std::round(recipe.loopRegion->start * m_rate));
        sustainEnd = static_cast<std::int64_t>(std::round(recipe.loopRegion->end * m_rate));
    }

    auto tuning = resolvedTuning(recipe);
    const bool lofi = recipe.tape && recipe.tape->mode.value_or(TapeMode::clean) == TapeMode::lofi;
    const std::int64_t tapeLatency =
        lofi
            ? static_cast<std::int64_t>(std::ceil(std::max(m_rate, 1.0) * 0.005703052127459584)) + 1
            : 0;

    auto levels = loFiTable(recipe, *tuning);

    const std::int64_t effectsLatency = active ? effects->latencyFrames() : 0;
    const std::int64_t tail = effectsLatency + (recipe.effectTail ? m_effectTailFrames : 0);
    const std::int64_t bucket = std::max<std::int64_t>(
        {static_cast<std::int64_t>(std::ceil(static_cast<double>(plan->lengthFrames) / 16384)),
         static_cast<std::int64_t>(std::round(0.005 * m_rate)), 1});

    std::shared_ptr<EffectChain> previous;
    {
        std::lock_guard guard(m_stateLock);
        State &s = m_shared;
        if (swapChain) {
            std::int64_t crossfade = 0;
            if (effects == s.effects) {
                replaceShared(s.fadingEffects, {});
            } else if (s.playing && !s.effectsHeld) {
                replaceShared(s.fadingEffects, s.effects);
                crossfade = m_stepFrames;
            } else {
                replaceShared(s.fadingEffects, {});
            }
            s.effectsFade = crossfade;
            if (effects != s.effects)
                previous = s.effects;
            replaceShared(s.effects, effects);
            ++s.effectsEpoch;
            s.ringing = 0;
        }
        setPlanLocked(plan, recipe.limit, swapChain ? 0 : m_stepFrames);
        s.sustainStart = sustainStart;
        s.sustainEnd = sustainEnd;
        s.outputScale = outputScale;
        s.outputGain = outputGain;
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

void SampleEditorEngine::setPlanLocked(PlanPointer plan, bool limit, std::int64_t blend)
{
    State &s = m_shared;
    s.limit = limit;
    const FramePlan &old = *s.plan;
    std::int64_t playhead = s.playhead;
    std::int64_t anchor = s.anchor;
    const bool same = sameGeometry(old, *plan);
    if (!same) {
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
    ++s.generation;
}

void SampleEditorEngine::scheduleUpdate(const SampleProcessing &recipe)
{
    if (!isPlaying())
        return;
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
    if (m_pendingRange) {
        const auto [start, end] = *m_pendingRange;
        m_pendingRange.reset();
        std::lock_guard guard(m_stateLock);
        const std::int64_t length = m_shared.plan->lengthFrames;
        const std::int64_t s = std::min(std::max<std::int64_t>(start, 0), length);
        const std::int64_t e = std::min(std::max(end, s), length);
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
    m_deferringMeasurement = false;
    if (isPlaying())
        apply(recipe, effects(), false);
}

void SampleEditorEngine::setEffects(std::shared_ptr<EffectChain> chain,
                                    const SampleProcessing &recipe)
{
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
    old.reset();
    releaseRetired();
}

// ---------------------------------------------------------------------------------------------
// Playback control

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
    box->compressorFade = recipe.compressor ? 1 : 0;
    box->tapeFade = recipe.tape ? 1 : 0;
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

void SampleEditorEngine::play(const SampleProcessing &recipe, std::int64_t start, std::int64_t end,
                              bool whole, bool loop, std::int64_t from, bool fromStart)
{
    m_pendingRange.reset();
    cancelIdleTimer();
    apply(recipe, effects(), false);

    PlanPointer plan;
    std::optional<float> makeup;
    float outputGain = 1;
    std::shared_ptr<EffectChain> chain;
    std::shared_ptr<const DynamicsTuning> tuning;
    std::shared_ptr<const TapeLoFiLevels> tapeLevels;
    {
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
    const std::int64_t s =
        whole ? 0 : std::min(std::max<std::int64_t>(start, 0), std::max<std::int64_t>(length, 0));
    const std::int64_t e = whole || length < end ? length : end;
    const std::int64_t rangeEnd = std::max(s, e);
    const bool playing = e > s;
    std::int64_t playhead = fromStart ? s : std::max(s, from);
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
        stages->epoch = ++st.limiterEpoch;
        replaceShared(st.stages, stages);
        ++st.effectsEpoch;
        replaceShared(st.fadingEffects, {});
        st.effectsFade = 0;
        if (hold) {
            st.effectsHeld = true;
            holdEpoch = ++st.effectsHoldEpoch;
        }
        st.ringing = 0;
        st.flushing = 0;
        ++st.generation;
    }
    ensureRunning();
    if (hold) {
        if (m_holdTimer)
            m_clock.cancel(m_holdTimer);
        pollHold(holdEpoch, m_clock.now());
    }
    releaseRetired();
    {
        std::lock_guard guard(m_meterLock);
        m_sharedMeter = SampleEditorMeter{};
    }
    m_pendingTrail.clear();
    startTickTimer();
}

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
        if (m_shared.effectsHoldEpoch != epoch)
            return;
        if (done || !(m_stream && m_stream->isRunning()))
            chain = m_shared.effects;
    }
    if (chain)
        chain->reset();
    std::lock_guard guard(m_stateLock);
    if (m_shared.effectsHoldEpoch == epoch)
        m_shared.effectsHeld = false;
}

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
        ++s.trailEpoch;
        ++s.generation;
        ++s.positionEpoch;
    }
    m_pendingTrail.clear();
    cancelTickTimer();
    if (!m_tornDown)
        armIdleTimer();
    releaseRetired();
    if (onTick)
        onTick(Levels{});
}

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
    const std::int64_t d = s.latencyFrames + s.blockFrames + s.effectsLatencyFrames +
                           s.limiterLatencyFrames + s.tapeLatencyFrames;
    if (s.framesSinceAnchor < d)
        return s.anchor;
    const std::int64_t length = s.plan ? s.plan->lengthFrames : 0;
    if (s.loop && s.sustainStart && s.sustainEnd && s.rangeStart == 0 && s.rangeEnd == length &&
        0 <= *s.sustainStart && *s.sustainStart < *s.sustainEnd && *s.sustainEnd <= s.rangeEnd &&
        !(*s.sustainStart == 0 && *s.sustainEnd == length) && s.anchor < *s.sustainEnd) {
        const std::int64_t p = s.anchor + s.framesSinceAnchor - d;
        if (p < *s.sustainEnd)
            return std::max<std::int64_t>(p, 0);
        return *s.sustainStart + (p - *s.sustainStart) % (*s.sustainEnd - *s.sustainStart);
    }
    const std::int64_t p = s.playhead - d;
    if (p >= s.rangeStart)
        return p;
    if (s.lastWrapFrames && s.framesSinceAnchor - d >= *s.lastWrapFrames)
        return std::max<std::int64_t>(p, 0);
    if (!s.loop || s.rangeEnd <= s.rangeStart)
        return s.rangeStart;
    const std::int64_t k = positiveModulo(s.rangeStart - p, s.rangeEnd - s.rangeStart);
    return k == 0 ? s.rangeStart : s.rangeEnd - k;
}

void SampleEditorEngine::teardown()
{
    stop();
    m_tornDown = true;
    cancelIdleTimer();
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
            entry.chain = nullptr;
        }
    if (chain)
        chain->uninitializeUnits();
    chain.reset();
    releaseRetired();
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
        levels.peakDB = s.peak > 0 ? decibels(s.peak) : -160;
        levels.averageDB =
            s.sampleCount >= 1
                ? decibels(std::sqrt(s.sumSquares / static_cast<double>(s.sampleCount)))
                : -160;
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
        // Queued: the handler replaces the stream, which must not happen inside its signal.
        connect(m_stream.get(), &AudioStream::lost, this,
                &SampleEditorEngine::onConfigurationChanged, Qt::QueuedConnection);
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
            closeStream();
            return false;
        }
    }
    if (!m_stream->start(&whyNot)) {
        closeStream();
        return false;
    }
    std::lock_guard guard(m_stateLock);
    m_shared.latencyFrames = std::max<qint64>(m_stream->latencyFrames(), 0);
    return true;
}

void SampleEditorEngine::closeStream()
{
    if (!m_stream)
        return;
    m_stream->disconnect(this);
    m_stream->stop();
    m_stream->close();
    m_stream.reset();
}

void SampleEditorEngine::ensureRunning()
{
    if (m_outputDisabled)
        return;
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
        active = s.playing || s.flushing >= 1 || s.ringing >= 1 || s.awake >= 1;
    }
    // Reopening means a fresh stream on the default device.
    if (m_stream && (!m_stream->isOpen() || sender() == &AudioConfigurationEvents::shared()))
        closeStream();
    if (active || m_idleTimer)
        ensureRunning();
}

void SampleEditorEngine::outputLostCheck()
{
    bool active = false;
    {
        std::lock_guard guard(m_stateLock);
        const State &s = m_shared;
        active = s.playing || s.ringing >= 1 || s.flushing >= 1;
    }
    stop();
    if (active && onOutputLost)
        onOutputLost();
}

// ---------------------------------------------------------------------------------------------
// Audio thread

void SampleEditorEngine::render(float *const *out, int channelCount, int frames) noexcept
{
    const auto started = std::chrono::steady_clock::now();
    for (int c = 0; c < channelCount; ++c)
        std::fill(out[c], out[c] + frames, 0.0f);
    if (m_source->samples.empty() || frames < 0)
        return;
    m_rendering.store(true, std::memory_order_relaxed);

    if (m_stateLock.try_lock()) {
        if (m_resultsPending)
            mergeLocked();
        m_snapshot = m_shared;
        m_work = m_shared;
        const std::int64_t serial = m_shared.retireSerial;
        m_stateLock.unlock();
        m_acknowledged.store(serial, std::memory_order_release);
    }
    State &w = m_work;
    if (!w.plan) {
        m_rendering.store(false, std::memory_order_release);
        return;
    }

    LimiterBox &box = w.stages ? *w.stages : *m_limiterBox;
    prepareStages(box);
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

    m_startPlaying = w.playing;
    m_startFramesSinceAnchor = w.framesSinceAnchor;
    m_startPlayhead = w.playhead;
    m_startEffectsHoldEpoch = w.effectsHoldEpoch;
    m_clickEnabled = w.click && w.click->enabled && w.clicks && w.rangeStart == 0 &&
                     w.rangeEnd > 0 && w.rangeEnd == w.plan->lengthFrames;
    m_latencyStages = w.limiterLatencyFrames + w.tapeLatencyFrames;
    m_latencyAll = m_latencyStages + w.effectsLatencyFrames;
    if (m_cursorPlan != w.plan.get()) {
        m_cursorPlan = w.plan.get();
        m_cursor = 0;
        m_gainCursor = 0;
        m_oldCursor = 0;
    }
    const int n = std::min(channelCount, m_source->channelCount);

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

    BlockResults &r = m_results;
    r.lowestGain = std::min(r.lowestGain, box.lowestGain);
    r.deepestCompression = std::max(r.deepestCompression, box.deepestCompression);
    if (w.compressor && !w.compressor->makeupDB)
        r.makeup = static_cast<float>(box.compressor.makeupDB());
    else
        r.makeup.reset();
    r.overs += box.overs;
    r.insertFault |= box.insertFault;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const float load =
        frames > 0 && m_rate > 0 ? static_cast<float>(seconds / (frames / m_rate)) : 0.0f;
    r.loadSum += load;
    r.loadCount += 1;
    r.loadPeak = std::max(r.loadPeak, load);
    r.blockFrames = frames;
    m_resultsPending = true;
    if (m_stateLock.try_lock()) {
        mergeLocked();
        m_stateLock.unlock();
    }
    m_rendering.store(false, std::memory_order_release);
}

void SampleEditorEngine::prepareStages(LimiterBox &box) noexcept
{
    const State &w = m_work;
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
    if (w.compressor && box.compressorFade == 0)
        box.compressor.reset();
    if (w.tape && box.tapeFade == 0)
        box.tape.reset();
    if (w.compressor && !(*w.compressor == box.compressor.settings()))
        box.compressor.setSettings(*w.compressor);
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
    if (reshape)
        box.tape.makeShape();
    m_work.tapeLevelsHeld = w.tapeLevels.get();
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
    if (w.playhead >= loopEnd) {
        if (!w.loop) {
            w.playing = false;
            return std::nullopt;
        }
        w.lastWrapFrames = w.framesSinceAnchor + framesIntoBlock;
        w.playhead = loopStart;
    }
    const std::int64_t p = w.playhead;
    const FramePlan &plan = *w.plan;
    const std::int64_t src = plan.sourceFrame(p, m_cursor);
    float g = plan.gain(p, m_gainCursor);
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
    m_history[static_cast<std::size_t>(s & kHistoryMask)] = p;
    dynamics(box, s, true, true);
    return outputStage(box, k, out, n);
}

// Compressor, tape, output gain and limiter on box.frame for stream frame `s`.
void SampleEditorEngine::dynamics(LimiterBox &box, std::int64_t s, bool clockCompressor,
                                  bool hasPosition) noexcept
{
    State &w = m_work;
    const float step = 1.0f / static_cast<float>(m_stepFrames);
    const std::int64_t sc = s - w.effectsLatencyFrames;
    const bool validC =
        hasPosition && sc >= 0 && s - sc < static_cast<std::int64_t>(kHistoryFrames);
    const std::int64_t planC = validC ? m_history[static_cast<std::size_t>(sc & kHistoryMask)] : 0;
    const std::int64_t bucketSize = std::max<std::int64_t>(w.trailBucketFrames, 1);

    if (clockCompressor) {
        bool run = true;
        if (w.compressor)
            box.compressorFade = std::min(box.compressorFade + step, 1.0f);
        else if (box.compressorFade > 0)
            box.compressorFade = std::max(box.compressorFade - step, 0.0f);
        else
            run = false;
        if (run) {
            const float fade = box.compressorFade;
            if (fade < 1)
                box.dry = box.frame;
            box.compressor.process(box.frame);
            if (fade < 1)
                for (std::size_t c = 0; c < box.frame.size(); ++c)
                    box.frame[c] = box.dry[c] + fade * (box.frame[c] - box.dry[c]);
            if (w.compressor) {
                const float reduction = box.compressor.gainReductionDB();
                box.deepestCompression = std::max(box.deepestCompression, reduction);
                if (validC)
                    recordTrail(false, planC / bucketSize, reduction, s);
            }
        }
    }

    bool runTape = true;
    if (w.tape) {
        if (box.tapeFade < 1 && box.tape.isReady())
            box.tapeFade = std::min(box.tapeFade + step, 1.0f);
    } else if (box.tapeFade > 0) {
        box.tapeFade = std::max(box.tapeFade - step, 0.0f);
    } else {
        runTape = false;
    }
    if (runTape) {
        const float fade = box.tapeFade;
        if (fade < 1)
            box.dry = box.frame;
        std::optional<std::int64_t> position;
        if (validC)
            position = planC + w.tapePositionShift;
        box.tape.process(box.frame, position);
        if (fade < 1)
            for (std::size_t c = 0; c < box.frame.size(); ++c)
                box.frame[c] = box.dry[c] + fade * (box.frame[c] - box.dry[c]);
    }

    box.outputGain += (w.outputGain - box.outputGain) * m_smoothing;
    if (std::abs(box.outputGain - w.outputGain) < 0.000001f)
        box.outputGain = w.outputGain;
    if (box.outputGain != 1)
        for (float &x : box.frame)
            x *= box.outputGain;

    box.limiter.process(box.frame);
    if (w.limit) {
        const float gain = box.limiter.gain();
        box.lowestGain = std::min(box.lowestGain, gain);
        if (w.recordsLimiterTrail && validC) {
            const std::int64_t sl = sc - m_latencyStages;
            if (sl >= 0 && s - sl < static_cast<std::int64_t>(kHistoryFrames)) {
                const std::int64_t planL = m_history[static_cast<std::size_t>(sl & kHistoryMask)];
                const float reduction =
                    gain >= 1 ? 0.0f : -20 * std::log10(std::max(gain, 0.000001f));
                recordTrail(true, planL / bucketSize, reduction, s);
            }
        }
    }
}

float SampleEditorEngine::outputStage(LimiterBox &box, int k, float *const *out, int n) noexcept
{
    const State &w = m_work;
    for (float x : box.frame)
        if (std::abs(x) > 1)
            ++box.overs;
    const auto clamp = [](float x) { return std::isnan(x) ? 0.0f : std::clamp(x, -1.0f, 1.0f); };
    float left = box.frame[0];
    float right = box.frame.size() > 1 ? box.frame[1] : left;
    if (m_clips) {
        left = clamp(left);
        right = clamp(right);
    }
    m_meter.feed(left, right);
    ++m_measured;
    const float value = std::max(std::abs(left), std::abs(right));

    if (m_clickEnabled && m_startFramesSinceAnchor + k >= m_latencyAll) {
        std::int64_t position = m_startPlayhead + k - m_latencyAll;
        bool inside = true;
        if (w.loop)
            position = positiveModulo(position, w.rangeEnd);
        else
            inside = position >= 0 && position < w.rangeEnd;
        if (inside) {
            if (const auto beat = w.click->beat(position, m_rate)) {
                const auto &sound = beat->isDownbeat ? w.clicks->accent : w.clicks->beat;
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
    if (m_effectsBoxEpoch != w.effectsEpoch) {
        m_effectsBoxEpoch = w.effectsEpoch;
        m_effectsScale = w.outputScale;
    }
    EffectChain *current = w.effects.get();
    EffectChain *fadingChain =
        w.fadingEffects && w.effectsFade > 0 ? w.fadingEffects.get() : nullptr;
    EffectChain *input = current ? current : fadingChain;
    const bool dryNeeded = !current || (w.effectsFade >= 1 && !fadingChain);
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
            m_history[static_cast<std::size_t>((m_startFramesSinceAnchor + k) & kHistoryMask)] = p;
            ++w.playhead;
            ++produced;
        }
        w.framesSinceAnchor += produced;
        if (w.blendRemaining == 0)
            w.previousPlan = nullptr;
    }
    m_results.produced += produced;

    if (m_startPlaying && !w.playing) {
        w.ringing = w.tailFrames;
        w.flushing = m_latencyStages;
    }
    std::int64_t ring = 0;
    if (!w.playing && produced < chunk)
        ring = std::min(chunk - produced, w.ringing);
    const std::int64_t count = produced + ring;
    const std::int64_t streamBase = m_startPlaying ? m_startFramesSinceAnchor : box.ringStream;
    box.ringStream = streamBase + count;

    if (count == 0) {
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
        std::copy_n(input->left.begin(), countSize, m_dryLeft.begin());
        std::copy_n(input->right.begin(), countSize, m_dryRight.begin());
    }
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
        if (k < q) {
            const float mix =
                1 - static_cast<float>(w.effectsFade - k) / static_cast<float>(m_stepFrames);
            l = mix * l + (1 - mix) * oldL[i];
            r = mix * r + (1 - mix) * oldR[i];
        }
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
    if (entry.bucket == bucket && entry.epoch == epoch) {
        entry.reductionDB = std::max(entry.reductionDB, value);
        entry.stream = stream;
        return;
    }
    if (entry.bucket >= 0 && entry.epoch == epoch && m_trailLocalCount < m_trailLocal.size())
        m_trailLocal[m_trailLocalCount++] = entry;
    entry = TrailEntry{limiter, bucket, value, stream, epoch};
}

void SampleEditorEngine::flushTrail() noexcept
{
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
                    p = start + (p - start) % (end - start);
                    S.lastWrapFrames = S.framesSinceAnchor - (p - start);
                    wrapped = true;
                }
            }
            if (!wrapped && p >= S.rangeEnd) {
                S.playing = false;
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
    if (S.effectsEpoch == s.effectsEpoch) {
        S.effectsFade = w.effectsFade;
        if (S.effectsFade == 0)
            S.fadingEffects = nullptr;
    }
    S.dspLoadSum += r.loadSum;
    S.dspLoadCount += r.loadCount;
    S.dspLoadPeak = std::max(S.dspLoadPeak, r.loadPeak);
    S.blockFrames = r.blockFrames;
    S.awake = std::max<std::int64_t>(S.awake - r.awakeConsumed, 0);
    m_results = BlockResults{};
    m_resultsPending = false;
}

} // namespace quillo
