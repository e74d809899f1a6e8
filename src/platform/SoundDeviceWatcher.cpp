#include "platform/SoundDeviceWatcher.h"

#include "core/Log.h"
#include "platform/AudioStream.h"

#include <QSocketNotifier>

#include <libudev.h>

namespace quillo {

SoundDeviceWatcher::SoundDeviceWatcher(QObject *parent) : QObject(parent)
{
    m_udev = udev_new();
    if (!m_udev)
        return;
    m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
    if (m_monitor &&
        udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "sound", nullptr) >= 0 &&
        udev_monitor_enable_receiving(m_monitor) >= 0) {
        m_notifier =
            new QSocketNotifier(udev_monitor_get_fd(m_monitor), QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &SoundDeviceWatcher::receive);
        return;
    }
    qCInfo(lcCore) << "Sound devices are not watched: udev cannot be monitored";
    if (m_monitor)
        udev_monitor_unref(m_monitor);
    m_monitor = nullptr;
}

SoundDeviceWatcher::~SoundDeviceWatcher()
{
    delete m_notifier;
    if (m_monitor)
        udev_monitor_unref(m_monitor);
    if (m_udev)
        udev_unref(m_udev);
}

void SoundDeviceWatcher::receive()
{
    // One change for however many events arrived together.
    bool changed = false;
    while (udev_device *device = udev_monitor_receive_device(m_monitor)) {
        changed = true;
        udev_device_unref(device);
    }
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
