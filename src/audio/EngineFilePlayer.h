#pragma once

#include "audio/FilePlaybackEngine.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace quillo {

// The readable frame count of a player's file, computed at most once, on the queue.
struct DecodedFrames {
    std::optional<qint64> frames;
};

// Plays one opened audio file on a FilePlaybackEngine: from a start frame, within a window (the
// whole file or a range), once or looping the window without end, with frame-exact positions.
// Each start or stop advances the engine's generation, so queued work and callbacks of an older
// start (or of an older player on the same engine) do nothing. GUI thread.
class EngineFilePlayer : public QObject
{
public:
    // Opens `path` (openAudioFileForReading); throws its AudioFileError.
    EngineFilePlayer(const QString &path, FilePlaybackEngine &engine, QObject *parent = nullptr);

    double duration() const { return m_duration; }
    double rate() const { return m_rate; }
    qint64 length() const { return m_length; }
    qint64 windowStart() const { return m_windowStart; }
    qint64 windowEnd() const { return m_windowEnd; }
    qint64 anchor() const { return m_anchor; }
    std::optional<qint64> end() const { return m_end; }
    qint64 lastElapsed() const { return m_lastElapsed; }

    // Called when playback ends by itself (not after stop(), a failed start or a newer start).
    std::function<void()> onFinish;
    bool isPlaying = false;
    bool hasStarted = false;
    int numberOfLoops = 0; // 0 plays once, -1 loops the window without end
    // Why the last start failed to open or start the output.
    QString failure;

    void setRange(double startSeconds, double durationSeconds);
    void seek(double seconds);
    void setAnchor(qint64 frame) { m_anchor = frame; }
    // Starts a new generation from the anchor (play, seek while playing, restart).
    void reschedule();
    void stop();
    void loopModeChanged();

    qint64 elapsedFrames();
    qint64 framePosition(qint64 elapsed) const;

    // Reports from queued work, on the GUI thread.
    void applyReadableLength(qint64 frames);
    void prepareFailed(qint64 generation, const QString &whyNot);
    void finish(qint64 generation, qint64 endingToken);

private:
    qint64 spanFrames() const { return m_windowEnd - m_windowStart; }
    // A call that runs finish() with these values on the GUI thread while this player lives.
    std::function<void()> finishCall(qint64 generation, qint64 endingToken);

    FilePlaybackEngine &m_engine;
    std::shared_ptr<AudioFile> m_file;
    std::shared_ptr<DecodedFrames> m_decoded = std::make_shared<DecodedFrames>();
    double m_duration = 0;
    double m_rate = 0;
    qint64 m_length = 0;
    qint64 m_windowStart = 0;
    qint64 m_windowEnd = 0;
    qint64 m_anchor = 0;
    std::optional<qint64> m_end;
    qint64 m_generation = 0;
    qint64 m_endingToken = 0;
    bool m_endingQueued = false;
    qint64 m_lastElapsed = 0;
};

} // namespace quillo
