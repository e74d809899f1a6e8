/*
 * Plays a file by turning starts, seeks, stops and loop changes into steps on the engine's queue,
 * while positions are worked out on the GUI side. Elapsed frames count from the anchor: first the
 * head, from the anchor to the window's end, then whole passes of the window. Queued steps compare
 * the shared generation before they act, and m_endingToken tells apart the endings within one
 * generation. Results return as queued calls that first test whether the player still exists.
 */
#include "audio/EngineFilePlayer.h"

#include "samples/AudioReading.h"

#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace quillo {

namespace {

// Half a second at 44100 gives 22050. NaN, which is unequal to itself, becomes 0. The limits lie
// below 2^53, so they are exact as doubles and keep infinite or huge input within what the cast
// can hold.
qint64 framesOf(double seconds, double rate)
{
    const double frames = std::round(seconds * rate); // halves away from zero
    if (!(frames == frames))
        return 0;
    return static_cast<qint64>(std::clamp(frames, -9.0e15, 9.0e15));
}

bool isCurrent(FilePlaybackEngine &engine, qint64 generation)
{
    const std::lock_guard lock(engine.lock());
    return engine.shared().generation == generation;
}

qint64 readableFrames(DecodedFrames &decoded, AudioFile &file)
{
    if (!decoded.frames)
        decoded.frames = SampleProcessor::readableLength(file);
    return *decoded.frames;
}

// Schedules the loop segment [start, end) on the node; once it is in the ring the same segment
// is queued again while the generation loops, so one pass is always ahead.
void scheduleLoop(FilePlaybackEngine *engine, std::shared_ptr<AudioFile> file, qint64 start,
                  qint64 end, qint64 generation)
{
    FilePlaybackEngine::Segment segment;
    segment.file = file;
    segment.start = start;
    segment.end = end;
    // Runs on the queue as the pass goes into the ring: the next pass follows without a gap.
    segment.consumed = [engine, file, start, end, generation] {
        bool again = false;
        {
            const std::lock_guard lock(engine->lock());
            // Once looping is off or a newer start has come, the chain ends with the pass just
            // fed.
            again = engine->shared().generation == generation && engine->shared().looping;
        }
        if (again)
            scheduleLoop(engine, file, start, end, generation);
    };
    engine->schedule(std::move(segment));
}

} // namespace

EngineFilePlayer::EngineFilePlayer(const QString &path, FilePlaybackEngine &engine, QObject *parent)
    : QObject(parent), m_engine(engine),
      m_file(std::make_shared<AudioFile>(openAudioFileForReading(path)))
{
    m_length = m_file->length();
    m_rate = m_file->format().sampleRate;
    m_duration = m_rate > 0 ? static_cast<double>(m_length) / m_rate : 0;
    m_windowEnd = m_length;
}

// Also moves the anchor to the new start, without touching sound already playing. With 480000
// frames at 48000, a range from 8 s lasting 5 s gives 384000 to 480000, as the end is cut to the
// file.
void EngineFilePlayer::setRange(double startSeconds, double durationSeconds)
{
    const qint64 start = std::clamp<qint64>(framesOf(startSeconds, m_rate), 0, m_length);
    const qint64 end =
        std::clamp<qint64>(start + framesOf(durationSeconds, m_rate), start, m_length);
    m_windowStart = start;
    m_windowEnd = end;
    m_anchor = start;
}

// Seconds count from the start of the file, not of the window.
void EngineFilePlayer::seek(double seconds)
{
    m_anchor = std::clamp(framesOf(seconds, m_rate), m_windowStart, m_windowEnd);
    if (hasStarted && isPlaying)
        reschedule();
}

// The engine runs the returned call on its feeder thread, where the player must not be touched.
// The engine is the context of the queued call because the player may be gone by then.
std::function<void()> EngineFilePlayer::finishCall(qint64 generation, qint64 endingToken)
{
    return
        [engine = &m_engine, player = QPointer<EngineFilePlayer>(this), generation, endingToken] {
            QMetaObject::invokeMethod(
                engine,
                [player, generation, endingToken] {
                    if (player)
                        player->finish(generation, endingToken);
                },
                Qt::QueuedConnection);
        };
}

// Makes older steps stale, then submits one that prepares, schedules and plays, in that order
// because prepare() empties the node. It sets neither isPlaying nor hasStarted. The step holds
// copies, since the player may change or go before it runs.
void EngineFilePlayer::reschedule()
{
    // An empty window must not loop: its passes would hold no frames and follow one another
    // without end.
    const bool loopsForever = numberOfLoops == -1 && m_windowEnd > m_windowStart;
    {
        const std::lock_guard lock(m_engine.lock());
        m_generation = ++m_engine.shared().generation;
        m_engine.shared().looping = loopsForever;
    }
    ++m_endingToken;
    m_endingQueued = false;
    m_lastElapsed = 0;
    m_end = loopsForever ? std::nullopt : std::optional<qint64>(m_windowEnd - m_anchor);
    m_engine.takeLevels(); // the meter starts afresh

    FilePlaybackEngine *engine = &m_engine;
    const QPointer<EngineFilePlayer> player(this);
    m_engine.submit([engine, player, generation = m_generation, decoded = m_decoded, file = m_file,
                     windowStart = m_windowStart, windowEnd = m_windowEnd, anchor = m_anchor,
                     rate = m_rate, loopsForever,
                     finished = finishCall(m_generation, m_endingToken)] {
        if (!isCurrent(*engine, generation))
            return;
        const qint64 readable = readableFrames(*decoded, *file);
        // Finding the length can outlast this start, and prepare() would then stop a newer one.
        if (!isCurrent(*engine, generation))
            return;
        if (readable < file->length()) {
            QMetaObject::invokeMethod(
                engine,
                [player, readable] {
                    if (player)
                        player->applyReadableLength(readable);
                },
                Qt::QueuedConnection);
        }
        // If the readable part ends early, all three are pulled back. With 470000 readable frames
        // and an anchor at 475000, a and e are both 470000 and nothing is left to play.
        const qint64 e = std::min(readable, windowEnd);
        const qint64 a = std::min(e, anchor);
        const qint64 s = std::min(e, windowStart);
        QString whyNot;
        if (!engine->prepare(rate, &whyNot)) {
            QMetaObject::invokeMethod(
                engine,
                [player, generation, whyNot] {
                    if (player)
                        player->prepareFailed(generation, whyNot);
                },
                Qt::QueuedConnection);
            return;
        }
        FilePlaybackEngine::Segment head;
        head.file = file;
        head.start = a;
        head.end = e;
        // The rest from the anchor plays first, then full passes from s. No ending is attached, as
        // a loop does not finish by itself.
        if (loopsForever && s < e) {
            if (a != e)
                engine->schedule(std::move(head));
            scheduleLoop(engine, file, s, e, generation);
        } else {
            if (a == e) {
                // Nothing to play: one frame of silence still ends the play.
                head.file = nullptr;
                head.silence = 1;
            }
            head.playedBack = finished;
            engine->schedule(std::move(head));
        }
        engine->play();
        // Marked after play(), so elapsedFrames() does not take the clock of an earlier start for
        // its own.
        const std::lock_guard lock(engine->lock());
        if (engine->shared().generation == generation)
            engine->shared().started = generation;
    });
}

// The position stays at the last elapsed count read, so a caller that wants the current one must
// call elapsedFrames() before stopping.
void EngineFilePlayer::stop()
{
    if (!isPlaying)
        return;
    isPlaying = false;
    {
        const std::lock_guard lock(m_engine.lock());
        m_generation = ++m_engine.shared().generation;
        m_engine.shared().looping = false;
    }
    FilePlaybackEngine *engine = &m_engine;
    m_engine.submit([engine, generation = m_generation] {
        if (isCurrent(*engine, generation))
            engine->stopNode();
    });
    m_engine.scheduleIdleStop(m_generation);
}

void EngineFilePlayer::loopModeChanged()
{
    const qint64 span = spanFrames();
    if (!hasStarted || !isPlaying || span < 1)
        return;
    const qint64 elapsed = elapsedFrames();
    // Disarms an ending attached earlier: finish() no longer accepts its token.
    ++m_endingToken;
    const qint64 head = m_windowEnd - m_anchor;
    FilePlaybackEngine *engine = &m_engine;
    if (numberOfLoops != -1) {
        // Ends with the pass now playing. With a head of 300, a span of 1000 and 2500 elapsed, two
        // passes are complete and the third ends at 300 + 3 * 1000 = 3300.
        const qint64 end = elapsed < head ? head : head + ((elapsed - head) / span + 1) * span;
        m_end = end;
        m_endingQueued = true;
        {
            const std::lock_guard lock(m_engine.lock());
            if (m_engine.shared().generation == m_generation)
                m_engine.shared().looping = false;
        }
        m_engine.submit([engine, generation = m_generation, end,
                         finished = finishCall(m_generation, m_endingToken)] {
            if (isCurrent(*engine, generation))
                engine->interruptAt(end, finished);
        });
        return;
    }
    if (m_endingQueued) {
        // The count restarts at 0 in reschedule(), so the anchor has to take over the current
        // frame.
        m_anchor = framePosition(elapsed); // a queued end cannot be taken back
        reschedule();
        return;
    }
    m_end.reset();
    {
        const std::lock_guard lock(m_engine.lock());
        if (m_engine.shared().generation == m_generation)
            m_engine.shared().looping = true;
    }
    m_engine.submit([engine, generation = m_generation, decoded = m_decoded, file = m_file,
                     windowStart = m_windowStart, windowEnd = m_windowEnd] {
        if (!isCurrent(*engine, generation))
            return;
        const qint64 e = std::min(readableFrames(*decoded, *file), windowEnd);
        if (windowStart < e)
            scheduleLoop(engine, file, windowStart, e, generation);
    });
}

qint64 EngineFilePlayer::elapsedFrames()
{
    if (!isPlaying)
        return m_lastElapsed;
    bool started = false;
    {
        const std::lock_guard lock(m_engine.lock());
        started = m_engine.shared().started == m_generation;
    }
    if (!started)
        return m_lastElapsed;
    if (const std::optional<qint64> played = m_engine.playedFrames())
        m_lastElapsed = std::max<qint64>(*played, 0);
    return m_lastElapsed;
}

// With a window from 1000 to 2000 and an anchor at 1700, 1500 elapsed frames are 300 of head and
// 1200 of passes, which gives frame 1200. The end is tested first, because the remainder there can
// be 0 and would give the window's start.
qint64 EngineFilePlayer::framePosition(qint64 elapsed) const
{
    const qint64 head = m_windowEnd - m_anchor;
    const qint64 span = spanFrames();
    if (m_end && elapsed >= *m_end)
        return m_windowEnd;
    if (elapsed < head)
        return m_anchor + elapsed;
    if (span >= 1)
        return m_windowStart + (elapsed - head) % span;
    return m_windowStart;
}

// Makes the same cuts as the queued start. The window's end goes first, as the other two are held
// to it. An end already given to interruptAt() stays, because the engine stops at that count.
void EngineFilePlayer::applyReadableLength(qint64 frames)
{
    if (frames >= m_length)
        return;
    m_length = frames;
    m_duration = m_rate > 0 ? static_cast<double>(frames) / m_rate : 0;
    m_windowEnd = std::min(frames, m_windowEnd);
    m_windowStart = std::min(m_windowEnd, m_windowStart);
    m_anchor = std::min(m_windowEnd, m_anchor);
    if (m_end && !m_endingQueued)
        m_end = m_windowEnd - m_anchor;
}

void EngineFilePlayer::prepareFailed(qint64 generation, const QString &whyNot)
{
    if (generation != m_generation)
        return;
    isPlaying = false;
    failure = whyNot;
    m_engine.scheduleIdleStop(generation);
}

// The token differs when the loop mode changed after this ending was attached.
void EngineFilePlayer::finish(qint64 generation, qint64 endingToken)
{
    if (generation != m_generation || endingToken != m_endingToken || !isPlaying)
        return;
    if (m_end)
        m_lastElapsed = *m_end;
    isPlaying = false;
    m_engine.scheduleIdleStop(generation);
    // Called last, with isPlaying already false, so a start made from the callback is not undone
    // here; the idle stop then finds a newer generation.
    if (onFinish)
        onFinish();
}

} // namespace quillo
