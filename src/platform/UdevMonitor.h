#pragma once

#include <QObject>

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

struct udev;
struct udev_device;
struct udev_monitor;
class QSocketNotifier;

namespace quillo {

struct UdevDeviceUnref {
    void operator()(udev_device *device) const;
};
using UdevDevicePtr = std::unique_ptr<udev_device, UdevDeviceUnref>;

// A udev context and its "udev" netlink monitor for the given subsystems (and device types),
// read on the event loop of the thread it lives on. `readable` says events wait; `next` takes
// them one by one. Without udev, or without a netlink socket (as in some containers), it
// watches nothing; the context may still list devices.
class UdevMonitor : public QObject
{
    Q_OBJECT

public:
    // A subsystem, and a device type or null for any.
    using Match = std::pair<const char *, const char *>;

    explicit UdevMonitor(std::initializer_list<Match> matches, QObject *parent = nullptr);
    ~UdevMonitor() override;

    // Null where udev is not available.
    struct udev *context() const { return m_udev; }
    bool isWatching() const { return m_monitor != nullptr; }
    // The next waiting event's device, or null when none waits.
    UdevDevicePtr next();

Q_SIGNALS:
    void readable();

private:
    struct udev *m_udev = nullptr;
    struct udev_monitor *m_monitor = nullptr;
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace quillo
