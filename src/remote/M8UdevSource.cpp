/*
 * Turns libudev devices into plain M8UdevDevice values, as a list of the present ones and as a
 * signal for each event read from the monitor. Both paths go through record(), which copies the
 * text out while the udev_device is alive, and then through wanted(), so listing and events admit
 * the same kinds. The UdevMonitor supplies the context for the listing and the queue for the
 * events: without a context the list is empty and exists() is false, while without a watch just
 * the events are missing.
 */
#include "remote/M8UdevSource.h"

#include "platform/UdevMonitor.h"

#include <QLoggingCategory>

#include <sys/sysmacros.h>

#include <libudev.h>
#include <memory>

namespace quillo {

namespace {

Q_LOGGING_CATEGORY(lcUdev, "quillo.remote.udev")

QString text(const char *value)
{
    return value ? QString::fromUtf8(value) : QString();
}

// Keeps an absent attribute (nullopt) apart from one that is present but empty, a difference
// text() drops.
std::optional<QString> optionalText(const char *value)
{
    if (!value)
        return std::nullopt;
    return QString::fromUtf8(value);
}

int number(const char *value)
{
    // A missing attribute, text that is no decimal number and a value too large for int all give
    // 0.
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
    // The parent search skips the device itself, hence the test above. The parent is released
    // together with `device`, so it must be neither unreffed nor kept longer.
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
    // A disk or tty with no USB ancestor keeps `usb` empty. The attributes are read from sysfs, so
    // a removal event may find them gone, which leaves empty text, nullopt or 0.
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
    // The enumeration matches by subsystem alone and so also yields USB interfaces, which are
    // dropped here.
    if (device.subsystem == QLatin1String("usb"))
        return device.devType == QLatin1String("usb_device");
    return device.subsystem == QLatin1String("tty") || device.subsystem == QLatin1String("block");
}

} // namespace

LibUdevSource::LibUdevSource(QObject *parent)
    : M8UdevSource(parent),
      m_monitor(
          new UdevMonitor({{"tty", nullptr}, {"usb", "usb_device"}, {"block", nullptr}}, this))
{
    qRegisterMetaType<M8UdevDevice>();
    if (!m_monitor->context()) {
        qCWarning(lcUdev) << "M8 devices cannot be listed: udev is not available";
        return;
    }
    if (!m_monitor->isWatching()) {
        qCInfo(lcUdev) << "M8 devices are not watched: udev cannot be monitored";
        return;
    }
    connect(m_monitor, &UdevMonitor::readable, this, &LibUdevSource::receive);
}

LibUdevSource::~LibUdevSource() = default;

bool LibUdevSource::isWatching() const
{
    return m_monitor->isWatching();
}

QList<M8UdevDevice> LibUdevSource::enumerate()
{
    QList<M8UdevDevice> devices;
    struct udev *context = m_monitor->context();
    if (!context)
        return devices;
    udev_enumerate *enumerate = udev_enumerate_new(context);
    if (!enumerate)
        return devices;
    // Subsystem matches add up: a device passes when it belongs to one of the three.
    for (const char *subsystem : {"tty", "usb", "block"})
        udev_enumerate_add_match_subsystem(enumerate, subsystem);
    if (udev_enumerate_scan_devices(enumerate) >= 0) {
        udev_list_entry *entry = nullptr;
        udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate))
        {
            const UdevDevicePtr device(
                udev_device_new_from_syspath(context, udev_list_entry_get_name(entry)));
            if (!device)
                continue; // gone since the scan
            M8UdevDevice found = record(device.get());
            if (wanted(found))
                devices.append(std::move(found));
        }
    }
    // The list entries and their names belong to the enumerator, so it is released after the loop.
    udev_enumerate_unref(enumerate);
    return devices;
}

bool LibUdevSource::exists(const QString &sysPath)
{
    struct udev *context = m_monitor->context();
    if (!context)
        return false;
    // A udev_device can be made only for a path present in sysfs, so null means the device is
    // gone.
    const UdevDevicePtr device(udev_device_new_from_syspath(context, sysPath.toUtf8().constData()));
    return device != nullptr;
}

void LibUdevSource::receive()
{
    // Reads until next() gives null, as several events may be waiting by the time the socket is
    // reported readable.
    while (const UdevDevicePtr device = m_monitor->next()) {
        const M8UdevDevice found = record(device.get());
        if (wanted(found))
            Q_EMIT deviceEvent(text(udev_device_get_action(device.get())), found);
    }
}

} // namespace quillo
