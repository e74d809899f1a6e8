#pragma once

#include "edits/EditEntry.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <chrono>
#include <stdexcept>

namespace quillo {

// A manifest that cannot be read or is not valid; what() is the text for the user.
class EditManifestError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The pending-edit files of one backup folder: "<base>/.edits/<set>/manifest.json" per backup
// set. Reads the files afresh on every call; safe from any thread. Blocking: call it from a
// worker.
class EditManifestStore
{
public:
    static constexpr int kSupportedSchemaVersions[] = {1, 2};
    // The largest manifest that is read; a larger one cannot be read.
    static constexpr qint64 kMaxManifestBytes = 16 * 1024 * 1024;

    explicit EditManifestStore(QString baseURL);

    const QString &baseURL() const { return m_baseURL; }

    // The manifest file of a set folder name.
    QString manifestURL(const QString &setFolderName) const;

    // The edits of the set that are not applied yet, in manifest order; empty when the set has
    // no manifest. Throws EditManifestError when the manifest cannot be read, is not a whole
    // valid document (nothing of it is used then), has an unsupported schema version or
    // belongs to another set.
    QList<EditEntry> pendingEdits(const QString &setFolderName) const;

    // All edits of a manifest document, or throws EditManifestError. `setFolderName` must
    // equal the document's "backupRootName". The path fields must stay where they point:
    // "sourceRelativePath", "targetRelativePath" and each of "affectedSongs" are card paths
    // ("/" then PathRules::isContainedRelativePath()), "sourceVersionFolder" and
    // "stagedFileName" plain names (PathRules::isPlainName()); an entry that breaks this fails
    // the whole document, as any other invalid entry does.
    static QList<EditEntry> decodeManifest(const QByteArray &json, const QString &setFolderName);

    // File system time stamps are coarse (2 s on FAT): an entry changed this long before the
    // clean-up started counts as changed after it.
    static constexpr std::chrono::seconds kChangeSlack{2};

    // Deletes every entry of the set's ".edits/<set>/staged" folder that no edit of the
    // manifest names, pending or applied (a folder with its contents). Hidden entries and
    // entries changed after `startedAt` (less kChangeSlack: being staged now) stay. An entry
    // that cannot be deleted is reported on standard output and skipped; a missing staging
    // folder or one that cannot be listed ends the call quietly. Throws EditManifestError when
    // the manifest cannot be read, the set name is not a plain name, or a path below the base
    // folder is a symbolic link; the entries not visited then stay.
    void cleanupOrphanedStagedFiles(const QString &setFolderName, const QDateTime &startedAt) const;

private:
    // Every edit of the set's manifest; empty without a manifest.
    QList<EditEntry> allEdits(const QString &setFolderName) const;
    // Throws when `path` is not below the base folder, when an item between the base folder
    // and `path` is a symbolic link or, unless `missingAllowed`, does not exist.
    void checkStoragePath(const QString &path, bool missingAllowed) const;

    QString m_baseURL;
};

} // namespace quillo
