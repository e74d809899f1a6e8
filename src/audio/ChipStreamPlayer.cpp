/*
 * Drives one live stream from start to end and turns its state into Qt signals. Commands go out
 * through the transport, a worker reads the answers into the stream's ring, and a timer polls the
 * stream's shared state, which is written here only under its lock. Two counters tie commands to
 * audio: the epoch changes with each jump, the mark with each mute or model change. Every ending,
 * by hand, by failure or by the tune itself, goes through stop().
 */
#include "audio/ChipStreamPlayer.h"

#include "audio/ChipOutput.h"

#include <QPointer>

#include <mutex>

namespace quillo {

ChipStreamPlayer::ChipStreamPlayer(ChipOutput *output, QObject *parent)
    : QObject(parent), m_output(output)
{
    // Integer division gives 33 ms, about 30 polls a second.
    m_ticker.setInterval(1000 / 30);
    connect(&m_ticker, &QTimer::timeout, this, &ChipStreamPlayer::tick);
}

ChipStreamPlayer::~ChipStreamPlayer()
{
    // stop() emits as it resets the state; blocked, it calls no receiver while the player is being
    // destroyed.
    const QSignalBlocker quiet(this);
    stop();
}

void ChipStreamPlayer::start(const QString &url, std::shared_ptr<ChipStreamTransport> transport,
                             const std::vector<ChipStreamCommand> &commands,
                             std::function<void()> onEnded)
{
    stop();
    setError(std::nullopt);
    m_epoch = 0;
    m_mark = 0;
    setHeardMark(0);
    for (const ChipStreamCommand &command : commands)
        transport->send(command.line());
    m_stream = std::make_shared<ChipStream>(std::move(transport));
    // A start past the tune's beginning is a jump from the first moment, not once the helper
    // first tells how far it has caught up; the position is the start's until audio plays.
    double from = 0;
    // Only a seek of epoch 0 counts, the epoch a new stream begins with; of several, the last one
    // wins.
    for (const ChipStreamCommand &command : commands) {
        if (const auto *seek = std::get_if<ChipStreamCommand::Seek>(&command.value);
            seek && seek->epoch == 0)
            from = seek->seconds;
    }
    const bool startsFarIn = from > 0;
    if (startsFarIn) {
        // Recorded before the reader runs, so the first tick already finds the jump pending.
        const std::lock_guard lock(m_stream->lock());
        m_stream->shared().jumpEpoch = 0;
    }
    m_onEnded = std::move(onEnded);
    setCurrentURL(url);
    setPosition(from);
    setPlaying(true);
    setJumping(startsFarIn);
    ChipStream::startReader(m_stream, m_workers);
    if (m_output) {
        // The output may report a loss late. The QPointer covers a deleted player, and the weak
        // pointer lets a report about an earlier stream be ignored without keeping that stream
        // alive.
        m_output->play(m_stream, [self = QPointer(this), stream = std::weak_ptr(m_stream)] {
            if (self && self->m_stream && self->m_stream == stream.lock())
                self->stop(QStringLiteral("NO AUDIO OUTPUT"));
        });
    }
    m_ticker.start();
}

void ChipStreamPlayer::stop(std::optional<QString> error)
{
    if (error)
        setError(std::move(error));
    m_ticker.stop();
    if (m_stream) {
        {
            const std::lock_guard lock(m_stream->lock());
            m_stream->shared().running = false;
        }
        // Shutting the helper down can take more than half a second.
        m_workers.run(
            [transport = m_stream->transportPointer()](std::stop_token) { transport->shutdown(); });
        if (m_output)
            m_output->stop(m_stream);
        m_stream.reset();
    }
    // A tune stopped early never reports an ending; tick() takes the callback out before it calls
    // stop().
    m_onEnded = nullptr;
    if (!m_isPlaying && !m_currentURL)
        return;
    setPlaying(false);
    setJumping(false);
    // Changes still on their way will not be heard any more, so isChanging must fall back to
    // false.
    setHeardMark(m_mark);
    setCurrentURL(std::nullopt);
}

void ChipStreamPlayer::send(const ChipStreamCommand &command)
{
    if (!m_stream)
        return;
    if (std::holds_alternative<ChipStreamCommand::Range>(command.value)) {
        // Cleared before the command goes out: with the old end still set, tick() would stop the
        // player as soon as the ring runs empty.
        const std::lock_guard lock(m_stream->lock());
        m_stream->shared().ended = false;
        m_stream->shared().rangeGeneration += 1;
    }
    m_stream->transport().send(command.line());
    if (std::holds_alternative<ChipStreamCommand::Mute>(command.value))
        sendMark();
}

void ChipStreamPlayer::sendMark()
{
    // Read before the increment, which makes isChanging true. With marks 1 and 2 sent and only 1
    // heard, the change is still pending and no second signal is sent.
    const bool was = isChanging();
    m_mark += 1;
    m_stream->transport().send(ChipStreamCommand::mark(m_mark).line());
    if (!was)
        Q_EMIT isChangingChanged();
}

void ChipStreamPlayer::setHeardMark(quint32 mark)
{
    if (m_heardMark == mark)
        return;
    const bool was = isChanging();
    m_heardMark = mark;
    if (was != isChanging())
        Q_EMIT isChangingChanged();
}

// Needs a stream. The ring is flushed and the old end and catch-up are cleared before the caller
// sends its command with the returned epoch, so an end from before the jump cannot stop the
// player.
quint32 ChipStreamPlayer::beginJump()
{
    m_epoch += 1;
    m_stream->ring().flush(m_epoch);
    {
        const std::lock_guard lock(m_stream->lock());
        m_stream->shared().ended = false;
        m_stream->shared().jumpEpoch = m_epoch;
        m_stream->shared().catchUp.reset();
    }
    setJumping(true);
    return m_epoch;
}

void ChipStreamPlayer::seek(double seconds)
{
    if (!m_stream)
        return;
    const quint32 epoch = beginJump();
    m_stream->transport().send(ChipStreamCommand::seek(epoch, seconds).line());
}

void ChipStreamPlayer::selectSong(int number)
{
    if (!m_stream)
        return;
    const quint32 epoch = beginJump();
    m_stream->transport().send(ChipStreamCommand::song(epoch, number).line());
}

void ChipStreamPlayer::selectModel(ChipStreamCommand::Model model)
{
    if (!m_stream)
        return;
    const quint32 epoch = beginJump();
    m_stream->transport().send(ChipStreamCommand::model(epoch, model).line());
    // A model change is both a jump and a change, so the mark follows the command it stands for.
    sendMark();
}

void ChipStreamPlayer::tick()
{
    if (!m_stream)
        return;
    if (m_output)
        m_output->collectRetired();
    // One copy serves the whole tick, so the checks below all judge the same moment.
    const ChipStream::Shared shared = m_stream->sharedCopy();
    if (shared.position && *shared.position != m_position)
        setPosition(*shared.position);
    setJumping(shared.jumpEpoch || shared.catchUp, shared.catchUp);
    // The pair holds a mark and a ring index. With {3, 5000}, a read index of 5000 still waits and
    // 5001 makes mark 3 heard.
    if (shared.heard && m_stream->ring().indices().read > shared.heard->second)
        setHeardMark(shared.heard->first);
    if (shared.failure) {
        stop(shared.failure);
        // stop() has reset the stream, which the code below would dereference.
        return;
    }
    if (shared.ended) {
        const ChipRing::Indices at = m_stream->ring().indices();
        // The end can be known while audio is still buffered; equal indices mean the output has
        // drained it.
        if (at.read == at.write) {
            // Moved out because stop() clears the member, and called last so that it may start
            // another tune.
            const std::function<void()> onEnded = std::move(m_onEnded);
            stop();
            if (onEnded)
                onEnded();
        }
    }
}

void ChipStreamPlayer::setPlaying(bool playing)
{
    if (m_isPlaying == playing)
        return;
    m_isPlaying = playing;
    Q_EMIT isPlayingChanged();
}

void ChipStreamPlayer::setPosition(double position)
{
    if (m_position == position)
        return;
    m_position = position;
    Q_EMIT positionChanged();
}

void ChipStreamPlayer::setJumping(bool jumping, std::optional<double> catchUp)
{
    // Both values share one signal, so catch-up moving from 12 to 13 seconds is announced although
    // jumping stays true.
    if (m_isJumping == jumping && m_catchUp == catchUp)
        return;
    m_isJumping = jumping;
    m_catchUp = catchUp;
    Q_EMIT isJumpingChanged();
}

void ChipStreamPlayer::setError(std::optional<QString> error)
{
    if (m_error == error)
        return;
    m_error = std::move(error);
    Q_EMIT errorChanged();
}

void ChipStreamPlayer::setCurrentURL(std::optional<QString> url)
{
    if (m_currentURL == url)
        return;
    m_currentURL = std::move(url);
    Q_EMIT currentURLChanged();
}

} // namespace quillo
