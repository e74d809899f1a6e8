/*
 * Answers questions about where a path lies: its closest existing ancestor, and whether its drive
 * is internal. isInternal() goes from path to mount point to device to disk probe, and gives
 * nothing when a step has no answer; only cancellation leaves it as an exception.
 */
#include "core/VolumeFacts.h"

#include "core/Cancellation.h"
#include "core/DiskProbe.h"
#include "core/Log.h"
#include "core/MountTable.h"

#include <QDir>
#include <QFileInfo>

#include <exception>

namespace quillo::VolumeFacts {

QString nearestExistingFolder(const QString &path)
{
    QString current = QDir::cleanPath(QDir(QStringLiteral("/")).absoluteFilePath(path));
    // A path that exists is returned as it is. The test for "/" ends the climb, since the parent
    // of the root is the root.
    while (!QFileInfo::exists(current) && current != QLatin1String("/"))
        current = QFileInfo(current).path();
    return current;
}

std::optional<bool> isInternal(const QString &folder, std::stop_token stop)
{
    // Resolves symbolic links, so the mount is found for the real location; empty when the folder
    // does not exist.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty())
        return std::nullopt;
    QList<MountEntry> entries;
    try {
        entries = MountTable::read();
    } catch (const MountTableError &error) {
        qCWarning(lcCore) << error.what();
        return std::nullopt;
    }
    QStringList mountPoints;
    for (const MountEntry &entry : entries)
        mountPoints.append(entry.mountPoint);
    const QString holder = MountTable::mountPointOf(canonical, mountPoints);
    // The last mount on a mount point is the one that shows.
    QString source;
    for (const MountEntry &entry : entries)
        if (entry.mountPoint == holder)
            source = entry.source;
    if (source.isEmpty() || !MountTable::isBlockDeviceNode(source))
        return std::nullopt;
    try {
        return DiskProbe::runDiskProbe(source, std::move(stop)).isInternal;
    } catch (const Cancelled &) {
        // Must come before the general handler, which would turn a cancellation into an unknown
        // answer.
        throw;
    } catch (const std::exception &error) {
        qCWarning(lcCore).noquote() << "Disk probe of" << source << "failed:" << error.what();
        return std::nullopt;
    }
}

} // namespace quillo::VolumeFacts
