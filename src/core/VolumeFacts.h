#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>
#include <stop_token>

namespace quillo {

// Facts about the volume that holds a folder, also one that does not exist yet: where to read
// them and whether it is the computer's own disk. Stateless; any thread (the probe blocks on a
// child process, so not the GUI thread).
namespace VolumeFacts {

// The nearest folder at or above the absolute `path` that exists, with "." and ".." resolved
// first; "/" when nothing below it exists.
QString nearestExistingFolder(const QString &path);

// Whether the volume of the existing `folder` is internal: its block device is neither
// removable nor a disk image by the disk probe. Nothing when the volume has no block device
// (tmpfs, overlay, network) or the probe fails.
std::optional<bool> isInternal(const QString &folder, std::stop_token stop = {});

} // namespace VolumeFacts
} // namespace quillo
