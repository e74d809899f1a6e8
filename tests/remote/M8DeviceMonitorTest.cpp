/*
 * Checks how attached M8 devices and their mounted cards become a snapshot, and how a vanished
 * card is judged as ejected or pulled. The first tests hand device lists, mounts and UUIDs
 * straight to the static scan, and drive the snapshot queries and the eject classifier on their
 * own. The fixture then runs a whole monitor on a fake udev source, a mountinfo file and a clock
 * moved by hand. There a test changes the devices or the file first and then sends the event;
 * changes are reported after a 100 ms debounce, except for the scan made by start().
 */
#include "remote/M8DeviceMonitor.h"

#include "core/Clock.h"
#include "platform/VolumeEvents.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QSet>

#include <gtest/gtest.h>

#include <atomic>
#include <future>

using namespace std::chrono_literals;

namespace quillo::m8_device_monitor {
namespace {

using Kind = M8DeviceEvent::Kind;

// The defaults describe an M8 with a serial port, and a test overrides what its case is about.
// Vendor and product are hex text, and the struct takes the vendor first although it is the last
// parameter here. usb(1, 4) gets the path /sys/devices/usb1/1-4; nullopt stands for an attribute
// the device does not have.
M8UdevUSBParent usb(int bus, int dev, const QString &product = QStringLiteral("048a"),
                    std::optional<QString> name = QStringLiteral("M8"),
                    std::optional<QString> serial = QStringLiteral("SER1"),
                    const QString &vendor = QStringLiteral("16c0"))
{
    return {QStringLiteral("/sys/devices/usb%1/%1-%2").arg(bus).arg(dev),
            vendor,
            product,
            std::move(name),
            std::move(serial),
            bus,
            dev};
}

M8UdevDevice usbDevice(const M8UdevUSBParent &parent)
{
    // The device is its own USB parent: it has the same path that its ttys and partitions carry in
    // their parent, so the scan can tie them together.
    return {QStringLiteral("usb"),
            QStringLiteral("usb_device"),
            parent.sysPath,
            {},
            189,
            0,
            {},
            parent};
}

// Without a parent the path falls under /sys/devices/virtual and the USB field stays empty, as for
// a console with no USB device behind it.
M8UdevDevice tty(const std::optional<M8UdevUSBParent> &parent, const QString &name, quint32 minor)
{
    const QString base = parent ? parent->sysPath + QStringLiteral(":1.0/tty")
                                : QStringLiteral("/sys/devices/virtual/tty");
    return {QStringLiteral("tty"),
            {},
            base + QLatin1Char('/') + name,
            QStringLiteral("/dev/") + name,
            166,
            minor,
            {},
            parent};
}

// The fixed major 8 and `minor` have to agree with the mount entry where a case matches by number.
// The UUID is passed as written, often in lower case so that the upper-casing shows.
M8UdevDevice block(const M8UdevUSBParent &parent, const QString &name, quint32 minor,
                   const QString &uuid)
{
    return {QStringLiteral("block"),
            QStringLiteral("partition"),
            parent.sysPath + QStringLiteral(":1.0/host0/block/") + name,
            QStringLiteral("/dev/") + name,
            8,
            minor,
            uuid,
            parent};
}

MountEntry mount(const QString &source, const QString &point, quint32 minor)
{
    return {point, QStringLiteral("vfat"), source, int(20 + minor), 8, minor};
}

// Devices and sysfs as the test sets them; events are sent by hand.
class FakeUdevSource final : public M8UdevSource
{
public:
    // Changing the list sends nothing; the monitor sees it at its next enumeration or exists()
    // call.
    QList<M8UdevDevice> devices;
    // Stands for the number of rescans, which the tests compare.
    int enumerations = 0;

    QList<M8UdevDevice> enumerate() override
    {
        ++enumerations;
        return devices;
    }
    // Clearing `devices` therefore makes a path leave sysfs even before a remove event is sent,
    // which is what separates a pulled card from an ejected one in the tests below.
    bool exists(const QString &sysPath) override
    {
        return std::ranges::any_of(devices,
                                   [&](const M8UdevDevice &d) { return d.sysPath == sysPath; });
    }
    void send(const QString &action, const M8UdevDevice &device)
    {
        Q_EMIT deviceEvent(action, device);
    }
};

} // namespace

TEST(M8DeviceScanTest, ListsOnlyTheM8sSerialPorts)
{
    struct Case {
        const char *name;
        M8UdevDevice device;
        bool listed;
    };
    // Vendor, product and name must all fit for a serial port. Ids are compared as numbers, so the
    // upper-case 048B matches, and text that is not hex excludes the device without failing the
    // scan.
    const Case cases[] = {
        {"M8, first product", tty(usb(1, 4, QStringLiteral("048a")), QStringLiteral("ttyACM0"), 0),
         true},
        {"M8, second product", tty(usb(1, 4, QStringLiteral("048B")), QStringLiteral("ttyACM0"), 0),
         true},
        {"other product of the vendor",
         tty(usb(1, 4, QStringLiteral("0483")), QStringLiteral("ttyACM0"), 0), false},
        {"other vendor",
         tty(usb(1, 4, QStringLiteral("048a"), QStringLiteral("M8"), std::nullopt,
                 QStringLiteral("1234")),
             QStringLiteral("ttyACM0"), 0),
         false},
        {"other name",
         tty(usb(1, 4, QStringLiteral("048a"), QStringLiteral("Teensyduino")),
             QStringLiteral("ttyACM0"), 0),
         false},
        {"no name",
         tty(usb(1, 4, QStringLiteral("048a"), std::nullopt), QStringLiteral("ttyACM0"), 0), false},
        {"vendor not a number",
         tty(usb(1, 4, QStringLiteral("048a"), QStringLiteral("M8"), std::nullopt,
                 QStringLiteral("zz")),
             QStringLiteral("ttyACM0"), 0),
         false},
        {"not on USB", tty(std::nullopt, QStringLiteral("tty1"), 1), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const M8DeviceSnapshot snapshot = M8DeviceMonitor::scan({c.device}, {});
        ASSERT_EQ(snapshot.serialPorts.size(), c.listed ? 1 : 0);
        if (c.listed) {
            const M8SerialDevice &port = snapshot.serialPorts.front();
            EXPECT_EQ(port.path, QStringLiteral("/dev/ttyACM0"));
            EXPECT_EQ(port.serialNumber, QStringLiteral("SER1"));
            EXPECT_EQ(port.productID, c.device.usb->productID.toInt(nullptr, 16));
        }
    }
}

TEST(M8DeviceScanTest, ListsUSBDevicesNamedM8WithTheirSerialPort)
{
    const M8UdevUSBParent serialMode = usb(1, 4);
    const M8UdevUSBParent diskMode = usb(2, 9, QStringLiteral("1001"), QStringLiteral("M8"),
                                         QStringLiteral("SER2"), QStringLiteral("abcd"));
    const M8UdevUSBParent broken =
        usb(3, 2, QStringLiteral("??"), QStringLiteral("M8"), std::nullopt, QString());
    const M8UdevUSBParent keyboard = usb(1, 2, QStringLiteral("0001"), QStringLiteral("Keyboard"));
    const M8DeviceSnapshot snapshot = M8DeviceMonitor::scan(
        {usbDevice(broken), usbDevice(keyboard), tty(serialMode, QStringLiteral("ttyACM0"), 0),
         usbDevice(diskMode), usbDevice(serialMode)},
        {});

    // The ID holds the bus from bit 48 and the device number from bit 32, so sorting by it gives
    // bus 1, 2, 3 although the scan got bus 3 first. The last field is true for bus 1, whose tty
    // comes before the device itself in the input, so the order of the list must not matter.
    const QList<M8USBDevice> expected = {
        {(1ull << 48) | (4ull << 32), QStringLiteral("SER1"), 0x16C0, 0x048A, true},
        {(2ull << 48) | (9ull << 32), QStringLiteral("SER2"), 0xABCD, 0x1001, false},
        {(3ull << 48) | (2ull << 32), std::nullopt, 0, 0, false},
    };
    EXPECT_EQ(snapshot.usbDevices, expected);
}

TEST(M8DeviceScanTest, RegistryIDsTellAttachmentsAndPortsApartAndSortThem)
{
    // 12 and 7 tell a numeric order from a textual one, in which 1-12 would come before 1-7. The
    // two ttys of one device also need different IDs.
    const M8UdevUSBParent later = usb(1, 12);
    const M8UdevUSBParent earlier = usb(1, 7);
    const M8DeviceSnapshot snapshot = M8DeviceMonitor::scan(
        {tty(later, QStringLiteral("ttyACM2"), 2), tty(later, QStringLiteral("ttyACM1"), 1),
         tty(earlier, QStringLiteral("ttyACM0"), 0)},
        {});
    QStringList paths;
    QSet<std::uint64_t> ids;
    for (const M8SerialDevice &port : snapshot.serialPorts) {
        paths << port.path;
        ids.insert(port.registryID);
    }
    EXPECT_EQ(paths, QStringList({QStringLiteral("/dev/ttyACM0"), QStringLiteral("/dev/ttyACM1"),
                                  QStringLiteral("/dev/ttyACM2")}));
    EXPECT_EQ(ids.size(), 3);
}

TEST(M8DeviceScanTest, ListsMountedVolumesOfTheM8)
{
    const M8UdevUSBParent m8 = usb(1, 4, QStringLiteral("1001"));
    // In its case it gets the same node and mount as the M8's card, so it is the USB parent that
    // has to rule it out.
    const M8UdevUSBParent stick =
        usb(1, 5, QStringLiteral("5678"), QStringLiteral("Flash"), QStringLiteral("X"));
    struct Case {
        const char *name;
        M8UdevDevice device;
        QList<MountEntry> mounts;
        // UUIDs found by the probe, keyed by the sysfs path of the device and not by its node.
        QHash<QString, QString> probed;
        std::optional<M8Volume> expected;
    };
    const M8UdevDevice sda1 = block(m8, QStringLiteral("sda1"), 1, QStringLiteral("6bff-9663"));
    M8UdevDevice noUUID = sda1;
    noUUID.fsUUID.clear();
    // The UUID is reported in upper case whether it came from udev or from the probe, and the
    // serial number comes from the USB parent.
    const M8Volume volume{QStringLiteral("6BFF-9663"), QStringLiteral("/media/u/M8"),
                          QStringLiteral("SER1")};
    // A mount belongs to a device if its source is the node or if the numbers agree:
    // /dev/disk/by-label/M8 is found through 8:1. A mounted card without a UUID from either side
    // is left out of the list.
    const Case cases[] = {
        {"by device node",
         sda1,
         {mount(QStringLiteral("/dev/sda1"), QStringLiteral("/media/u/M8"), 1)},
         {},
         volume},
        {"by device number",
         sda1,
         {mount(QStringLiteral("/dev/disk/by-label/M8"), QStringLiteral("/media/u/M8"), 1)},
         {},
         volume},
        {"first mount point listed",
         sda1,
         {mount(QStringLiteral("/dev/sda1"), QStringLiteral("/media/u/M8"), 1),
          mount(QStringLiteral("/dev/sda1"), QStringLiteral("/mnt/card"), 1)},
         {},
         volume},
        {"not mounted",
         sda1,
         {mount(QStringLiteral("/dev/sdb1"), QStringLiteral("/media/u/M8"), 17)},
         {},
         std::nullopt},
        {"UUID from the probe",
         noUUID,
         {mount(QStringLiteral("/dev/sda1"), QStringLiteral("/media/u/M8"), 1)},
         {{noUUID.sysPath, QStringLiteral("6bff-9663")}},
         volume},
        {"no UUID at all",
         noUUID,
         {mount(QStringLiteral("/dev/sda1"), QStringLiteral("/media/u/M8"), 1)},
         {},
         std::nullopt},
        {"not an M8",
         block(stick, QStringLiteral("sda1"), 1, QStringLiteral("1111-2222")),
         {mount(QStringLiteral("/dev/sda1"), QStringLiteral("/media/u/M8"), 1)},
         {},
         std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const M8DeviceSnapshot snapshot = M8DeviceMonitor::scan({c.device}, c.mounts, c.probed);
        EXPECT_EQ(snapshot.volumes,
                  c.expected ? QList<M8Volume>({*c.expected}) : QList<M8Volume>());
    }
}

TEST(M8DeviceScanTest, SortsVolumesByUUID)
{
    const M8UdevUSBParent m8 = usb(1, 4, QStringLiteral("1001"));
    const M8DeviceSnapshot snapshot = M8DeviceMonitor::scan(
        {block(m8, QStringLiteral("sda2"), 2, QStringLiteral("bbbb-0000")),
         block(m8, QStringLiteral("sda1"), 1, QStringLiteral("AAAA-0000"))},
        {mount(QStringLiteral("/dev/sda1"), QStringLiteral("/media/u/A"), 1),
         mount(QStringLiteral("/dev/sda2"), QStringLiteral("/media/u/B"), 2)});
    ASSERT_EQ(snapshot.volumes.size(), 2);
    EXPECT_EQ(snapshot.volumes[0].volumeUUID, QStringLiteral("AAAA-0000"));
    EXPECT_EQ(snapshot.volumes[1].volumeUUID, QStringLiteral("BBBB-0000"));
}

TEST(M8DeviceSnapshotTest, QueriesMatchSerialNumbersOrTheirAbsence)
{
    M8DeviceSnapshot snapshot;
    snapshot.serialPorts = {{1, QStringLiteral("/dev/ttyACM0"), QStringLiteral("A"), 0x048A},
                            {2, QStringLiteral("/dev/ttyACM1"), std::nullopt, 0x048A},
                            {3, QStringLiteral("/dev/ttyACM2"), QStringLiteral("C"), 0x048B}};
    // Disk mode takes product 0x1001 and no serial port. Devices 1 and 4 have a port and 2 has
    // another product, so 3 is the answer for B and for a query without a serial number.
    snapshot.usbDevices = {{1, QStringLiteral("A"), 0x16C0, 0x048A, true},
                           {2, QStringLiteral("B"), 0x16C0, 0x048B, false},
                           {3, QStringLiteral("B"), 0x16C0, 0x1001, false},
                           {4, QStringLiteral("C"), 0x16C0, 0x1001, true}};
    snapshot.volumes = {{QStringLiteral("1"), QStringLiteral("/media/a"), QStringLiteral("A")},
                        {QStringLiteral("2"), QStringLiteral("/media/b"), QStringLiteral("B")}};

    struct Case {
        std::optional<QString> serial;
        QString port;
        std::optional<QString> volume;
        std::optional<std::uint64_t> diskDevice;
    };
    // Without a serial number the first entry wins. With one, a port that has none is accepted too
    // and the first fit counts: C gets ttyACM1, which is listed before ttyACM2 with the matching
    // number. Volumes get no such leeway here, so C finds none.
    const Case cases[] = {
        {std::nullopt, QStringLiteral("/dev/ttyACM0"), QStringLiteral("1"), 3},
        {QStringLiteral("A"), QStringLiteral("/dev/ttyACM0"), QStringLiteral("1"), std::nullopt},
        {QStringLiteral("B"), QStringLiteral("/dev/ttyACM1"), QStringLiteral("2"), 3},
        {QStringLiteral("C"), QStringLiteral("/dev/ttyACM1"), std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.serial.value_or(QStringLiteral("(none)")).toStdString());
        EXPECT_EQ(snapshot.serialPort(c.serial)->path, c.port);
        const std::optional<M8Volume> volume = snapshot.volume(c.serial);
        EXPECT_EQ(volume ? std::optional(volume->volumeUUID) : std::nullopt, c.volume);
        const std::optional<M8USBDevice> disk = snapshot.diskModeDevice(c.serial);
        EXPECT_EQ(disk ? std::optional(disk->registryID) : std::nullopt, c.diskDevice);
    }
    EXPECT_FALSE(M8DeviceSnapshot().serialPort(std::nullopt));
}

TEST(M8VolumeEjectClassifierTest, TellsEjectsFromPulledCables)
{
    using Step = std::function<void(M8VolumeEjectClassifier &)>;
    const QString uuid = QStringLiteral("6BFF-9663");
    // The map keeps the last state seen: true after a mount, false after an unmount.
    const Step mounted = [&](auto &c) { c.mounted.insert(uuid, true); };
    const Step unmounted = [&](auto &c) { c.mounted.insert(uuid, false); };
    const Step markM8 = [&](auto &c) { c.markM8Volume(uuid); };
    struct Case {
        const char *name;
        QList<Step> before;
        std::optional<Kind> event;
    };
    // A volume has to be marked to yield an event. The last mount state then decides: false means
    // ejected, and a mark without any mount event counts as mounted.
    const Case cases[] = {
        {"ejected", {mounted, markM8, unmounted}, Kind::volumeEjected},
        {"pulled while mounted", {mounted, markM8}, Kind::volumeRemovedWhileMounted},
        {"listed by a rescan only", {markM8}, Kind::volumeRemovedWhileMounted},
        {"not an M8 volume", {mounted, unmounted}, std::nullopt},
        {"never seen", {}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        M8VolumeEjectClassifier classifier;
        for (const Step &step : c.before)
            step(classifier);
        const std::optional<M8DeviceEvent> event = classifier.classify(uuid);
        EXPECT_EQ(event ? std::optional(event->kind) : std::nullopt, c.event);
        if (event) {
            EXPECT_EQ(event->volumeUUID, uuid);
        }
        // Classified once: the volume is forgotten.
        EXPECT_FALSE(classifier.classify(uuid));
        EXPECT_FALSE(classifier.m8Volumes.contains(uuid));
    }

    // A rescan does not overrule an unmount already reported.
    M8VolumeEjectClassifier classifier;
    classifier.mounted.insert(uuid, false);
    classifier.markM8Volume(uuid);
    EXPECT_EQ(classifier.classify(uuid)->kind, Kind::volumeEjected);
}

// Runs a monitor on inputs the test controls. Members are destroyed in reverse order, so the
// monitor goes before the clock it points to and the tree its mount file lies in; keep it declared
// after them.
class M8DeviceMonitorTest : public ::testing::Test
{
protected:
    struct Change {
        M8DeviceSnapshot snapshot;
        QList<M8DeviceEvent> events;
    };

    const M8UdevUSBParent serialM8 = usb(1, 4);
    const M8UdevUSBParent diskM8 = usb(1, 5, QStringLiteral("1001"));
    // Built from diskM8, so it has to stay declared below it. The UUID goes in as lower case;
    // `uuid` is the form the monitor reports.
    const M8UdevDevice sda1 = block(diskM8, QStringLiteral("sda1"), 1, QStringLiteral("6bff-9663"));
    const QString uuid = QStringLiteral("6BFF-9663");
    const QString mountPoint = QStringLiteral("/media/u/M8");

    // The monitor is to find a mount table without entries, not a missing file.
    void SetUp() override { setMounts({}); }

    M8DeviceMonitor &makeMonitor(M8DeviceMonitor::UUIDProbe probe = {})
    {
        auto source = std::make_unique<FakeUdevSource>();
        // The raw pointer has to be taken before the move below. The monitor owns the source, so
        // m_source is valid as long as that monitor lives, and calling makeMonitor() again
        // replaces both.
        m_source = source.get();
        M8DeviceMonitor::Options options;
        options.source = std::move(source);
        options.clock = &m_clock;
        options.mountInfoPath = m_tree.path(QStringLiteral("mountinfo"));
        options.probeUUID = std::move(probe);
        m_monitor = std::make_unique<M8DeviceMonitor>(std::move(options));
        m_monitor->setOnChange([this](const M8DeviceSnapshot &snapshot, const auto &events) {
            // By the time the callback runs, snapshot() must already return the new state.
            EXPECT_EQ(snapshot, m_monitor->snapshot());
            m_changes.append({snapshot, events});
        });
        return *m_monitor;
    }

    // Changes the file only; a test that wants the monitor to react at once also sends the mount
    // event.
    void setMounts(const QStringList &lines)
    {
        m_tree.writeFile(QStringLiteral("mountinfo"),
                         lines.join(QLatin1Char('\n')).toUtf8() + '\n');
    }
    QString sda1Mounted() const
    {
        // 8:1 is major and minor and agrees with sda1 as block() builds it, so the entry matches
        // by node and by number.
        return QStringLiteral("36 25 8:1 / %1 rw,nosuid - vfat /dev/sda1 rw").arg(mountPoint);
    }

    // The M8 in disk mode with its card mounted, the monitor started and its first change taken.
    void startMounted()
    {
        makeMonitor();
        m_source->devices = {usbDevice(diskM8), sda1};
        setMounts({sda1Mounted()});
        m_monitor->start();
        // A failed ASSERT returns from this helper only, and the calling test goes on with
        // whatever state it left.
        ASSERT_EQ(m_changes.size(), 1);
        ASSERT_EQ(m_changes[0].snapshot.volumes.size(), 1);
        m_changes.clear();
    }
    void unmount()
    {
        // The table changes before the signal, so that a monitor reading it in response finds the
        // volume gone. Whether this is an eject depends on the caller: it is one while the device
        // is still in the source's list.
        setMounts({});
        Q_EMIT VolumeEvents::instance().didUnmount(mountPoint);
    }
    void unplug()
    {
        m_source->devices.clear();
        // Stripped of UUID and USB parent, the event still has the path and node, so the monitor
        // must name the volume from what it learnt while the card was there.
        M8UdevDevice removed = sda1;
        removed.fsUUID.clear(); // no udev database: the event has no UUID
        removed.usb.reset();
        m_source->send(QStringLiteral("remove"), removed);
    }

    test::TestTree m_tree;
    // Time moves only when a test advances it, so a debounce can be checked to the millisecond.
    ManualClock m_clock;
    FakeUdevSource *m_source = nullptr;
    std::unique_ptr<M8DeviceMonitor> m_monitor;
    QList<Change> m_changes;
};

TEST_F(M8DeviceMonitorTest, StartRescansAtOnceAndOnlyOnce)
{
    makeMonitor();
    m_source->devices = {usbDevice(serialM8), tty(serialM8, QStringLiteral("ttyACM0"), 0)};
    m_monitor->start();
    // The first scan is reported inside start(), with no delay to advance.
    ASSERT_EQ(m_changes.size(), 1);
    EXPECT_EQ(m_changes[0].snapshot.serialPorts.size(), 1);
    ASSERT_EQ(m_changes[0].snapshot.usbDevices.size(), 1);
    EXPECT_TRUE(m_changes[0].snapshot.usbDevices[0].hasSerialPort);
    // New devices show up in the snapshot alone; the events tell of volumes that went away.
    EXPECT_TRUE(m_changes[0].events.isEmpty());

    m_monitor->start();
    EXPECT_EQ(m_source->enumerations, 1);
    EXPECT_EQ(m_clock.pendingCount(), 0u);
}

TEST_F(M8DeviceMonitorTest, ABurstOfEventsCostsOneRescanAfterTheDebounce)
{
    makeMonitor();
    m_monitor->start();
    EXPECT_TRUE(m_changes.isEmpty()); // nothing attached, nothing changed

    m_source->devices = {usbDevice(serialM8)};
    m_source->send(QStringLiteral("add"), usbDevice(serialM8));
    m_clock.advance(50ms);
    m_source->devices.append(tty(serialM8, QStringLiteral("ttyACM0"), 0));
    m_source->send(QStringLiteral("add"), m_source->devices.back());
    // Now 99 ms after the first event and 49 after the second. The rescan at 100 shows that a
    // later event joins the running delay; restarting it would put the rescan at 150.
    m_clock.advance(49ms);
    EXPECT_TRUE(m_changes.isEmpty());
    EXPECT_EQ(m_source->enumerations, 1);

    m_clock.advance(1ms);
    ASSERT_EQ(m_changes.size(), 1);
    EXPECT_EQ(m_source->enumerations, 2);
    EXPECT_EQ(m_changes[0].snapshot.serialPorts.size(), 1);

    // The same devices again, no events: nothing to report.
    m_source->send(QStringLiteral("change"), usbDevice(serialM8));
    m_clock.advance(100ms);
    // The rescan did happen; an equal snapshot without events is what keeps the callback quiet.
    EXPECT_EQ(m_source->enumerations, 3);
    EXPECT_EQ(m_changes.size(), 1);
}

TEST_F(M8DeviceMonitorTest, EjectThenUnplugReportsAnEject)
{
    startMounted();
    // Both steps fall within one debounce, yet they are not judged together at its end: the device
    // still exists at the unmount, which makes it an eject.
    unmount();
    unplug();
    m_clock.advance(100ms);
    ASSERT_EQ(m_changes.size(), 1);
    EXPECT_TRUE(m_changes[0].snapshot.volumes.isEmpty());
    EXPECT_EQ(m_changes[0].events, QList<M8DeviceEvent>({{Kind::volumeEjected, uuid}}));
}

TEST_F(M8DeviceMonitorTest, UnplugWhileMountedIsReportedWhenTheCleanUpUnmountComesEitherSide)
{
    // udisks unmounts a pulled card after it left sysfs; its event may come before or after
    // the device's remove event.
    for (const bool unmountFirst : {false, true}) {
        SCOPED_TRACE(unmountFirst ? "unmount first" : "remove first");
        // The last pass left its change here, and startMounted() expects exactly one.
        m_changes.clear();
        startMounted();
        // Emptied before either signal, so the card has already left sysfs when the unmount is
        // reported. With the unmount first, this is the one difference from the eject test.
        m_source->devices.clear();
        if (unmountFirst)
            unmount();
        unplug();
        if (!unmountFirst)
            unmount();
        m_clock.advance(100ms);
        ASSERT_EQ(m_changes.size(), 1);
        EXPECT_TRUE(m_changes[0].snapshot.volumes.isEmpty());
        EXPECT_EQ(m_changes[0].events,
                  QList<M8DeviceEvent>({{Kind::volumeRemovedWhileMounted, uuid}}));
        // The unmount that comes after the remove event must not bring back an entry for a volume
        // already classified.
        EXPECT_FALSE(m_monitor->ejects().mounted.contains(uuid));
    }
}

TEST_F(M8DeviceMonitorTest, MountEventsTrackVolumesBeforeAnyRescanListsThem)
{
    makeMonitor();
    m_monitor->start();
    // Plugged in and mounted within one debounce; ejected within the next.
    m_source->devices = {usbDevice(diskM8), sda1};
    m_source->send(QStringLiteral("add"), sda1);
    setMounts({sda1Mounted()});
    Q_EMIT VolumeEvents::instance().didMount(mountPoint);
    // No time has passed, so this comes from the mount event and not from a rescan. The fallback
    // is the opposite of the expected value, so a missing entry fails here, and likewise after the
    // unmount.
    EXPECT_EQ(m_monitor->ejects().mounted.value(uuid, false), true);
    m_clock.advance(100ms);
    ASSERT_EQ(m_changes.size(), 1);
    EXPECT_EQ(m_changes[0].snapshot.volumes.size(), 1);

    unmount();
    EXPECT_EQ(m_monitor->ejects().mounted.value(uuid, true), false);
    unplug();
    m_clock.advance(100ms);
    ASSERT_EQ(m_changes.size(), 2);
    EXPECT_EQ(m_changes[1].events, QList<M8DeviceEvent>({{Kind::volumeEjected, uuid}}));
}

TEST_F(M8DeviceMonitorTest, OtherVolumesComeAndGoWithoutEvents)
{
    makeMonitor();
    m_monitor->start();
    const M8UdevUSBParent stick =
        usb(1, 6, QStringLiteral("5678"), QStringLiteral("Flash"), QStringLiteral("X"));
    const M8UdevDevice sdb1 = block(stick, QStringLiteral("sdb1"), 17, QStringLiteral("1234-abcd"));
    m_source->devices = {usbDevice(stick), sdb1};
    setMounts({QStringLiteral("40 25 8:17 / /media/u/STICK rw - vfat /dev/sdb1 rw")});
    Q_EMIT VolumeEvents::instance().didMount(QStringLiteral("/media/u/STICK"));
    m_clock.advance(100ms);
    m_source->devices.clear();
    m_source->send(QStringLiteral("remove"), sdb1);
    m_clock.advance(100ms);
    // The stick never enters the snapshot and is not marked as an M8 volume, so the callback is
    // not even called with an unchanged state.
    EXPECT_TRUE(m_changes.isEmpty());
}

TEST_F(M8DeviceMonitorTest, TwoVolumeEventsInOneBurstComeTogetherInOrder)
{
    makeMonitor();
    const M8UdevUSBParent secondM8 =
        usb(2, 3, QStringLiteral("1001"), QStringLiteral("M8"), QStringLiteral("SER2"));
    const M8UdevDevice sdb1 =
        block(secondM8, QStringLiteral("sdb1"), 17, QStringLiteral("0000-0002"));
    m_source->devices = {usbDevice(diskM8), sda1, usbDevice(secondM8), sdb1};
    setMounts({sda1Mounted(), QStringLiteral("40 25 8:17 / /media/u/M8-2 rw - vfat /dev/sdb1 rw")});
    m_monitor->start();
    ASSERT_EQ(m_changes.size(), 1);
    ASSERT_EQ(m_changes[0].snapshot.volumes.size(), 2);

    // The second card is ejected, then both M8s go.
    setMounts({sda1Mounted()});
    Q_EMIT VolumeEvents::instance().didUnmount(QStringLiteral("/media/u/M8-2"));
    m_clock.advance(100ms);
    ASSERT_EQ(m_changes.size(), 2);
    // An eject shows first as a volume missing from the snapshot; its event waits until the device
    // is removed.
    EXPECT_TRUE(m_changes[1].events.isEmpty());
    m_source->devices.clear();
    m_source->send(QStringLiteral("remove"), sdb1);
    m_source->send(QStringLiteral("remove"), sda1);
    m_clock.advance(100ms);
    ASSERT_EQ(m_changes.size(), 3);
    EXPECT_TRUE(m_changes[2].snapshot.volumes.isEmpty());
    // The order is that of the remove events, and each volume is judged by its own mount state
    // although both share one rescan.
    EXPECT_EQ(m_changes[2].events,
              QList<M8DeviceEvent>({{Kind::volumeEjected, QStringLiteral("0000-0002")},
                                    {Kind::volumeRemovedWhileMounted, uuid}}));
}

TEST_F(M8DeviceMonitorTest, AVolumeWithoutUdevUUIDIsNamedByTheProbeOffTheGUIThread)
{
    // Both flags are written by the probe on a worker thread and read here, hence atomic.
    std::atomic<int> probes = 0;
    std::atomic<bool> onGUIThread = false;
    QThread *const gui = QThread::currentThread();
    makeMonitor([&](const QString &devNode) {
        ++probes;
        onGUIThread = QThread::currentThread() == gui;
        return devNode == QLatin1String("/dev/sda1") ? QStringLiteral("6bff-9663") : QString();
    });
    M8UdevDevice bare = sda1;
    bare.fsUUID.clear();
    m_source->devices = {usbDevice(diskM8), bare};
    setMounts({sda1Mounted()});
    m_monitor->start();
    ASSERT_EQ(m_changes.size(), 1); // the USB device, no volume yet
    EXPECT_TRUE(m_changes[0].snapshot.volumes.isEmpty());

    // The probe runs in real time, which the manual clock does not move. Its answer queues a
    // rescan, and that pending timer is the sign to wait for; advancing earlier would find nothing
    // to run.
    ASSERT_TRUE(test::waitUntil([&] { return m_clock.pendingCount() == 1; }));
    m_clock.advance(100ms);
    ASSERT_EQ(m_changes.size(), 2);
    EXPECT_EQ(m_changes[1].snapshot.volumes,
              QList<M8Volume>({{uuid, mountPoint, QStringLiteral("SER1")}}));
    // The rescan used the remembered answer instead of probing the node again.
    EXPECT_EQ(probes, 1);
    EXPECT_FALSE(onGUIThread);

    // The UUID stays known for the pulled device.
    unplug();
    m_clock.advance(100ms);
    ASSERT_EQ(m_changes.size(), 3);
    EXPECT_EQ(m_changes[2].events, QList<M8DeviceEvent>({{Kind::volumeRemovedWhileMounted, uuid}}));
}

TEST_F(M8DeviceMonitorTest, AProbeAnsweringAfterItsDeviceLeftDoesNotNameTheNextCard)
{
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    std::atomic<int> probes = 0;
    // Holds the probe until the test releases it; start() returns meanwhile, which it could not do
    // if the probe ran on this thread. The answers differ by call, so the UUID tells which probe
    // named the volume.
    makeMonitor([&probes, released](const QString &) {
        released.wait();
        return ++probes == 1 ? QStringLiteral("1111-1111") : QStringLiteral("2222-2222");
    });
    M8UdevDevice bare = sda1;
    bare.fsUUID.clear();
    m_source->devices = {usbDevice(diskM8), bare};
    setMounts({sda1Mounted()});
    m_monitor->start();

    // Pulled while the probe runs; its answer comes afterwards.
    unplug();
    // This rescan finds the device gone while the first probe is still blocked.
    m_clock.advance(100ms);
    release.set_value();
    ASSERT_TRUE(test::waitUntil([&] { return ModelWorkers::pendingInProcess() == 0; }));
    // The worker has finished, but its answer may still be queued for this thread. It has to be
    // handled before the next card arrives, or the late answer would not be put to the test.
    QCoreApplication::processEvents();

    // Another card at the same place.
    m_source->devices = {usbDevice(diskM8), bare};
    m_source->send(QStringLiteral("add"), bare);
    ASSERT_TRUE(test::waitUntil([&] {
        // Advanced on each poll because two delays follow one another: the rescan after the add
        // event starts the probe, and the probe's answer queues another rescan.
        m_clock.advance(100ms);
        return !m_monitor->snapshot().volumes.isEmpty();
    }));
    EXPECT_EQ(m_monitor->snapshot().volumes[0].volumeUUID, QStringLiteral("2222-2222"));
    // The second card was probed itself, although its path and node are the same as before.
    EXPECT_EQ(probes, 2);
}

} // namespace quillo::m8_device_monitor
