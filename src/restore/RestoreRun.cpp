// The restore run under the card's lease, its log, and ejecting the target.
#include "backup/BackupProgressTracker.h"
#include "backup/TransferError.h"
#include "core/ErrorText.h"
#include "platform/VolumeEjector.h"
#include "restore/RestoreOperation.h"
#include "restore/RestoreViewModel.h"

#include <chrono>
#include <utility>

namespace quillo {

namespace {

const QString kCancelledLine = QStringLiteral("Restore cancelled by user.");
constexpr auto kLogFlushDelay = std::chrono::milliseconds(250);

} // namespace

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
    RestoreOperation::touchModificationTime(path);
}

bool RestoreViewModel::isSummaryLine(const QString &line)
{
    return RestoreOperation::isSummaryLine(line);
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
    if (target.diskUtilUUID.isEmpty()) {
        setStepValue(Step::failed(std::make_exception_ptr(TransferError::missingVolumeUUID())));
        return;
    }
    std::optional<Lease> lease;
    try {
        lease = m_operationLock.acquire(VolumeUUID{target.diskUtilUUID}, OperationKind::restore);
    } catch (const OperationLockError &) {
        setStepValue(Step::failed(std::make_exception_ptr(TransferError::operationInProgress())));
        return;
    }
    // Read once for the whole run.
    const RestoreOperation::Request request = restoreRequest();

    m_runningSince = QDateTime::currentDateTime();
    Q_EMIT runningSinceChanged();
    m_progressTracker = BackupProgressTracker();
    setStepValue(Step::at(Step::Kind::running));
    clearRunResults();
    const HoldPtr hold = std::make_shared<OperationHold>(
        &m_operationLock, lease, BackupVersionsInUse::shared().acquire(request.version.url));
    m_restoreHold = hold;

    const ModelWorkers::Poster post = m_workers.poster();
    // `this` only travels to the posts, which run while the model lives. The hold stays with
    // the task until it ends, should the model go first.
    m_restoreTask = startTask([this, post, hold, request,
                               services = engineServices()](std::stop_token stop) {
        const RestoreOperation::Outcome outcome = RestoreOperation::run(
            request, services,
            [this, post](const QString &line) { post([this, line] { handleRsyncLine(line); }); },
            stop);
        post([this, outcome] { finishRestore(outcome); });
    });
}

void RestoreViewModel::finishRestore(const RestoreOperation::Outcome &outcome)
{
    flushPendingLog();
    if (outcome.cancelled) {
        m_logLines.append(kCancelledLine);
        Q_EMIT logLinesChanged();
    }
    m_missingSamples = outcome.missingSamples;
    Q_EMIT missingSamplesChanged();
    if (outcome.succeeded()) {
        m_keptNewerOnCard = outcome.keptNewer;
        Q_EMIT keptNewerOnCardChanged();
        m_restoredNothing = outcome.restoredNothing;
        Q_EMIT restoredNothingChanged();
    }
    setStepValue(Step::done(Outcome{outcome.error}));
    if (m_restoreHold)
        m_restoreHold->release();
    m_restoreHold.reset();
    m_runningSince.reset();
    Q_EMIT runningSinceChanged();
    if (std::exchange(m_restoreProgress, std::nullopt))
        Q_EMIT restoreProgressChanged();
    m_restoreTask.reset();
}

void RestoreViewModel::handleRsyncLine(const QString &line)
{
    if (isSummaryLine(line))
        m_restoreSummaryLines.append(line);
    if (const std::optional<RsyncProgressSample> sample =
            BackupProgressTracker::parseProgressLine(line)) {
        const double fraction = m_progressTracker.addSample(*sample);
        if (m_restoreProgress != fraction) {
            m_restoreProgress = fraction;
            Q_EMIT restoreProgressChanged();
        }
        return;
    }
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
    const HoldPtr hold = holdCard(target, OperationKind::browse);
    if (!hold) {
        Q_EMIT ejectFinished(busy);
        return;
    }
    m_holds.append(hold);
    VolumeEjector *ejector = m_services.ejector ? m_services.ejector : &VolumeEjector::system();
    const ModelWorkers::Poster post = m_workers.poster();
    // `this` only travels to the post, which runs while the model lives.
    startTask([this, post, ejector, hold, mountPath = target.mountPath](std::stop_token stop) {
        std::optional<QString> message;
        try {
            ejector->unmountAndEject(mountPath, stop);
        } catch (...) {
            message =
                QStringLiteral("Failed to eject: ") + describeException(std::current_exception());
        }
        post([this, key = hold.get(), message] {
            releaseHold(key);
            Q_EMIT ejectFinished(message);
        });
    });
}

} // namespace quillo
