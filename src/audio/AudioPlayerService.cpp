/*
 * Plays one source at a time: a file through an EngineFilePlayer on an engine made at first use,
 * or a chip stream through a ChipStreamPlayer. Both ways in call stop() first, which drops the old
 * source and resets the published state. A file's progress is polled by a clock call that re-arms
 * itself and runs tick(), while a stream reports through signals. Handlers of an end or of stream
 * progress compare the reporting player with the current one and ignore a stale one. The setters
 * signal only when the value changes.
 */
#include "audio/AudioPlayerService.h"

#include "audio/ChipOutput.h"
#include "audio/ChipStreamPlayer.h"
#include "audio/ChipStreamTransport.h"
#include "audio/EngineFilePlayer.h"
#include "audio/FilePlaybackEngine.h"
#include "audio/Log.h"
#include "core/PathRules.h"

#include <QPointer>

#include <algorithm>
#include <chrono>

namespace quillo {

namespace {

// Integer division gives 33,333 microseconds, a hair under a thirtieth of a second.
constexpr auto tickInterval = std::chrono::microseconds(1'000'000 / 30);

} // namespace

AudioPlayerService::AudioPlayerService(QObject *parent)
    : AudioPlayerService(defaultAudioStreamFactory(), Clock::steady(), parent)
{}

AudioPlayerService::AudioPlayerService(AudioStreamFactory streams, Clock &clock, QObject *parent)
    : QObject(parent), m_streams(std::move(streams)), m_clock(clock)
{
    // A message that the audio system does not answer is outdated once it answers again, and
    // one that no device could be opened once a device comes.
    connect(&AudioConfigurationEvents::shared(), &AudioConfigurationEvents::answeringAgain, this,
            [this] {
                if (m_playError && isAudioSystemNotAnswering(*m_playError))
                    setPlayError(std::nullopt);
            });
    connect(&AudioConfigurationEvents::shared(), &AudioConfigurationEvents::devicesArrived, this,
            [this] {
                // An absent error compares unequal to the text, so no separate check is needed.
                if (m_playError == kNoDevice)
                    setPlayError(std::nullopt);
            });
}

AudioPlayerService::~AudioPlayerService()
{
    // The QObject base would delete the children only after the member m_engine has gone, hence
    // the loop below. It also catches players that dropPlayer() has handed to deleteLater() and
    // that still wait for the event loop.
    stopProgressTimer();
    // Players go before the engine they schedule on.
    for (EngineFilePlayer *child : findChildren<EngineFilePlayer *>(Qt::FindDirectChildrenOnly))
        delete child;
}

FilePlaybackEngine &AudioPlayerService::fileEngine()
{
    if (!m_engine) {
        m_engine = std::make_unique<FilePlaybackEngine>(m_streams, m_clock);
        m_engine->onConfigurationChange = [this] { engineConfigurationChanged(); };
    }
    return *m_engine;
}

void AudioPlayerService::play(const QString &url, double start, std::optional<double> duration,
                              bool loop)
{
    // Must come before any error is set: stop() clears the play error, so a later call would wipe
    // the message set just below.
    stop();
    if (const std::optional<QString> name = PathRules::nameNotUtf8(url)) {
        setPlayError(PathRules::NameNotUtf8Error(*name).text());
        return;
    }
    EngineFilePlayer *player = nullptr;
    try {
        player = new EngineFilePlayer(url, fileEngine(), this);
    } catch (const AudioFileError &error) {
        qCWarning(lcAudio).noquote() << "Cannot play" << url << "-" << error.what();
        setPlaying(false);
        setCurrentURL(std::nullopt);
        return;
    }
    // An absent, zero or negative duration means the whole file: start 2 with duration 0 plays
    // from second 2 to the end.
    const bool rangePlay = duration && *duration > 0;
    player->onFinish = [service = QPointer<AudioPlayerService>(this),
                        finishing = QPointer<EngineFilePlayer>(player), rangePlay] {
        if (service)
            service->fileEnded(finishing.data(), rangePlay);
    };
    // Only the whole-file start is clamped here: in a 10 s file, 12 becomes 10 and -1 becomes 0.
    if (rangePlay)
        player->setRange(start, *duration);
    else
        player->seek(std::max(std::min(start, player->duration()), 0.0));
    if (loop)
        player->numberOfLoops = -1;
    m_player = player;
    m_playsRange = rangePlay;
    setCurrentURL(url);
    setPlaybackTime(positionSeconds());
    setPlaybackDuration(player->duration());
    // A failed start is not noticed here. Playing is published regardless, and the next tick()
    // finds the player's isPlaying false and publishes the failure.
    player->hasStarted = true;
    player->isPlaying = true;
    player->reschedule();
    setPlaying(true);
    startProgressTimer();
}

void AudioPlayerService::toggle(const QString &url)
{
    // A file whose start failed is still the current URL but is not playing, so toggling it tries
    // again instead of stopping.
    if (m_currentURL == url && m_isPlaying) {
        stop();
        return;
    }
    play(url, 0, std::nullopt, m_loopsWholeFiles);
}

void AudioPlayerService::stop()
{
    // The member is cleared before anything is signalled, so a slot that asks isStreamChanging()
    // or hasChipStream() already gets false.
    if (ChipStreamPlayer *stream = std::exchange(m_stream, nullptr)) {
        disconnect(stream, nullptr, this, nullptr);
        m_streamRange = {0, 3600};
        setStreamJumping(false);
        // The stream was disconnected above and can no longer announce this itself, yet
        // isStreamChanging() has just turned from true to false.
        if (stream->isChanging())
            Q_EMIT isStreamChangingChanged();
        stream->stop();
        stream->deleteLater();
    }
    m_playsRange = false;
    stopProgressTimer();
    if (m_player) {
        m_player->stop();
        dropPlayer();
    }
    setPlaying(false);
    setCurrentURL(std::nullopt);
    setPlaybackTime(0);
    setPlaybackDuration(0);
    resetLevels();
    setPlayError(std::nullopt);
}

void AudioPlayerService::seek(double seconds)
{
    // A stream gets only the lower bound, and its play head is published when it reports a new
    // position. A file's play head is published at once, without waiting for a tick.
    if (m_stream) {
        m_stream->seek(std::max(seconds, 0.0));
        return;
    }
    if (!m_player)
        return;
    m_player->seek(std::max(std::min(seconds, m_player->duration()), 0.0));
    setPlaybackTime(positionSeconds());
}

void AudioPlayerService::setLoopsWholeFiles(bool loops)
{
    if (m_loopsWholeFiles == loops)
        return;
    m_loopsWholeFiles = loops;
    // The loop flag travels inside the range command, so the kept range is sent again with the new
    // flag.
    if (m_stream)
        m_stream->send(ChipStreamCommand::range(m_streamRange.first, m_streamRange.second, loops));
    if (m_playsRange || !m_player)
        return;
    // Compares with the player's own mode, not the old switch, because play() takes its loop
    // argument separately. A file started with loop true while the switch was off already loops,
    // so turning the switch on does not call loopModeChanged().
    const bool looped = m_player->numberOfLoops == -1;
    m_player->numberOfLoops = loops ? -1 : 0;
    if (looped != loops)
        m_player->loopModeChanged();
}

void AudioPlayerService::playChipStream(const QString &url,
                                        std::shared_ptr<ChipStreamTransport> transport,
                                        const std::vector<ChipStreamCommand> &commands,
                                        std::optional<double> start, double rangeStart,
                                        double rangeEnd)
{
    stop();
    setStreamError(std::nullopt);
    auto *stream = new ChipStreamPlayer(m_chipOutput ? m_chipOutput : &ChipOutput::shared(), this);
    std::vector<ChipStreamCommand> all = commands;
    all.push_back(ChipStreamCommand::range(rangeStart, rangeEnd, m_loopsWholeFiles));
    // The seek goes last, after the caller's commands and the range. Without a start it goes to
    // the range's start: a range from 5 to 20 begins at 5.
    all.push_back(ChipStreamCommand::seek(0, start.value_or(rangeStart)));
    stream->start(url, std::move(transport), all);
    // Checked before connecting and before m_stream is set, so a failed start leaves only the
    // error message behind.
    if (!stream->isPlaying()) {
        setStreamError(stream->error());
        stream->deleteLater();
        return;
    }
    // Queued because streamStopped() ends in stop(), which disconnects and drops the very stream
    // that is signalling; this way its signal returns first. The playing state is read again on
    // delivery.
    connect(
        stream, &ChipStreamPlayer::isPlayingChanged, this,
        [this, stream] {
            if (!stream->isPlaying())
                streamStopped(stream);
        },
        Qt::QueuedConnection);
    connect(stream, &ChipStreamPlayer::positionChanged, this,
            [this, stream] { streamProgressed(stream); });
    connect(stream, &ChipStreamPlayer::isJumpingChanged, this,
            [this, stream] { streamProgressed(stream); });
    connect(stream, &ChipStreamPlayer::isChangingChanged, this,
            &AudioPlayerService::isStreamChangingChanged);
    m_stream = stream;
    m_streamRange = {rangeStart, rangeEnd};
    setCurrentURL(url);
    setPlaybackTime(start.value_or(rangeStart));
    setPlaybackDuration(0);
    setStreamJumping(stream->isJumping(), stream->catchUp());
    setPlaying(true);
}

bool AudioPlayerService::isStreamChanging() const
{
    return m_stream && m_stream->isChanging();
}

void AudioPlayerService::send(const ChipStreamCommand &command)
{
    if (m_stream)
        m_stream->send(command);
}

void AudioPlayerService::setStreamRange(double start, double end)
{
    if (!m_stream)
        return;
    m_streamRange = {start, end};
    m_stream->send(ChipStreamCommand::range(start, end, m_loopsWholeFiles));
}

void AudioPlayerService::streamStopped(ChipStreamPlayer *stream)
{
    if (stream != m_stream)
        return;
    // Taken before stop() lets go of the stream. stop() leaves the stream error alone, so the
    // message lasts until the next playChipStream().
    setStreamError(stream->error());
    stop();
}

void AudioPlayerService::streamProgressed(ChipStreamPlayer *stream)
{
    if (stream != m_stream)
        return;
    setPlaybackTime(stream->position());
    setStreamJumping(stream->isJumping(), stream->catchUp());
}

void AudioPlayerService::setPlayError(std::optional<QString> error)
{
    if (m_playError == error)
        return;
    m_playError = std::move(error);
    Q_EMIT playErrorChanged();
}

void AudioPlayerService::setStreamError(std::optional<QString> error)
{
    if (m_streamError == error)
        return;
    m_streamError = std::move(error);
    Q_EMIT streamErrorChanged();
}

void AudioPlayerService::setStreamJumping(bool jumping, std::optional<double> catchUp)
{
    // One signal serves both values, so a change of the catch-up time alone is announced too.
    if (m_isStreamJumping == jumping && m_streamCatchUp == catchUp)
        return;
    m_isStreamJumping = jumping;
    m_streamCatchUp = catchUp;
    Q_EMIT isStreamJumpingChanged();
}

// Needs a current player. Frame 88,200 at a rate of 44,100 gives 2.0 seconds; a rate of 0 gives 0
// instead of a division by zero.
double AudioPlayerService::positionSeconds()
{
    const double rate = m_player->rate();
    return rate > 0 ? static_cast<double>(m_player->framePosition(m_player->elapsedFrames())) / rate
                    : 0.0;
}

void AudioPlayerService::startProgressTimer()
{
    stopProgressTimer();
    m_progressTimer = m_clock.callAfter(tickInterval, this, [this] {
        m_progressTimer = 0;
        // Re-armed before tick(), which may stop the timer on a failed start; arming afterwards
        // would undo that. The id is zeroed first because the call it named has already fired.
        startProgressTimer();
        tick();
    });
}

void AudioPlayerService::stopProgressTimer()
{
    if (m_progressTimer != 0)
        m_clock.cancel(m_progressTimer);
    m_progressTimer = 0;
}

void AudioPlayerService::tick()
{
    if (!m_player)
        return;
    setPlaybackTime(positionSeconds());
    setPlaybackDuration(m_player->duration());
    if (const std::optional<FilePlaybackLevels> levels = m_engine->takeLevels()) {
        m_livePeakDB = levels->peakDB;
        m_liveAverageDB = levels->averageDB;
        m_liveMeter = levels->meter;
        m_liveDSPLoad = levels->dspLoad;
        Q_EMIT levelsChanged();
    }
    if (!m_player->isPlaying) {
        // The start failed: the file stays named.
        stopProgressTimer();
        // stop() would not do here, as it clears the current URL. The player object stays until
        // the next stop().
        setPlaying(false);
        resetLevels();
        setPlayError(notAnsweringOr(m_player->failure, kNoDevice));
    }
}

void AudioPlayerService::fileEnded(EngineFilePlayer *finishing, bool rangePlay)
{
    if (m_player != finishing)
        return;
    // A range that ends resets everything, so the play head returns to 0. A whole 10 s file that
    // ends leaves it at 10.
    if (rangePlay)
        stop();
    else
        fileFinished(finishing);
}

void AudioPlayerService::fileFinished(EngineFilePlayer *finishing)
{
    if (m_player != finishing)
        return;
    const double time = m_player ? m_player->duration() : m_playbackTime;
    setPlaybackTime(time); // the play head rests at the end
    setPlaying(false);
    setCurrentURL(std::nullopt);
    stopProgressTimer();
    dropPlayer();
    resetLevels();
}

void AudioPlayerService::engineConfigurationChanged()
{
    if (!m_player || !m_player->hasStarted || !m_player->isPlaying)
        return;
    // Moves the anchor to the frame last reached, so that rescheduling goes on from there and not
    // from where the play began. A player whose start failed is not revived.
    m_player->setAnchor(m_player->framePosition(m_player->lastElapsed()));
    m_player->reschedule();
}

void AudioPlayerService::dropPlayer()
{
    if (!m_player)
        return;
    // Not deleted at once: it may be the caller of the end being handled.
    m_player->onFinish = nullptr;
    m_player->deleteLater();
    m_player = nullptr;
}

void AudioPlayerService::resetLevels()
{
    // Read before the values are overwritten, so resetting levels already at rest sends no signal.
    const bool atRest = m_livePeakDB == -160 && m_liveAverageDB == -160 &&
                        m_liveMeter == SampleEditorMeter{} && !m_liveDSPLoad;
    m_livePeakDB = -160;
    m_liveAverageDB = -160;
    m_liveMeter = {};
    m_liveDSPLoad.reset();
    if (!atRest)
        Q_EMIT levelsChanged();
}

void AudioPlayerService::setPlaying(bool playing)
{
    if (m_isPlaying == playing)
        return;
    m_isPlaying = playing;
    Q_EMIT isPlayingChanged();
}

void AudioPlayerService::setCurrentURL(std::optional<QString> url)
{
    if (m_currentURL == url)
        return;
    m_currentURL = std::move(url);
    Q_EMIT currentURLChanged();
}

void AudioPlayerService::setPlaybackTime(double seconds)
{
    if (m_playbackTime == seconds)
        return;
    m_playbackTime = seconds;
    Q_EMIT playbackTimeChanged();
}

void AudioPlayerService::setPlaybackDuration(double seconds)
{
    if (m_playbackDuration == seconds)
        return;
    m_playbackDuration = seconds;
    Q_EMIT playbackDurationChanged();
}

} // namespace quillo
