#pragma once

#include "core/Clock.h"
#include "core/SpinLock.h"
#include "core/SpscRing.h"
#include "platform/AudioFile.h"
#include "platform/AudioStream.h"
#include "samples/dsp/SampleEditorMeter.h"
#include "samples/dsp/SlidingSum.h"

#include <QObject>

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace quillo {

// What the output carried since the previous take.
struct FilePlaybackLevels {
    float peakDB = -160;
    float averageDB = -160;
    SampleEditorMeter meter;
    std::optional<std::pair<float, float>> dspLoad; // average, peak: fractions of real time
};

// The audio engine behind file previews: one stereo output stream, opened at the rate of the
// file being played, fed by a feeder thread ("quillo.playback") that reads the scheduled file
// segments into a ring one pass ahead. The stream's callback takes frames from the ring, counts
// the frames it plays (the player's clock) and meters what it outputs.
//
// The feeder thread is also the engine's serial queue: preparing the stream, scheduling, loop
// re-scheduling and stops run there in the order they were submitted. The state that the GUI
// thread, the queue and the callback share is `Shared` under one spin lock; its generation is
// advanced by every start or stop of a player, and queued work of an older generation does
// nothing. The stream is stopped after 10 s without playback.
class FilePlaybackEngine : public QObject
{
public:
    struct Shared {
        qint64 generation = 0;
        qint64 started = -1; // the generation whose scheduling completed
        bool looping = false;
        float peak = 0;
        std::array<double, 8> sumSquares{};
        qint64 frames = 0;
        std::array<float, 2> channelPeak{};
        std::array<double, 2> meanSquare{};
        double meterRate = 0;
        float loadSum = 0;
        qint64 loadCount = 0;
        float loadPeak = 0;
    };

    // One stretch of a file on the node: frames [start, end), or `silence` frames of silence.
    // `consumed` runs on the queue once its last frame is in the ring; `playedBack` once its last
    // frame has been output and the stream's latency has passed.
    struct Segment {
        std::shared_ptr<AudioFile> file;
        qint64 start = 0;
        qint64 end = 0;
        qint64 silence = 0;
        std::function<void()> consumed;
        std::function<void()> playedBack;
    };

    static constexpr qint64 ringFrames = 16384;
    static constexpr int blockFrames = 512;

    explicit FilePlaybackEngine(AudioStreamFactory streams = defaultAudioStreamFactory(),
                                Clock &clock = Clock::steady(), QObject *parent = nullptr);
    ~FilePlaybackEngine() override;

    // GUI thread: called when the output changed (device added or removed, stream lost); the
    // owner restarts its player. The stream is closed by then and reopens on the next prepare.
    std::function<void()> onConfigurationChange;

    // Any thread: the levels since the previous take; none when no frame was output.
    std::optional<FilePlaybackLevels> takeLevels();
    // GUI thread: 10 s later, stops the stream if no player started or stopped since.
    void scheduleIdleStop(qint64 generation);

    // Runs `step` on the queue after everything submitted before.
    void submit(std::function<void()> step);
    // Blocks until every step submitted so far has run (tests and shutdown).
    void drainQueue();

    SpinLock &lock() { return m_lock; }
    Shared &shared() { return m_shared; } // under lock()
    Clock &clock() { return m_clock; }

    // The frames the node has played since its latest start (its clock): 0 until the callback
    // has run for that start; none while the node is stopped. Any thread.
    std::optional<qint64> playedFrames() const;

    // Queue only: the node. stopNode() drops everything scheduled; play() starts the clock.
    // prepare() is false, with `whyNot` set, when the output did not open or start.
    bool prepare(double sampleRate, QString *whyNot = nullptr);
    void stopNode();
    void schedule(Segment segment);
    void play();
    // Ends what plays at player time `at` (frames), dropping what is scheduled beyond it;
    // `playedBack` runs once that frame has been output.
    void interruptAt(qint64 at, std::function<void()> playedBack);
    bool isStreamRunning() const { return m_streamRunning; }
    double connectedRate() const { return m_connectedRate; }

    // The stream, for tests that pull it (a PullAudioStream).
    AudioStream &stream() { return *m_stream; }
    // Frames of the node's latest start waiting in the ring, and whether the node has everything
    // scheduled in it.
    qint64 bufferedFrames() const;
    bool isFed() const;
    bool isRingFull() const { return m_ring.space() == 0; }

private:
    struct Frame {
        float left;
        float right;
        quint32 epoch;
    };
    struct Ending {
        qint64 at;
        std::function<void()> call;
    };

    void runFeeder(std::stop_token stop);
    bool feed();
    qint64 readInto(Segment &segment, qint64 frames);
    bool checkEndings();
    void stopStream();
    void configurationChanged();
    void render(float *const *channels, int channelCount, int frames);
    void meter(float *const *channels, int channelCount, int frames, double seconds);

    AudioStreamFactory m_streams;
    Clock &m_clock;
    std::unique_ptr<AudioStream> m_stream;

    SpinLock m_lock;
    Shared m_shared;

    // Queue.
    std::mutex m_queueMutex;
    std::condition_variable_any m_queueChanged;
    std::deque<std::function<void()>> m_steps;
    qint64 m_submitted = 0;
    qint64 m_done = 0;
    std::condition_variable_any m_stepsDone;

    // Node, queue side.
    std::deque<Segment> m_segments;
    std::vector<Ending> m_endings;
    qint64 m_readAt = -1; // next frame of the front segment, -1 before it starts
    qint64 m_pushedTime = 0;
    quint32 m_epoch = 0;
    std::vector<float> m_readBuffer;
    std::vector<Frame> m_frameBuffer;
    double m_connectedRate = 0;
    bool m_streamRunning = false;
    qint64 m_latency = 0;

    // Between the queue and the callback.
    SpscRing<Frame> m_ring{ringFrames};
    std::atomic<quint64> m_node{0};       // epoch << 1 | playing
    std::atomic<quint64> m_clockState{0}; // epoch << 40 | frames played
    std::atomic<qint64> m_stopAt{std::numeric_limits<qint64>::max()};
    std::atomic<qint64> m_drainedEpoch{-1};
    std::atomic<qint64> m_pushed{0}; // m_pushedTime, for other threads

    // Callback only.
    quint32 m_renderEpoch = 0;
    qint64 m_renderClock = 0;
    std::vector<Frame> m_popped;
    std::array<SlidingSum, 2> m_windows;
    qint64 m_windowGeneration = -1;
    double m_windowRate = 48000;
    Shared m_pending; // levels not yet merged (the lock was busy)
    qint64 m_knownGeneration = 0;
    double m_knownRate = 0;

    std::jthread m_feeder;
};

} // namespace quillo
