#pragma once

#include "core/VolumeScanner.h"

#include <QString>

namespace quillo {

// Volumes listed in a JSON file stand in for the mount table and the disk probe, so that a run
// of the whole program (an accessibility check under a virtual X server) sees a folder as a
// card. The file is an array of objects: "mountPath", "device", "uuid", "label",
// "fileSystem" and "removable". It is read afresh on each scan; any thread.
namespace VolumeListFile {

// Names the file; unset for the machine's own volumes.
inline constexpr char kVariable[] = "QUILLO_VOLUMES_FILE";

// Scanner options that read `path`. An unreadable file throws MountTableError from the scan.
VolumeScanner::Options scannerOptions(const QString &path);

} // namespace VolumeListFile
} // namespace quillo
