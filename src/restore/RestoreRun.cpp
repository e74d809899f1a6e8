// The restore run under the card's lease, its log, and ejecting the target.
#include "backup/AccessProblem.h"
#include "backup/BackupProgressTracker.h"
#include "backup/RestoreError.h"
#include "core/AppSettings.h"
#include "core/Cancellation.h"
#include "core/ErrorText.h"
#include "core/FileOps.h"
#include "core/RsyncArguments.h"
#include "core/RsyncDiffParser.h"
#include "core/RsyncVersion.h"
#include "platform/VolumeEjector.h"
#include "restore/Log.h"
#include "restore/RestoreScope.h"
#include "restore/RestoreViewModel.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <system_error>

namespace quillo {

namespace {

const QString kCancelledLine = QStringLiteral("Restore cancelled by user.");
constexpr auto kLogFlushDelay = std::chrono::milliseconds(250);

} // namespace

struct RestoreViewModel::RunResult {
    std::exception_ptr error; // none for success
    bool cancelled = false;
    QStringList keptNewer;
    QStringList missingSamples;
    bool restoredNothing = false;
};

std::optional<QString> RestoreViewModel::missingSamplesText(int count)
{
    if (count < 1)
        return std::nullopt;
    if (count == 1)
        return QStringLiteral("1 referenced sample skipped because it is not in this backup");
    return QString::number(count) +
           QStringLiteral(" referenced samples skipped because they are not in this backup");
}

void RestoreViewModel::touchModificationTime(const QString &path)
{
    const struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
    if (::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) != 0)
        throw std::system_error(errno, std::generic_category(),
                                "Cannot set the modification date of " + path.toStdString());
}

bool RestoreViewModel::isSummaryLine(const QString &line)
{
    return line.endsWith(QStringLiteral(" is newer")) ||
           line.startsWith(QStringLiteral("Number of regular files transferred:")) ||
           BackupOperation::isBlockedLine(line);
}

void RestoreViewModel::startRestore()
{
    if (m_restoreTask)
        return;
    runRestore();
}

void RestoreViewModel::cancelRestore()
{
    if (m_restoreTask)
        m_restoreTask->request_stop();
}

void RestoreViewModel::runRestore()
{
    if (!m_selectedTarget || !m_selectedVersion)
        return;
    const SDCard target = *m_selectedTarget;
    const BackupVersion version = *m_selectedVersion;
    const QString uuid = target.diskUtilUUID;
    if (uuid.isEmpty()) {
        setStepValue(Step::failed(std::make_exception_ptr(RestoreError::missingVolumeUUID())));
        return;
    }
    const std::optional<Lease> lease = acquireLease(target, OperationKind::restore);
    if (!lease) {
        setStepValue(Step::failed(std::make_exception_ptr(RestoreError::operationInProgress())));
        return;
    }

    // Read once for the whole run.
    const bool wholeVersion = m_restoreMode == RestoreMode::fullBackup;
    const QStringList chosen = chosenRestorePaths();
    const QList<SongItem> sampleSongs = songsWithReferencedSamples();
    const QString rsyncPath = m_settings.rsyncPath();
    // The song count of the log line that announces the songs and their samples.
    std::optional<qsizetype> announcedSongs;
    if (!wholeVersion) {
        const qsizetype songs = songsBeingRestored().size();
        if (selectedFolderNames().contains(QStringLiteral("Songs"))
                ? songs > 0
                : !referencedSamplePaths().isEmpty())
            announcedSongs = songs;
    }

    m_runningSince = QDateTime::currentDateTime();
    Q_EMIT runningSinceChanged();
    setStepValue(Step::at(Step::Kind::running));
    clearRunResults();
    const BackupVersionsInUse::Use use = BackupVersionsInUse::shared().acquire(version.url);
    m_restoreUse = use;

    const BackupOperation::ConfirmIdentity confirmIdentity = m_services.confirmIdentity;
    const BackupOperation::RunProcess runProcess = m_services.runProcess;
    const RootTouch touchRoot = m_services.touchRoot;
    const VolumeScanner *scanner = m_scanner.get();

    m_restoreTask = startWorker([=, this](std::stop_token stop) {
        RunResult result;
        try {
            throwIfStopped(stop);
            confirmIdentity(target, stop);
            BackupOperation::checkNoOverlap(version.url, target.mountPath);
            if (!QFileInfo(version.url).isDir() ||
                !version.folderName.startsWith(QStringLiteral("backup-")))
                throw RestoreError::backupNotFound();
            RestoreScope scope;
            if (!wholeVersion) {
                scope = resolveRestoreScope(version.url, chosen, sampleSongs);
                result.missingSamples = scope.missingSamples;
            }
            if (!wholeVersion && scope.paths.isEmpty())
                throw BackupOperationError::message(QStringLiteral("Nothing selected to restore."));

            std::optional<RsyncVersion> rsyncVersion;
            try {
                rsyncVersion = RsyncVersion::detect(rsyncPath, stop);
            } catch (const RsyncError &error) {
                qCWarning(lcRestore) << "rsync version detection failed:" << error.message();
            }
            throwIfStopped(stop);
            const RsyncVersion used =
                rsyncVersion.value_or(RsyncVersion::unsupported(QStringLiteral("")));

            QStringList summary;
            const BackupOperation::LineHandler onLine = [&summary, this](const QString &line) {
                if (isSummaryLine(line))
                    summary.append(line);
                post([this, line] { handleRsyncLine(line); });
            };
            qint32 status = 0;
            if (wholeVersion) {
                status = runProcess(
                    rsyncPath,
                    RsyncArguments::rsyncRestoreArguments(version.url, target.mountPath, used),
                    onLine, stop);
            } else {
                QStringList lines;
                if (announcedSongs)
                    lines.append(QStringLiteral("Restoring %1 song(s) + %2 referenced sample(s)…")
                                     .arg(*announcedSongs)
                                     .arg(scope.samples.size()));
                lines += skippedSampleLines(scope);
                if (!lines.isEmpty())
                    post([this, lines] {
                        m_logLines += lines;
                        Q_EMIT logLinesChanged();
                    });
                const QString fileList = BackupOperation::writeFileList(scope.paths);
                const auto removeList =
                    qScopeGuard([&fileList] { FileOps::removeItemIgnoringErrors(fileList); });
                status = runProcess(rsyncPath,
                                    RsyncArguments::rsyncRestoreFileListArguments(
                                        version.url, target.mountPath, fileList, used),
                                    onLine, stop);
            }

            throwIfStopped(stop);
            confirmIdentity(target, stop);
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
                throw RestoreError::partialTransfer();
            case 24:
                throw RestoreError::sourceFilesVanished();
            default: {
                const VolumeScanner::ValidateResult found = scanner->validateVolume(uuid, stop);
                if (found.kind == VolumeScanner::ValidateResult::Kind::notFound)
                    throw RestoreError::volumeDisconnectedMidRun(uuid);
                throw RestoreError::rsyncFailed(status);
            }
            }

            // The copy is complete: a card root whose date cannot be set does not undo it.
            try {
                touchRoot(target.mountPath);
            } catch (const std::exception &error) {
                qCWarning(lcRestore)
                    << "Restore finished, but the card root's date was not set:" << error.what();
            }
            const QStringList newer = rsyncVersion && rsyncVersion->isModern()
                                          ? RsyncDiffParser::relevantLines(summary)
                                          : QStringList();
            result.keptNewer = filterKeptNewer(newer, version.url, target.mountPath, stop);
            result.restoredNothing = !result.keptNewer.isEmpty() &&
                                     RsyncDiffParser::regularFilesTransferred(summary) == 0;
        } catch (const Cancelled &) {
            result.cancelled = true;
            result.error = std::make_exception_ptr(RestoreError::cancelled());
        } catch (...) {
            result.error = std::current_exception();
            qCWarning(lcRestore) << "Restore failed:" << describeException(result.error);
        }
        post([this, lease = *lease, use, result] { finishRestore(lease, use, result); });
    });
}

void RestoreViewModel::finishRestore(const Lease &lease, const BackupVersionsInUse::Use &use,
                                     const RunResult &result)
{
    flushPendingLog();
    if (result.cancelled) {
        m_logLines.append(kCancelledLine);
        Q_EMIT logLinesChanged();
    }
    m_missingSamples = result.missingSamples;
    Q_EMIT missingSamplesChanged();
    if (!result.error) {
        m_keptNewerOnCard = result.keptNewer;
        Q_EMIT keptNewerOnCardChanged();
        m_restoredNothing = result.restoredNothing;
        Q_EMIT restoredNothingChanged();
    }
    setStepValue(Step::done(Outcome{result.error}));
    BackupVersionsInUse::shared().release(use);
    m_restoreUse.reset();
    m_runningSince.reset();
    Q_EMIT runningSinceChanged();
    releaseLease(lease);
    m_restoreTask.reset();
}

std::optional<Lease> RestoreViewModel::acquireLease(const SDCard &card, OperationKind kind)
{
    try {
        const Lease lease = m_operationLock.acquire(VolumeUUID{card.diskUtilUUID}, kind);
        m_heldLeases.append(lease);
        return lease;
    } catch (const OperationLockError &) {
        return std::nullopt;
    }
}

void RestoreViewModel::releaseLease(const Lease &lease)
{
    m_heldLeases.removeOne(lease);
    m_operationLock.release(lease);
}

void RestoreViewModel::handleRsyncLine(const QString &line)
{
    if (isSummaryLine(line))
        m_restoreSummaryLines.append(line);
    if (BackupProgressTracker::parseProgressLine(line))
        return; // the restore shows no percentage
    m_pendingLogLines.append(line);
    scheduleLogFlush();
}

void RestoreViewModel::scheduleLogFlush()
{
    if (m_outputFlushScheduled)
        return;
    m_outputFlushScheduled = true;
    m_flushCall = m_clock.callAfter(kLogFlushDelay, this, [this] {
        m_flushCall = 0;
        if (m_outputFlushScheduled)
            flushPendingLog();
    });
}

void RestoreViewModel::flushPendingLog()
{
    m_outputFlushScheduled = false;
    if (m_flushCall != 0) {
        m_clock.cancel(m_flushCall);
        m_flushCall = 0;
    }
    if (m_pendingLogLines.isEmpty())
        return;
    m_logLines += m_pendingLogLines;
    m_pendingLogLines.clear();
    Q_EMIT logLinesChanged();
}

void RestoreViewModel::ejectTarget()
{
    if (!m_selectedTarget) {
        Q_EMIT ejectFinished(QStringLiteral("No target selected."));
        return;
    }
    const SDCard target = *m_selectedTarget;
    const VolumeUUID uuid{target.diskUtilUUID};
    const QString busy = QStringLiteral("Cannot eject while another operation is running.");
    if (m_operationLock.activeVolumeUUIDs().contains(uuid)) {
        Q_EMIT ejectFinished(busy);
        return;
    }
    const std::optional<Lease> lease = acquireLease(target, OperationKind::browse);
    if (!lease) {
        Q_EMIT ejectFinished(busy);
        return;
    }
    VolumeEjector *ejector = m_services.ejector ? m_services.ejector : &VolumeEjector::system();
    startWorker([this, ejector, lease = *lease,
                 mountPath = target.mountPath](std::stop_token stop) {
        std::optional<QString> message;
        try {
            ejector->unmountAndEject(mountPath, stop);
        } catch (...) {
            message =
                QStringLiteral("Failed to eject: ") + describeException(std::current_exception());
        }
        post([this, lease, message] {
            releaseLease(lease);
            Q_EMIT ejectFinished(message);
        });
    });
}

} // namespace quillo
