#pragma once

#include "audio/EditorEngineTypes.h"
#include "core/Clock.h"
#include "core/SpinLock.h"
#include "platform/AudioFile.h"
#include "platform/AudioStream.h"
#include "samples/EffectChain.h"
#include "samples/ProcessingChain.h"
#include "samples/dsp/ClickTrack.h"
#include "samples/dsp/Compressor.h"
#include "samples/dsp/DynamicsTuning.h"
#include "samples/dsp/FramePlan.h"
#include "samples/dsp/OutputMeter.h"
#include "samples/dsp/PeakLimiter.h"
#include "samples/dsp/TapeSaturator.h"

#include <QObject>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillo {

// The sample editor's live engine: one whole source in memory, played through an edit recipe in
// real time (plan gain, effect inserts, compressor, tape, limiter, meter, click) on an audio
// stream of its own. Every public function runs on the GUI thread except render(), which the
// stream calls on the audio thread. The GUI thread changes the shared state only under a spin
// lock held for the copy or update; the audio thread only try-locks it, snapshots it once per
// block and merges its results back by epochs. Shared objects (plan, stages, chains, tuning,
// click sounds, lo-fi tables) are immutable or owned by the audio thread while current; a
// replaced one is released on the GUI thread only after the audio thread acknowledged a
// snapshot taken after the replacement and holds no copy of it.
class SampleEditorEngine final : public QObject
{
public:
    using Levels = EngineLevels;
    using TrailPoint = EngineTrailPoint;
    using PlanPointer = std::shared_ptr<const SampleProcessor::FramePlan>;

    struct LoadedSource {
        std::shared_ptr<const AudioBuffer> buffer; // the whole file, interleaved float
        AudioFileFormat fileFormat;
    };

    // What the cached peaks were measured for.
    struct PeaksKey {
        ClosedRange trim;
        bool reverse = false;
        std::vector<double> positions;
        std::vector<bool> normalized;
        friend bool operator==(const PeaksKey &, const PeaksKey &) = default;
    };

    // One set of dynamics stages: the recipe's processing chain with the live fades around its
    // stages; owned by the audio thread while it is current.
    struct LimiterBox {
        LimiterBox(const SampleProcessing &recipe, std::size_t channels,
                   std::shared_ptr<const DynamicsTuning> tuning, double rate,
                   std::int64_t lengthFrames, std::shared_ptr<const TapeLoFiLevels> levels);

        std::shared_ptr<const DynamicsTuning> tuning;
        ProcessingChain chain;
        PeakLimiter &limiter;
        Compressor &compressor;
        TapeSaturator &tape;
        float outputGain = 1;
        float compressorFade = 0;
        float tapeFade = 0;
        std::vector<float> frame;
        std::vector<float> dry;
        std::int64_t epoch = -1;
        float lowestGain = 1;
        float deepestCompression = 0;
        std::int64_t overs = 0;
        int insertFault = 0;
        std::int64_t ringStream = 0;
        const DynamicsTuning *appliedTuning = nullptr;
        double appliedRelease = -1;
    };

    struct ClickSounds {
        std::vector<float> beat;
        std::vector<float> accent;
    };

    // Everything the audio thread reads and merges back: scalars and pointers only, so a copy
    // never allocates. Frames are plan frames unless said otherwise.
    struct State {
        PlanPointer plan;
        std::int64_t rangeStart = 0;
        std::int64_t rangeEnd = 0;
        bool loop = false;
        bool playing = false;
        std::int64_t playhead = 0;
        std::int64_t latencyFrames = 0;
        std::int64_t blockFrames = 0;
        std::int64_t anchor = 0;
        std::int64_t framesSinceAnchor = 0;
        std::int64_t generation = 0;
        std::int64_t positionEpoch = 0;
        bool limit = false;
        std::int64_t limiterEpoch = 0;
        float limiterCeiling = 0.9661f;
        double limiterReleaseSeconds = 0.08;
        bool limiterAutoRelease = false;
        LimiterStyle limiterStyle = LimiterStyle::clean;
        std::int64_t limiterLatencyFrames = 0;
        std::int64_t flushing = 0;
        float limiterGain = 1;
        std::optional<CompressorSettings> compressor;
        float compressorReductionDB = 0;
        std::optional<float> compressorMakeupDB;
        std::optional<TapeSettings> tape;
        std::int64_t tapeLatencyFrames = 0;
        std::optional<TapeLoop> tapeLoop;
        std::shared_ptr<const TapeLoFiLevels> tapeLevels;
        const TapeLoFiLevels *tapeLevelsHeld = nullptr;
        std::int64_t tapePositionShift = 0;
        std::shared_ptr<const DynamicsTuning> tuning;
        std::int64_t meterEpoch = 0;
        std::int64_t truePeakEpoch = 0;
        std::int64_t trailEpoch = 0;
        std::int64_t trailBucketFrames = 1;
        std::int64_t effectsLatencyFrames = 0;
        bool effectsHeld = false;
        std::int64_t effectsHoldEpoch = 0;
        std::int64_t effectsHoldAcknowledged = 0;
        bool recordsLimiterTrail = false;
        std::shared_ptr<LimiterBox> stages;
        float dspLoadSum = 0;
        std::int64_t dspLoadCount = 0;
        float dspLoadPeak = 0;
        int insertFault = 0;
        std::optional<std::int64_t> lastWrapFrames;
        std::int64_t clipCount = 0;
        float outputGain = 1;
        float peak = 0;
        double sumSquares = 0;
        std::int64_t sampleCount = 0;
        PlanPointer previousPlan;
        std::int64_t blendRemaining = 0;
        std::int64_t blendTotal = 0;
        std::optional<ClickTrack> click;
        std::shared_ptr<const ClickSounds> clicks;
        std::shared_ptr<EffectChain> effects;
        std::shared_ptr<EffectChain> fadingEffects;
        std::int64_t effectsFade = 0;
        float outputScale = 1;
        std::int64_t effectsEpoch = 0;
        std::int64_t tailFrames = 0;
        std::int64_t ringing = 0;
        std::int64_t awake = 0;
        std::optional<std::int64_t> sustainStart;
        std::optional<std::int64_t> sustainEnd;
        // Bumped by every replacement of a shared object; the audio thread acknowledges the
        // value of each snapshot it takes.
        std::int64_t retireSerial = 0;
    };

    // The audible position of `state` in plan frames.
    static std::int64_t positionFrames(const State &state);

    // Reads the whole file into memory; absent when it cannot be read, is empty, has no rate or
    // channels, or holds more than `maxBytes` bytes of float samples.
    static std::optional<LoadedSource> loadSource(const QString &path, qint64 maxBytes);
    static constexpr qint64 kMaxSourceBytes = 128000000;

    // Opens, starts, stops and closes one throw-away stream of `factory` playing silence, so that
    // the audio system is up before the first editor plays. A stream that cannot open or start is
    // ignored. Blocking, on the thread that calls it (a worker: it talks to the sound server).
    static void prewarm(const AudioStreamFactory &factory);

    // `factory` makes the output stream (opened at the source's rate, two channels, 512-frame
    // blocks); `clock` runs the tick, idle and hold timers.
    SampleEditorEngine(LoadedSource source, bool outputEnabled, AudioStreamFactory factory,
                       Clock &clock = Clock::steady(), QObject *parent = nullptr);
    ~SampleEditorEngine() override;

    double rate() const { return m_rate; }
    bool clips() const { return m_clips; }
    int channelCount() const { return m_source->channelCount; }

    std::function<void(const Levels &)> onTick;
    std::function<void()> onOutputLost;
    // Why the output last failed to open or start; empty once it started.
    const QString &outputFailure() const { return m_outputFailure; }

    // Recipe and playback control (GUI thread).
    std::shared_ptr<EffectChain> apply(const SampleProcessing &recipe,
                                       std::shared_ptr<EffectChain> effects, bool swapChain);
    void scheduleUpdate(const SampleProcessing &recipe);
    void setRange(std::int64_t start, std::int64_t end);
    void beginGesture() { m_deferringMeasurement = true; }
    void endGesture(const SampleProcessing &recipe);
    void setEffects(std::shared_ptr<EffectChain> chain, const SampleProcessing &recipe);
    void play(const SampleProcessing &recipe, std::int64_t start, std::int64_t end, bool whole,
              bool loop, std::int64_t from, bool fromStart);
    void stop();
    bool seek(std::int64_t frame);
    void wake();
    void setLoop(bool loop);
    void setClickTrack(std::optional<ClickTrack> click);
    void resetTruePeak();
    void setRecordsLimiterTrail(bool on);
    std::int64_t positionFrames();
    void teardown();

    // Field reads under the state lock.
    bool isPlaying();
    bool loop();
    std::optional<ClickTrack> clickTrack();
    std::shared_ptr<EffectChain> effects();
    // A copy of the shared state (tests and diagnostics).
    State stateCopy();

    // Builds the tick's report and hands it to onTick, as the tick timer does; stops the engine
    // when neither playing nor ringing.
    void tick();

    // Audio thread: renders one block into `channels`.
    void render(float *const *channels, int channelCount, int frames) noexcept;

    // The current output stream, absent while closed or with output disabled.
    AudioStream *stream() const { return m_stream.get(); }
    // Shared objects waiting for release (tests).
    std::size_t retiredCount() const { return m_retired.size(); }
    bool idleTimerArmed() const { return m_idleTimer != 0; }

    static constexpr std::size_t kHistoryFrames = 65536;
    static constexpr std::size_t kTrailCapacity = 4096;
    static constexpr std::size_t kDryFrames = 4096;

private:
    struct TrailEntry {
        bool limiter = false;
        std::int64_t bucket = -1;
        float reductionDB = 0;
        std::int64_t stream = 0;
        std::int64_t epoch = -1;
    };

    // What unmerged blocks produced; added into the shared state by the next merge.
    struct BlockResults {
        std::int64_t produced = 0;
        float peak = 0;
        double sumSquares = 0;
        std::int64_t sampleCount = 0;
        float lowestGain = 1;
        float deepestCompression = 0;
        std::optional<float> makeup;
        std::int64_t overs = 0;
        int insertFault = 0;
        float loadSum = 0;
        std::int64_t loadCount = 0;
        float loadPeak = 0;
        std::int64_t awakeConsumed = 0;
        std::int64_t blockFrames = 0;
    };

    struct Retired {
        std::shared_ptr<const void> object;
        std::int64_t serial = 0;
        EffectChain *chain = nullptr; // uninitialised on release
    };

    template <typename T> void replaceShared(std::shared_ptr<T> &field, std::shared_ptr<T> value);
    void retire(std::shared_ptr<const void> object, EffectChain *chain = nullptr);
    void park(std::shared_ptr<const void> object, std::int64_t serial, EffectChain *chain);
    void releaseRetired();
    std::shared_ptr<const TapeLoFiLevels> loFiTable(const SampleProcessing &recipe,
                                                    const DynamicsTuning &tuning);
    void setPlanLocked(PlanPointer plan, bool limit, std::int64_t blend);
    std::shared_ptr<LimiterBox>
    makeStages(const SampleProcessing &recipe, const SampleProcessor::FramePlan &plan,
               std::int64_t playhead, std::optional<float> makeup,
               std::shared_ptr<const DynamicsTuning> tuning, float outputGain,
               std::shared_ptr<const TapeLoFiLevels> tapeLevels, bool effectsActive);
    Levels buildLevels();
    void startTickTimer();
    void cancelTickTimer();
    void armIdleTimer();
    void cancelIdleTimer();
    void ensureRunning();
    bool startStream();
    void closeStream();
    void onConfigurationChanged();
    void outputLostCheck();
    void pollHold(std::int64_t epoch, Clock::TimePoint started);
    void runUpdate();

    // Audio thread.
    void mergeLocked() noexcept;
    // One step of the plan walk: wraps the playhead at the loop's end (or ends playback there),
    // then gives the plan frame, its source frame and its gain crossfaded from the replaced plan.
    struct PlanStep {
        std::int64_t frame;
        std::int64_t source;
        float gain;
    };
    std::optional<PlanStep> stepPlan(State &w, std::int64_t framesIntoBlock, std::int64_t loopStart,
                                     std::int64_t loopEnd) noexcept;
    std::optional<float> frameChain(LimiterBox &box, int k, std::int64_t plan, std::int64_t source,
                                    float gain, std::int64_t streamBase, float *const *out,
                                    int n) noexcept;
    void dynamics(LimiterBox &box, std::int64_t stream, bool clockCompressor,
                  bool hasPosition) noexcept;
    float outputStage(LimiterBox &box, int k, float *const *out, int n) noexcept;
    void recordTrail(bool limiter, std::int64_t bucket, float value, std::int64_t stream) noexcept;
    void flushTrail() noexcept;
    void addStatistic(float value) noexcept;
    void prepareStages(LimiterBox &box) noexcept;
    void renderPlain(LimiterBox &box, int frames, float *const *out, int n) noexcept;
    void renderEffects(LimiterBox &box, int frames, float *const *out, int n) noexcept;
    void flush(LimiterBox &box, int from, int frames, float *const *out, int n) noexcept;

    std::shared_ptr<const AudioBuffer> m_source;
    double m_rate = 0;
    bool m_clips = true;
    bool m_outputDisabled = false;
    QString m_outputFailure;
    AudioStreamFactory m_factory;
    Clock &m_clock;
    std::unique_ptr<AudioStream> m_stream;
    std::int64_t m_stepFrames = 1;
    float m_smoothing = 1;

    SpinLock m_stateLock;
    State m_shared;
    std::shared_ptr<LimiterBox> m_limiterBox; // used while State.stages is absent

    // Audio thread only.
    State m_snapshot;
    State m_work;
    BlockResults m_results;
    bool m_resultsPending = false;
    std::atomic<std::int64_t> m_acknowledged{0};
    std::atomic<bool> m_rendering{false};
    // Block-start values of the working copy.
    bool m_startPlaying = false;
    std::int64_t m_startFramesSinceAnchor = 0;
    std::int64_t m_startPlayhead = 0;
    std::int64_t m_startEffectsHoldEpoch = 0;
    bool m_clickEnabled = false;
    std::int64_t m_latencyAll = 0;
    std::int64_t m_latencyStages = 0;
    std::size_t m_cursor = 0;
    std::size_t m_gainCursor = 0;
    std::size_t m_oldCursor = 0;
    const SampleProcessor::FramePlan *m_cursorPlan = nullptr;
    std::vector<std::int64_t> m_history;
    std::array<TrailEntry, 2> m_trailAccumulators{};
    std::vector<TrailEntry> m_trailLocal; // completed buckets not yet handed over
    std::size_t m_trailLocalCount = 0;
    OutputMeter m_meter;
    std::int64_t m_meterEpoch = -1;
    std::int64_t m_truePeakEpoch = -1;
    std::int64_t m_measured = 0;
    std::int64_t m_effectsBoxEpoch = -1;
    float m_effectsScale = 1;
    std::vector<float> m_dryLeft;
    std::vector<float> m_dryRight;

    // Shared with the GUI thread through their own spin locks.
    SpinLock m_meterLock;
    SampleEditorMeter m_sharedMeter;
    SpinLock m_trailLock;
    std::vector<TrailEntry> m_trailRing;
    std::size_t m_trailCount = 0;

    // GUI thread.
    std::vector<Retired> m_retired;
    std::vector<TrailEntry> m_pendingTrail;
    std::shared_ptr<const ClickSounds> m_clicks;
    std::shared_ptr<const TapeLoFiLevels> m_newestLoFi;
    Clock::CallId m_tickTimer = 0;
    Clock::CallId m_idleTimer = 0;
    Clock::CallId m_holdTimer = 0;
    bool m_updateScheduled = false;
    std::optional<SampleProcessing> m_pendingProcessing;
    std::optional<std::pair<std::int64_t, std::int64_t>> m_pendingRange;
    std::optional<PeaksKey> m_peaksKey;
    SampleProcessor::Peaks m_peaks;
    bool m_deferringMeasurement = false;
    std::int64_t m_effectTailFrames = 0;
    bool m_tornDown = false;
};

} // namespace quillo
