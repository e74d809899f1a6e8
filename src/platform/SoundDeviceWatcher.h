#pragma once

#include <QObject>

namespace quillo {

class UdevMonitor;

// Watches udev for sound devices coming, going or changing and posts each as an audio
// configuration change (AudioConfigurationEvents). Lives on a thread with an event loop.
class SoundDeviceWatcher : public QObject
{
public:
    explicit SoundDeviceWatcher(QObject *parent = nullptr);
    ~SoundDeviceWatcher() override;

    // False where udev cannot be watched (no netlink socket, as in some containers).
    bool isWatching() const;

    // The one watcher of the process, made on first use on the calling thread.
    static void startShared();

private:
    void receive();

    UdevMonitor *m_monitor;
};

} // namespace quillo
