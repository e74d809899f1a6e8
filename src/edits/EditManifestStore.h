#pragma once

#include "edits/EditEntry.h"

#include <QList>
#include <QString>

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

private:
    QString m_baseURL;
};

} // namespace quillo
