#pragma once

#include "core/MountTable.h"
#include "core/VolumeScanner.h"

#include <QFileSystemWatcher>
#include <QList>
#include <QObject>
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

// Posts the changes of the list at `path` through VolumeEvents, a volume added to it as
// mounted and one taken off as unmounted, as the mount watcher posts the machine's. Its folder
// is watched, so a list written anew and renamed into place is seen; a list that cannot be
// read is taken for no change. GUI thread.
class Watcher : public QObject
{
public:
    explicit Watcher(QString path, QObject *parent = nullptr);

private:
    void reread();

    QString m_path;
    QFileSystemWatcher m_watcher;
    QList<MountEntry> m_listed;
};

} // namespace VolumeListFile
} // namespace quillo
