#pragma once

#include <QObject>

struct udev;
struct udev_monitor;
class QSocketNotifier;

namespace quillo {

// Watches udev for sound devices coming, going or changing and posts each as an audio
// configuration change (AudioConfigurationEvents). Lives on a thread with an event loop.
class SoundDeviceWatcher : public QObject
{
    Q_OBJECT

public:
    explicit SoundDeviceWatcher(QObject *parent = nullptr);
    ~SoundDeviceWatcher() override;

    // False where udev cannot be watched (no netlink socket, as in some containers).
    bool isWatching() const { return m_monitor != nullptr; }

    // The one watcher of the process, made on first use on the calling thread.
    static void startShared();

private:
    void receive();

    struct udev *m_udev = nullptr;
    struct udev_monitor *m_monitor = nullptr;
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace quillo
