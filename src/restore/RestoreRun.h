#pragma once

#include "backup/BackupProgressTracker.h"
#include "core/Clock.h"
#include "core/ModelWorkers.h"
#include "core/OperationLock.h"
#include "restore/OperationHold.h"
#include "restore/RestoreOperation.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <exception>
#include <memory>
#include <optional>
#include <stop_token>

namespace quillo {

// One restore at a time under the card's lease and the version's in-use mark: its progress,
// its log (rsync's lines, gathered and shown in batches) and what it left out or kept. Owned by
// the restore model; GUI thread. A run still going when its owner dies keeps what it holds
// until it ends.
class RestoreRun : public QObject
{
    Q_OBJECT

public:
    // `lock` gives the card's lease, `versions` the version's in-use mark; `clock` times the
    // log's batches. All outlive the run.
    RestoreRun(OperationLock &lock, BackupVersionsInUse &versions, Clock &clock,
               QObject *parent = nullptr);
    ~RestoreRun() override;

    const std::optional<QDateTime> &runningSince() const { return m_runningSince; }
    // The running restore's completion from rsync's overall progress lines (0 to 0.99, never
    // backwards); absent before the first such line and while no restore runs.
    const std::optional<double> &restoreProgress() const { return m_restoreProgress; }
    const QStringList &logLines() const { return m_logLines; }
    const QStringList &keptNewerOnCard() const { return m_keptNewerOnCard; }
    // The referenced samples the last run left out and named in its log.
    const QStringList &missingSamples() const { return m_missingSamples; }
    bool restoredNothing() const { return m_restoredNothing; }
    bool isRestoreTaskRunning() const { return m_task.has_value(); }

    // Starts the restore of `request` unless one runs; `started` comes before the work does,
    // `finished` at its end. The error that keeps it from starting (no volume UUID, the card
    // busy), else none.
    std::exception_ptr start(const RestoreOperation::Request &request,
                             const RestoreOperation::Services &services);
    // Cancels the running restore; it ends as cancelled.
    void cancelRestore();
    // Sorts one output line of rsync into the progress and the pending log.
    void handleRsyncLine(const QString &line);
    // Appends the pending log lines to logLines.
    void flushPendingLog();
    // Empties the log, kept-newer and missing-sample lists and the
    // restored-nothing flag.
    void clearResults();

    // The done screen's count line; nothing below 1.
    static std::optional<QString> keptNewerText(int count);
    // The done screen's line for the referenced samples the version did not hold; nothing
    // below 1.
    static std::optional<QString> missingSamplesText(int count);

Q_SIGNALS:
    void runningSinceChanged();
    void restoreProgressChanged();
    void logLinesChanged();
    void keptNewerOnCardChanged();
    void missingSamplesChanged();
    void restoredNothingChanged();
    void started();
    // The run's end; the lease is handed back right after.
    void finished(const RestoreOperation::Outcome &outcome);

private:
    void finish(const RestoreOperation::Outcome &outcome);
    void scheduleLogFlush();

    OperationLock &m_operationLock;
    BackupVersionsInUse &m_versionsInUse;
    Clock &m_clock;

    std::optional<QDateTime> m_runningSince;
    std::optional<double> m_restoreProgress;
    BackupProgressTracker m_progressTracker;
    QStringList m_logLines;
    QStringList m_keptNewerOnCard;
    QStringList m_missingSamples;
    bool m_restoredNothing = false;
    QStringList m_pendingLogLines;
    bool m_flushScheduled = false;
    Clock::CallId m_flushCall = 0;

    std::optional<std::stop_source> m_task;
    // Shared with the task, so whoever ends last hands it back.
    std::shared_ptr<OperationHold> m_hold;

    // Last: destroyed first, so a test that waits for the task sees it end before the hold goes.
    ModelWorkers m_workers{this};
};

} // namespace quillo
