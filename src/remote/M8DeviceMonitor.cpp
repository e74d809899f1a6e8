/*
 * Keeps a snapshot of the attached M8 devices and reports changes to one callback. Device events
 * and mount changes first update small caches that link block devices, mount points and volume
 * UUIDs, then schedule one delayed rescan. The rescan enumerates the devices, reads the mount
 * table, builds a new snapshot and delivers it with the volume events gathered since the last one.
 * The caches matter because a removed device or a vanished mount can no longer be looked up when
 * its notice arrives. Volumes without a known UUID are probed by a worker, whose result leads to
 * another rescan.
 */
#include "remote/M8DeviceMonitor.h"

#include "core/Clock.h"
#include "core/DiskProbe.h"
#include "platform/VolumeEvents.h"

#include <QLoggingCategory>

#include <algorithm>
#include <utility>

namespace quillo {

namespace {

Q_LOGGING_CATEGORY(lcDevices, "quillo.remote.devices")

const QString kM8ProductName = QStringLiteral("M8");

// A missing serial number on either side acts as a wildcard, so a device that reports none matches
// whichever one is wanted.
bool matches(const std::optional<QString> &entry, const std::optional<QString> &wanted)
{
    return !entry || !wanted || *entry == *wanted;
}

// A four-digit hex attribute such as "16c0"; 0 when absent or not a number.
int hexAttribute(const QString &value)
{
    bool ok = false;
    const int result = value.trimmed().toInt(&ok, 16);
    return ok ? result : 0;
}

bool isSerialProduct(int productID)
{
    return std::ranges::find(M8DeviceMonitor::kSerialProductIDs, productID) !=
           std::end(M8DeviceMonitor::kSerialProductIDs);
}

// True implies that device.usb has a value; callers dereference it on that ground.
bool isM8(const M8UdevDevice &device)
{
    return device.usb && device.usb->product == kM8ProductName;
}

// Packs bus, device number and minor into separate bit ranges: bus 1, device 5, minor 2 gives
// 0x0001000500000002. Sorting by it thus orders by bus first, then device number.
std::uint64_t attachmentID(const M8UdevUSBParent &usb, std::uint32_t minor)
{
    return (std::uint64_t(std::uint16_t(usb.busNumber)) << 48) |
           (std::uint64_t(std::uint16_t(usb.deviceNumber)) << 32) | minor;
}

// The mount of a block device (by device node, else by device number), first listed wins.
const MountEntry *mountOf(const M8UdevDevice &block, const QList<MountEntry> &mounts)
{
    for (const MountEntry &entry : mounts) {
        if (!block.devNode.isEmpty() && entry.source == block.devNode)
            return &entry;
        // Major 0 counts as unset here; without this check, a device lacking numbers could match a
        // mount entry whose numbers are also zero.
        if (block.devMajor != 0 && entry.deviceMajor == block.devMajor &&
            entry.deviceMinor == block.devMinor)
            return &entry;
    }
    return nullptr;
}

// Upper case on both paths lets one volume compare equal whether its UUID came from udev or the
// probe. The result is empty when neither knows it.
QString volumeUUID(const M8UdevDevice &block, const QHash<QString, QString> &probedUUIDs)
{
    if (!block.fsUUID.isEmpty())
        return block.fsUUID.toUpper();
    return probedUUIDs.value(block.sysPath).toUpper();
}

// Runs on a worker. Failures become an empty string, which the caller records as "no UUID" rather
// than as an error.
QString diskProbeUUID(const QString &devNode)
{
    if (!devNode.startsWith(QLatin1String("/dev/")) || devNode.contains(QLatin1String("/../")))
        return {};
    try {
        return DiskProbe::runDiskProbe(devNode).uuid;
    } catch (const std::exception &error) {
        qCInfo(lcDevices) << "No volume UUID for" << devNode << ":" << error.what();
        return {};
    }
}

} // namespace

std::optional<M8SerialDevice>
M8DeviceSnapshot::serialPort(const std::optional<QString> &serial) const
{
    for (const M8SerialDevice &port : serialPorts) {
        if (matches(port.serialNumber, serial))
            return port;
    }
    return std::nullopt;
}

std::optional<M8Volume> M8DeviceSnapshot::volume(const std::optional<QString> &serial) const
{
    for (const M8Volume &entry : volumes) {
        if (matches(entry.serialNumber, serial))
            return entry;
    }
    return std::nullopt;
}

std::optional<M8USBDevice>
M8DeviceSnapshot::diskModeDevice(const std::optional<QString> &serial) const
{
    for (const M8USBDevice &device : usbDevices) {
        // Both tests are needed: an M8 whose tty isn't listed yet has no serial port either, but
        // its serial-mode product ID keeps it from being taken for a disk.
        if (!device.hasSerialPort && !isSerialProduct(device.productID) &&
            matches(device.serialNumber, serial))
            return device;
    }
    return std::nullopt;
}

void M8VolumeEjectClassifier::markM8Volume(const QString &uuid)
{
    m8Volumes.insert(uuid);
    // An existing entry is left alone, because it may hold the false set by an unmount;
    // overwriting it would turn an eject into a removal while mounted.
    if (!mounted.contains(uuid))
        mounted.insert(uuid, true);
}

// Consumes what is known about the volume, so a second removal with the same UUID yields no event.
// Volumes never marked as an M8's are forgotten as well, but without an event.
std::optional<M8DeviceEvent> M8VolumeEjectClassifier::classify(const QString &uuid)
{
    const auto entry = mounted.constFind(uuid);
    if (entry == mounted.constEnd())
        return std::nullopt;
    const bool wasMounted = *entry;
    mounted.erase(entry);
    if (!m8Volumes.remove(uuid))
        return std::nullopt;
    return M8DeviceEvent{wasMounted ? M8DeviceEvent::Kind::volumeRemovedWhileMounted
                                    : M8DeviceEvent::Kind::volumeEjected,
                         uuid};
}

M8DeviceMonitor::M8DeviceMonitor(QObject *parent) : M8DeviceMonitor(Options{}, parent)
{}

M8DeviceMonitor::M8DeviceMonitor(Options options, QObject *parent)
    : QObject(parent),
      m_source(options.source ? std::move(options.source) : std::make_unique<LibUdevSource>()),
      m_clock(options.clock ? *options.clock : Clock::steady()),
      m_mountInfoPath(options.mountInfoPath),
      m_volumeEvents(options.volumeEvents ? *options.volumeEvents : VolumeEvents::instance()),
      m_probeUUID(options.probeUUID ? std::move(options.probeUUID) : diskProbeUUID)
{
    // The unique_ptr owns the source; a QObject parent left in place would delete it a second
    // time.
    m_source->setParent(nullptr);
}

M8DeviceMonitor::~M8DeviceMonitor() = default;

void M8DeviceMonitor::start()
{
    if (m_started)
        return;
    m_started = true;
    // The signals are connected before the first rescan, so changes announced from then on lead to
    // another one.
    connect(m_source.get(), &M8UdevSource::deviceEvent, this, &M8DeviceMonitor::deviceEvent);
    connect(&m_volumeEvents, &VolumeEvents::didMount, this,
            [this](const QString &path) { mountChanged(path, true); });
    connect(&m_volumeEvents, &VolumeEvents::didUnmount, this,
            [this](const QString &path) { mountChanged(path, false); });
    rescan();
}

// Works from its arguments alone and touches no monitor state, so equal input gives an equal
// snapshot.
M8DeviceSnapshot M8DeviceMonitor::scan(const QList<M8UdevDevice> &devices,
                                       const QList<MountEntry> &mounts,
                                       const QHash<QString, QString> &probedUUIDs)
{
    // Collected in a pass of its own, since a USB device may be listed before its tty and
    // hasSerialPort needs the complete set.
    QSet<QString> withSerialPort;
    for (const M8UdevDevice &device : devices) {
        if (device.subsystem == QLatin1String("tty") && device.usb)
            withSerialPort.insert(device.usb->sysPath);
    }

    M8DeviceSnapshot snapshot;
    for (const M8UdevDevice &device : devices) {
        if (device.subsystem == QLatin1String("tty")) {
            if (!isM8(device) || device.devNode.isEmpty())
                continue;
            const int productID = hexAttribute(device.usb->productID);
            // Ports must have the expected vendor ID, while the USB branch below lists an M8 with
            // a different one too, and rescan() logs it.
            if (hexAttribute(device.usb->vendorID) != kVendorID || !isSerialProduct(productID))
                continue;
            snapshot.serialPorts.append({attachmentID(*device.usb, device.devMinor), device.devNode,
                                         device.usb->serial, productID});
        } else if (device.subsystem == QLatin1String("usb")) {
            // The last test keeps just the entry that is itself the USB device, not one that
            // merely has it as a parent.
            if (device.devType != QLatin1String("usb_device") || !isM8(device) ||
                device.usb->sysPath != device.sysPath)
                continue;
            snapshot.usbDevices.append({attachmentID(*device.usb, 0), device.usb->serial,
                                        hexAttribute(device.usb->vendorID),
                                        hexAttribute(device.usb->productID),
                                        withSerialPort.contains(device.sysPath)});
        } else if (device.subsystem == QLatin1String("block")) {
            if (!isM8(device))
                continue;
            const MountEntry *mount = mountOf(device, mounts);
            const QString uuid = volumeUUID(device, probedUUIDs);
            if (!mount || uuid.isEmpty())
                continue;
            // A UUID found on several block devices is listed once, with the mount and serial
            // number of the first.
            const bool known = std::ranges::any_of(snapshot.volumes, [&](const M8Volume &volume) {
                return volume.volumeUUID == uuid;
            });
            if (!known)
                snapshot.volumes.append({uuid, mount->mountPoint, device.usb->serial});
        }
    }
    // A fixed order keeps a mere change in enumeration order from looking like a new snapshot in
    // rescan().
    const auto byRegistryID = [](const auto &a, const auto &b) {
        return a.registryID < b.registryID;
    };
    std::ranges::stable_sort(snapshot.serialPorts, byRegistryID);
    std::ranges::stable_sort(snapshot.usbDevices, byRegistryID);
    std::ranges::stable_sort(snapshot.volumes, [](const M8Volume &a, const M8Volume &b) {
        return a.volumeUUID < b.volumeUUID;
    });
    return snapshot;
}

void M8DeviceMonitor::deviceEvent(const QString &action, const M8UdevDevice &device)
{
    if (device.subsystem == QLatin1String("block") && action == QLatin1String("remove")) {
        // The cached UUID comes first, as a remove event may carry none; the event's own is the
        // fallback.
        QString uuid = m_blockUUIDs.take(device.sysPath);
        if (uuid.isEmpty())
            uuid = device.fsUUID.toUpper();
        m_probedUUIDs.remove(device.sysPath);
        // Forgetting the running probe makes its late result fail the ID check in
        // probeMissingUUIDs().
        m_probing.remove(device.sysPath);
        if (!uuid.isEmpty()) {
            // The event waits for the rescan, so the callback gets it together with a snapshot
            // taken after the removal.
            if (std::optional<M8DeviceEvent> event = m_ejects.classify(uuid))
                m_pendingEvents.append(*event);
        }
    }
    scheduleRescan();
}

void M8DeviceMonitor::mountChanged(const QString &mountPath, bool mounted)
{
    if (mounted) {
        const QList<MountEntry> mounts = readMounts();
        const MountEntry *entry = nullptr;
        for (const MountEntry &candidate : mounts) {
            if (candidate.mountPoint == mountPath)
                entry = &candidate; // the last one is on top
        }
        if (entry) {
            for (const M8UdevDevice &device : m_source->enumerate()) {
                if (device.subsystem != QLatin1String("block") ||
                    mountOf(device, {*entry}) == nullptr)
                    continue;
                m_mountSysPath.insert(mountPath, device.sysPath);
                const QString uuid = uuidOf(device);
                if (!uuid.isEmpty()) {
                    m_blockUUIDs.insert(device.sysPath, uuid);
                    // Recorded for volumes of other devices too; classify() later filters by the
                    // M8 marks.
                    m_ejects.mounted.insert(uuid, true);
                }
                break;
            }
        }
    } else {
        // The path is taken out before the search below, so a hit there means another mount point
        // of the same device. A card mounted at two places thus counts as unmounted only after the
        // second unmount.
        const QString sysPath = m_mountSysPath.take(mountPath);
        const QString uuid = m_blockUUIDs.value(sysPath);
        const bool mountedElsewhere =
            std::ranges::find(m_mountSysPath, sysPath) != m_mountSysPath.end();
        // After the device left sysfs this is a clean-up of a pulled card: nothing changes.
        if (!uuid.isEmpty() && !mountedElsewhere && m_source->exists(sysPath))
            m_ejects.mounted.insert(uuid, false);
    }
    scheduleRescan();
}

// The first change starts the delay and later ones join it without extending it, so a steady
// stream of events can't postpone the rescan forever.
void M8DeviceMonitor::scheduleRescan()
{
    if (m_rescanScheduled)
        return;
    m_rescanScheduled = true;
    m_clock.callAfter(kDebounce, this, [this] {
        // Cleared first, so a change noticed during the rescan can schedule the next one.
        m_rescanScheduled = false;
        rescan();
    });
}

void M8DeviceMonitor::rescan()
{
    const QList<M8UdevDevice> devices = m_source->enumerate();
    const QList<MountEntry> mounts = readMounts();
    M8DeviceSnapshot next = scan(devices, mounts, m_probedUUIDs);
    for (const M8UdevDevice &device : devices) {
        if (device.subsystem != QLatin1String("block") || !isM8(device))
            continue;
        const MountEntry *mount = mountOf(device, mounts);
        const QString uuid = uuidOf(device);
        if (!mount || uuid.isEmpty())
            continue;
        // Fills the caches for volumes that were mounted before start() or whose UUID was learned
        // late, so that their unmount or removal can still be classified.
        m_blockUUIDs.insert(device.sysPath, uuid);
        m_mountSysPath.insert(mount->mountPoint, device.sysPath);
    }
    for (const M8Volume &volume : next.volumes)
        m_ejects.markM8Volume(volume.volumeUUID);
    probeMissingUUIDs(devices, mounts);

    // Events are reported even if the snapshot is unchanged, for example when a card is pulled and
    // back within the delay.
    const QList<M8DeviceEvent> events = std::exchange(m_pendingEvents, {});
    if (next == m_snapshot && events.isEmpty())
        return;
    for (const M8USBDevice &device : next.usbDevices) {
        if (device.vendorID != kVendorID)
            qCInfo(lcDevices) << "A USB device named M8 has vendor ID" << Qt::hex
                              << device.vendorID;
    }
    // Stored before the callback runs, so snapshot() called from inside it returns the new state.
    m_snapshot = std::move(next);
    if (m_onChange)
        m_onChange(m_snapshot, events);
}

// An unreadable mount table leaves the volumes out of the snapshot, while serial ports and USB
// devices are still reported.
QList<MountEntry> M8DeviceMonitor::readMounts() const
{
    try {
        return MountTable::read(m_mountInfoPath);
    } catch (const MountTableError &error) {
        qCWarning(lcDevices) << "M8 volumes are not listed:" << error.what();
        return {};
    }
}

QString M8DeviceMonitor::uuidOf(const M8UdevDevice &block) const
{
    return volumeUUID(block, m_probedUUIDs);
}

void M8DeviceMonitor::probeMissingUUIDs(const QList<M8UdevDevice> &devices,
                                        const QList<MountEntry> &mounts)
{
    for (const M8UdevDevice &device : devices) {
        // Skips devices that already have a UUID, a finished probe or a running one, so repeated
        // rescans don't start duplicate probes.
        if (device.subsystem != QLatin1String("block") || !isM8(device) ||
            !device.fsUUID.isEmpty() || device.devNode.isEmpty() ||
            m_probedUUIDs.contains(device.sysPath) || m_probing.contains(device.sysPath) ||
            !mountOf(device, mounts))
            continue;
        // Without a udev database the UUID comes from the disk probe, off the GUI thread.
        const quint64 probeID = ++m_lastProbeID;
        m_probing.insert(device.sysPath, probeID);
        // The work captures copies of the probe and the node path, not the monitor, so it shares
        // no members with the GUI thread.
        m_workers.run([probe = m_probeUUID, devNode = device.devNode](
                          std::stop_token) { return probe(devNode).toUpper(); },
                      [this, sysPath = device.sysPath, probeID](const QString &uuid) {
                          // A device removed meanwhile may be back with another card at the same
                          // path.
                          if (m_probing.value(sysPath) != probeID)
                              return;
                          m_probing.remove(sysPath);
                          // An empty result is stored too, which stops a failed probe from being
                          // repeated at each rescan until the device is removed.
                          m_probedUUIDs.insert(sysPath, uuid);
                          if (!uuid.isEmpty())
                              scheduleRescan();
                      });
    }
}

} // namespace quillo
