#pragma once

#include "cards/CardState.h"
#include "core/Clock.h"
#include "core/FileDiff.h"
#include "core/M8ContentScanner.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <optional>
#include <stop_token>

namespace quillo {

class OperationLock;

// A cancellable piece of per-card work: its stop source, and the delayed call it waits for,
// if any.
struct CardTask {
    std::stop_source stop;
    Clock::CallId call = 0;
};
using CardTaskHandle = std::shared_ptr<CardTask>;

// A card's backup set facts.
struct CardBackupInfo {
    int versions = 0;                // at least 1: a set without versions has no facts
    std::optional<qint64> totalSize; // of the latest version; absent until measured
    friend bool operator==(const CardBackupInfo &, const CardBackupInfo &) = default;
};

// How a card compares with its latest backup version.
struct BackupFreshness {
    enum class Kind { changes, checking, noBackup, upToDate };

    Kind kind = Kind::checking;
    int added = 0;
    int modified = 0;
    int deleted = 0;

    static BackupFreshness changes(int added, int modified, int deleted)
    {
        return {Kind::changes, added, modified, deleted};
    }
    static BackupFreshness noBackup() { return {Kind::noBackup, 0, 0, 0}; }
    static BackupFreshness upToDate() { return {Kind::upToDate, 0, 0, 0}; }
    // No list: noBackup; an empty list: upToDate; otherwise the counts by kind.
    static BackupFreshness from(const std::optional<QList<FileDiff>> &diffs);

    friend bool operator==(const BackupFreshness &, const BackupFreshness &) = default;
};

// The jobs a card's session holds a task for; each keeps the card busy while it lasts.
enum class CardJob { backup, autoBackupCountdown, firmwareCopy };

// What every model shares about one card, under its ID (SDCard::diskUtilUUID): its workflow
// state and log, its content summary, its backup set facts, its freshness and the tasks that keep
// it busy. Made by the registry the first time the card is named and kept for the registry's
// life: a card that is unplugged keeps its session, state, content summary and running tasks (a
// backup of a card that vanished runs to its end and reports); only its place among the detected
// cards ends. GUI thread only.
class CardSession : public QObject
{
    Q_OBJECT

public:
    CardSession(QString id, OperationLock &lock, QObject *parent = nullptr);

    const QString &id() const { return m_id; }

    // The workflow state; idle when none was ever set.
    CardState state() const { return m_state.value_or(CardState::idle()); }
    const std::optional<CardState> &storedState() const { return m_state; }
    void setState(const CardState &state);

    // The last content scan's summary, or the cached one; absent until either is known.
    const std::optional<M8ContentScanner::ContentSummary> &contentSummary() const
    {
        return m_contentSummary;
    }
    void setContentSummary(const std::optional<M8ContentScanner::ContentSummary> &summary);

    // The workflow's log, oldest line first; absent until the card was first seen or run.
    const std::optional<QStringList> &log() const { return m_log; }
    void setLog(const std::optional<QStringList> &log);
    void appendLog(const QStringList &lines);

    // The card's backup set facts; absent without a version, or until read.
    const std::optional<CardBackupInfo> &backupInfo() const { return m_backupInfo; }
    void setBackupInfo(const std::optional<CardBackupInfo> &info);

    // How the card compares with its latest backup version; absent until compared, and once
    // the card is gone.
    const std::optional<BackupFreshness> &freshness() const { return m_freshness; }
    void setFreshness(const std::optional<BackupFreshness> &freshness);

    // The task the card runs for `job`; null when none.
    const CardTaskHandle &task(CardJob job) const { return m_tasks[index(job)]; }
    // Puts `task` (or nothing) in the job's place; the task it replaces is not stopped.
    void setTask(CardJob job, CardTaskHandle task);
    // Requests stop on every task and cancels its delayed call; the handles stay until their
    // owners forget them.
    void requestStopOfTasks(Clock &clock) const;

    // A task or a lease of the operation lock holds the card.
    bool isBusy() const;
    // Not busy, and the state is settled: the card may start new work.
    bool isIdle() const { return !isBusy() && state().isSettled(); }

Q_SIGNALS:
    void stateChanged();
    void contentChanged();
    void logChanged();
    void backupInfoChanged();
    void freshnessChanged();
    void busyChanged();

private:
    friend class CardRegistry;
    static constexpr std::size_t index(CardJob job) { return std::size_t(job); }
    // Emits busyChanged when isBusy differs from the last value seen.
    void noteBusy();

    QString m_id;
    OperationLock &m_lock;
    std::optional<CardState> m_state;
    std::optional<M8ContentScanner::ContentSummary> m_contentSummary;
    std::optional<QStringList> m_log;
    std::optional<CardBackupInfo> m_backupInfo;
    std::optional<BackupFreshness> m_freshness;
    std::array<CardTaskHandle, 3> m_tasks;
    bool m_busy = false;
};

} // namespace quillo
