#pragma once

#include <QString>

namespace quillo {

// Short system sounds (a completion chime). Any thread; returns at once and never fails: a
// name that names no sound, or no audio output, plays nothing.
class SoundPlayer
{
public:
    virtual ~SoundPlayer() = default;

    // Plays the system sound with this name ("Glass", …) once.
    virtual void play(const QString &name) = 0;

    // The player of this system (the freedesktop sound theme through the audio output).
    static SoundPlayer &system();
};

} // namespace quillo
