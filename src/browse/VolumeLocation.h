#pragma once

#include "core/MountTable.h"

#include <QString>

#include <functional>
#include <optional>

namespace quillo {

// Where a file or folder on a removable drive lies, independent of the drive's mount point:
// the file system's UUID and the path below the drive's mount point ("" for the mount point
// itself). Stored beside the path so that a drive that comes back at another mount point is
// found. A value.
struct VolumeLocation {
    QString uuid; // as /dev/disk/by-uuid names it
    QString path; // relative, without a leading "/"

    friend bool operator==(const VolumeLocation &, const VolumeLocation &) = default;
};

// Finding drives by file system UUID through the mount table and the udev links of
// /dev/disk/by-uuid. Stateless; every function reads the system and may run on any thread.
namespace VolumeLocator {

inline const QString kByUuidFolder = QStringLiteral("/dev/disk/by-uuid");

// What the locator reads; tests point them at files of their own.
struct Sources {
    QString byUuidFolder = kByUuidFolder;
    QString mountInfoPath = MountTable::kMountInfoPath;
    // The drive root that holds a path, empty for a path on no removable drive.
    std::function<QString(const QString &path)> driveRoot = MountTable::driveRoot;
};

// The location of the absolute `path` when it lies under a drive root and the file system
// mounted there has a link in the by-uuid folder; nothing otherwise (also when the mount table
// cannot be read).
std::optional<VolumeLocation> locationOf(const QString &path, const Sources &sources = {});

// Where `location` is now: the mount point of the file system with that UUID joined with the
// path, when that file system is mounted and something exists there; nothing otherwise. A
// stored path that would leave the mount point is refused.
std::optional<QString> find(const VolumeLocation &location, const Sources &sources = {});

} // namespace VolumeLocator

} // namespace quillo
