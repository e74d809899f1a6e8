#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>

namespace quillo {

// One line of the kernel's mount table, with the octal escapes of its fields decoded.
struct MountEntry {
    QString mountPoint;      // absolute path of the mount point
    QString fileSystemType;  // e.g. "vfat", "exfat", "fuseblk", "tmpfs"
    QString source;          // e.g. "/dev/sdb1", "tmpfs", "proc"
    int mountID = -1;        // the kernel's ID of this mount; a new mount gets a new one
    quint32 deviceMajor = 0; // the file system's device (st_dev) as MAJ:MIN
    quint32 deviceMinor = 0;

    friend bool operator==(const MountEntry &, const MountEntry &) = default;
};

// A mounted volume that may hold a card: where it is mounted and the block device behind it.
struct MountedVolume {
    QString mountPath;
    QString device;

    friend bool operator==(const MountedVolume &, const MountedVolume &) = default;
};

// The mount table could not be read.
class MountTableError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Reading /proc/self/mountinfo and choosing the volumes worth probing. Stateless; any thread.
namespace MountTable {

inline const QString kMountInfoPath = QStringLiteral("/proc/self/mountinfo");

// Parses mountinfo text ("ID PARENT MAJ:MIN ROOT MOUNTPOINT OPTIONS [TAGS...] - TYPE SOURCE
// SUPEROPTIONS" per line) through libmount, which decodes the kernel's octal escapes ("\040"
// space …); fields are read as UTF-8. Lines without that shape are skipped with a warning.
QList<MountEntry> parseMountInfo(const QByteArray &text);

// True when `path` names a block device node.
bool isBlockDeviceNode(const QString &path);

// The volumes that can hold a card, in table order: mounts whose source is a block device,
// leaving out pseudo and image file systems, hidden mount points (last component beginning
// with "."), and every mount of the device that is mounted at "/". One entry per device: a
// mount point under /media/ or /run/media/ is preferred, else the first one listed.
QList<MountedVolume>
volumes(const QList<MountEntry> &entries,
        const std::function<bool(const QString &)> &isBlockDevice = isBlockDeviceNode);

// Reads and parses the mount table at `path`; throws MountTableError when it cannot be read.
QList<MountEntry> read(const QString &path = kMountInfoPath);

// The mount point among `mountPoints` that holds the absolute `path` (the longest one that is
// `path` itself or one of its parent folders), or an empty string when none does.
QString mountPointOf(const QString &path, const QStringList &mountPoints);

// The drive root of an absolute `path` on a removable drive: "/media/<user>/<X>",
// "/run/media/<user>/<X>" or "/mnt/<X>"; empty for any other path.
QString driveRoot(const QString &path);
// Whether `folder` is a mount point in the table at `mountInfoPath`; false when the table
// cannot be read.
bool isMountPoint(const QString &folder, const QString &mountInfoPath = kMountInfoPath);

} // namespace MountTable
} // namespace quillo
