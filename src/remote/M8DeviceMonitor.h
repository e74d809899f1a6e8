#pragma once

#include "core/ModelWorkers.h"
#include "core/MountTable.h"
#include "remote/M8UdevSource.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace quillo {

class Clock;
class VolumeEvents;

// The M8's USB serial port (present while the M8 runs normally).
struct M8SerialDevice {
    std::uint64_t registryID = 0; // unique per attachment: bus, device number, tty minor
    QString path;                 // the tty's device node
    std::optional<QString> serialNumber;
    int productID = 0;

    friend bool operator==(const M8SerialDevice &, const M8SerialDevice &) = default;
};

// The M8 as a USB device (present in every mode).
struct M8USBDevice {
    std::uint64_t registryID = 0; // unique per attachment: bus and device number
    std::optional<QString> serialNumber;
    int vendorID = 0;  // 0 when absent
    int productID = 0; // 0 when absent
    bool hasSerialPort = false;

    friend bool operator==(const M8USBDevice &, const M8USBDevice &) = default;
};

// A mounted card volume of the M8 (present in USB disk mode).
struct M8Volume {
    QString volumeUUID; // upper case
    QString mountPath;
    std::optional<QString> serialNumber; // of the USB device holding the volume

    friend bool operator==(const M8Volume &, const M8Volume &) = default;
};

// The M8 devices attached right now. Ports and USB devices sorted by registryID, volumes by UUID.
struct M8DeviceSnapshot {
    QList<M8SerialDevice> serialPorts;
    QList<M8USBDevice> usbDevices;
    QList<M8Volume> volumes;

    // The first entry whose serial number equals `serial`, or where either is absent.
    std::optional<M8SerialDevice> serialPort(const std::optional<QString> &serial) const;
    std::optional<M8Volume> volume(const std::optional<QString> &serial) const;
    // The first matching USB device without a serial port and without a serial-mode product ID:
    // the M8 showing up as a USB disk.
    std::optional<M8USBDevice> diskModeDevice(const std::optional<QString> &serial) const;

    friend bool operator==(const M8DeviceSnapshot &, const M8DeviceSnapshot &) = default;
};

// How an M8 volume went away.
struct M8DeviceEvent {
    enum class Kind {
        volumeRemovedWhileMounted, // unplugged or left disk mode without an eject
        volumeEjected,             // unmounted first, then gone
    };
    Kind kind = Kind::volumeEjected;
    QString volumeUUID;

    friend bool operator==(const M8DeviceEvent &, const M8DeviceEvent &) = default;
};

// Tells an eject from a pulled cable: a volume unmounted before it vanished was ejected.
struct M8VolumeEjectClassifier {
    QHash<QString, bool> mounted; // volume UUID -> has a mount point, as last reported
    QSet<QString> m8Volumes;      // UUIDs a rescan identified as M8 volumes

    void markM8Volume(const QString &uuid);
    std::optional<M8DeviceEvent> classify(const QString &uuid);
};

// What the remote view model watches: snapshots of the attached M8 devices and volume events.
class M8DeviceWatching
{
public:
    using OnChange =
        std::function<void(const M8DeviceSnapshot &, const QList<M8DeviceEvent> &events)>;

    virtual ~M8DeviceWatching() = default;

    virtual const M8DeviceSnapshot &snapshot() const = 0;
    // Called after a rescan whose snapshot differs or that has events; snapshot() is already new.
    virtual void setOnChange(OnChange onChange) = 0;
    // Sets up the watches and rescans at once; later calls do nothing.
    virtual void start() = 0;
};

// Watches udev for the M8's tty, USB device and block devices and the mount table (through
// VolumeEvents) for its volumes; any change rescans after 0.1 s. GUI thread.
class M8DeviceMonitor final : public QObject, public M8DeviceWatching
{
public:
    static constexpr int kVendorID = 0x16C0;
    static constexpr int kSerialProductIDs[] = {0x048A, 0x048B};
    static constexpr std::chrono::milliseconds kDebounce{100};

    // Reads a volume's UUID from its block device node; empty when it cannot.
    using UUIDProbe = std::function<QString(const QString &devNode)>;

    struct Options {
        std::unique_ptr<M8UdevSource> source; // none: libudev
        Clock *clock = nullptr;               // none: the steady clock
        QString mountInfoPath = MountTable::kMountInfoPath;
        VolumeEvents *volumeEvents = nullptr; // none: the application's
        UUIDProbe probeUUID;                  // none: the disk probe
    };

    explicit M8DeviceMonitor(QObject *parent = nullptr);
    explicit M8DeviceMonitor(Options options, QObject *parent = nullptr);
    ~M8DeviceMonitor() override;

    const M8DeviceSnapshot &snapshot() const override { return m_snapshot; }
    void setOnChange(OnChange onChange) override { m_onChange = std::move(onChange); }
    void start() override;

    const M8VolumeEjectClassifier &ejects() const { return m_ejects; }

    // The M8 devices among `devices`. A volume is a block device of an M8 that `mounts` lists
    // (by device node or number), named by its ID_FS_UUID, else by `probedUUIDs` (sysPath ->
    // UUID); one without either is left out.
    static M8DeviceSnapshot scan(const QList<M8UdevDevice> &devices,
                                 const QList<MountEntry> &mounts,
                                 const QHash<QString, QString> &probedUUIDs = {});

private:
    void deviceEvent(const QString &action, const M8UdevDevice &device);
    void mountChanged(const QString &mountPath, bool mounted);
    void scheduleRescan();
    void rescan();
    QList<MountEntry> readMounts() const;
    QString uuidOf(const M8UdevDevice &block) const;
    void probeMissingUUIDs(const QList<M8UdevDevice> &devices, const QList<MountEntry> &mounts);

    std::unique_ptr<M8UdevSource> m_source;
    Clock &m_clock;
    QString m_mountInfoPath;
    VolumeEvents &m_volumeEvents;
    UUIDProbe m_probeUUID;
    ModelWorkers m_workers{this};

    M8DeviceSnapshot m_snapshot;
    OnChange m_onChange;
    bool m_started = false;
    M8VolumeEjectClassifier m_ejects;
    QList<M8DeviceEvent> m_pendingEvents;
    bool m_rescanScheduled = false;
    QHash<QString, QString> m_blockUUIDs;   // block sysPath -> volume UUID last seen
    QHash<QString, QString> m_mountSysPath; // mount point -> block sysPath last seen there
    QHash<QString, QString> m_probedUUIDs;  // block sysPath -> UUID read by the probe
    QHash<QString, quint64> m_probing;      // block sysPath -> the probe running for it
    quint64 m_lastProbeID = 0;
};

} // namespace quillo
