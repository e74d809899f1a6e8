#pragma once

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <optional>

namespace quillo {

class UdevMonitor;

// The USB device (subsystem "usb", type "usb_device") at or above a device in sysfs, with the
// attributes as the kernel shows them (idVendor and idProduct are four hex digits).
struct M8UdevUSBParent {
    QString sysPath;
    QString vendorID;
    QString productID;
    std::optional<QString> product;
    std::optional<QString> serial;
    int busNumber = 0;
    int deviceNumber = 0;

    friend bool operator==(const M8UdevUSBParent &, const M8UdevUSBParent &) = default;
};

// One udev device of the subsystems the M8 monitor looks at: "tty", "usb" (type "usb_device")
// and "block".
struct M8UdevDevice {
    QString subsystem;
    QString devType;
    QString sysPath;
    QString devNode; // "/dev/ttyACM0", "/dev/sda1"; empty when there is none
    quint32 devMajor = 0;
    quint32 devMinor = 0;
    QString fsUUID; // the ID_FS_UUID property as stored; empty when absent
    std::optional<M8UdevUSBParent> usb;

    friend bool operator==(const M8UdevDevice &, const M8UdevDevice &) = default;
};

// Where the M8 monitor learns about devices: an enumeration of the present ones and an event for
// each one added, removed or changed. Lives on the GUI thread.
class M8UdevSource : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The present tty, usb_device and block devices.
    virtual QList<M8UdevDevice> enumerate() = 0;
    // Whether the device at `sysPath` is still in sysfs.
    virtual bool exists(const QString &sysPath) = 0;

Q_SIGNALS:
    // `action` as udev names it: "add", "remove", "change", "bind", ...
    void deviceEvent(const QString &action, const quillo::M8UdevDevice &device);
};

// The real source: libudev's enumerator and its "udev" netlink monitor on a socket notifier.
class LibUdevSource final : public M8UdevSource
{
public:
    explicit LibUdevSource(QObject *parent = nullptr);
    ~LibUdevSource() override;

    QList<M8UdevDevice> enumerate() override;
    bool exists(const QString &sysPath) override;

    // False where udev cannot be monitored (no netlink socket, as in some containers); the
    // enumeration still works.
    bool isWatching() const;

private:
    void receive();

    UdevMonitor *m_monitor;
};

} // namespace quillo

Q_DECLARE_METATYPE(quillo::M8UdevDevice)
