#include "audio/AudioPlayerService.h"

#include "platform/AudioOutput.h"
#include "platform/DecodedSound.h"

namespace quillo {

AudioPlayerService::AudioPlayerService(QObject *parent) : QObject(parent)
{}

AudioPlayerService::~AudioPlayerService() = default;

void AudioPlayerService::toggle(const QString &url)
{
    if (m_isPlaying && m_currentURL == url) {
        stop();
        return;
    }
    play(url);
}

void AudioPlayerService::play(const QString &url)
{
    m_playback.request_stop();
    m_playback = std::stop_source();
    const quint64 generation = ++m_generation;
    setCurrentURL(url);
    setPlaying(true);
    const ModelWorkers::Poster post = m_workers.poster();
    m_workers.run(m_playback, [this, post, generation, url](std::stop_token stop) {
        if (const std::optional<DecodedSound> sound = DecodedSound::read(url))
            AudioOutput::playToEnd(*sound, stop);
        // Ended, stopped, unreadable or no device: not playing any more.
        post([this, generation] {
            if (generation == m_generation)
                setPlaying(false);
        });
    });
}

void AudioPlayerService::stop()
{
    ++m_generation;
    m_playback.request_stop();
    setPlaying(false);
    setCurrentURL(std::nullopt);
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

} // namespace quillo
