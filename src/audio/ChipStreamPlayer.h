#pragma once

#include "audio/ChipStream.h"
#include "audio/ChipStreamCommand.h"
#include "core/ModelWorkers.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillo {

class ChipOutput;

// Plays one chip tune live while its helper program renders it: sends the helper's commands,
// reads its blocks on a worker into the stream's ring, and publishes the playing state.
// Jumps (seek, song, model) start a new epoch, so stale audio is dropped and what is buffered
// fades out within 5 ms. A failure of the helper or of the output stops the player with its
// text. The preview player owns one per chip tune it starts. GUI thread.
class ChipStreamPlayer : public QObject
{
    Q_OBJECT

public:
    // With `output`, streams are drained (and positions published) by it; without, nothing
    // drains the ring: the reader fills it to its high-water mark and waits.
    explicit ChipStreamPlayer(ChipOutput *output, QObject *parent = nullptr);
    // Stops (the helper is shut down on a worker; a quit waits for it).
    ~ChipStreamPlayer() override;

    bool isPlaying() const { return m_isPlaying; }
    // Seconds within the tune of the last frame the output played.
    double position() const { return m_position; }
    // From a jump until the helper's first audio of the new epoch is in the ring, and while the
    // helper tells that it emulates without sound.
    bool isJumping() const { return m_isJumping; }
    // The seconds of the tune that catch-up has reached; changes with isJumpingChanged.
    std::optional<double> catchUp() const { return m_catchUp; }
    // From a mute or a chip change sent until the output plays the helper's first audio with it
    // (and every change sent since).
    bool isChanging() const { return m_heardMark != m_mark; }
    const std::optional<QString> &error() const { return m_error; }
    const std::optional<QString> &currentURL() const { return m_currentURL; }
    const std::shared_ptr<ChipStream> &stream() const { return m_stream; }
    quint32 epoch() const { return m_epoch; }

    // Stops what plays, writes `commands` to the helper before any request for audio, and plays
    // `url` from `transport` (already started). `onEnded` runs once when the tune ends by itself,
    // after isPlaying went false.
    void start(const QString &url, std::shared_ptr<ChipStreamTransport> transport,
               const std::vector<ChipStreamCommand> &commands,
               std::function<void()> onEnded = nullptr);
    // Publishes `error` when given. Harmless when idle.
    void stop(std::optional<QString> error = std::nullopt);
    // For `range` and `mute`; nothing without a stream. A mute is a change (isChanging).
    void send(const ChipStreamCommand &command);
    // Jumps; nothing without a stream.
    void seek(double seconds);
    void selectSong(int number);
    void selectModel(ChipStreamCommand::Model model);

Q_SIGNALS:
    void isPlayingChanged();
    void positionChanged();
    void isJumpingChanged();
    void isChangingChanged();
    void errorChanged();
    void currentURLChanged();

private:
    // Flushes the ring for a new epoch and returns it.
    quint32 beginJump();
    // Marks what was sent as a change on its way.
    void sendMark();
    void setHeardMark(quint32 mark);
    void tick();
    void setPlaying(bool playing);
    void setPosition(double position);
    void setJumping(bool jumping, std::optional<double> catchUp = std::nullopt);
    void setError(std::optional<QString> error);
    void setCurrentURL(std::optional<QString> url);

    ChipOutput *const m_output;
    bool m_isPlaying = false;
    double m_position = 0;
    bool m_isJumping = false;
    std::optional<double> m_catchUp;
    std::optional<QString> m_error;
    std::optional<QString> m_currentURL;
    std::shared_ptr<ChipStream> m_stream;
    QTimer m_ticker;
    quint32 m_epoch = 0;
    quint32 m_mark = 0;      // of the last change sent
    quint32 m_heardMark = 0; // of the last change heard
    std::function<void()> m_onEnded;
    // The reader and the helpers' shutdowns.
    ModelWorkers m_workers{this};
};

} // namespace quillo
