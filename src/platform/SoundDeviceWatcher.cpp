#include "platform/SoundDeviceWatcher.h"

#include "platform/AudioStream.h"
#include "platform/Log.h"
#include "platform/UdevMonitor.h"

namespace quillo {

SoundDeviceWatcher::SoundDeviceWatcher(QObject *parent)
    : QObject(parent), m_monitor(new UdevMonitor({{"sound", nullptr}}, this))
{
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
    while (m_monitor->next())
        changed = true;
    if (changed)
        AudioConfigurationEvents::shared().post();
}

void SoundDeviceWatcher::startShared()
{
    // Kept for the life of the process.
    static const SoundDeviceWatcher *watcher = new SoundDeviceWatcher;
    Q_UNUSED(watcher);
}

} // namespace quillo
