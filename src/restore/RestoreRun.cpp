/*
 * Runs one restore on a worker under the card's lease and the version's in-use mark, and turns its
 * output into progress and a log. start() takes the lease, clears the last results and hands the
 * blocking RestoreOperation::run to m_workers. Lines come back through handleRsyncLine(), which
 * separates progress samples from log text, and a timer shows that text in batches. finish()
 * flushes the rest, publishes the outcome and then gives back the hold. m_task is set from start()
 * to the end of finish() and is what marks a run as going.
 */
#include "restore/RestoreRun.h"

#include "backup/BackupVersionsInUse.h"
#include "backup/TransferError.h"
#include "core/EitherStop.h"

#include <chrono>
#include <utility>

namespace quillo {

namespace {

const QString kCancelledLine = QStringLiteral("Restore cancelled by user.");
constexpr auto kLogFlushDelay = std::chrono::milliseconds(250);

} // namespace

RestoreRun::RestoreRun(OperationLock &lock, BackupVersionsInUse &versions, Clock &clock,
                       QObject *parent)
    : QObject(parent), m_operationLock(lock), m_versionsInUse(versions), m_clock(clock)
{}

RestoreRun::~RestoreRun()
{
    // The scheduled flush captures this, so it is withdrawn before the members go.
    if (m_flushCall != 0)
        m_clock.cancel(m_flushCall);
    // The hold goes with the members: at once when no run is left, else when its task ends.
    m_workers.requestStop();
}

std::optional<QString> RestoreRun::keptNewerText(int count)
{
    if (count < 1)
        return std::nullopt;
    if (count == 1)
        return QStringLiteral("1 file kept because it is newer on the card");
    return QString::number(count) +
           QStringLiteral(" files kept because they are newer on the card");
}

std::optional<QString> RestoreRun::missingSamplesText(int count)
{
    if (count < 1)
        return std::nullopt;
    if (count == 1)
        return QStringLiteral("1 referenced sample skipped because it is not in this backup");
    return QString::number(count) +
           QStringLiteral(" referenced samples skipped because they are not in this backup");
}

void RestoreRun::clearResults()
{
    m_logLines.clear();
    Q_EMIT logLinesChanged();
    m_pendingLogLines.clear();
    m_keptNewerOnCard.clear();
    Q_EMIT keptNewerOnCardChanged();
    m_missingSamples.clear();
    Q_EMIT missingSamplesChanged();
    m_restoredNothing = false;
    Q_EMIT restoredNothingChanged();
}

std::exception_ptr RestoreRun::start(const RestoreOperation::Request &request,
                                     const RestoreOperation::Services &services)
{
    // A start during a run changes nothing and returns no error; `started` is not emitted for it.
    if (m_task)
        return nullptr;
    if (request.target.diskUtilUUID.isEmpty())
        return std::make_exception_ptr(TransferError::missingVolumeUUID());
    // The lease is taken before any state changes, so a refused start leaves the last run's log
    // and lists on view.
    std::optional<Lease> lease;
    try {
        lease = m_operationLock.acquire(VolumeUUID{request.target.diskUtilUUID},
                                        OperationKind::restore);
    } catch (const OperationLockError &) {
        return std::make_exception_ptr(TransferError::operationInProgress());
    }

    m_runningSince = QDateTime::currentDateTime();
    Q_EMIT runningSinceChanged();
    m_progressTracker = BackupProgressTracker();
    Q_EMIT started();
    clearResults();
    const auto hold = std::make_shared<OperationHold>(&m_operationLock, lease, &m_versionsInUse,
                                                      m_versionsInUse.acquire(request.version.url));
    m_hold = hold;

    m_task = std::stop_source();
    const RestoreOperation::LineHandler showLine = [this](const QString &line) {
        handleRsyncLine(line);
    };
    // The restore stops with a cancel or the run's end; a cancelled one still reports. The hold
    // stays with the task until it ends, should the run go first.
    m_workers.run(
        [onLine = RestoreOperation::LineHandler(m_workers.reporter(showLine)), hold, request,
         services, cancel = m_task->get_token()](std::stop_token shutdown) {
            const EitherStop stop(cancel, shutdown);
            return RestoreOperation::run(request, services, onLine, stop.token());
        },
        [this](const RestoreOperation::Outcome &outcome) { finish(outcome); });
    return nullptr;
}

void RestoreRun::cancelRestore()
{
    if (m_task)
        m_task->request_stop();
}

void RestoreRun::finish(const RestoreOperation::Outcome &outcome)
{
    // Comes first so that rsync's last lines stand above the cancel line and slots on `finished`
    // see the whole log.
    flushPendingLog();
    if (outcome.cancelled) {
        m_logLines.append(kCancelledLine);
        Q_EMIT logLinesChanged();
    }
    m_missingSamples = outcome.missingSamples;
    Q_EMIT missingSamplesChanged();
    // After a failure the kept-newer list and the flag stay as clearResults() left them, while
    // missing samples are published for any ending.
    if (outcome.succeeded()) {
        m_keptNewerOnCard = outcome.keptNewer;
        Q_EMIT keptNewerOnCardChanged();
        m_restoredNothing = outcome.restoredNothing;
        Q_EMIT restoredNothingChanged();
    }
    // m_task and the hold are still set here, so a slot that calls start() directly from this
    // signal starts nothing.
    Q_EMIT finished(outcome);
    if (m_hold)
        m_hold->release();
    m_hold.reset();
    m_runningSince.reset();
    Q_EMIT runningSinceChanged();
    if (std::exchange(m_restoreProgress, std::nullopt))
        Q_EMIT restoreProgressChanged();
    m_task.reset();
}

void RestoreRun::handleRsyncLine(const QString &line)
{
    if (const std::optional<RsyncProgressSample> sample =
            BackupProgressTracker::parseProgressLine(line)) {
        const double fraction = m_progressTracker.addSample(*sample);
        // An absent progress differs from any number, so the first sample is signalled even at 0;
        // a repeated value, say 0.42 twice, is signalled once.
        if (m_restoreProgress != fraction) {
            m_restoreProgress = fraction;
            Q_EMIT restoreProgressChanged();
        }
        return;
    }
    m_pendingLogLines.append(line);
    scheduleLogFlush();
}

void RestoreRun::scheduleLogFlush()
{
    // The first line of a batch starts the timer and later ones just join it; restarting it per
    // line would hold the log back while rsync keeps writing.
    if (m_flushScheduled)
        return;
    m_flushScheduled = true;
    m_flushCall = m_clock.callAfter(kLogFlushDelay, this, [this] {
        // The call has fired, so its id is cleared before flushPendingLog() could try to cancel
        // it.
        m_flushCall = 0;
        if (m_flushScheduled)
            flushPendingLog();
    });
}

void RestoreRun::flushPendingLog()
{
    m_flushScheduled = false;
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

} // namespace quillo
