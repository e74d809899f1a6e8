/*
 * Checks M8 detection through libudev, once against the machine's own devices and otherwise
 * against a fake sysfs from umockdev. The fixture writes a mountinfo file, adds a USB device with
 * tty or block children, starts a monitor that is given that file, and records what the change
 * callback receives in m_changes. The tests then send uevents, or emit an unmount signal, and wait
 * for that list to grow. Devices added before startMonitor() are reported from within start(); for
 * those added later the test has to send the "add" uevents itself.
 */
#include "platform/VolumeEvents.h"
#include "remote/M8DeviceMonitor.h"
#include "support/TestTree.h"
#include "support/UdevTestbed.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

using namespace quillo;

namespace {

// Holds the arguments of one callback by value, so earlier states can still be compared after
// later changes.
struct Change {
    M8DeviceSnapshot snapshot;
    QList<M8DeviceEvent> events;
};

} // namespace

TEST(M8DeviceMonitorMachineTest, RealEnumerationFindsNoM8AndNoError)
{
    // The list depends on the machine and may be empty; whatever it holds has to be a tty, a block
    // device or a whole USB device, not a USB interface.
    LibUdevSource source;
    const QList<M8UdevDevice> devices = source.enumerate();
    for (const M8UdevDevice &device : devices) {
        EXPECT_TRUE(device.subsystem == QLatin1String("tty") ||
                    device.subsystem == QLatin1String("block") ||
                    device.devType == QLatin1String("usb_device"))
            << device.sysPath.toStdString();
    }

    M8DeviceMonitor monitor;
    bool changed = false;
    // Set before start(), because a report made during start() would otherwise be missed. The test
    // expects a machine with no M8 attached.
    monitor.setOnChange([&](const auto &, const auto &) { changed = true; });
    monitor.start();
    EXPECT_FALSE(changed);
    EXPECT_EQ(monitor.snapshot(), M8DeviceSnapshot());
}

// Runs only under umockdev-wrapper (its own test entry): a fake sysfs and uevents.
class M8DeviceMonitorTestbedTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping here also skips the test body, but TearDown() still runs, which is fine since
        // resetting an empty m_monitor does nothing.
        if (!test::UdevTestbed::active())
            GTEST_SKIP() << "needs umockdev-wrapper";
        m_tree.writeFile(QStringLiteral("mountinfo"), "20 1 0:20 / / rw - ext4 /dev/vda1 rw\n");
    }
    // The callback writes to m_changes, which is declared after m_monitor and so would be
    // destroyed before it. Ending the monitor here keeps the list alive for as long as the
    // callback can run.
    void TearDown() override { m_monitor.reset(); }

    void startMonitor()
    {
        M8DeviceMonitor::Options options;
        options.mountInfoPath = m_tree.path(QStringLiteral("mountinfo"));
        m_monitor = std::make_unique<M8DeviceMonitor>(std::move(options));
        m_monitor->setOnChange([this](const M8DeviceSnapshot &snapshot, const auto &events) {
            m_changes.append({snapshot, events});
        });
        m_monitor->start();
    }

    // The M8 on bus 1 as device 5, with one interface; returns the device's sysfs path.
    QByteArray addM8(const char *productID)
    {
        // Two lists follow the parent, each closed by its own nullptr: sysfs attributes first,
        // then udev properties. The serial number and product ID sit on this device and not on its
        // interface, so a tty or disk below has to be traced up to it.
        gchar *device =
            umockdev_testbed_add_device(m_testbed, "usb", "1-1", nullptr,
                                        // attributes
                                        "idVendor", "16c0", "idProduct", productID, "product", "M8",
                                        "serial", "M8SER", "busnum", "1", "devnum", "5", nullptr,
                                        // properties
                                        "DEVTYPE", "usb_device", nullptr);
        gchar *interface = umockdev_testbed_add_device(m_testbed, "usb", "1-1:1.0", device, nullptr,
                                                       "DEVTYPE", "usb_interface", nullptr);
        m_interface = interface;
        const QByteArray path(device);
        g_free(interface);
        g_free(device);
        return path;
    }

    // Adds a tty or block node below `parent` and returns its sysfs path, without sending a
    // uevent. `dev` is "major:minor": "8:1" with the name "sda1" gives MAJOR 8, MINOR 1 and
    // DEVNAME /dev/sda1.
    QByteArray addChild(const char *subsystem, const char *name, const QByteArray &parent,
                        const char *dev, const char *devType, const char *uuid = nullptr)
    {
        const QByteArray node = QByteArray("/dev/") + name;
        const QByteArray major = QByteArray(dev).split(':').value(0);
        const QByteArray minor = QByteArray(dev).split(':').value(1);
        // A null key ends the property list early. A tty passes no devType, so its list stops
        // after MINOR; a `uuid` given without a devType would be dropped as well.
        gchar *path = umockdev_testbed_add_device(
            m_testbed, subsystem, name, parent.constData(), "dev", dev, nullptr, "DEVNAME",
            node.constData(), "MAJOR", major.constData(), "MINOR", minor.constData(),
            devType ? "DEVTYPE" : nullptr, devType, uuid ? "ID_FS_UUID" : nullptr, uuid, nullptr);
        const QByteArray result(path);
        g_free(path);
        return result;
    }

    // Sends "remove" for the children in the order given, so list the partition before its disk,
    // then for the device. The sysfs entry goes last, as the uevents refer to paths that must
    // still exist.
    void unplug(const QByteArray &device, const QList<QByteArray> &children)
    {
        for (const QByteArray &child : children)
            umockdev_testbed_uevent(m_testbed, child.constData(), "remove");
        umockdev_testbed_uevent(m_testbed, device.constData(), "remove");
        umockdev_testbed_remove_device(m_testbed, device.constData());
    }

    // `count` is a total since m_changes was last cleared, not a number of further changes.
    bool waitForChange(qsizetype count)
    {
        return test::waitUntil([&] { return m_changes.size() >= count; });
    }

    test::UdevTestbed m_testbed;
    // Set by addM8(), which therefore has to run before a child is added to the interface.
    QByteArray m_interface;
    test::TestTree m_tree;
    std::unique_ptr<M8DeviceMonitor> m_monitor;
    QList<Change> m_changes;
};

TEST_F(M8DeviceMonitorTestbedTest, SerialModeM8ComesAndGoes)
{
    startMonitor();
    EXPECT_TRUE(m_changes.isEmpty());

    const QByteArray device = addM8("048a");
    const QByteArray tty = addChild("tty", "ttyACM0", m_interface, "166:0", nullptr);
    umockdev_testbed_uevent(m_testbed, device.constData(), "add");
    umockdev_testbed_uevent(m_testbed, tty.constData(), "add");
    // Waits for a port and not for a number of changes, since the two uevents may be reported
    // together or one after the other.
    ASSERT_TRUE(test::waitUntil(
        [&] { return !m_changes.isEmpty() && !m_changes.back().snapshot.serialPorts.isEmpty(); }));
    // Refers into m_changes, so it must not be used once another change has been appended.
    const M8DeviceSnapshot &plugged = m_changes.back().snapshot;
    ASSERT_EQ(plugged.serialPorts.size(), 1);
    EXPECT_EQ(plugged.serialPorts[0].path, QStringLiteral("/dev/ttyACM0"));
    EXPECT_EQ(plugged.serialPorts[0].serialNumber, QStringLiteral("M8SER"));
    EXPECT_EQ(plugged.serialPorts[0].productID, 0x048A);
    ASSERT_EQ(plugged.usbDevices.size(), 1);
    EXPECT_TRUE(plugged.usbDevices[0].hasSerialPort);
    EXPECT_EQ(plugged.usbDevices[0].vendorID, 0x16C0);
    EXPECT_FALSE(plugged.diskModeDevice(std::nullopt));

    const qsizetype before = m_changes.size();
    unplug(device, {tty});
    ASSERT_TRUE(waitForChange(before + 1));
    EXPECT_EQ(m_changes.back().snapshot, M8DeviceSnapshot());
    EXPECT_TRUE(m_changes.back().events.isEmpty());
}

TEST_F(M8DeviceMonitorTestbedTest, DiskModeVolumeIsListedAndItsEjectOrPullIsReported)
{
    const QByteArray mountInfo = "20 1 0:20 / / rw - ext4 /dev/vda1 rw\n";
    const QString mountPoint = QStringLiteral("/media/u/M8 CARD");
    for (const bool ejectFirst : {true, false}) {
        SCOPED_TRACE(ejectFirst ? "ejected, then unplugged" : "unplugged while mounted");
        // The old monitor ends before its sysfs is replaced, and the list is emptied because the
        // checks below count changes from zero.
        m_monitor.reset();
        m_changes.clear();
        m_testbed.renew(); // a fresh sysfs
        const QByteArray device = addM8("1001");
        const QByteArray disk = addChild("block", "sda", m_interface, "8:0", "disk");
        const QByteArray partition =
            addChild("block", "sda1", disk, "8:1", "partition", "6bff-9663");
        // The mount line names the partition by number, 8:1, and by node. Mountinfo writes a space
        // as \040, so the expected mount point reads "M8 CARD".
        m_tree.writeFile(QStringLiteral("mountinfo"),
                         mountInfo +
                             "36 20 8:1 / /media/u/M8\\040CARD rw,nosuid - vfat /dev/sda1 rw\n");
        startMonitor();
        ASSERT_EQ(m_changes.size(), 1);
        const M8DeviceSnapshot &mounted = m_changes[0].snapshot;
        EXPECT_EQ(mounted.volumes, QList<M8Volume>({{QStringLiteral("6BFF-9663"), mountPoint,
                                                     QStringLiteral("M8SER")}}));
        EXPECT_TRUE(mounted.serialPorts.isEmpty());
        ASSERT_TRUE(mounted.diskModeDevice(QStringLiteral("M8SER")));
        EXPECT_EQ(mounted.diskModeDevice(QStringLiteral("M8SER"))->productID, 0x1001);

        qsizetype expectedChanges = 2;
        if (ejectFirst) {
            // The mount table changes before the signal, so that a monitor reading it in response
            // finds the volume gone.
            m_tree.writeFile(QStringLiteral("mountinfo"), mountInfo);
            Q_EMIT VolumeEvents::instance().didUnmount(mountPoint);
            ASSERT_TRUE(waitForChange(2));
            EXPECT_TRUE(m_changes[1].snapshot.volumes.isEmpty());
            // An unmount alone changes the snapshot but raises no event; volumeEjected is expected
            // once the device is pulled. Without the unmount, mountinfo still lists the volume at
            // that point and the event is volumeRemovedWhileMounted.
            EXPECT_TRUE(m_changes[1].events.isEmpty());
            expectedChanges = 3;
        }
        unplug(device, {partition, disk});
        ASSERT_TRUE(waitForChange(expectedChanges));
        EXPECT_EQ(m_changes.back().snapshot, M8DeviceSnapshot());
        EXPECT_EQ(
            m_changes.back().events,
            QList<M8DeviceEvent>({{ejectFirst ? M8DeviceEvent::Kind::volumeEjected
                                              : M8DeviceEvent::Kind::volumeRemovedWhileMounted,
                                   QStringLiteral("6BFF-9663")}}));
    }
}
