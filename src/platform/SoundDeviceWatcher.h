#pragma once

#include <QObject>
#include <QString>

#include <sys/types.h>

class QFileSystemWatcher;

namespace quillo {

class UdevMonitor;

// Watches udev for sound devices coming, going or changing and posts each as an audio
// configuration change (AudioConfigurationEvents); a device added, or a sound server's socket
// made anew (a server started: PULSE_SERVER's socket, else the PulseAudio or PipeWire socket of
// XDG_RUNTIME_DIR), is posted as devices arrived as well. Lives on a thread with an event loop.
class SoundDeviceWatcher : public QObject
{
public:
    explicit SoundDeviceWatcher(QObject *parent = nullptr);
    ~SoundDeviceWatcher() override;

    // False where udev cannot be watched (no netlink socket, as in some containers).
    bool isWatching() const;
    // The sound server's socket watched for; empty when there is none to watch.
    const QString &serverSocket() const { return m_socket; }

    // The one watcher of the process, made on first use on the calling thread; each later call
    // follows a sound server named anew (PULSE_SERVER or XDG_RUNTIME_DIR changed).
    static void startShared();

private:
    void receive();
    // Watches the socket the environment names now, unless it is watched already.
    void watchServer();
    void serverFolderChanged();

    UdevMonitor *m_monitor;
    QFileSystemWatcher *m_files = nullptr;
    QString m_socket;
    ino_t m_socketNode = 0; // the socket's inode as last seen; 0 while there is none
};

} // namespace quillo
