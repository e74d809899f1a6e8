/*
 * Checks how MountTable turns mountinfo text into entries, reduces those to one volume per real
 * device and finds the mount point that holds a path. Most tests use fixed text and a fake device
 * check, so they do not depend on the machine's disks. One test reads the live table and can
 * therefore check only general rules, not exact values.
 */
#include "core/MountTable.h"

#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

namespace quillo {

namespace {

// Noise, escapes, bind mounts and the root device's second mount, as the kernel writes them.
const QByteArray kMountInfo =
    "21 27 0:20 / /proc rw,relatime - proc proc rw\n"
    "23 27 0:6 / /dev rw,relatime - devtmpfs devtmpfs rw,size=123k,mode=755\n"
    "25 23 0:23 / /dev/shm rw,relatime - tmpfs tmpfs rw\n"
    "27 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
    "28 27 254:0 /srv /srv rw,relatime shared:1 - ext4 /dev/vda rw\n"
    "40 27 8:17 / /mnt/cards/M8\\040CARD rw,nosuid - vfat /dev/sdb1 rw,fmask=0022\n"
    "41 27 8:17 / /media/me/M8\\040CARD rw,nosuid shared:7 master:2 - vfat /dev/sdb1 rw\n"
    "42 27 8:17 / /mnt/again rw,nosuid - vfat /dev/sdb1 rw\n"
    "43 27 8:33 / /mnt/tab\\011and\\134slash rw - exfat /dev/sdc1 rw\n"
    "44 27 7:3 / /snap/core/1 ro - squashfs /dev/loop3 ro\n"
    "45 27 7:0 / /run/media/me/.hidden rw - fuseblk /dev/loop0 rw\n"
    "46 27 7:1 / /media/me/IMAGE rw,nosuid - fuseblk /dev/loop1 rw,user_id=0\n"
    "47 27 0:50 / /media/me/share rw - cifs //server/share rw\n"
    "this line is not a mount\n"
    "49 27 x:1 / /mnt/bad-device rw - ext4 /dev/sde1 rw\n"
    "48 27 8:49 / /mnt/caf\\303\\251 rw - ext4 /dev/sdd1 rw\n";

// Decides by name alone, so the devices need not exist. Sources such as proc, tmpfs or
// //server/share fail it.
bool fakeBlockDevice(const QString &path)
{
    return path.startsWith(QLatin1String("/dev/")) && path != QLatin1String("/dev/null");
}

} // namespace

TEST(MountTableTest, ParsesFieldsAndDecodesOctalEscapes)
{
    const QList<MountEntry> entries = MountTable::parseMountInfo(kMountInfo);
    // Of 16 lines, the one without fields and the one with device x:1 are dropped. Later entries
    // move up, so the last line has index 13.
    ASSERT_EQ(entries.size(), 14); // the malformed lines are skipped
    EXPECT_EQ(entries[0], (MountEntry{"/proc", "proc", "proc", 21, 0, 20}));
    // The device 8:17 is split into its two numbers, and \040 is octal for 32, a space.
    EXPECT_EQ(entries[5], (MountEntry{"/mnt/cards/M8 CARD", "vfat", "/dev/sdb1", 40, 8, 17}));
    EXPECT_EQ(entries[6].mountPoint, "/media/me/M8 CARD"); // optional tags before "-"
    EXPECT_EQ(entries[8].mountPoint, "/mnt/tab\tand\\slash");
    // The escapes \303\251 are two bytes of one UTF-8 character, so bytes must be unescaped before
    // the text is decoded.
    EXPECT_EQ(entries[13].mountPoint, QString::fromUtf8("/mnt/caf\u00e9"));
}

TEST(MountTableTest, ChoosesOneMountPerRealDevice)
{
    const QList<MountedVolume> volumes =
        MountTable::volumes(MountTable::parseMountInfo(kMountInfo), fakeBlockDevice);
    // The order counts too: volumes follow the table. For /dev/sdb1 the second of three mounts
    // wins, so being first is not enough.
    const QList<MountedVolume> expected = {
        {"/media/me/M8 CARD", "/dev/sdb1"}, // preferred over the two /mnt binds
        {"/mnt/tab\tand\\slash", "/dev/sdc1"},
        {"/media/me/IMAGE", "/dev/loop1"}, // FUSE on a block device counts
        {QString::fromUtf8("/mnt/caf\u00e9"), "/dev/sdd1"},
    };
    EXPECT_EQ(volumes, expected); // no /, no /srv of the root device, no snap, hidden or pseudo
}

// Needs a system with a readable mount table that includes a mount at the root.
TEST(MountTableTest, ReadsTheRealMountTable)
{
    const QList<MountEntry> entries = MountTable::read();
    ASSERT_FALSE(entries.isEmpty());
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(),
                            [](const MountEntry &e) { return e.mountPoint == "/"; }));
    QSet<QString> devices;
    for (const MountedVolume &volume : MountTable::volumes(entries)) {
        EXPECT_NE(volume.mountPath, "/");
        EXPECT_TRUE(MountTable::isBlockDeviceNode(volume.device)) << volume.device.toStdString();
        EXPECT_FALSE(devices.contains(volume.device));
        devices.insert(volume.device);
    }
    // This node exists but is a character device, so a path under /dev is not sufficient.
    EXPECT_FALSE(MountTable::isBlockDeviceNode("/dev/null"));
    EXPECT_FALSE(MountTable::isBlockDeviceNode("tmpfs"));

    try {
        MountTable::read("/nonexistent/mountinfo");
        FAIL() << "expected MountTableError";
    } catch (const MountTableError &error) {
        // The message must name the path that could not be read.
        EXPECT_NE(std::string(error.what()).find("/nonexistent/mountinfo"), std::string::npos);
    }
}

TEST(MountTableTest, MountPointOfIsTheLongestHoldingMountPoint)
{
    const QStringList mountPoints = {"/", "/media/me/M8", "/media/me/M8/inner", "/media/me/M81"};
    // M810 begins with the text of both M8 and M81 but lies under neither, so whole path
    // components must match and the root is the answer.
    const std::pair<const char *, const char *> cases[] = {
        {"/media/me/M8/Backups", "/media/me/M8"},
        {"/media/me/M8", "/media/me/M8"},
        {"/media/me/M8/inner/x", "/media/me/M8/inner"},
        {"/media/me/M810/x", "/"},
        {"/home/me/Backups/", "/"},
    };
    for (const auto &[path, expected] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(MountTable::mountPointOf(path, mountPoints), expected);
    }
    // Without the root in the list there is nothing to fall back on.
    EXPECT_EQ(MountTable::mountPointOf("/home", {"/media"}), "");
}

} // namespace quillo
