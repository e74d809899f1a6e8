#include "platform/SoundDeviceWatcher.h"

#include "platform/AudioStream.h"
#include "platform/Log.h"
#include "platform/UdevMonitor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>

#include <sys/stat.h>

#include <cstring>
#include <libudev.h>

namespace quillo {

namespace {

// The sound server's socket: the first local one PULSE_SERVER names, else the one in
// XDG_RUNTIME_DIR (PulseAudio and PipeWire's PulseAudio server alike).
QString serverSocketPath()
{
    const QString named = qEnvironmentVariable("PULSE_SERVER");
    if (!named.isEmpty()) {
        for (QString server : named.split(u' ', Qt::SkipEmptyParts)) {
            if (server.startsWith(QLatin1String("unix:")))
                server.remove(0, 5);
            if (server.startsWith(u'/'))
                return server;
        }
        return {};
    }
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return runtime.isEmpty() ? QString() : runtime + QStringLiteral("/pulse/native");
}

ino_t socketNode(const QString &path)
{
    struct stat info {
    };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISSOCK(info.st_mode))
        return 0;
    return info.st_ino;
}

} // namespace

SoundDeviceWatcher::SoundDeviceWatcher(QObject *parent)
    : QObject(parent), m_monitor(new UdevMonitor({{"sound", nullptr}}, this))
{
    watchServer();
    if (!m_monitor->isWatching()) {
        qCInfo(lcPlatform) << "Sound devices are not watched: udev cannot be monitored";
        return;
    }
    connect(m_monitor, &UdevMonitor::readable, this, &SoundDeviceWatcher::receive);
}

SoundDeviceWatcher::~SoundDeviceWatcher() = default;

bool SoundDeviceWatcher::isWatching() const
{
    return m_monitor->isWatching();
}

void SoundDeviceWatcher::receive()
{
    // One change for however many events arrived together.
    bool changed = false;
    bool added = false;
    while (const UdevDevicePtr device = m_monitor->next()) {
        changed = true;
        const char *action = udev_device_get_action(device.get());
        added = added || (action && std::strcmp(action, "add") == 0);
    }
    if (changed)
        AudioConfigurationEvents::shared().post();
    if (added)
        AudioConfigurationEvents::shared().postDevicesArrived();
}

void SoundDeviceWatcher::watchServer()
{
    const QString socket = serverSocketPath();
    if (m_files && socket == m_socket)
        return;
    delete m_files;
    m_files = nullptr;
    m_socket = socket;
    if (m_socket.isEmpty())
        return;
    m_socketNode = socketNode(m_socket);
    m_files = new QFileSystemWatcher(this);
    connect(m_files, &QFileSystemWatcher::directoryChanged, this,
            &SoundDeviceWatcher::serverFolderChanged);
    serverFolderChanged();
}

void SoundDeviceWatcher::serverFolderChanged()
{
    // The socket's folder once it is there, else the folder above (XDG_RUNTIME_DIR, where a
    // server makes its folder); a folder removed drops out of the watch.
    const QString folder = QFileInfo(m_socket).absolutePath();
    const QString watched = QFileInfo::exists(folder) ? folder : QFileInfo(folder).absolutePath();
    const QStringList current = m_files->directories();
    if (current != QStringList{watched}) {
        if (!current.isEmpty())
            m_files->removePaths(current);
        if (QFileInfo::exists(watched))
            m_files->addPath(watched);
    }
    const ino_t node = socketNode(m_socket);
    const bool started = node != 0 && node != m_socketNode;
    m_socketNode = node;
    if (!started)
        return;
    qCInfo(lcPlatform) << "A sound server started at" << m_socket;
    AudioConfigurationEvents::shared().post();
    AudioConfigurationEvents::shared().postDevicesArrived();
}

void SoundDeviceWatcher::startShared()
{
    // Kept for the life of the process; a server named anew since is watched for instead.
    static SoundDeviceWatcher *watcher = nullptr;
    if (watcher)
        watcher->watchServer();
    else
        watcher = new SoundDeviceWatcher;
}

} // namespace quillo
