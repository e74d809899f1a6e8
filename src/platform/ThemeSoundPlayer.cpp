/*
 * Plays named sounds one after another on a worker thread. play() appends a name under the mutex
 * and wakes run(), which takes names in order and hands each to playNow(); that finds the file,
 * decodes it and blocks until the output is done. The worker's stop token reaches both the wait
 * for names and the playback.
 */
#include "platform/ThemeSoundPlayer.h"

#include "platform/AudioOutput.h"
#include "platform/DecodedSound.h"
#include "platform/Log.h"
#include "platform/SoundTheme.h"

namespace quillo {

SoundPlayer &SoundPlayer::system()
{
    static ThemeSoundPlayer player;
    return player;
}

ThemeSoundPlayer::ThemeSoundPlayer()
    : m_worker([this](std::stop_token stop) { run(std::move(stop)); })
{}

ThemeSoundPlayer::~ThemeSoundPlayer()
{
    // The request wakes a wait in run() and reaches the playback through the token, so the join
    // does not have to wait for a new name.
    m_worker.request_stop();
    m_worker.join();
}

void ThemeSoundPlayer::play(const QString &name)
{
    const std::lock_guard lock(m_mutex);
    m_queue.append(name);
    m_queued.notify_one();
}

ThemeSoundPlayer::Outcome ThemeSoundPlayer::playNow(const QString &name, std::stop_token stop)
{
    const std::optional<QString> file = SoundTheme::find(name);
    if (!file) {
        qCDebug(lcPlatform) << "No sound named" << name;
        return Outcome::noSound;
    }
    QString whyNot;
    const std::optional<DecodedSound> sound = DecodedSound::read(*file, &whyNot);
    if (!sound) {
        qCWarning(lcPlatform) << "Cannot read the sound" << whyNot;
        return Outcome::unreadable;
    }
    if (!AudioOutput::playToEnd(*sound, std::move(stop), &whyNot)) {
        // playNow() can run on a caller's thread and on the worker at once, so the flag needs the
        // mutex.
        const std::lock_guard lock(m_mutex);
        if (!m_toldNoOutput) {
            m_toldNoOutput = true;
            qCInfo(lcPlatform) << "Sounds are not played:" << whyNot;
        }
        return Outcome::noOutput;
    }
    return Outcome::played;
}

void ThemeSoundPlayer::run(std::stop_token stop)
{
    while (true) {
        QString name;
        {
            std::unique_lock lock(m_mutex);
            // The wait returns the predicate's value, so it is false only when a stop was
            // requested and the queue is empty.
            if (!m_queued.wait(lock, stop, [this] { return !m_queue.isEmpty(); }))
                return;
            name = m_queue.takeFirst();
        }
        // The lock must be released by now: playNow() may take the same mutex, and play() would
        // otherwise block for the length of the sound.
        playNow(name, stop);
    }
}

} // namespace quillo
