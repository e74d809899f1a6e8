/*
 * Feeds fixed lsblk and blkid answers to the disk probe and compares whole DiskInfo values, so no
 * drive has to be attached. The path goes from lsblk's JSON to a DiskInfo, then through blkid's
 * text, which fills gaps, and on to the file system name in plain form. Just the last test starts
 * a real probe, on a path that does not exist.
 */
#include "core/DiskProbe.h"

#include "core/ProcessRunner.h"

#include <gtest/gtest.h>

namespace quillo {

namespace {

// lsblk --json --bytes --paths --inverse answers: the device, then what it sits on.
const char kUsbReaderPartition[] = R"({"blockdevices": [
  {"name": "/dev/sdb1", "type": "part", "uuid": "6BFF-9663", "label": "M8", "fstype": "vfat",
   "fsver": "FAT32", "rm": false, "hotplug": false, "tran": null, "mountpoints": ["/media/me/M8"],
   "children": [
     {"name": "/dev/sdb", "type": "disk", "uuid": null, "label": null, "fstype": null,
      "rm": true, "hotplug": true, "tran": "usb", "mountpoints": [null]}
   ]}
]})";

// The file system sits directly on the disk, so there is no parent entry and the flags have to
// come from the device itself. Its lower-case uuid is expected in capitals.
const char kM8WholeDisk[] = R"({"blockdevices": [
  {"name": "/dev/sdc", "type": "disk", "uuid": "5e1a-0c2f", "label": "M8 CARD", "fstype": "vfat",
   "rm": true, "hotplug": true, "tran": "usb", "mountpoints": ["/media/me/M8 CARD"]}
]})";

// Neither entry is removable; the hotplug flag and the usb transport are on the parent disk alone,
// so reading just the partition would miss them.
const char kUsbSsdExfat[] = R"({"blockdevices": [
  {"name": "/dev/sdd1", "type": "part", "uuid": "1234-abcd", "label": "SSD", "fstype": "exfat",
   "rm": false, "hotplug": false, "tran": null, "mountpoints": ["/media/me/SSD"],
   "children": [
     {"name": "/dev/sdd", "type": "disk", "uuid": null, "label": null, "fstype": null,
      "rm": false, "hotplug": true, "tran": "usb", "mountpoints": [null]}
   ]}
]})";

const char kInternalNvme[] = R"({"blockdevices": [
  {"name": "/dev/nvme0n1p2", "type": "part", "uuid": "0b7e35c2-9f1d-4c4e-8d43-2a6c1f0e9b11",
   "label": null, "fstype": "ext4", "rm": false, "hotplug": false, "tran": null,
   "mountpoints": ["/home"],
   "children": [
     {"name": "/dev/nvme0n1", "type": "disk", "uuid": null, "label": null, "fstype": null,
      "rm": false, "hotplug": false, "tran": "nvme", "mountpoints": [null]}
   ]}
]})";

// All flags are false here and no transport is named, yet the expected result has the same flags
// as a USB card reader. The device name is left to tell the slot from a built-in disk.
const char kBuiltInSdSlot[] = R"({"blockdevices": [
  {"name": "/dev/mmcblk0p1", "type": "part", "uuid": "A1B2-C3D4", "label": "M8", "fstype": "vfat",
   "rm": false, "hotplug": false, "tran": null, "mountpoints": ["/media/me/M8"],
   "children": [
     {"name": "/dev/mmcblk0", "type": "disk", "uuid": null, "label": null, "fstype": null,
      "rm": false, "hotplug": false, "tran": null, "mountpoints": [null]}
   ]}
]})";

const char kLoopImage[] = R"({"blockdevices": [
  {"name": "/dev/loop0", "type": "loop", "uuid": "6B9F-9E74", "label": "M8TEST", "fstype": "exfat",
   "fsver": "1.0", "rm": false, "hotplug": false, "tran": null, "mountpoints": ["/media/me/M8TEST"]}
]})";

// The flags are strings here, not JSON booleans: "1" has to be read as true and "0" as false.
const char kNoUuid[] = R"({"blockdevices": [
  {"name": "/dev/sde", "type": "disk", "uuid": null, "label": null, "fstype": null,
   "rm": "1", "hotplug": "0", "tran": "usb", "mountpoints": [null]}
]})";

} // namespace

TEST(DiskProbeTest, ReadsLsblkAnswers)
{
    struct Case {
        const char *name;
        const char *json;
        DiskInfo expected;
    };
    // Of the three flags, the first is set just for the NVMe disk, the second for the USB and card
    // slot devices, and the third for the loop image. The type vfat is stored as msdos. Rows that
    // leave out the last value expect an empty version, as their JSON has no fsver.
    const Case cases[] = {
        {"usb reader partition",
         kUsbReaderPartition,
         {"6BFF-9663", false, true, false, "msdos", "M8", "FAT32"}},
        {"m8 whole disk", kM8WholeDisk, {"5E1A-0C2F", false, true, false, "msdos", "M8 CARD"}},
        {"usb ssd", kUsbSsdExfat, {"1234-ABCD", false, true, false, "exfat", "SSD"}},
        {"internal nvme",
         kInternalNvme,
         {"0B7E35C2-9F1D-4C4E-8D43-2A6C1F0E9B11", true, false, false, "ext4", ""}},
        {"built-in sd slot", kBuiltInSdSlot, {"A1B2-C3D4", false, true, false, "msdos", "M8"}},
        {"loop image", kLoopImage, {"6B9F-9E74", false, false, true, "exfat", "M8TEST", "1.0"}},
        {"no uuid, old lsblk flags", kNoUuid, {"", false, true, false, "", ""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DiskProbe::parseDiskProbe(c.json), c.expected);
    }
}

TEST(DiskProbeTest, UnreadableAnswerIsAnError)
{
    const char *cases[] = {
        R"({"blockdevices": [{"name": "/dev/sdb1", "uuid": )",
        "lsblk: /dev/sdz: not a block device",
        R"({"blockdevices": []})",
        R"({"something": "else"})",
        R"([1, 2])",
        "",
    };
    // Well-formed JSON without a device has to fail just like broken text; an empty DiskInfo would
    // pass for an answer.
    for (const char *json : cases) {
        SCOPED_TRACE(json);
        try {
            DiskProbe::parseDiskProbe(json);
            ADD_FAILURE() << "expected DiskProbeError";
        } catch (const DiskProbeError &error) {
            EXPECT_NE(std::string(error.what()).find("Unreadable lsblk output"), std::string::npos);
        }
    }
}

TEST(DiskProbeTest, BlkidFillsOnlyWhatLsblkLeftEmpty)
{
    // The doubled backslash is one in the text itself, where it escapes the space in the label; it
    // must be gone from the result.
    const QString blkid = "DEVNAME=/dev/loop0\nLABEL=M8\\ TEST\nUUID=6b9f-9e74\nVERSION=1.0\n"
                          "BLOCK_SIZE=512\nTYPE=vfat\nUSAGE=filesystem\n";

    // Uuid and type are normalized as they are for lsblk, to capitals and msdos, while the flags
    // stay as lsblk gave them.
    DiskInfo empty = DiskProbe::parseDiskProbe(kNoUuid);
    DiskProbe::fillFromBlkid(empty, blkid);
    EXPECT_EQ(empty, (DiskInfo{"6B9F-9E74", false, true, false, "msdos", "M8 TEST", "1.0"}));

    // The loop image already has a uuid, type, label and version, so blkid's differing label and
    // type must change nothing.
    DiskInfo known = DiskProbe::parseDiskProbe(kLoopImage);
    DiskProbe::fillFromBlkid(known, blkid);
    EXPECT_EQ(known, DiskProbe::parseDiskProbe(kLoopImage));
}

TEST(DiskProbeTest, PlainFileSystemNames)
{
    // The version matters just for msdos, where it names the FAT variant and an empty one gives
    // plain FAT. For exFAT and ext4 the "1.0" is ignored.
    const std::pair<DiskInfo, QString> cases[] = {
        {{"", false, true, false, "msdos", "", "FAT32"}, "FAT32"},
        {{"", false, true, false, "msdos", "", "fat16"}, "FAT16"},
        {{"", false, true, false, "msdos", "", ""}, "FAT"},
        {{"", false, true, false, "exfat", "", "1.0"}, "exFAT"},
        {{"", false, true, false, "ntfs", "", ""}, "NTFS"},
        {{"", false, false, false, "ext4", "", "1.0"}, "EXT4"},
        {{}, ""},
    };
    for (const auto &[info, name] : cases) {
        SCOPED_TRACE(info.fileSystem.toStdString() + " " + info.fileSystemVersion.toStdString());
        EXPECT_EQ(DiskProbe::plainFileSystemName(info), name);
    }
}

TEST(DiskProbeTest, LsblkOnSomethingThatIsNoDeviceFails)
{
    // The command itself fails here, so the error is the runner's ExitError and not the parser's
    // DiskProbeError.
    EXPECT_THROW(DiskProbe::runDiskProbe("/nonexistent/quillo-device"), ProcessRunner::ExitError);
}

} // namespace quillo
