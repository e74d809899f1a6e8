/*
 * Reads a JSON list of volumes and serves it in two ways. scannerOptions() gives a scanner
 * callbacks that read the list on each call, while Watcher keeps the last list it could read and
 * posts the difference when the folder changes. Both go through readEntries(), which throws
 * MountTableError for a file it cannot use.
 */
#include "app/VolumeListFile.h"

#include "core/FileOps.h"
#include "platform/MountWatcher.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace quillo::VolumeListFile {

namespace {

QJsonArray readEntries(const QString &path)
{
    // Reading is limited to 1 MiB.
    const FileOps::SmallFile file = FileOps::readSmallRegularFile(path, 1024 * 1024);
    if (!file)
        throw MountTableError("Cannot read " + path.toStdString());
    const QJsonDocument document = QJsonDocument::fromJson(file.bytes);
    // Broken JSON gives a null document, which is no array either, so this test covers both cases.
    if (!document.isArray())
        throw MountTableError("No volume list in " + path.toStdString());
    return document.array();
}

// The listed volumes as mount entries, one per mount path.
QList<MountEntry> listedMounts(const QString &path)
{
    QList<MountEntry> mounts;
    for (const QJsonValue entry : readEntries(path)) {
        MountEntry mount;
        // An entry that is no object or lacks the key gives an empty mount point, not an error.
        mount.mountPoint = entry.toObject()["mountPath"].toString();
        mounts.append(mount);
    }
    return mounts;
}

} // namespace

Watcher::Watcher(QString path, QObject *parent) : QObject(parent), m_path(std::move(path))
{
    try {
        m_listed = listedMounts(m_path);
    } catch (const MountTableError &) {
        // No list yet: every volume it gets is new.
    }
    m_watcher.addPath(QFileInfo(m_path).absolutePath());
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &Watcher::reread);
}

void Watcher::reread()
{
    QList<MountEntry> listed;
    try {
        listed = listedMounts(m_path);
    } catch (const MountTableError &) {
        // m_listed keeps the last good list, so the next comparison starts from there and no
        // volume seems to vanish.
        return; // half written or gone for a moment: the next change tells
    }
    // Compared before the move below, which gives up the contents of the new list.
    const MountWatcher::Changes changes = MountWatcher::compare(m_listed, listed);
    m_listed = std::move(listed);
    MountWatcher::post(changes);
}

VolumeScanner::Options scannerOptions(const QString &path)
{
    VolumeScanner::Options options;
    // The path is captured by value because the callbacks outlive this call.
    options.volumesProvider = [path] {
        QList<MountedVolume> volumes;
        for (const QJsonValue entry : readEntries(path)) {
            const QJsonObject volume = entry.toObject();
            volumes.append({volume["mountPath"].toString(), volume["device"].toString()});
        }
        return volumes;
    };
    options.diskInfoProvider = [path](const MountedVolume &wanted, std::stop_token) {
        for (const QJsonValue entry : readEntries(path)) {
            const QJsonObject volume = entry.toObject();
            // With duplicate mount paths, the first entry answers for both.
            if (volume["mountPath"].toString() != wanted.mountPath)
                continue;
            DiskInfo info;
            info.uuid = volume["uuid"].toString();
            info.isRemovable = volume["removable"].toBool();
            // A missing "removable" reads as false, which makes the volume internal.
            info.isInternal = !info.isRemovable;
            info.fileSystem = volume["fileSystem"].toString();
            info.label = volume["label"].toString();
            return info;
        }
        // Reached when the volume left the list after the scan had named it.
        throw DiskProbeError("No such volume in " + path.toStdString());
    };
    return options;
}

} // namespace quillo::VolumeListFile
