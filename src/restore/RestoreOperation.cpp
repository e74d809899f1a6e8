/*
 * Restores a backup version, or chosen paths of it, to a card with rsync, previews such a restore
 * as a dry run, and exports a version as a ZIP archive. run() checks the card and the version,
 * resolves the scope, runs rsync and checks the card again before it reads the exit status;
 * failures of these steps come back inside the Outcome. preview() resolves the same scope but
 * throws its failures to the caller. Both pass the paths that rsync reported as newer on the card
 * through filterKeptNewer, which drops those that match the backup after all.
 */
#include "restore/RestoreOperation.h"

#include "backup/TransferError.h"
#include "backup/ZipExporter.h"
#include "cards/AccessProblem.h"
#include "cards/CardIdentityCheck.h"
#include "core/Cancellation.h"
#include "core/CardScratchFolder.h"
#include "core/ErrorText.h"
#include "core/FileOps.h"
#include "core/FileSizeText.h"
#include "core/RsyncArguments.h"
#include "core/RsyncDiffParser.h"
#include "core/RsyncLogStore.h"
#include "core/RsyncVersion.h"
#include "core/TransferFailureCause.h"
#include "core/UnicodeText.h"
#include "restore/Log.h"
#include "restore/RestoreScope.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QScopeGuard>
#include <QSet>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <system_error>

namespace quillo::RestoreOperation {

namespace {

constexpr double kTimeTolerance = 2.0;
constexpr double kHourShift = 3600.0;
constexpr double kPercentCap = 0.99;

// Describes the path itself without following a symbolic link. Nothing comes back on any failure,
// not just for a path that does not exist.
std::optional<struct stat> lstatOf(const QString &path)
{
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return info;
}

// A double holds present-day times to well under a microsecond, which is ample for a comparison
// with a tolerance of seconds.
double secondsOf(const struct timespec &time)
{
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

// The dry run of a whole-version restore: the file-list preview line without its list, so
// both previews stay the run's exact dry-run twin.
QStringList fullPreviewArguments(const QString &versionFolder, const QString &cardRoot,
                                 const RsyncVersion &version)
{
    QStringList arguments =
        RsyncArguments::rsyncRestorePreviewArguments(versionFolder, cardRoot, QString(), version);
    // removeAll drops only arguments equal to the whole text, so a --files-from= with a path
    // behind it would stay. Without a file list rsync walks the whole version folder.
    arguments.removeAll(QStringLiteral("--from0"));
    arguments.removeAll(QStringLiteral("--files-from="));
    return arguments;
}

// The rsync class of the program; nothing when it cannot be asked.
std::optional<RsyncVersion> detectVersion(const QString &rsyncPath, std::stop_token stop)
{
    try {
        // Only an RsyncError turns into an empty result; other exceptions go on to the caller.
        return RsyncVersion::detect(rsyncPath, stop);
    } catch (const RsyncError &error) {
        qCWarning(lcRestore) << "rsync version detection failed:" << error.message();
        return std::nullopt;
    }
}

// The scope of a chosen restore; empty for a whole version.
RestoreScope scopeOf(const Request &request)
{
    // The empty scope means "no list", not "nothing chosen", so callers must look at wholeVersion
    // before they take empty paths for an empty selection.
    if (request.wholeVersion)
        return {};
    return resolveRestoreScope(request.version.url, request.chosenPaths, request.sampleSongs);
}

// Writes the scope's file list; removes it when it goes out of scope.
class FileList
{
public:
    // The file must exist for as long as rsync may read it, so the object has to outlive the
    // runProcess call that gets its path. It cannot be copied, since two owners would both remove
    // the file.
    explicit FileList(const QStringList &paths) : m_path(BackupOperation::writeFileList(paths)) {}
    ~FileList() { FileOps::removeItemIgnoringErrors(m_path); }
    FileList(const FileList &) = delete;
    FileList &operator=(const FileList &) = delete;
    const QString &path() const { return m_path; }

private:
    QString m_path;
};

// Keeps the latest 32 lines that start with "rsync": the 33rd pushes out the first. This bounds
// the memory of a long run while the last line, which goes into the error, stays available.
void keepRsyncLine(QStringList &lines, const QString &line)
{
    if (!line.startsWith(QLatin1String("rsync")))
        return;
    lines.append(line);
    if (lines.size() > 32)
        lines.removeFirst();
}

QString lastOf(const QStringList &lines)
{
    return lines.isEmpty() ? QString() : lines.last();
}

// Why rsync failed, when that can be seen: the card gone, the version gone, and for a run that
// wrote to the card, the card full or read-only. `output` is rsync's own lines; `confirmCard`
// may be empty.
std::optional<QString> causeOfFailure(const Request &request, const QStringList &output,
                                      std::function<void()> confirmCard, bool wrote)
{
    TransferFailureCause::Facts facts;
    facts.cardRoot = request.target.mountPath;
    facts.confirmCard = std::move(confirmCard);
    facts.sources = {request.version.url};
    // Only a run that wrote names the card as a destination; a dry run cannot fail for want of
    // space there, so its facts carry the source alone.
    if (wrote)
        facts.destinations = {
            {TransferFailureCause::Drive::card, request.target.mountPath, std::nullopt}};
    facts.output = output;
    const std::optional<QString> cause = TransferFailureCause::explain(facts);
    qCWarning(lcRestore) << "rsync failed; its last lines:" << output.mid(output.size() - 8);
    return cause;
}

} // namespace

// Failures inside the try block end up in the Outcome instead of being thrown, so the caller has
// to look at error and cancelled. A cancelled run sets both.
Outcome run(const Request &request, const Services &services, const LineHandler &onLine,
            std::stop_token stop)
{
    const SDCard &target = request.target;
    const BackupVersion &version = request.version;
    const ConfirmIdentity confirmIdentity = CardIdentityCheck::forRun(
        services.confirmIdentity, CardIdentityCheck::OnRemount::probeAgain);
    Outcome outcome;
    try {
        throwIfStopped(stop);
        // This check and those down to the empty selection come before the scratch folder and
        // rsync, so a wrong card, an overlap or a missing version ends the run before the copy
        // starts.
        if (target.diskUtilUUID.isEmpty())
            throw TransferError::missingVolumeUUID();
        confirmIdentity(target, stop);
        BackupOperation::checkNoOverlap(version.url, target.mountPath);
        if (!QFileInfo(version.url).isDir() ||
            !version.folderName.startsWith(QStringLiteral("backup-")))
            throw TransferError::backupNotFound();
        const RestoreScope scope = scopeOf(request);
        outcome.missingSamples = scope.missingSamples;
        // A whole version has no paths by design and must not be refused here.
        if (!request.wholeVersion && scope.paths.isEmpty())
            throw BackupOperationError::message(QStringLiteral("Nothing selected to restore."));

        // The optional is kept beside the value used for the arguments, because the list of newer
        // files further down is built only when detection succeeded and found a modern rsync.
        const std::optional<RsyncVersion> rsyncVersion = detectVersion(request.rsyncPath, stop);
        // A stop during detection may have ended as an empty result, so it is looked at again
        // before the run goes on.
        throwIfStopped(stop);
        const RsyncVersion used =
            rsyncVersion.value_or(RsyncVersion::unsupported(QStringLiteral("")));

        QStringList summary;
        QStringList errors; // rsync's own lines, the last few
        // One pass over the output serves three readers: the lines evaluated after the run, the
        // last rsync messages for an error, and the caller, who gets every line.
        const LineHandler rsyncLine = [&summary, &errors, &onLine](const QString &line) {
            if (isSummaryLine(line))
                summary.append(line);
            keepRsyncLine(errors, line);
            onLine(line);
        };
        qint32 status = 0;
        // Declared outside the branches so that it lives past the rsync run in either of them;
        // both commands get their temporary directory from it.
        const CardScratchFolder scratch(target.mountPath);
        if (request.wholeVersion) {
            status = services.runProcess(request.rsyncPath,
                                         scratch.withTempDir(RsyncArguments::rsyncRestoreArguments(
                                             version.url, target.mountPath, used)),
                                         rsyncLine, stop);
        } else {
            if (request.announcedSongs)
                onLine(QStringLiteral("Restoring %1 song(s) + %2 referenced sample(s)…")
                           .arg(*request.announcedSongs)
                           .arg(scope.samples.size()));
            for (const QString &line : skippedSampleLines(scope))
                onLine(line);
            // Lives to the end of this branch, and so until runProcess has returned.
            const FileList fileList(scope.paths);
            status = services.runProcess(
                request.rsyncPath,
                scratch.withTempDir(RsyncArguments::rsyncRestoreFileListArguments(
                    version.url, target.mountPath, fileList.path(), used)),
                rsyncLine, stop);
        }

        throwIfStopped(stop);
        // Checked before the status is read: if the card is no longer the expected one, that error
        // takes precedence over whatever rsync returned, including success.
        confirmIdentity(target, stop);
        // Success and the two statuses treated as a cancellation skip the search for access
        // problems. For other statuses a recognised access problem is reported in place of the
        // general errors below.
        if (status != 0 && status != 20 && status != 143) {
            if (const std::optional<AccessProblem> problem =
                    BackupOperation::accessProblemInRsyncOutput(summary, target, version.url))
                throw AccessDeniedError(*problem);
        }
        switch (status) {
        case 0:
            break;
        case 20:
        case 143:
            throw Cancelled();
        case 23:
            // A visible cause, such as a full card, gives the more telling error; without one the
            // run counts as a partial transfer. The identity check gets an empty stop token, so a
            // stop request does not cut it short.
            if (const std::optional<QString> cause = causeOfFailure(
                    request, errors, [&] { confirmIdentity(target, {}); }, true))
                throw TransferError::rsyncFailed(status, lastOf(errors), cause);
            throw TransferError::partialTransfer();
        case 24:
            throw TransferError::sourceFilesVanished();
        default: {
            // For the remaining statuses the volume is looked up first, since a card pulled out
            // during the copy explains the failure better than rsync's number does.
            const VolumeScanner::ValidateResult found =
                services.validateVolume(target.diskUtilUUID, stop);
            if (found.kind == VolumeScanner::ValidateResult::Kind::notFound)
                throw TransferError::volumeDisconnectedMidRun(target.diskUtilUUID);
            throw TransferError::rsyncFailed(
                status, lastOf(errors),
                causeOfFailure(
                    request, errors, [&] { confirmIdentity(target, {}); }, true));
        }
        }

        // The copy is complete: a card root whose date cannot be set does not undo it.
        try {
            services.touchRoot(target.mountPath);
        } catch (const std::exception &error) {
            qCWarning(lcRestore) << "Restore finished, but the card root's date was not set:"
                                 << error.what();
        }
        const QStringList newer = rsyncVersion && rsyncVersion->isModern()
                                      ? RsyncDiffParser::relevantLines(summary)
                                      : QStringList();
        // This may compare file contents and heeds the stop token, so a run can still end as
        // cancelled after rsync has copied everything.
        outcome.keptNewer = filterKeptNewer(newer, version.url, target.mountPath, stop);
        // True only when files were held back as newer and rsync transferred none. A run with
        // nothing to copy and nothing held back leaves it false: 0 transferred and 3 kept gives
        // true, 0 and 0 gives false.
        outcome.restoredNothing =
            !outcome.keptNewer.isEmpty() && RsyncDiffParser::regularFilesTransferred(summary) == 0;
    } catch (const Cancelled &) {
        outcome.cancelled = true;
        outcome.error = std::make_exception_ptr(TransferError::cancelled());
        // A run that did not finish reports no kept files. The missing samples stay in the
        // outcome, as they were found before the copy.
        outcome.keptNewer.clear();
        outcome.restoredNothing = false;
    } catch (...) {
        outcome.error = std::current_exception();
        outcome.keptNewer.clear();
        outcome.restoredNothing = false;
        qCWarning(lcRestore) << "Restore failed:" << describeException(outcome.error);
    }
    return outcome;
}

Preview preview(const Request &request, const Services &services, const LineHandler &onLine,
                std::stop_token stop)
{
    const SDCard &target = request.target;
    const QString &versionFolder = request.version.url;
    const RsyncVersion rsyncVersion =
        detectVersion(request.rsyncPath, stop)
            .value_or(RsyncVersion::unsupported(QStringLiteral("detectVersion failed")));
    throwIfStopped(stop);
    const RestoreScope scope = scopeOf(request);
    throwIfStopped(stop);

    Preview result;
    result.missingSamples = scope.missingSamples;
    // An empty selection gives an empty preview that still names the missing samples, where run()
    // reports an error.
    if (!request.wholeVersion && scope.paths.isEmpty())
        return result;

    // Declared out here so that the list file is still there while rsync runs below; it stays
    // empty for a whole version.
    std::optional<FileList> fileList;
    QStringList arguments;
    if (request.wholeVersion) {
        arguments = fullPreviewArguments(versionFolder, target.mountPath, rsyncVersion);
    } else {
        fileList.emplace(scope.paths);
        arguments = RsyncArguments::rsyncRestorePreviewArguments(versionFolder, target.mountPath,
                                                                 fileList->path(), rsyncVersion);
    }
    QStringList lines;
    const qint32 status = services.runProcess(
        request.rsyncPath, arguments,
        [&lines, &onLine](const QString &line) {
            // Every line is kept, unlike in run(), because the differences are parsed from the
            // full output.
            lines.append(line);
            if (onLine)
                onLine(line);
        },
        stop);
    throwIfStopped(stop);
    if (status != 0) {
        if (const std::optional<AccessProblem> problem =
                BackupOperation::accessProblemInRsyncOutput(lines, target, versionFolder))
            throw AccessDeniedError(*problem);
        // The output is filtered only now, since the successful case has no use for rsync's
        // messages.
        QStringList errors;
        for (const QString &line : lines)
            keepRsyncLine(errors, line);
        // No card check is passed and nothing was written, so a full or read-only card is not
        // considered as a cause.
        throw TransferError::rsyncFailed(status, lastOf(errors),
                                         causeOfFailure(request, errors, {}, false));
    }
    try {
        result.diffs = normalizedDiffs(RsyncDiffParser::parse(lines, rsyncVersion, false));
    } catch (const RsyncParseError &parseError) {
        // The log is saved before the error is thrown so that the error can name it; if saving
        // fails, a fixed text takes its place.
        const std::optional<QString> log = RsyncLogStore::save(
            QStringLiteral("Restore preview parse failed: ") + parseError.description());
        throw TransferError::parseFailedWithLog(
            log.value_or(QStringLiteral("(unsaved — disk error)")));
    }
    result.keptNewer = filterKeptNewer(RsyncDiffParser::relevantLines(lines), versionFolder,
                                       target.mountPath, stop);
    return result;
}

// Keeps the paths whose card file really differs from the backup. The cheap tests come first:
// size, then time, and contents are read only when the sizes agree and the times do not. Throws
// Cancelled when stopped between files or during a comparison.
QStringList filterKeptNewer(const QStringList &paths, const QString &versionFolder,
                            const QString &cardRoot, std::stop_token stop)
{
    if (paths.isEmpty())
        return {};
    QStringList kept;
    for (const QString &path : paths) {
        throwIfStopped(stop);
        const QString backupFile = versionFolder + u'/' + path;
        const QString cardFile = cardRoot + u'/' + path;
        const std::optional<struct stat> backup = lstatOf(backupFile);
        // Folders, symbolic links and paths that cannot be examined in the backup are not
        // reported.
        if (!backup || !S_ISREG(backup->st_mode))
            continue;
        const std::optional<struct stat> card = lstatOf(cardFile);
        // A different size proves different contents, so nothing is read. A card file that cannot
        // be examined is reported as well.
        if (!card || card->st_size != backup->st_size) {
            kept.append(path);
            continue;
        }
        const double difference = std::abs(secondsOf(card->st_mtim) - secondsOf(backup->st_mtim));
        // Equal sizes with times at most 2 s apart, or 3598 to 3602 s apart, count as the same
        // file. A gap of 3601 s is skipped, while one of 3610 s or 60 s leads to a comparison of
        // the contents. The sign is dropped, so it does not matter which file is later.
        if (difference <= kTimeTolerance || std::abs(difference - kHourShift) <= kTimeTolerance)
            continue;
        try {
            if (!FileOps::sameContents(backupFile, cardFile, stop))
                kept.append(path);
        } catch (const Cancelled &) {
            // Passed on ahead of the general handler, so that a stop ends the whole pass and is
            // not taken for an unreadable file.
            throw;
        } catch (const std::exception &) {
            // A comparison that fails cannot show that the files match, so the path is reported.
            kept.append(path);
        }
    }
    kept.sort();
    kept.removeDuplicates();
    return kept;
}

// Drops repeated entries and puts the rest in a fixed order. The same path with two different
// kinds stays as two entries.
QList<FileDiff> normalizedDiffs(const QList<FileDiff> &diffs)
{
    QSet<QString> seen;
    QList<FileDiff> kept;
    for (const FileDiff &diff : diffs) {
        // The path goes in as spelled, so composed and decomposed spellings of one name are both
        // kept; the sort below then puts them together.
        const QString key = FileDiff::rawValue(diff.kind) + u'|' + diff.path;
        if (seen.contains(key))
            continue;
        seen.insert(key);
        kept.append(diff);
    }
    // Paths are compared in precomposed form, then by kind. Entries equal in both keep their order
    // from rsync because the sort is stable.
    std::stable_sort(kept.begin(), kept.end(), [](const FileDiff &a, const FileDiff &b) {
        const QString pathA = UnicodeText::precomposed(a.path);
        const QString pathB = UnicodeText::precomposed(b.path);
        if (pathA != pathB)
            return pathA < pathB;
        return FileDiff::rawValue(a.kind) < FileDiff::rawValue(b.kind);
    });
    return kept;
}

// Selects the output that run() stores in its summary for the newer files, the transfer count and
// access problems. A line kind not accepted here never reaches those steps.
bool isSummaryLine(const QString &line)
{
    return line.endsWith(QStringLiteral(" is newer")) ||
           line.startsWith(QStringLiteral("Number of regular files transferred:")) ||
           BackupOperation::isBlockedLine(line);
}

void touchModificationTime(const QString &path)
{
    // The first entry is the access time, left as it is; the second is the modification time, set
    // to the current time.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
    if (::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) != 0)
        throw std::system_error(errno, std::generic_category(),
                                "Cannot set the modification date of " + path.toStdString());
}

// Failures come back as text with succeeded false; only Cancelled is thrown, so the caller can
// tell a stop from a failed export.
ExportOutcome exportVersion(const QString &versionFolder, const QString &destination,
                            const ExportProgress &onFraction, std::stop_token stop)
{
    // The exporter counts bytes written and read back over twice the folder's bytes.
    int lastHundredth = -1;
    const ZipExporter::Progress onProgress = [&onFraction, &lastHundredth](qint64 done,
                                                                           qint64 total) {
        // Without a positive total there is no fraction to report, and the division below would be
        // meaningless.
        if (total <= 0)
            return;
        // Capped so that progress does not show completion before exportFolder has returned; the
        // caller sets the full value on success.
        const double fraction =
            std::min(static_cast<double>(done) / static_cast<double>(total), kPercentCap);
        const int hundredth = static_cast<int>(std::floor(fraction * 100));
        // Reports at most once per hundredth in a row: 150 of 200 gives 75 and is reported, 151 of
        // 200 gives 75 again and is not. The starting value of -1 lets the first report through
        // even at 0.
        if (hundredth == lastHundredth)
            return;
        lastHundredth = hundredth;
        if (onFraction)
            onFraction(fraction);
    };

    ExportOutcome outcome;
    try {
        ZipExporter::exportFolder(versionFolder, destination, stop, onProgress);
        // The size is read from the finished archive, so this has to follow the export.
        const qint64 size = std::max<qint64>(QFileInfo(destination).size(), 0);
        outcome.succeeded = true;
        outcome.text = QStringLiteral("Export complete! (") + fileSizeText(size) + u')';
    } catch (const Cancelled &) {
        throw;
    } catch (const ZipExporter::Error &error) {
        outcome.text = QStringLiteral("Export failed: ") + error.text();
    } catch (...) {
        outcome.text =
            QStringLiteral("Export failed: ") + describeException(std::current_exception());
    }
    qCInfo(lcRestore) << "Export of" << versionFolder << "ended:" << outcome.text;
    return outcome;
}

} // namespace quillo::RestoreOperation
