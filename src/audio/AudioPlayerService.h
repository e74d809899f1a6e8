#pragma once

#include "core/ModelWorkers.h"

#include <QObject>
#include <QString>

#include <optional>
#include <stop_token>

namespace quillo {

// A preview player for audio files: one file at a time, decoded and played on a worker thread.
// A screen may own one besides the application's shared one. GUI thread.
class AudioPlayerService : public QObject
{
    Q_OBJECT

public:
    explicit AudioPlayerService(QObject *parent = nullptr);
    // Asks the playback to stop; does not wait for the device.
    ~AudioPlayerService() override;

    bool isPlaying() const { return m_isPlaying; }
    // The file last asked to play; absent after stop().
    const std::optional<QString> &currentURL() const { return m_currentURL; }

    // Stops when `url` is the file playing; otherwise plays `url` from its start. A file that
    // cannot be opened leaves the player stopped.
    void toggle(const QString &url);
    void play(const QString &url);
    // Harmless when nothing plays.
    void stop();

Q_SIGNALS:
    void isPlayingChanged();
    void currentURLChanged();

private:
    void setPlaying(bool playing);
    void setCurrentURL(std::optional<QString> url);

    bool m_isPlaying = false;
    std::optional<QString> m_currentURL;
    std::stop_source m_playback;
    quint64 m_generation = 0;
    ModelWorkers m_workers{this};
};

} // namespace quillo
