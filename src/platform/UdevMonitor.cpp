/*
 * Watches udev through a netlink monitor whose descriptor a socket notifier turns into the
 * readable signal, after which next takes the devices. Construction either sets up monitor and
 * notifier together or drops the monitor, which next and isWatching then see as null.
 */
#include "platform/UdevMonitor.h"

#include <QSocketNotifier>

#include <libudev.h>

namespace quillo {

void UdevDeviceUnref::operator()(udev_device *device) const
{
    udev_device_unref(device);
}

UdevMonitor::UdevMonitor(std::initializer_list<Match> matches, QObject *parent) : QObject(parent)
{
    m_udev = udev_new();
    if (!m_udev)
        return;
    m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
    bool ready = m_monitor != nullptr;
    for (const Match &match : matches)
        ready = ready && udev_monitor_filter_add_match_subsystem_devtype(m_monitor, match.first,
                                                                         match.second) >= 0;
    if (ready && udev_monitor_enable_receiving(m_monitor) >= 0) {
        m_notifier =
            new QSocketNotifier(udev_monitor_get_fd(m_monitor), QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &UdevMonitor::readable);
        return;
    }
    // The udev context is kept here, so context() still works without a monitor.
    if (m_monitor)
        udev_monitor_unref(m_monitor);
    m_monitor = nullptr;
}

UdevMonitor::~UdevMonitor()
{
    // The notifier goes first because it watches the descriptor that the monitor owns.
    delete m_notifier;
    if (m_monitor)
        udev_monitor_unref(m_monitor);
    if (m_udev)
        udev_unref(m_udev);
}

UdevDevicePtr UdevMonitor::next()
{
    return UdevDevicePtr(m_monitor ? udev_monitor_receive_device(m_monitor) : nullptr);
}

} // namespace quillo
