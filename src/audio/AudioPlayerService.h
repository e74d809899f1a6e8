#pragma once

#include "audio/ChipStreamCommand.h"
#include "core/Clock.h"
#include "platform/AudioStream.h"
#include "samples/dsp/SampleEditorMeter.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace quillo {

class ChipOutput;
class ChipStreamPlayer;
class ChipStreamTransport;
class EngineFilePlayer;
class FilePlaybackEngine;

// The preview player: screens and models play audio files through it, from a start time or over
// a range, once or looping, with a play head and live levels refreshed 30 times a second. The
// browse model shares one with its previews; other screens may own their own. Starting anything
// stops what played before. GUI thread.
class AudioPlayerService : public QObject
{
    Q_OBJECT

public:
    explicit AudioPlayerService(QObject *parent = nullptr);
    // With the streams to play through and the clock of the progress ticks and idle stops.
    AudioPlayerService(AudioStreamFactory streams, Clock &clock, QObject *parent = nullptr);
    ~AudioPlayerService() override;

    bool isPlaying() const { return m_isPlaying; }
    // The file playing, or the one whose play failed to start; absent after stop() and an end.
    const std::optional<QString> &currentURL() const { return m_currentURL; }
    double playbackTime() const { return m_playbackTime; }
    double playbackDuration() const { return m_playbackDuration; }
    float livePeakDB() const { return m_livePeakDB; }
    float liveAverageDB() const { return m_liveAverageDB; }
    const SampleEditorMeter &liveMeter() const { return m_liveMeter; }
    // Render time as a fraction of real time: average, peak.
    std::optional<std::pair<float, float>> liveDSPLoad() const { return m_liveDSPLoad; }
    std::optional<QString> streamError() const { return m_streamError; }
    // Why the latest file play could not sound (no sound device could be opened); cleared by
    // the next play and by stop(), and by itself once the audio system answers again or, for
    // kNoDevice, once a device comes.
    std::optional<QString> playError() const { return m_playError; }
    static inline const QString kNoDevice =
        QStringLiteral("Cannot play: no sound device could be opened.");
    bool isStreamJumping() const { return m_isStreamJumping; }
    // While the stream's helper emulates without sound: the seconds it has reached. Changes with
    // isStreamJumpingChanged.
    std::optional<double> streamCatchUp() const { return m_streamCatchUp; }
    // A mute or chip change sent to the stream is not heard yet (ChipStreamPlayer::isChanging).
    bool isStreamChanging() const;
    // Whether the player plays through a chip stream (which it does from playChipStream() until
    // the stream stops).
    bool hasChipStream() const { return m_stream != nullptr; }
    // The running chip stream, for its jumps (song, model); none without one.
    ChipStreamPlayer *stream() const { return m_stream; }

    // The file player of the current play, and the engine (made by the first play).
    EngineFilePlayer *player() const { return m_player; }
    FilePlaybackEngine *engine() const { return m_engine.get(); }

    // The screens' loop switch: loops whole-file plays, also the one playing.
    bool loopsWholeFiles() const { return m_loopsWholeFiles; }
    void setLoopsWholeFiles(bool loops);

    // Plays the range [start, start + duration) when duration > 0, else the whole file from
    // `start`. A file that cannot be opened leaves the player stopped, without a message.
    void play(const QString &url, double start = 0, std::optional<double> duration = {},
              bool loop = false);
    // A row's play button: stops `url` when it plays, else plays it whole from 0.
    void toggle(const QString &url);
    // Stops everything and resets the published state. Harmless when nothing plays.
    void stop();
    // Moves the play head (clamped to the file).
    void seek(double seconds);

    // Plays a chip tune from a helper the caller launched: `commands`, then the range (looping
    // as whole files do) and a seek to `start` (else `rangeStart`). A stream that does not start
    // leaves the player stopped with its message in streamError().
    void playChipStream(const QString &url, std::shared_ptr<ChipStreamTransport> transport,
                        const std::vector<ChipStreamCommand> &commands, std::optional<double> start,
                        double rangeStart, double rangeEnd);
    // Forwards one command to the running chip stream; nothing without one.
    void send(const ChipStreamCommand &command);
    // Moves the running chip stream's range, sent with the loop flag and kept for a later
    // change of the flag; nothing without a stream.
    void setStreamRange(double start, double end);
    // The chip output streams play through (tests); the process's shared one by default.
    void setChipOutput(ChipOutput *output) { m_chipOutput = output; }

Q_SIGNALS:
    void isPlayingChanged();
    void currentURLChanged();
    void playbackTimeChanged();
    void playbackDurationChanged();
    void levelsChanged(); // livePeakDB, liveAverageDB, liveMeter, liveDSPLoad
    void streamErrorChanged();
    void playErrorChanged();
    void isStreamJumpingChanged();
    void isStreamChangingChanged();

private:
    FilePlaybackEngine &fileEngine();
    void startProgressTimer();
    void stopProgressTimer();
    void tick();
    void fileEnded(EngineFilePlayer *finishing, bool rangePlay);
    void fileFinished(EngineFilePlayer *finishing);
    void engineConfigurationChanged();
    void dropPlayer();
    void streamStopped(ChipStreamPlayer *stream);
    void streamProgressed(ChipStreamPlayer *stream);
    void resetLevels();
    void setPlaying(bool playing);
    void setCurrentURL(std::optional<QString> url);
    void setPlaybackTime(double seconds);
    void setStreamError(std::optional<QString> error);
    void setPlayError(std::optional<QString> error);
    void setStreamJumping(bool jumping, std::optional<double> catchUp = std::nullopt);
    void setPlaybackDuration(double seconds);
    double positionSeconds();

    AudioStreamFactory m_streams;
    Clock &m_clock;
    bool m_isPlaying = false;
    std::optional<QString> m_currentURL;
    double m_playbackTime = 0;
    double m_playbackDuration = 0;
    float m_livePeakDB = -160;
    float m_liveAverageDB = -160;
    SampleEditorMeter m_liveMeter;
    std::optional<std::pair<float, float>> m_liveDSPLoad;
    EngineFilePlayer *m_player = nullptr; // a child; dropped with deleteLater
    std::unique_ptr<FilePlaybackEngine> m_engine;
    bool m_playsRange = false;
    Clock::CallId m_progressTimer = 0;
    bool m_loopsWholeFiles = false;
    std::optional<QString> m_streamError;
    std::optional<QString> m_playError;
    ChipOutput *m_chipOutput = nullptr;
    ChipStreamPlayer *m_stream = nullptr; // a child; dropped with deleteLater
    std::pair<double, double> m_streamRange{0, 3600};
    bool m_isStreamJumping = false;
    std::optional<double> m_streamCatchUp;
};

} // namespace quillo
