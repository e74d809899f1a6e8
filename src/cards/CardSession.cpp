/*
 * Holds what is known about one card and announces changes. The value setters return early on an
 * equal value and otherwise store before they emit, so a slot already reads the new one. Busyness
 * is derived from the task slots and the operation lock; noteBusy compares it with the last result
 * and emits only on a change. setTask calls noteBusy itself, but nothing here listens to the lock,
 * so a lease change needs its own noteBusy call.
 */
#include "cards/CardSession.h"

#include "core/OperationLock.h"

namespace quillo {

BackupFreshness BackupFreshness::from(const std::optional<QList<FileDiff>> &diffs)
{
    if (!diffs)
        return noBackup();
    if (diffs->isEmpty())
        return upToDate();
    // Two added files and one deleted file end as changes(2, 0, 1).
    BackupFreshness freshness = changes(0, 0, 0);
    for (const FileDiff &diff : *diffs) {
        switch (diff.kind) {
        case FileDiff::Kind::added:
            ++freshness.added;
            break;
        case FileDiff::Kind::modified:
            ++freshness.modified;
            break;
        case FileDiff::Kind::deleted:
            ++freshness.deleted;
            break;
        }
    }
    return freshness;
}

CardSession::CardSession(QString id, OperationLock &lock, QObject *parent)
    : QObject(parent), m_id(std::move(id)), m_lock(lock)
{
    // The baseline for noteBusy: a lease already out at this point is not announced later as a
    // change.
    m_busy = isBusy();
}

void CardSession::setState(const CardState &state)
{
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged();
}

void CardSession::setContentSummary(const std::optional<M8ContentScanner::ContentSummary> &summary)
{
    if (m_contentSummary == summary)
        return;
    m_contentSummary = summary;
    Q_EMIT contentChanged();
}

void CardSession::setLog(const std::optional<QStringList> &log)
{
    if (m_log == log)
        return;
    m_log = log;
    Q_EMIT logChanged();
}

void CardSession::appendLog(const QStringList &lines)
{
    // An absent log becomes an empty one first, so even an empty `lines` leaves a log present and
    // emits.
    if (!m_log)
        m_log.emplace();
    m_log->append(lines);
    Q_EMIT logChanged();
}

void CardSession::setBackupInfo(const std::optional<CardBackupInfo> &info)
{
    if (m_backupInfo == info)
        return;
    m_backupInfo = info;
    Q_EMIT backupInfoChanged();
}

void CardSession::setFreshness(const std::optional<BackupFreshness> &freshness)
{
    if (m_freshness == freshness)
        return;
    m_freshness = freshness;
    Q_EMIT freshnessChanged();
}

void CardSession::setTask(CardJob job, CardTaskHandle task)
{
    m_tasks[index(job)] = std::move(task);
    noteBusy();
}

void CardSession::requestStopOfTasks(Clock &clock) const
{
    for (const CardTaskHandle &task : m_tasks) {
        if (!task)
            continue;
        // This only asks: the slot stays filled, so the card counts as busy until setTask clears
        // it.
        task->stop.request_stop();
        if (task->call)
            clock.cancel(task->call);
    }
}

bool CardSession::isBusy() const
{
    for (const CardTaskHandle &task : m_tasks) {
        if (task)
            return true;
    }
    return m_lock.isBusy(VolumeUUID{m_id});
}

void CardSession::noteBusy()
{
    const bool busy = isBusy();
    if (busy == m_busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

} // namespace quillo
