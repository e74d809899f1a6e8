#pragma once

#include "core/BackupVersion.h"

#include <QList>
#include <QString>

namespace quillo {

// All published backups of one card: its set folder under the backup base folder.
struct BackupSet {
    QString id;                    // the set folder, cleaned ("." and ".." resolved)
    QString rootURL;               // the set folder exactly as the listing returned it
    QString folderName;            // last path component
    QString volumeName;            // derived from folderName (volumeNameFromFolderName)
    QList<BackupVersion> versions; // newest first

    // The text before the last "_", trimmed; the whole name when there is no "_"
    // or nothing is left before it.
    static QString volumeNameFromFolderName(const QString &folderName);

    friend bool operator==(const BackupSet &, const BackupSet &) = default;
};

size_t qHash(const BackupSet &set, size_t seed = 0);

} // namespace quillo
