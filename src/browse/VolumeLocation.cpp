/*
 * Turns an absolute path on a mounted drive into a file system UUID with a relative path, and
 * turns such a pair back into a path wherever that file system is mounted now. Both directions
 * join the links of the by-uuid folder with the mount table through isMountOf. Nothing is cached,
 * so a later call sees drives that have come, gone or moved.
 */
#include "browse/VolumeLocation.h"

#include "core/PathRules.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace quillo::VolumeLocator {

namespace {

// The device node a by-uuid link names, resolved by text (the node need not be readable).
QString linkedDevice(const QFileInfo &link)
{
    return link.isSymLink() ? QDir::cleanPath(link.symLinkTarget()) : QString();
}

// Whether the mount's source is `device`: the same node by name, or the same block device.
bool isMountOf(const MountEntry &entry, const QString &device)
{
    if (device.isEmpty())
        return false;
    if (QDir::cleanPath(entry.source) == device)
        return true;
    struct stat facts {
    };
    // Different names can lead to one block device, so the numbers decide when the names differ.
    // st_rdev is the device the node stands for; st_dev would be the file system holding the node.
    if (::stat(QFile::encodeName(device).constData(), &facts) != 0 || !S_ISBLK(facts.st_mode))
        return false;
    return major(facts.st_rdev) == entry.deviceMajor && minor(facts.st_rdev) == entry.deviceMinor;
}

QFileInfoList uuidLinks(const Sources &sources)
{
    // QDir counts device nodes as system files, so links that lead to them are listed only with
    // QDir::System.
    return QDir(sources.byUuidFolder)
        .entryInfoList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
}

QList<MountEntry> mountTable(const Sources &sources)
{
    try {
        return MountTable::read(sources.mountInfoPath);
    } catch (const MountTableError &) {
        // An unreadable table counts as one without mounts, which ends both callers with nothing.
        return {};
    }
}

} // namespace

std::optional<VolumeLocation> locationOf(const QString &path, const Sources &sources)
{
    const QString clean = QDir::cleanPath(path);
    if (!QDir::isAbsolutePath(clean) || sources.driveRoot(clean).isEmpty())
        return std::nullopt;
    const QList<MountEntry> entries = mountTable(sources);
    QStringList points;
    for (const MountEntry &entry : entries)
        points.append(entry.mountPoint);
    const QString mountPoint = MountTable::mountPointOf(clean, points);
    if (mountPoint.isEmpty() || mountPoint == u"/")
        return std::nullopt;
    // The last mount listed at a point is the one that is seen there.
    const MountEntry *mounted = nullptr;
    for (const MountEntry &entry : entries) {
        if (QDir::cleanPath(entry.mountPoint) == mountPoint)
            mounted = &entry;
    }
    if (!mounted)
        return std::nullopt;
    for (const QFileInfo &link : uuidLinks(sources)) {
        if (isMountOf(*mounted, linkedDevice(link)))
            return VolumeLocation{
                // With the mount point /media/USB, /media/USB/Kits/a.wav leaves /Kits/a.wav, and
                // section drops the leading slash to give Kits/a.wav. The mount point itself gives
                // "".
                link.fileName(),
                clean.mid(mountPoint.size()).section(u'/', 0, -1, QString::SectionSkipEmpty)};
    }
    return std::nullopt;
}

std::optional<QString> find(const VolumeLocation &location, const Sources &sources)
{
    // A file name holds no slash, so such a UUID could match no link.
    if (location.uuid.isEmpty() || location.uuid.contains(u'/'))
        return std::nullopt;
    std::optional<QString> below;
    if (location.path.isEmpty())
        below = QString();
    else
        below = PathRules::rootRelative(location.path);
    if (!below)
        return std::nullopt;
    QString device;
    for (const QFileInfo &link : uuidLinks(sources)) {
        if (link.fileName().compare(location.uuid, Qt::CaseInsensitive) == 0)
            device = linkedDevice(link);
    }
    if (device.isEmpty())
        return std::nullopt;
    for (const MountEntry &entry : mountTable(sources)) {
        if (!isMountOf(entry, device))
            continue;
        const QString candidate = below->isEmpty()
                                      ? QDir::cleanPath(entry.mountPoint)
                                      : QDir::cleanPath(entry.mountPoint + u'/' + *below);
        // One file system can be mounted at several points; the first in table order where the
        // candidate exists wins.
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    return std::nullopt;
}

} // namespace quillo::VolumeLocator
