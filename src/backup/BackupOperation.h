#pragma once

#include "backup/AccessProblem.h"
#include "backup/BackupOperationError.h"
#include "core/SDCard.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <optional>
#include <stop_token>

namespace quillo {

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
    struct Outcome {
        QString versionURL;             // the published version folder
        std::optional<QString> warning; // the run's warnings joined by " "; absent when none

        friend bool operator==(const Outcome &, const Outcome &) = default;
    };

    // What a run reports to its progress handler besides log lines.
    struct ProgressEvent {
        enum class Kind {
            expectedBytes,    // the bytes the transfer is expected to move
            expectedFiles,    // the files the transfer is expected to move
            transferFinished, // copying is over; checking and publishing follow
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

        friend bool operator==(const ProgressEvent &, const ProgressEvent &) = default;
    };

    // What a selective backup copies through its file list.
    struct Selection {
        // Card-relative paths, in the card's own spelling, to copy: every song taken into
        // account and every sample they reference that exists on the card.
        QStringList files;
        // Card-relative sample references that are missing on the card or are no card path.
        QStringList skippedSamples;

        friend bool operator==(const Selection &, const Selection &) = default;
    };

    // The card files a selective backup means. Songs are `selectedSongs` plus, on an M8 card
    // whose "Songs" folder is chosen without "Samples", every ".m8s" file below it that the
    // rsync exclusions do not skip. Unless "Samples" is chosen, each song is read and the
    // samples it references are looked up on the card by case and composition; a reference
    // that could leave the card is skipped with a log line, never looked up. Both lists are
    // distinct and ascending by code point. Throws BackupOperationError for an invalid
    // selected song path, the Songs folder that cannot be opened, an unreadable or
    // unparseable song; a walk that fails midway throws std::filesystem::filesystem_error.
    // Blocking.
    static Selection computeSelection(const Request &request);

    // Returns for a card-relative path: not empty, no leading "/", no NUL, and no "." or ".."
    // component (empty components are allowed). Throws BackupOperationError otherwise.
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
    using ConfirmIdentity = std::function<void(const SDCard &card, std::stop_token stop)>;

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
};

} // namespace quillo
