#pragma once

#include "platform/SoundPlayer.h"

#include <QStringList>

#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

namespace quillo {

// Plays sounds of the freedesktop sound theme (SoundTheme) through the default audio output.
// play() queues the sound for the player's own thread; playNow() does the whole work on the
// caller's thread. A missing output device is logged once per player.
class ThemeSoundPlayer final : public SoundPlayer
{
public:
    enum class Outcome {
        played,     // handed to the output device and played to its end (or stopped)
        noSound,    // the name names no sound of the theme
        unreadable, // the sound file could not be decoded
        noOutput,   // no output device, or the device refused the stream
    };

    ThemeSoundPlayer();
    // Stops the sound that plays and drops the queued ones.
    ~ThemeSoundPlayer() override;

    void play(const QString &name) override;

    // Finds, decodes and plays the sound named `name`; blocking.
    Outcome playNow(const QString &name, std::stop_token stop = {});

private:
    void run(std::stop_token stop);

    std::mutex m_mutex;
    std::condition_variable_any m_queued;
    QStringList m_queue;
    bool m_toldNoOutput = false;
    std::jthread m_worker; // last: starts after the members it uses exist
};

} // namespace quillo
