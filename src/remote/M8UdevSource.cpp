#include "remote/M8UdevSource.h"

#include <QLoggingCategory>
#include <QSocketNotifier>

#include <sys/sysmacros.h>

#include <libudev.h>
#include <memory>

namespace quillo {

namespace {

Q_LOGGING_CATEGORY(lcUdev, "quillo.main.remote.udev")

struct DeviceUnref {
    void operator()(udev_device *device) const { udev_device_unref(device); }
};
using DevicePtr = std::unique_ptr<udev_device, DeviceUnref>;

QString text(const char *value)
{
    return value ? QString::fromUtf8(value) : QString();
}

std::optional<QString> optionalText(const char *value)
{
    if (!value)
        return std::nullopt;
    return QString::fromUtf8(value);
}

int number(const char *value)
{
    bool ok = false;
    const int result = text(value).trimmed().toInt(&ok);
    return ok ? result : 0;
}

// `device` itself when it is a usb_device, else its nearest usb_device ancestor (not owned).
udev_device *usbDeviceOf(udev_device *device)
{
    const char *subsystem = udev_device_get_subsystem(device);
    const char *devType = udev_device_get_devtype(device);
    if (subsystem && devType && qstrcmp(subsystem, "usb") == 0 &&
        qstrcmp(devType, "usb_device") == 0)
        return device;
    return udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_device");
}

M8UdevDevice record(udev_device *device)
{
    M8UdevDevice result;
    result.subsystem = text(udev_device_get_subsystem(device));
    result.devType = text(udev_device_get_devtype(device));
    result.sysPath = text(udev_device_get_syspath(device));
    result.devNode = text(udev_device_get_devnode(device));
    const dev_t devnum = udev_device_get_devnum(device);
    result.devMajor = major(devnum);
    result.devMinor = minor(devnum);
    result.fsUUID = text(udev_device_get_property_value(device, "ID_FS_UUID"));
    if (udev_device *usb = usbDeviceOf(device)) {
        M8UdevUSBParent parent;
        parent.sysPath = text(udev_device_get_syspath(usb));
        parent.vendorID = text(udev_device_get_sysattr_value(usb, "idVendor"));
        parent.productID = text(udev_device_get_sysattr_value(usb, "idProduct"));
        parent.product = optionalText(udev_device_get_sysattr_value(usb, "product"));
        parent.serial = optionalText(udev_device_get_sysattr_value(usb, "serial"));
        parent.busNumber = number(udev_device_get_sysattr_value(usb, "busnum"));
        parent.deviceNumber = number(udev_device_get_sysattr_value(usb, "devnum"));
        result.usb = parent;
    }
    return result;
}

bool wanted(const M8UdevDevice &device)
{
    if (device.subsystem == QLatin1String("usb"))
        return device.devType == QLatin1String("usb_device");
    return device.subsystem == QLatin1String("tty") || device.subsystem == QLatin1String("block");
}

} // namespace

LibUdevSource::LibUdevSource(QObject *parent) : M8UdevSource(parent)
{
    qRegisterMetaType<M8UdevDevice>();
    m_udev = udev_new();
    if (!m_udev) {
        qCWarning(lcUdev) << "M8 devices cannot be listed: udev is not available";
        return;
    }
    m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
    if (m_monitor &&
        udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "tty", nullptr) >= 0 &&
        udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "usb", "usb_device") >= 0 &&
        udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "block", nullptr) >= 0 &&
        udev_monitor_enable_receiving(m_monitor) >= 0) {
        m_notifier =
            new QSocketNotifier(udev_monitor_get_fd(m_monitor), QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &LibUdevSource::receive);
        return;
    }
    qCInfo(lcUdev) << "M8 devices are not watched: udev cannot be monitored";
    if (m_monitor)
        udev_monitor_unref(m_monitor);
    m_monitor = nullptr;
}

LibUdevSource::~LibUdevSource()
{
    delete m_notifier;
    if (m_monitor)
        udev_monitor_unref(m_monitor);
    if (m_udev)
        udev_unref(m_udev);
}

QList<M8UdevDevice> LibUdevSource::enumerate()
{
    QList<M8UdevDevice> devices;
    if (!m_udev)
        return devices;
    udev_enumerate *enumerate = udev_enumerate_new(m_udev);
    if (!enumerate)
        return devices;
    for (const char *subsystem : {"tty", "usb", "block"})
        udev_enumerate_add_match_subsystem(enumerate, subsystem);
    if (udev_enumerate_scan_devices(enumerate) >= 0) {
        udev_list_entry *entry = nullptr;
        udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate))
        {
            const DevicePtr device(
                udev_device_new_from_syspath(m_udev, udev_list_entry_get_name(entry)));
            if (!device)
                continue; // gone since the scan
            M8UdevDevice found = record(device.get());
            if (wanted(found))
                devices.append(std::move(found));
        }
    }
    udev_enumerate_unref(enumerate);
    return devices;
}

bool LibUdevSource::exists(const QString &sysPath)
{
    if (!m_udev)
        return false;
    const DevicePtr device(udev_device_new_from_syspath(m_udev, sysPath.toUtf8().constData()));
    return device != nullptr;
}

void LibUdevSource::receive()
{
    while (udev_device *raw = udev_monitor_receive_device(m_monitor)) {
        const DevicePtr device(raw);
        const M8UdevDevice found = record(device.get());
        if (wanted(found))
            Q_EMIT deviceEvent(text(udev_device_get_action(device.get())), found);
    }
}

} // namespace quillo
