#pragma once

#include "backup/BackupOperation.h"
#include "core/BackupVersion.h"
#include "core/FileDiff.h"
#include "core/SDCard.h"
#include "core/SelectionRecords.h"
#include "core/VolumeScanner.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>
#include <stop_token>

namespace quillo {

// The restore engine: one restore of a backup version onto a card, its dry-run twin and the
// export of a version to ZIP. Plain blocking functions for a worker; they hold no lease and
// touch no GUI state: the caller takes the card's lease and marks the version in use.
namespace RestoreOperation {

using LineHandler = BackupOperation::LineHandler;

// Everything one restore or preview needs; a plain value the restore wizard builds.
struct Request {
    SDCard target;         // the card; its mount path is rsync's destination
    BackupVersion version; // the version folder, rsync's source
    QString rsyncPath;     // the rsync program for the version test and the run
    // The whole version, or only `chosenPaths` and the samples of `sampleSongs`.
    bool wholeVersion = true;
    // Version-relative paths in the version's spelling: folders, sub-paths and single songs.
    QStringList chosenPaths;
    // The songs whose sample references come along (resolveRestoreScope).
    QList<SongItem> sampleSongs;
    // The song count of the run's line "Restoring N song(s) + M referenced sample(s)…";
    // no such line without it.
    std::optional<qsizetype> announcedSongs;
};

// Sets the modification time of the card's root folder to now; throws std::system_error.
using RootTouch = std::function<void(const QString &mountPath)>;
// Whether a volume carries the UUID now (VolumeScanner::validateVolume).
using ValidateVolume =
    std::function<VolumeScanner::ValidateResult(const QString &uuid, std::stop_token stop)>;

// The seams of a run to the machine. Every one is needed by run(); preview() uses runProcess.
struct Services {
    BackupOperation::RunProcess runProcess;
    BackupOperation::ConfirmIdentity confirmIdentity;
    RootTouch touchRoot;
    ValidateVolume validateVolume;
};

// How a run ended.
struct Outcome {
    std::exception_ptr error; // none for success
    bool cancelled = false;   // the stop came; `error` is TransferError::cancelled
    // Files rsync left alone because the card's copy is newer and really differs (success only).
    QStringList keptNewer;
    // Sample references the version does not hold (one leading "/" dropped); left out.
    QStringList missingSamples;
    // Every file was kept because the card's copy is newer: nothing was copied (success only).
    bool restoredNothing = false;

    bool succeeded() const { return !error; }
};

// What a run of the same request would do.
struct Preview {
    QList<FileDiff> diffs; // normalizedDiffs of rsync's dry run
    QStringList keptNewer; // as Outcome::keptNewer
    QStringList missingSamples;
};

// One restore: identity, overlap and source checks, the reference resolution
// (resolveRestoreScope) and rsync without deletions onto the card, the identity check again
// (services.confirmIdentity is the probe of the run's CardIdentityCheck, probeAgain),
// the verdict on rsync's status (a failure said by its cause where TransferFailureCause sees
// one), the card root's date and the files kept because the card's
// copy is newer. A whole version copies everything but the per-version files; a chosen restore
// copies its scope through a file list and fails with "Nothing selected to restore." when the
// scope is empty. `onLine` gets the run's own lines (the songs announced, skipped samples)
// and every rsync line, on the calling thread. Never throws: a failure, the stop included, is
// the outcome's error. Blocking.
Outcome run(const Request &request, const Services &services, const LineHandler &onLine,
            std::stop_token stop);

// The dry run of run(request): the same scope and rsync arguments with --dry-run, nothing on
// the card changed. `onLine` (may be empty) gets every rsync line. Throws Cancelled,
// AccessDeniedError, TransferError::rsyncFailed (with the cause TransferFailureCause finds),
// TransferError::parseFailedWithLog (the output of an rsync it cannot read, saved to a log
// first) and the errors of the checks. Blocking.
Preview preview(const Request &request, const Services &services, const LineHandler &onLine,
                std::stop_token stop);

// The files among `paths` (relative to both roots) that rsync left alone because the card's
// copy is newer and that really differ from the backup copy: sorted, each once. Blocking;
// throws only Cancelled.
QStringList filterKeptNewer(const QStringList &paths, const QString &versionFolder,
                            const QString &cardRoot, std::stop_token stop = {});

// Each (kind, path) once, ordered by path, then kind name.
QList<FileDiff> normalizedDiffs(const QList<FileDiff> &diffs);

// A line the outcome of a run is computed from: a kept-newer report, the transferred-files
// count or a permission failure.
bool isSummaryLine(const QString &line);

// utimensat(…, {UTIME_OMIT, UTIME_NOW}): needs only write access to the folder.
void touchModificationTime(const QString &path);

// How an export ended, with the text the screen shows: "Export complete! (<size>)" or
// "Export failed: <reason>".
struct ExportOutcome {
    bool succeeded = false;
    QString text;
};

// The share of an export done, below 1; called once per new hundredth.
using ExportProgress = std::function<void(double fraction)>;

// Writes the version folder as a ZIP archive to `destination` (ZipExporter::exportFolder).
// `onFraction` is called on the calling thread. Throws only Cancelled. Blocking.
ExportOutcome exportVersion(const QString &versionFolder, const QString &destination,
                            const ExportProgress &onFraction, std::stop_token stop);

} // namespace RestoreOperation

} // namespace quillo
