#pragma once

#include "core/UserFacingError.h"
#include "edits/EditEntry.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace quillo {

// Every pending-edit file of one backup base folder: per backup set
// "<base>/.edits/<set>/manifest.json", its "staged" files and "commit-pending" markers.
// Keeps no manifest between calls: each operation loads, changes and saves within one hold
// of the set's lock, which every store of this process over the same folder shares; a write
// from elsewhere between a load and a save fails the save with staleManifest. Every
// successful save and marker change posts AppNotifications::postEditsDidChange(baseURL) once
// the lock is released. Blocking and thread-safe: call it from a worker, never the GUI thread.
class EditManifestStore
{
public:
    class Error : public UserFacingError
    {
    public:
        enum class Kind {
            ioFailed,
            decodingFailed,
            pathInvalid,
            modeInvalid,
            symlinkInStorage,
            notFound,
            staleManifest,
        };

        Error(Kind kind, QString payload = {});

        Kind kind() const { return m_kind; }
        const QString &payload() const { return m_payload; }

    private:
        Kind m_kind;
        QString m_payload;
    };

    // Marks that an apply may have copied a save-as-new edit without recording it.
    struct PendingCommitMarker {
        int schemaVersion = 1;
        QUuid editID;
        QString stagedFileName;
        QString targetRelativePath;

        friend bool operator==(const PendingCommitMarker &, const PendingCommitMarker &) = default;
    };

    // Runs in every save after encoding, before the temporary file is written; may throw.
    using WriteHook = std::function<void()>;

    static constexpr qint64 kMaxManifestBytes = 64 * 1024 * 1024;
    static constexpr qint64 kMaxCommitMarkerBytes = 64 * 1024;

    explicit EditManifestStore(QString baseURL, WriteHook beforeManifestWrite = {});

    const QString &baseURL() const { return m_baseURL; }

    // "<base>/.edits/<set>/manifest.json", unchecked.
    QString manifestURL(const QString &setFolderName) const;

    // Storage: throws pathInvalid outside the base folder, symlinkInStorage for a link at or
    // below it, ioFailed for a missing part unless `missingAllowed` or an item that cannot
    // be inspected.
    void checkStoragePath(const QString &path, bool missingAllowed) const;
    // Whether the item itself is a link; nothing there is no. Throws ioFailed.
    bool isSymbolicLink(const QString &path) const;
    void ensureDirectory(const QString &folder) const;
    QString stagedFileURL(const EditEntry &entry, const QString &setFolderName) const;
    static void validate(const EditManifest &manifest, const QString &setFolderName);
    static void validateEntry(const EditEntry &entry);
    // Moves each second path back to its first, last pair first; failures are ignored.
    static void rollbackMoves(const QList<std::pair<QString, QString>> &moves);

    // The set's manifest, version 2 whatever the file held; the empty manifest without a file.
    EditManifest loadManifest(const QString &setFolderName) const;
    // Writes the manifest of `manifest.backupRootName` (as version 2) atomically and durably.
    void saveManifest(const EditManifest &manifest) const;

    // Commit-pending markers: "<set>/commit-pending/<ID>.json".
    QString commitMarkerURL(const QUuid &id, const QString &setFolderName) const;
    // Nothing without a file; decodingFailed when it does not match the edit.
    std::optional<PendingCommitMarker> readCommitMarker(const EditEntry &entry,
                                                        const QString &setFolderName) const;
    void writeCommitMarker(const QUuid &id, const QString &setFolderName) const;
    // The pending edits with a matching marker.
    QSet<QUuid> pendingCommitMarker(const QString &setFolderName) const;
    void removeCommitMarker(const QUuid &id, const QString &setFolderName) const;

    // Staging: moves the caller's finished file into "staged" (also across file systems) and
    // records the entry; a failed save moves it back. Return the staged file paths.
    QString addEdit(const EditEntry &entry, const QString &sourceFile,
                    const QString &setFolderName) const;
    QStringList addEdits(const QList<std::pair<EditEntry, QString>> &items,
                         const QString &setFolderName) const;
    QString replaceEdit(const QUuid &id, const EditEntry &entry, const QString &sourceFile,
                        const QString &setFolderName) const;

    // Settling and changing edits.
    void markApplied(const QUuid &id, const QString &setFolderName) const;
    void recordApplyError(const QUuid &id, const QString &message,
                          const QString &setFolderName) const;
    void discardEdit(const QUuid &id, const QString &setFolderName) const;
    QList<EditEntry> pendingEdits(const QString &setFolderName) const;
    QStringList appliedTargets(const QString &setFolderName) const;
    void renameEditTarget(const QUuid &id, const QString &newTarget,
                          const QString &setFolderName) const;
    void convertToSaveAsNew(const QUuid &id, const QString &newTarget,
                            const QString &setFolderName) const;

    // One apply run's outcomes. The manifest is read once; markApplied, recordApplyError and
    // writeCommitMarker work on the copy in memory, and save() writes every unsaved outcome
    // in one go (reading the file again first only when another writer changed it), then
    // deletes the staged files and markers of the edits it recorded as applied. Until then
    // those stay, so a run killed before a save is finished by the next one. A failed save
    // drops its outcomes, as a failed single save would. One thread.
    class ApplyBatch;

    // File system time stamps are coarse (2 s on FAT): an entry changed this long before the
    // clean-up started counts as changed after it.
    static constexpr std::chrono::seconds kChangeSlack{2};

    // Deletes every visible entry of the set's "staged" folder that no edit names, pending or
    // applied (a folder with its contents), but not one changed after `startedAt` less
    // kChangeSlack (being staged now). Reports an entry it cannot delete on standard output.
    void cleanupOrphanedStagedFiles(const QString &setFolderName, const QDateTime &startedAt) const;

    // Posts the change notification for this store's base folder.
    void postEditsDidChange() const;

private:
    // What a load or save saw of "manifest.json"; any difference later means another writer.
    struct FileStamp {
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = 0;
        qint64 mtimeNs = 0;

        friend bool operator==(const FileStamp &, const FileStamp &) = default;
    };
    class SetLock;

    SetLock lockSet(const QString &setFolderName) const;
    using EditUse = std::function<bool(EditManifest &manifest, QList<EditEntry>::iterator edit)>;
    enum class Missing { fail, skip };
    // Holds the set's lock, loads its manifest and hands `use` the edit with `id`; a missing
    // edit fails with notFound, or is skipped without calling `use`. Returns what `use`
    // returned (true when it saved), false for a skipped edit.
    bool withEdit(const QUuid &id, const QString &setFolderName, Missing missing,
                  const EditUse &use) const;
    std::optional<FileStamp> recordedStamp(const QString &setFolderName) const;
    static std::optional<FileStamp> stampAt(const QString &path);
    EditManifest loadLocked(const QString &setFolderName) const;
    void saveLocked(const EditManifest &manifest) const;
    QString setFolder(const QString &setFolderName) const;
    void deleteStagedFile(const QString &path, const char *operation, bool report) const;
    // The marker of a pending save-as-new edit, unless it is there already; under the lock.
    bool writeCommitMarkerLocked(const EditEntry &entry, const QString &setFolderName) const;

    QString m_baseURL;
    WriteHook m_beforeManifestWrite;
    mutable std::mutex m_stampsMutex;
    mutable QHash<QString, FileStamp> m_stamps; // set folder name → last seen manifest
};

class EditManifestStore::ApplyBatch
{
public:
    ApplyBatch(const EditManifestStore &store, QString setFolderName);

    // As the store's calls of the same names, in memory until save().
    void markApplied(const QUuid &id);
    void recordApplyError(const QUuid &id, const QString &message);
    void writeCommitMarker(const QUuid &id);

    qsizetype recorded() const { return m_recorded; }
    qsizetype unsaved() const { return m_unsaved.size(); }
    void save();

private:
    struct Outcome {
        QUuid id;
        std::optional<QString> error; // none: applied at `appliedAt`
        QDateTime appliedAt;
        QString staged;
    };
    static void apply(EditEntry &entry, const Outcome &outcome);
    void load();
    void adopt(EditManifest manifest);
    EditEntry *find(const QUuid &id);

    const EditManifestStore &m_store;
    QString m_setFolderName;
    std::optional<EditManifest> m_manifest;
    std::optional<FileStamp> m_stamp; // the file as this batch last read or wrote it
    QHash<QUuid, qsizetype> m_index;
    QList<Outcome> m_unsaved;
    qsizetype m_recorded = 0;
};

} // namespace quillo
