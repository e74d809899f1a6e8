#pragma once

#include "backup/BackupOperationError.h"
#include "cards/AccessProblem.h"
#include "cards/CardIdentityCheck.h"
#include "cards/CardState.h"
#include "core/SDCard.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

class QSettings;

namespace quillo {

class VolumeScanner;

// One backup of a card from start to end, and the records that pass between the backup
// workflow, the run and its checks.
class BackupOperation
{
public:
    // Everything one backup run needs. A plain value the backup workflow builds from the card,
    // its selection and the settings.
    struct Request {
        SDCard card;       // the card; its mount path is the rsync source
        QString baseURL;   // the backup base folder, absolute; the set folder lies directly in it
        QString rsyncPath; // the rsync program for the version test and every run
        int keepCount = 0; // versions that rotation keeps
        QStringList selectedFolders; // top-level card folders of a selective backup
        QStringList selectedSongs;   // card-relative song paths of a selective backup
        bool selective = false;
        bool forceFullCopy = false; // no hard links to, no snapshot of, the previous version
        bool verify = false;        // compare staging and card by checksum before publishing
        // "retry": one more attempt after a failed verification; "abort": a failed run's
        // staging folder is deleted; anything else ("flag"): it stays with a failure marker.
        QString mismatchAction;
        bool rotate = false; // compare with the previous version and prune after publishing

        friend bool operator==(const Request &, const Request &) = default;
    };

    // The result of a successful run.
    using Outcome = BackupOutcome;

    // What a run reports to its progress handler besides log lines.
    struct ProgressEvent {
        enum class Kind {
            expectedBytes,    // the bytes the transfer is expected to move
            expectedFiles,    // the files the transfer is expected to move
            transferFinished, // copying is over; checking and publishing follow
            expectedReads,    // the bytes rsync's sender is expected to read in the transfer
            bytesRead,        // the bytes rsync's sender has read so far in the transfer
        };

        Kind kind = Kind::transferFinished;
        std::optional<qint64> count; // the expected amount; absent when unknown

        static ProgressEvent expectedBytes(std::optional<qint64> bytes)
        {
            return {Kind::expectedBytes, bytes};
        }
        static ProgressEvent expectedFiles(std::optional<qint64> files)
        {
            return {Kind::expectedFiles, files};
        }
        static ProgressEvent transferFinished() { return {Kind::transferFinished, std::nullopt}; }
        static ProgressEvent expectedReads(std::optional<qint64> bytes)
        {
            return {Kind::expectedReads, bytes};
        }
        static ProgressEvent bytesRead(qint64 bytes) { return {Kind::bytesRead, bytes}; }

        friend bool operator==(const ProgressEvent &, const ProgressEvent &) = default;
    };

    // What a selective backup copies through its file list.
    struct Selection {
        // Card-relative paths, in the card's own spelling, to copy: every song taken into
        // account and every sample they reference that exists on the card.
        QStringList files;
        // Card-relative sample references (one leading "/" dropped) missing on the card.
        QStringList skippedSamples;
        // Sample references that could lead outside the card, as the songs store them.
        QStringList unsafeSamples;

        friend bool operator==(const Selection &, const Selection &) = default;
    };

    // The card files a selective backup means. Songs are `selectedSongs` plus, on an M8 card
    // whose "Songs" folder is chosen without "Samples", every ".m8s" file below it that the
    // rsync exclusions do not skip. Unless "Samples" is chosen, each song is read and the
    // samples it references are looked up on the card by case and composition
    // (CardPathResolver::resolveReferences); a reference that could leave the card is never
    // looked up. The lists are distinct and ascending by code point. Throws BackupOperationError
    // for an invalid selected song path, the Songs folder that cannot be opened, an unreadable or
    // unparseable song; a walk that fails midway throws std::filesystem::filesystem_error.
    // Blocking.
    static Selection computeSelection(const Request &request);

    // Returns for a card-relative path that passes PathRules::isContainedRelativePath().
    // Throws BackupOperationError "Invalid relative file path in selection." otherwise.
    static void validateRelativePath(const QString &path);

    // Writes `paths`, each followed by one NUL byte, as UTF-8 to a new file "m8-files-<UUID>"
    // in the private temporary folder, atomically, and returns its path; the caller removes
    // it. Nothing is written when a path is invalid. Throws BackupOperationError or
    // std::system_error.
    static QString writeFileList(const QStringList &paths);

    // Removes the item at `root`/`path` (a file, a whole folder or a link itself) when there
    // is one. Throws BackupOperationError, before removing anything, for an invalid path or
    // when a folder on the way is a symbolic link; removal errors propagate as
    // std::filesystem::filesystem_error.
    static void clearSelectedPath(const QString &path, const QString &root);

    // Receives one line of a child's output, without its line end.
    using LineHandler = std::function<void(const QString &line)>;
    // Runs rsync to its end: program path, arguments, a handler for every output line, and a
    // stop token whose stop ends the child with SIGTERM. Returns the exit status; throws when
    // the program cannot run or the stop came.
    using RunProcess = std::function<qint32(const QString &rsyncPath, const QStringList &arguments,
                                            const LineHandler &onLine, std::stop_token stop)>;
    // Returns while `card` is still the card of the request; throws otherwise.
    using ConfirmIdentity = quillo::ConfirmIdentity;

    // RunProcess through the shared process runner.
    static qint32 runProcessWithSharedRunner(const QString &rsyncPath, const QStringList &arguments,
                                             const LineHandler &onLine, std::stop_token stop);

    // The side that the first permission failure in rsync's `lines` names: a line beginning
    // "rsync:" that ends in "Permission denied (13)", or in "Operation not permitted (1)" when
    // an open, opendir or mkdir failed, whose first double-quoted path is the card's mount
    // path or lies below it (tested first), or is the backup base folder or lies below it.
    // Both roots are compared as clean paths, links not resolved. Absent when no line names
    // either side.
    static std::optional<AccessProblem> accessProblemInRsyncOutput(const QStringList &lines,
                                                                   const SDCard &card,
                                                                   const QString &baseURL);

    // One rsync step of a backup: stops with Cancelled when `stop` was requested, confirms the
    // card's identity (its error ends the step before anything runs), runs rsync with the
    // request's rsyncPath, passing every line to `onLine`, and throws Cancelled when the stop
    // came meanwhile, whatever the status. A non-zero status throws AccessDeniedError when a
    // permission failure names the card or the backup folder, else
    // BackupOperationError::transferFailed. Errors of `runProcess` propagate. Blocking.
    static void runGuardedRsync(const Request &request, const QStringList &arguments,
                                const LineHandler &onLine, const RunProcess &runProcess,
                                const ConfirmIdentity &confirmIdentity, std::stop_token stop);

    // True for a line that may report a permission failure: one ending in
    // "Permission denied (13)" or "Operation not permitted (1)".
    static bool isBlockedLine(const QString &line);

    // Output-line handlers of the backup's rsync steps. The lists they fill are read only
    // after the process has ended, and must outlive it.
    // Keeps blocked lines in `blocked`, then passes every line on to `forward` (if any).
    static LineHandler blockedLineCapture(QStringList &blocked, LineHandler forward);
    // Appends every line to `lines`; logs nothing.
    static LineHandler collector(QStringList &lines);
    // Appends every line to `lines`, then logs "[verify] " and the line through `log`.
    static LineHandler verificationLineHandler(QStringList &lines, LineHandler log);

    // ---- checks before and after a backup --------------------------------------------------

    // Free space kept beyond rsync's estimate: 100 MiB.
    static constexpr qint64 kDiskSpaceMargin = 104'857'600;
    // A drop in files is reported only when the previous version held at least this many.
    static constexpr qint64 kComparisonFloor = 10;

    // Bytes that an unprivileged user may still write on the file system holding `path`;
    // nothing when that cannot be read.
    using CapacityProvider = std::function<std::optional<qint64>(const QString &path)>;
    // statvfs: f_bavail * f_frsize.
    static std::optional<qint64> availableCapacity(const QString &path);

    // The version the set's "latest" link names, links resolved: only a real folder whose name
    // begins with "backup-" directly inside the (resolved) set folder. Nothing otherwise,
    // whatever went wrong.
    static std::optional<QString> latestVersionURL(const QString &setFolder);

    // Throws BackupOperationError "Source and destination must not overlap." when the two
    // paths, links resolved, are equal or one lies inside the other.
    static void checkNoOverlap(const QString &source, const QString &destination);

    // True unless `folder` lies under the mount point of a removable drive that is not mounted
    // now (/media/<user>/<X>, /run/media/<user>/<X>, /mnt/<X>): the drive root and every folder
    // on the way down to `folder` are then plain folders of the disk mounted at "/", among
    // `mountPoints` the mount points known.
    static bool backupLocationAvailable(const QString &folder, const QStringList &mountPoints);
    // The same over the mount table read now; without a readable table, whether `folder` exists.
    static bool backupLocationAvailable(const QString &folder);
    // Throws BackupOperationError "The backup folder <folder> is on a drive that is not
    // connected. ..." unless backupLocationAvailable(folder).
    static void checkBackupLocation(const QString &folder);

    // What rsync's dry run expects a transfer to move, and the size of all the files it looked
    // at; each may be unknown.
    struct TransferEstimate {
        std::optional<qint64> bytes;
        std::optional<qint64> files;
        std::optional<qint64> totalBytes;

        friend bool operator==(const TransferEstimate &, const TransferEstimate &) = default;
    };

    // Estimates the transfer into `stagingFolder` with a guarded rsync dry run (linking against
    // `linkFolder` when given) and throws BackupOperationError "Not enough disk space for this
    // backup." when the free space is below the estimate plus kDiskSpaceMargin. Without an
    // estimate or a capacity the comparison is skipped with a log line. Throws the dry run's
    // errors (runGuardedRsync). Blocking.
    static TransferEstimate checkDiskSpace(const Request &request, const QString &stagingFolder,
                                           const std::optional<QString> &linkFolder,
                                           const LineHandler &log, const RunProcess &runProcess,
                                           const ConfirmIdentity &confirmIdentity,
                                           std::stop_token stop,
                                           const CapacityProvider &capacity = &availableCapacity);

    // The values of rsync's "--stats" lines "Total transferred file size: N bytes" and
    // "Number of (regular) files transferred: N": the first such line only, commas dropped;
    // nothing unless plain decimal digits fitting 64 bits remain.
    static std::optional<qint64> parseTransferredBytes(const QStringList &lines);
    static std::optional<qint64> parseTransferredFileCount(const QStringList &lines);
    // The same for "Total file size: N bytes".
    static std::optional<qint64> parseTotalFileSize(const QStringList &lines);

    // The warning for a new version that cannot be compared with the previous one or holds
    // less than half of its files (when it held at least kComparisonFloor); nothing without a
    // previous version or when the counts look fine. Throws only Cancelled. Blocking.
    static std::optional<QString> compareWithPrevious(const QString &newVersion,
                                                      const std::optional<QString> &previousVersion,
                                                      std::stop_token stop);

    // Regular files below `folder`, hidden ones included, the note and size cache files left
    // out; links are not followed. Throws BackupOperationError when the folder cannot be
    // opened, std::system_error when a folder below it cannot be read, or Cancelled.
    static qint64 countBackupFiles(const QString &folder, std::stop_token stop);

    // The count with en_US grouping ("1,234"), whatever the user's locale.
    static QString formatCount(qint64 count);

    // Removes the item at `folder` and makes an empty folder there (its parent must exist).
    // Throws std::system_error, also when nothing was there.
    static void recreateFolder(const QString &folder);
    // Removes the file, link or whole folder at `path`; throws std::system_error.
    static void removeItem(const QString &path);
    // Removes the item when there is a path; every error is ignored.
    static void removeIfPresent(const std::optional<QString> &path);

    // ---- the run -------------------------------------------------------------------------

    using ProgressHandler = std::function<void(const ProgressEvent &event)>;

    // The points of a run after which the backup set has changed on disk.
    enum class RunStep {
        stagingCreated, // the empty staging folder exists
        transferred,    // the last transfer step of an attempt has ended
        verified,       // the verification passed
        stagingDated,   // the staging folder is about to be published
        published,      // the version is published and "latest" moved
    };

    // Seams of a run besides its process and identity functions.
    struct RunOptions {
        // The free space of the backup drive (availableCapacity).
        CapacityProvider capacity;
        // Called after each RunStep, on the run's thread; an exception it throws fails the run
        // as any error at that point would.
        std::function<void(RunStep step)> afterStep;
    };

    // One backup of `request.card` into its set folder below `request.baseURL`: the backup
    // folder's drive (checkBackupLocation), identity, overlap and rsync checks (the rsync
    // class is detected once per program file, RsyncVersion::detectOnce), removal of earlier
    // leftovers, a new staging folder, the disk space check, the transfer (hard links to the
    // previous version with a modern rsync; a selective backup starts from a snapshot of it), the
    // checksum verification with one retry when asked, publishing under "latest", and rotation.
    // Returns the published version with the run's warnings. Throws before anything is published:
    // the staging folder is then removed (cancellation, "abort") or kept with "failure.txt". The
    // run holds its staging folder's StagingLock until it returns, so later runs remove what it
    // leaves only once it is over. Cancelled when `stop` fires. `log` gets the run's lines and
    // every rsync line; `log` and `progress` are called on the calling thread, except the
    // bytesRead events: a whole-card transfer with "--checksum" prints no progress while rsync
    // reads the card for checksums, so the reads of the child that `runProcess` starts on the
    // calling thread are sampled (ChildReadSampler) and reported from the sampler's thread while
    // the calling thread waits for that child. Blocking: run it on a worker. `confirmIdentity`
    // (such as CardIdentityCheck::probe) is the probe of the run's CardIdentityCheck (probeAgain).
    static Outcome run(const Request &request, const LineHandler &log,
                       const ProgressHandler &progress, const RunProcess &runProcess,
                       const ConfirmIdentity &confirmIdentity, std::stop_token stop = {},
                       const RunOptions &options = {});
};

} // namespace quillo
