#pragma once

#include "core/BackupSet.h"
#include "core/BackupVersion.h"

#include <QDateTime>
#include <QHash>
#include <QLatin1String>
#include <QList>
#include <QSet>
#include <QString>

#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <stop_token>

namespace quillo {

// A failure found by the repository's own checks (code 22), or the failed rename of a new
// "latest" link (code = errno). what() is the text for the user.
class BackupRepositoryError : public std::runtime_error
{
public:
    BackupRepositoryError(int code, const QString &message);
    int code() const { return m_code; }

private:
    int m_code;
};

// Why a version may not go to the Trash. what() is the text the screens show as it is.
class VersionTrashRefusal : public std::exception
{
public:
    enum class Reason { notABackupVersion, lastVersion, inUse, pendingEdits, busy, noTrash };

    explicit VersionTrashRefusal(Reason reason) : m_reason(reason) {}
    Reason reason() const { return m_reason; }
    QString description() const;
    const char *what() const noexcept override;

    friend bool operator==(const VersionTrashRefusal &a, const VersionTrashRefusal &b)
    {
        return a.m_reason == b.m_reason;
    }

private:
    Reason m_reason;
};

// The folder tree of backups below the backup base folder:
//   <base>/<set>/backup-yyyy-MM-dd-HHmmss   published versions (local time)
//   <base>/<set>/latest                     symbolic link to the newest version
//   <base>/<set>/.incomplete-<UUID>         staging folder of a run, locked by it while it lives
//                                           ("failure.txt" when failed)
//   <base>/<set>/.deleting-<UUID>           a version being deleted by rotation
//   <base>/<set>/.latest-<UUID>             the new "latest" link for a moment
// Names beginning with "." are hidden and never listed as sets or versions. Only real folders
// count as sets and versions, never links to folders.
//
// Made for one use with the base folder. Its instance operations are serialised by its own
// mutex; the static ones work on the folders they are given. All of it is safe from any thread
// and blocks, so callers run it on a worker.
class BackupRepository
{
public:
    static constexpr QLatin1String kVersionPrefix{"backup-"};
    static constexpr QLatin1String kStagingPrefix{".incomplete-"};
    static constexpr QLatin1String kDeletingPrefix{".deleting-"};
    static constexpr QLatin1String kTemporaryLinkPrefix{".latest-"};
    static constexpr QLatin1String kLatestLinkName{"latest"};
    static constexpr QLatin1String kFailureMarkerName{"failure.txt"};
    static constexpr QLatin1String kSizesCacheName{".m8backup-sizes.json"};
    static constexpr QLatin1String kNoteName{".m8backup-note"};
    // The largest sizes cache and note that are read; larger files count as unreadable.
    static constexpr qint64 kMaxSizesCacheBytes = 1024 * 1024;
    static constexpr qint64 kMaxNoteBytes = 1024 * 1024;

    // Whether makeStagingDirectory may create a missing base folder. Only the default folder
    // in the home folder may be made: any other base folder that is missing most likely lives
    // on a drive that is not connected, and backing up beside its mount point would hide the
    // backup on the wrong disk.
    enum class BaseFolderCreation { never, allowed };

    // Thrown by publish when the version was published but its "latest" link not replaced.
    // what() is the description of `underlying`.
    class LatestLinkFailure : public std::runtime_error
    {
    public:
        LatestLinkFailure(QString versionURL, std::exception_ptr underlying,
                          const QString &description);

        QString versionURL;
        std::exception_ptr underlying;
    };

    // An exclusive flock on a staging folder's own directory, held by the run that fills the
    // folder for as long as that run lives. Nothing is written into the folder for it, so rsync
    // never copies, deletes or compares it and it cannot reach a published version; the lock
    // stays on the folder through its rename. The kernel drops it when the holder's process
    // ends, however it ends. Not held where the file system offers no locks. Move-only.
    class StagingLock
    {
    public:
        StagingLock() = default;
        ~StagingLock();
        StagingLock(StagingLock &&other) noexcept;
        StagingLock &operator=(StagingLock &&other) noexcept;

        bool isHeld() const { return m_fd >= 0; }

    private:
        friend class BackupRepository;
        explicit StagingLock(int fd) : m_fd(fd) {}
        int m_fd = -1;
    };

    // A staging folder found by removeStaleStaging.
    struct Candidate {
        QString url;
        std::optional<QDateTime> created; // nothing when no date could be read
        bool hasFailureMarker = false;    // holds an item "failure.txt"
    };

    struct VersionTrashOutcome {
        std::optional<QString> trashedURL; // where the Trash put the version, when it tells
        std::optional<QString> warning;    // set when the "latest" link could not be repaired
    };

    // Moves an item to the Trash: its new path or nothing; throws NoTrashError (platform/Trash.h)
    // for a volume without a usable Trash, or any other error.
    using TrashOperation = std::function<std::optional<QString>(const QString &path)>;

    explicit BackupRepository(QString baseURL,
                              BaseFolderCreation baseFolderCreation = BaseFolderCreation::never);

    const QString &baseURL() const { return m_baseURL; }

    // ---- instance operations -----------------------------------------------------------------

    // The sets in the base folder, by folder name (plain code point order), each with its
    // versions. Empty when the base folder does not exist; throws when a folder cannot be listed.
    QList<BackupSet> listBackupSets();

    // Makes a new empty ".incomplete-<UUID>" folder in the set folder, creating the set folder
    // when missing but never a missing folder above it: a missing base folder is made (itself
    // only) with BaseFolderCreation::allowed, otherwise BackupRepositoryError names it. Throws
    // the file system's error otherwise (std::system_error).
    QString makeStagingDirectory(const QString &setFolder);

    // Takes the StagingLock of a staging folder the caller has just made (or made again).
    // Throws std::system_error when the folder is gone or someone else holds its lock (a
    // clean-up that is removing it). Where no lock can be taken, answers one that is not held
    // and logs why: the folder then falls under the clean-up's age rule.
    static StagingLock lockStaging(const QString &stagingFolder);

    // Renames the staging folder (a real ".incomplete-" folder directly in the set folder) to
    // "backup-" and the local time of `date`, made one second later as often as needed until
    // the name reads back as newer than every version in the set and names nothing that
    // exists; then points "latest" at it and posts backupsDidChange. Returns the version path.
    // Throws BackupRepositoryError for a wrong staging folder, std::system_error for a failed
    // rename, Cancelled before the rename succeeded (the staging folder stays), and
    // LatestLinkFailure when only the link could not be replaced.
    QString publish(const QString &stagingFolder, const QString &setFolder, const QDateTime &date,
                    std::stop_token stop = {});

    // Deletes the oldest versions beyond `keepCount` (at least 1 is kept). Versions in use, by
    // `inUse` or by the process-wide registry of versions in use at the moment of their
    // deletion, are skipped and not replaced by newer ones. Each goes by a rename to
    // ".deleting-<UUID>" and then removal; afterwards a "latest" link that points at nothing is
    // repaired. Posts backupsDidChange when anything was to be deleted, also before throwing a
    // listing, move, removal or link error or Cancelled.
    void pruneVersions(const QString &setFolder, int keepCount, const QSet<QString> &inUse,
                       std::stop_token stop = {});

    // Moves one version of a set in the base folder to the Trash, unless it is refused (in this
    // order): VersionTrashRefusal notABackupVersion, inUse (by `inUse` or the registry),
    // pendingEdits (its folder name is in `pendingEditVersionNames`), lastVersion, noTrash.
    // Throws the set listing's and the trash operation's other errors unchanged. A refusal
    // changes nothing. Afterwards repairs "latest" and posts backupsDidChange.
    VersionTrashOutcome moveVersionToTrash(const QString &versionFolder, const QString &setFolder,
                                           const QSet<QString> &pendingEditVersionNames,
                                           const QSet<QString> &inUse,
                                           const TrashOperation &trash = &trashItem);

    // ---- operations on given folders ---------------------------------------------------------

    // The versions of a set, newest first; undated names last, ties in name order. A version is
    // the latest when its name is the last component of the "latest" link's text (whether or
    // not its target exists). Throws when the set folder cannot be listed.
    static QList<BackupVersion> listVersions(const QString &setFolder);

    // Points "latest" in the set folder at `targetVersion` (a bare name for a version of this
    // set, else the full path) through a temporary ".latest-<UUID>" link renamed over it, so
    // that "latest" never goes missing. Throws std::system_error when the link cannot be made,
    // BackupRepositoryError (errno) when it cannot be moved into place.
    static void replaceSymlinkAtomically(const QString &setFolder, const QString &targetVersion);

    // The version folder (base/set/backup-…, links resolved) that holds `file`; nothing when
    // the file does not lie inside a version folder of a set in `baseURL`. Never throws.
    static std::optional<QString> versionFolderContaining(const QString &file,
                                                          const QString &baseURL);

    // Number of versions in the set; nothing for none, a missing or unreadable set folder.
    static std::optional<int> versionCount(const QString &setFolder);

    // True when some set in `folder` holds a version. Never throws.
    static bool containsBackups(const QString &folder);

    // Bytes of the regular files below `folder`, hidden items and links left out. Unreadable
    // items are skipped; when stopped, the sum so far.
    static qint64 totalFileSize(const QString &folder, std::stop_token stop = {});

    // totalFileSize of each version (by its url), a few measured at the same time.
    static QHash<QString, qint64> measureSizes(const QList<BackupVersion> &versions,
                                               std::stop_token stop = {});

    // Writes ".m8backup-sizes.json" in the folder atomically: one compact JSON object of
    // folder path (relative to `folder`) → size in bytes. Failures are logged, not thrown.
    static void writeSizesCache(const QString &folder, const QHash<QString, qint64> &sizes);
    // The cached sizes; nothing when the file is missing, unreadable or not such an object.
    static std::optional<QHash<QString, qint64>> readSizesCache(const QString &folder);

    // The user's note on a version: ".m8backup-note" in the version folder, UTF-8, trimmed of
    // white space and line ends. Nothing when the file is missing, unreadable (no regular
    // file, larger than kMaxNoteBytes, not valid UTF-8) or holds only white space.
    static std::optional<QString> readNote(const QString &versionFolder);

    // True when the item is itself a folder (not a link to one); false when it cannot be read.
    static bool isRealDirectory(const QString &path);

    // The version a new backup is compared with before old versions may go: `latest` (the
    // version the "latest" link names) when known, else the newest listed version of the set
    // other than `newVersion`, so that a missing or dangling link never hides the previous
    // backup. Nothing when there is no such version or the set cannot be listed.
    static std::optional<QString> previousVersion(const QString &setFolder,
                                                  const std::optional<QString> &latest,
                                                  const QString &newVersion);

    // Moves the item to the system's Trash (Trash::system()).
    static std::optional<QString> trashItem(const QString &path);

    // When "latest" points at nothing, points it at the newest remaining version, or removes it
    // when none is left. A missing link stays missing. Throws when replacing the link fails.
    static void repointLatestLink(const QString &setFolder);

    // Removes what earlier runs left in the set folder: every ".deleting-" folder, and every
    // ".incomplete-" folder whose StagingLock is free, whatever its age: its run is over. It is
    // removed under that lock; a folder whose lock is held stays. Where no lock can be taken
    // (the folder cannot be opened, or its file system has no locks), a folder holding
    // "failure.txt" goes, since the marker is the last thing a failed run writes, and one
    // without goes once older than `maxAgeSeconds` at `now` (age from its creation time; an
    // unreadable date counts as old). Returns the removed paths, deleting folders first.
    // Missing set folder: empty. Throws listing and removal errors and Cancelled; what was
    // removed before stays removed.
    static QList<QString> removeStaleStaging(const QString &setFolder, const QDateTime &now,
                                             qint64 maxAgeSeconds, std::stop_token stop = {});

    // Bytes on disk that only this version occupies: the allocated size of its regular files
    // with a single hard link, hidden ones included, its size cache left out. Throws Cancelled.
    static qint64 reclaimableBytes(const QString &versionFolder, std::stop_token stop = {});

private:
    std::mutex m_mutex;
    const QString m_baseURL;
    const BaseFolderCreation m_baseFolderCreation;
};

} // namespace quillo
