#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <stdexcept>
#include <stop_token>

namespace quillo {

// What the disk probe learns about the block device behind one mounted volume.
struct DiskInfo {
    QString uuid;            // file system UUID, upper case (FAT/exFAT: "6BFF-9663"); empty if none
    bool isInternal = false; // neither removable nor a disk image
    bool isRemovable = false; // removable or hot-pluggable medium, or an SD slot (mmcblk)
    bool isDiskImage = false; // a loop device
    QString fileSystem;       // lower case; "vfat" reads as "msdos"; empty if unknown
    QString label;            // file system label; empty if none
    QString fileSystemVersion =
        QString(); // lsblk FSVER, blkid VERSION ("FAT32", "1.0"); empty if none

    friend bool operator==(const DiskInfo &, const DiskInfo &) = default;
};

// The probe's output could not be read.
class DiskProbeError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The disk probe: lsblk (with a blkid fill-in) on one block device. Stateless; any thread.
namespace DiskProbe {

inline const QString kLsblkPath = QStringLiteral("/usr/bin/lsblk");
inline const QString kBlkidPath = QStringLiteral("/usr/sbin/blkid");

// `lsblk --json --bytes --paths --inverse --output ... <device>`: the device first, then the
// devices it sits on (partition, then disk) as its children.
QStringList lsblkArguments(const QString &device);

// `blkid -p -o export <device>`: a low-level probe of the device itself, for systems
// without a udev database where lsblk leaves UUID, FSTYPE and LABEL empty.
QStringList blkidArguments(const QString &device);

// Reads lsblk's JSON answer. The first device gives UUID, file system and label; removable is
// any device of the chain with "rm" or "hotplug", or an mmcblk device; disk image is any loop
// device; internal is neither. Throws DiskProbeError when the text is not such an answer.
DiskInfo parseDiskProbe(const QByteArray &lsblkJson);

// Fills the empty uuid, fileSystem and label of `info` from blkid's "KEY=value" export lines.
void fillFromBlkid(DiskInfo &info, const QString &blkidExport);

// The file system as the user knows it: "FAT32" (vfat: its version), "exFAT", "NTFS", any
// other type upper-cased; empty when unknown.
QString plainFileSystemName(const DiskInfo &info);

// Runs lsblk on `device` through the shared process runner and reads its answer; where UUID,
// file system or label come back empty, runs blkid too (a blkid that fails changes nothing).
// Throws ProcessRunner::ExitError for a non-zero lsblk status, ProcessRunner::LaunchError,
// DiskProbeError for an unreadable answer, and Cancelled when `stop` fires (the child gets
// SIGTERM).
DiskInfo runDiskProbe(const QString &device, std::stop_token stop = {});

} // namespace DiskProbe
} // namespace quillo
