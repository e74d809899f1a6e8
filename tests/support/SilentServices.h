#pragma once

#include "platform/SoundPlayer.h"
#include "platform/UserNotifier.h"

namespace quillo::test {

// A notifier and a sound player for models under test: both say nothing.
class SilentNotifier : public UserNotifier
{
public:
    void post(const QString &, const QString &) override {}
};

class SilentSounds : public SoundPlayer
{
public:
    void play(const QString &) override {}
};

} // namespace quillo::test
