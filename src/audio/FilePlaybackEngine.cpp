/*
 * Plays queued file segments through an audio stream. Callers submit steps, one feeder thread runs
 * them and reads files into a ring, and the stream's callback takes the frames out. Segments and
 * endings belong to the feeder thread and have no lock, so prepare(), schedule(), play(),
 * interruptAt() and stopNode() have to run inside submitted steps. Feeder and callback meet in
 * atomics and the ring, while m_lock guards the levels and the generation. stopNode() opens a new
 * epoch, which marks older frames and clock values as stale.
 */
#include "audio/FilePlaybackEngine.h"

#include <QMetaObject>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <pthread.h>

namespace quillo {

namespace {

constexpr std::size_t windowStorage = 57600; // 0.3 s at 192 kHz
constexpr std::size_t windowLength = 14400;  // 0.3 s at 48 kHz
constexpr qint64 readChunk = 2048;
// The played clock shares one 64-bit atomic with its epoch, 40 bits for frames and 24 for the
// epoch, so a reader cannot pair the count of one epoch with the number of another. 2^40 frames
// last about 265 days at 48 kHz.
constexpr quint64 clockFrameBits = 40;
constexpr quint64 clockFrameMask = (quint64{1} << clockFrameBits) - 1;

double monotonicSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

} // namespace

// The feeder starts last, when the members it uses exist. The read buffer is sized for stereo and
// grows in readInto() for files with more channels.
FilePlaybackEngine::FilePlaybackEngine(AudioStreamFactory streams, Clock &clock, QObject *parent)
    : QObject(parent), m_streams(std::move(streams)), m_clock(clock), m_stream(m_streams()),
      m_readBuffer(static_cast<size_t>(readChunk) * 2),
      m_frameBuffer(static_cast<size_t>(readChunk)),
      m_popped(static_cast<size_t>(blockFrames)), m_windows{SlidingSum(windowStorage, windowLength),
                                                            SlidingSum(windowStorage, windowLength)}
{
    connect(m_stream.get(), &AudioStream::lost, this, &FilePlaybackEngine::configurationChanged);
    connect(&AudioConfigurationEvents::shared(), &AudioConfigurationEvents::configurationChanged,
            this, &FilePlaybackEngine::configurationChanged);
    m_feeder = std::jthread([this](std::stop_token stop) { runFeeder(std::move(stop)); });
}

// The feeder is joined first, since its steps use the stream and could open it again.
FilePlaybackEngine::~FilePlaybackEngine()
{
    m_feeder.request_stop();
    m_feeder.join();
    stopStream();
}

// Queue.

void FilePlaybackEngine::submit(std::function<void()> step)
{
    const std::lock_guard lock(m_queueMutex);
    m_steps.push_back(std::move(step));
    ++m_submitted;
    m_queueChanged.notify_all();
}

// Waits for the steps submitted so far; later ones do not extend the wait. It must not be called
// from a step, which counts as done only after it returns and would wait for itself.
void FilePlaybackEngine::drainQueue()
{
    std::unique_lock lock(m_queueMutex);
    const qint64 target = m_submitted;
    m_stepsDone.wait(lock, [&] { return m_done >= target; });
}

void FilePlaybackEngine::runFeeder(std::stop_token stop)
{
    // Linux allows 15 characters for a thread name, which this one fills; a longer one would be
    // refused.
    pthread_setname_np(pthread_self(), "quillo.playback");
    std::unique_lock lock(m_queueMutex);
    while (!stop.stop_requested()) {
        while (!m_steps.empty()) {
            std::function<void()> step = std::move(m_steps.front());
            m_steps.pop_front();
            // The lock is off while a step runs, so submit() does not wait for slow file work and
            // a step may itself submit.
            lock.unlock();
            step();
            // Releases what the step captured before it counts as done, so it no longer holds a
            // file when drainQueue() returns.
            step = nullptr;
            lock.lock();
            ++m_done;
            m_stepsDone.notify_all();
        }
        lock.unlock();
        const bool fed = feed();
        const bool waiting = checkEndings();
        lock.lock();
        if (!m_steps.empty())
            continue;
        // With frames still to feed or endings to see, look again soon; else wait for a step.
        if (fed || waiting)
            m_queueChanged.wait_for(lock, stop, std::chrono::milliseconds(5),
                                    [&] { return !m_steps.empty(); });
        else
            m_queueChanged.wait(lock, stop, [&] { return !m_steps.empty(); });
    }
}

// The node.

bool FilePlaybackEngine::prepare(double sampleRate, QString *whyNot)
{
    // Clears the node even if the stream is kept, so segments scheduled before this call are lost.
    // A running stream at the same rate is reused; another rate closes it, as the rate is given at
    // opening.
    stopNode();
    if (m_connectedRate != sampleRate) {
        stopStream();
        m_connectedRate = sampleRate;
    }
    if (m_streamRunning)
        return true;
    QString refusal;
    if (!whyNot)
        whyNot = &refusal;
    if (!m_stream->isOpen() && !m_stream->open(
                                   {sampleRate, 2, blockFrames},
                                   [this](float *const *channels, int channelCount, int frames) {
                                       render(channels, channelCount, frames);
                                   },
                                   whyNot))
        return false;
    {
        const std::lock_guard lock(m_lock);
        m_shared.meterRate = sampleRate;
    }
    if (!m_stream->start(whyNot)) {
        m_stream->close();
        return false;
    }
    m_latency = m_stream->latencyFrames();
    m_streamRunning = true;
    return true;
}

void FilePlaybackEngine::stopStream()
{
    m_stream->stop();
    m_stream->close();
    m_streamRunning = false;
}

// Neither waits for the callback nor empties the ring: frames left there carry the old epoch and
// render() skips them. Pending endings are dropped without being called.
void FilePlaybackEngine::stopNode()
{
    m_segments.clear();
    m_endings.clear();
    m_readAt = -1;
    m_pushedTime = 0;
    m_pushed.store(0);
    m_stopAt.store(std::numeric_limits<qint64>::max());
    ++m_epoch;
    // Published last, so a callback that sees the new epoch also sees the stop frame reset. The
    // low bit means playing: epoch 5 is stored as 10 when stopped and as 11 when playing.
    m_node.store(quint64{m_epoch} << 1);
}

void FilePlaybackEngine::schedule(Segment segment)
{
    // With the mark taken back, the callback holds its clock if the ring runs dry before these
    // frames arrive; -1 equals no epoch.
    m_drainedEpoch.store(-1);
    m_segments.push_back(std::move(segment));
}

void FilePlaybackEngine::play()
{
    m_node.store(quint64{m_epoch} << 1 | 1);
}

// The position counts frames since the node started. The ending waits for one frame past the cut,
// which the clock reaches because render() runs it on in silence. stopNode() lifts the cut.
void FilePlaybackEngine::interruptAt(qint64 at, std::function<void()> playedBack)
{
    m_stopAt.store(at);
    m_endings.push_back({at + 1, std::move(playedBack)});
}

// The clock can run past the last pushed frame, hence the lower limit: 48000 pushed and 48512
// played give 0.
qint64 FilePlaybackEngine::bufferedFrames() const
{
    return std::max<qint64>(m_pushed.load() - playedFrames().value_or(0), 0);
}

bool FilePlaybackEngine::isFed() const
{
    return m_drainedEpoch.load() == static_cast<qint64>(m_epoch);
}

// Gives nothing while the node is stopped, and 0 when it plays but the callback has not yet stored
// a clock for this epoch. The epoch is masked to 24 bits because the packed clock holds no more.
// Latency is not taken off.
std::optional<qint64> FilePlaybackEngine::playedFrames() const
{
    const quint64 node = m_node.load();
    const quint64 clock = m_clockState.load();
    if ((node & 1) == 0)
        return std::nullopt;
    if ((clock >> clockFrameBits) != ((node >> 1) & 0xffffff))
        return 0;
    return static_cast<qint64>(clock & clockFrameMask);
}

// Reads the front segments into the ring while there is room; true while frames remain.
bool FilePlaybackEngine::feed()
{
    // m_readAt is the offset in the front segment, or -1 before it is begun. A segment of 5000
    // frames goes in as 2048, 2048 and 904 if the ring has room.
    const qint64 stopAt = m_stopAt.load();
    while (!m_segments.empty()) {
        if (m_pushedTime >= stopAt) {
            m_segments.clear(); // cut off by an interruption
            m_readAt = -1;
            break;
        }
        Segment &segment = m_segments.front();
        const qint64 length = segment.file ? segment.end - segment.start : segment.silence;
        if (m_readAt < 0)
            m_readAt = 0;
        if (m_readAt < length) {
            const qint64 room =
                std::min(static_cast<qint64>(m_ring.space()), stopAt - m_pushedTime);
            if (room <= 0)
                return true; // the ring is full
            const qint64 wanted = std::min({length - m_readAt, readChunk, room});
            const qint64 got = segment.file ? readInto(segment, wanted) : wanted;
            if (!segment.file)
                std::fill_n(m_frameBuffer.begin(), got, Frame{0.0f, 0.0f, m_epoch});
            m_ring.push(std::span<const Frame>(m_frameBuffer.data(), static_cast<size_t>(got)));
            m_readAt += got;
            m_pushedTime += got;
            m_pushed.store(m_pushedTime);
            if (got == wanted)
                continue;
            // The file ended early: the segment ends here.
        }
        // Popped before the callbacks, since consumed may schedule the next pass onto m_segments.
        // The ending takes the count really pushed, so a file that ends early still ends on its
        // last frame.
        Segment done = std::move(segment);
        m_segments.pop_front();
        m_readAt = -1;
        if (done.playedBack)
            m_endings.push_back({m_pushedTime, std::move(done.playedBack)});
        if (done.consumed)
            done.consumed();
    }
    // Set once the frames are in the ring, because the callback takes it as leave to run its clock
    // on in silence.
    m_drainedEpoch.store(m_epoch);
    return false;
}

// Reads up to `frames` frames of the front segment into m_frameBuffer; how many arrived.
qint64 FilePlaybackEngine::readInto(Segment &segment, qint64 frames)
{
    AudioFile &file = *segment.file;
    const int channels = std::max(file.format().channelCount, 1);
    if (m_readBuffer.size() < static_cast<size_t>(frames * channels))
        m_readBuffer.resize(static_cast<size_t>(frames * channels));
    // Passes of a loop share one file object, so a new pass needs a seek while reading straight on
    // does not. A failed seek or read counts as 0 frames, which makes feed() end the segment.
    const qint64 from = segment.start + m_readAt;
    qint64 got = 0;
    try {
        if (file.position() != from)
            file.seek(from);
        if (file.position() == from)
            got = file.read(m_readBuffer.data(), frames);
    } catch (const AudioFileError &) {
        got = 0;
    }
    // Mono plays on both sides; of more channels the first two play.
    for (qint64 f = 0; f < got; ++f) {
        const float *frame = m_readBuffer.data() + f * channels;
        m_frameBuffer[static_cast<size_t>(f)] = {frame[0], frame[std::min(channels - 1, 1)],
                                                 m_epoch};
    }
    return got;
}

// Runs the endings whose last frame has been heard; true while some wait.
bool FilePlaybackEngine::checkEndings()
{
    if (m_endings.empty())
        return false;
    const std::optional<qint64> played = playedFrames();
    if (!played)
        return true;
    // The clock counts frames handed to the stream, and the latency is the part not yet heard. An
    // ending at 48000 with a latency of 1024 is due once the clock reads 49024, which is past the
    // last frame.
    const qint64 heard = *played - m_latency;
    auto due = std::stable_partition(m_endings.begin(), m_endings.end(),
                                     [&](const Ending &ending) { return ending.at > heard; });
    // Taken out before the calls, so a call may add endings without upsetting this loop.
    std::vector<Ending> run(std::make_move_iterator(due), std::make_move_iterator(m_endings.end()));
    m_endings.erase(due, m_endings.end());
    for (Ending &ending : run)
        ending.call();
    return !m_endings.empty();
}

// The callback.

void FilePlaybackEngine::render(float *const *channels, int channelCount, int frames)
{
    // Runs in the stream's callback, so it must not wait for a lock. m_popped holds blockFrames
    // frames, the block size prepare() asks for, and frames must not exceed it.
    const double began = monotonicSeconds();
    const quint64 node = m_node.load(std::memory_order_acquire);
    const auto epoch = static_cast<quint32>(node >> 1);
    if (epoch != m_renderEpoch) {
        m_renderEpoch = epoch;
        m_renderClock = 0;
    }
    float *left = channels[0];
    float *right = channelCount > 1 ? channels[1] : nullptr;
    int at = 0;
    if (node & 1) {
        const qint64 stopAt = m_stopAt.load(std::memory_order_acquire);
        while (at < frames) {
            if (m_renderClock >= stopAt)
                break;
            const auto wanted =
                static_cast<size_t>(std::min<qint64>(frames - at, stopAt - m_renderClock));
            // Stale frames do not move at, so the loop pops again until the block is full or the
            // ring is dry.
            const size_t popped = m_ring.pop(std::span<Frame>(m_popped.data(), wanted));
            if (popped == 0)
                break;
            for (size_t i = 0; i < popped; ++i) {
                const Frame &frame = m_popped[i];
                if (frame.epoch != epoch)
                    continue; // scheduled before the node stopped
                left[at] = frame.left;
                if (right)
                    right[at] = frame.right;
                ++at;
                ++m_renderClock;
            }
        }
        // Past the end of what is scheduled the clock runs on in silence; a ring that ran dry
        // while more is coming holds it.
        if (at < frames &&
            (m_renderClock >= stopAt ||
             m_drainedEpoch.load(std::memory_order_acquire) == static_cast<qint64>(epoch)))
            m_renderClock += frames - at;
        m_clockState.store(quint64{epoch} << clockFrameBits |
                               (static_cast<quint64>(m_renderClock) & clockFrameMask),
                           std::memory_order_release);
    }
    for (int c = 0; c < channelCount; ++c)
        std::fill(channels[c] + at, channels[c] + frames, 0.0f);
    // The loop above cleared these from at on; they receive no sound, so the part before it is
    // cleared too.
    for (int c = 2; c < channelCount; ++c)
        std::fill_n(channels[c], frames, 0.0f);
    meter(channels, channelCount, frames, monotonicSeconds() - began);
}

void FilePlaybackEngine::meter(float *const *channels, int channelCount, int frames, double seconds)
{
    if (m_lock.try_lock()) {
        m_knownGeneration = m_shared.generation;
        m_knownRate = m_shared.meterRate;
        m_lock.unlock();
    }
    if (m_knownGeneration != m_windowGeneration ||
        (m_knownRate > 0 && m_knownRate != m_windowRate)) {
        m_windowGeneration = m_knownGeneration;
        if (m_knownRate > 0)
            m_windowRate = m_knownRate;
        // Gives 0.3 s of frames, such as 13230 at 44100. Above 192 kHz the storage size limits it,
        // and the window is shorter than 0.3 s.
        const auto length = static_cast<std::size_t>(std::max(1.0, std::round(m_windowRate * 0.3)));
        for (SlidingSum &window : m_windows)
            window.reset(std::min(windowStorage, length));
    }
    if (frames <= 0)
        return;
    const int metered = std::min(channelCount, 8);
    float callPeak = 0;
    std::array<float, 2> sidePeak{};
    for (int c = 0; c < metered; ++c) {
        float channelPeak = 0;
        double squares = 0;
        const float *samples = channels[c];
        for (int f = 0; f < frames; ++f) {
            const float value = samples[f];
            channelPeak = std::max(channelPeak, std::fabs(value));
            const double square = static_cast<double>(value) * value;
            squares += square;
            if (c < 2)
                m_windows[static_cast<size_t>(c)].push(square);
        }
        callPeak = std::max(callPeak, channelPeak);
        m_pending.sumSquares[static_cast<size_t>(c)] += squares;
        if (c < 2)
            sidePeak[static_cast<size_t>(c)] = channelPeak;
    }
    const double leftMean = m_windows[0].mean();
    const double rightMean = m_windows[1].mean();
    // Work time over the time the block lasts: 1 ms spent on 480 frames at 48000, which last 10
    // ms, gives 0.1.
    const double load = m_knownRate > 0 ? seconds / (frames / m_knownRate) : 0.0;
    if (load > 0) {
        m_pending.loadSum += static_cast<float>(load);
        ++m_pending.loadCount;
        m_pending.loadPeak = std::max(m_pending.loadPeak, static_cast<float>(load));
    }
    m_pending.peak = std::max(m_pending.peak, callPeak);
    m_pending.frames += frames;
    const bool mono = metered == 1;
    // Mono shows on both sides. These means already cover the sliding window, so they replace the
    // last value, while peaks, sums and counts build up.
    m_pending.meanSquare = {leftMean, mono ? leftMean : rightMean};
    m_pending.channelPeak[0] = std::max(m_pending.channelPeak[0], sidePeak[0]);
    m_pending.channelPeak[1] = std::max(m_pending.channelPeak[1], mono ? sidePeak[0] : sidePeak[1]);

    // Merged when the lock is free; else carried to the next block.
    if (!m_lock.try_lock())
        return;
    Shared &shared = m_shared;
    shared.loadSum += m_pending.loadSum;
    shared.loadCount += m_pending.loadCount;
    shared.loadPeak = std::max(shared.loadPeak, m_pending.loadPeak);
    shared.peak = std::max(shared.peak, m_pending.peak);
    for (size_t c = 0; c < shared.sumSquares.size(); ++c)
        shared.sumSquares[c] += m_pending.sumSquares[c];
    shared.frames += m_pending.frames;
    shared.meanSquare = m_pending.meanSquare;
    shared.channelPeak[0] = std::max(shared.channelPeak[0], m_pending.channelPeak[0]);
    shared.channelPeak[1] = std::max(shared.channelPeak[1], m_pending.channelPeak[1]);
    m_lock.unlock();
    m_pending.loadSum = 0;
    m_pending.loadCount = 0;
    m_pending.loadPeak = 0;
    m_pending.peak = 0;
    m_pending.sumSquares = {};
    m_pending.frames = 0;
    m_pending.channelPeak = {};
}

std::optional<FilePlaybackLevels> FilePlaybackEngine::takeLevels()
{
    // Copied and cleared under one lock, so no merged block is lost or counted twice. The reading
    // covers the time since the last call, so two readers would take frames from each other. The
    // generation, looping, started and rate fields stay, as playback depends on them.
    Shared taken;
    {
        const std::lock_guard lock(m_lock);
        taken = m_shared;
        m_shared.peak = 0;
        m_shared.sumSquares = {};
        m_shared.frames = 0;
        m_shared.channelPeak = {};
        m_shared.loadSum = 0;
        m_shared.loadCount = 0;
        m_shared.loadPeak = 0;
    }
    if (taken.frames < 1)
        return std::nullopt;
    FilePlaybackLevels levels;
    levels.peakDB = meterDecibels(taken.peak);
    // The average is that of the loudest channel, so a silent side does not lower it.
    double loudest = 0;
    for (double squares : taken.sumSquares)
        loudest = std::max(loudest, squares / static_cast<double>(taken.frames));
    levels.averageDB = meterDecibels(std::sqrt(loudest));
    levels.meter.peakL = meterDecibels(taken.channelPeak[0]);
    levels.meter.peakR = meterDecibels(taken.channelPeak[1]);
    levels.meter.rmsL = meterDecibels(std::sqrt(taken.meanSquare[0]));
    levels.meter.rmsR = meterDecibels(std::sqrt(taken.meanSquare[1]));
    if (taken.loadCount >= 1)
        levels.dspLoad =
            std::pair{taken.loadSum / static_cast<float>(taken.loadCount), taken.loadPeak};
    return levels;
}

void FilePlaybackEngine::scheduleIdleStop(qint64 generation)
{
    // A start or stop within the ten seconds raises the generation, and this then does nothing.
    // Until the stop the stream runs on, so a new start at the same rate finds it ready.
    m_clock.callAfter(std::chrono::seconds(10), this, [this, generation] {
        submit([this, generation] {
            qint64 current = 0;
            {
                const std::lock_guard lock(m_lock);
                current = m_shared.generation;
            }
            if (current == generation) {
                stopNode();
                stopStream();
            }
        });
    });
}

// The stop is queued before the listener is told, so a start the listener submits runs after it
// and opens the stream anew. Pending endings are dropped uncalled.
void FilePlaybackEngine::configurationChanged()
{
    // The stream reopens on the default device at the next prepare.
    submit([this] {
        stopNode();
        stopStream();
    });
    if (onConfigurationChange)
        onConfigurationChange();
}

} // namespace quillo
