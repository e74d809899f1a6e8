#pragma once

#include "backup/BackupViewModel.h"
#include "core/CardChangeWatcher.h"

#include <QHash>
#include <QSet>

#include <array>
#include <map>

namespace quillo {

// Everything the backup model keeps and runs for one card, under the card's ID
// (SDCard::diskUtilUUID). Owned by the model's CardSessions; GUI thread only. Worker tasks
// never see the record: they hold their own TaskHandle and post results back.
struct BackupViewModel::CardSession {
    // workflow; an absent value has no entry in the published hash
    std::optional<CardState> state;
    std::optional<QStringList> log;
    std::optional<Clock::TimePoint> startTime;
    std::optional<double> progress;
    std::optional<qint64> filesRemaining;
    std::optional<QString> destinationOverride;

    // backup facts
    std::optional<BackupInfo> backupInfo;
    std::optional<QString> latestNote;
    bool formerM8 = false;
    bool isNew = false;   // in newCardIDs
    bool decided = false; // taken for new or not once the backup folder could be consulted
    std::optional<QList<EditEntry>> pendingEdits;

    // content and freshness
    std::optional<M8ContentScanner::ContentSummary> contentSummary;
    std::optional<M8ContentScanner::ContentSummary> contentScanProgress;
    std::optional<Clock::TimePoint> contentScanFinishedAt;
    std::optional<M8ContentScanner::Manifest> manifest;
    std::optional<QList<FileDiff>> quickDiffs;
    std::optional<BackupFreshness> freshness;
    std::optional<DiffSummary> diffSummary;
    bool diffLoading = false;
    std::shared_ptr<CardChangeWatcher> watcher;

    // folder and song selection
    std::optional<QList<FolderSelection>> folders;
    bool foldersListing = false; // asked for and not listed yet
    bool folderSizesLoaded = false;
    std::optional<QList<SongItem>> songs;

    // a run's output, batched for the log and the progress
    std::optional<BackupProgressTracker> progressTracker;
    QStringList pendingLogLines;
    std::optional<double> pendingProgress;
    bool outputFlushScheduled = false;
    std::optional<Clock::TimePoint> lastOutputAt;

    // the card's tasks
    TaskHandle backupTask;      // request to end of the post-run steps
    TaskHandle countdownTask;   // the auto-backup countdown
    TaskHandle contentScanTask; // the card's content scan
    TaskHandle freshnessTask;   // the comparison with the latest backup
    TaskHandle sizeTask;        // the latest version's total size
    TaskHandle folderTask;      // listing the folders, then their sizes in the latest backup
    TaskHandle diffTask;        // whether the set has a latest version to show changes against
    TaskHandle songLoadTask;    // listing the songs

    // The handles above, for stopping them all.
    std::array<TaskHandle *, 8> tasks()
    {
        return {&backupTask, &freshnessTask, &sizeTask,      &folderTask,
                &diffTask,   &songLoadTask,  &countdownTask, &contentScanTask};
    }
};

// The sessions by card ID, and the per-card hashes the model publishes, built from them on
// demand. A write access marks every view for a rebuild at its next read; a view's reference
// stays valid for the model's life.
class BackupViewModel::CardSessions
{
public:
    const CardSession &at(const QString &cardID) const
    {
        static const CardSession none;
        const auto it = m_sessions.find(cardID);
        return it == m_sessions.end() ? none : it->second;
    }
    CardSession &edit(const QString &cardID)
    {
        ++m_revision;
        return m_sessions[cardID];
    }
    // Every session, for writing.
    std::map<QString, CardSession> &editAll()
    {
        ++m_revision;
        return m_sessions;
    }
    const std::map<QString, CardSession> &all() const { return m_sessions; }

    template <typename T> struct HashView {
        QHash<QString, T> data;
        quint64 builtAt = ~quint64(0);
    };
    struct SetView {
        QSet<QString> data;
        quint64 builtAt = ~quint64(0);
    };

    template <typename T>
    const QHash<QString, T> &view(HashView<T> &view, std::optional<T> CardSession::*field) const
    {
        if (view.builtAt != m_revision) {
            QHash<QString, T> data;
            for (const auto &[id, session] : m_sessions) {
                if (const std::optional<T> &value = session.*field)
                    data.insert(id, *value);
            }
            view.data = std::move(data);
            view.builtAt = m_revision;
        }
        return view.data;
    }
    const QSet<QString> &view(SetView &view, bool CardSession::*flag) const
    {
        if (view.builtAt != m_revision) {
            QSet<QString> data;
            for (const auto &[id, session] : m_sessions) {
                if (session.*flag)
                    data.insert(id);
            }
            view.data = std::move(data);
            view.builtAt = m_revision;
        }
        return view.data;
    }

    mutable HashView<CardState> states;
    mutable HashView<QStringList> logs;
    mutable HashView<Clock::TimePoint> startTimes;
    mutable HashView<BackupInfo> backupInfo;
    mutable HashView<double> progress;
    mutable HashView<M8ContentScanner::ContentSummary> contentSummaries;
    mutable HashView<M8ContentScanner::ContentSummary> contentScanProgress;
    mutable HashView<QString> latestNotes;
    mutable HashView<QList<FolderSelection>> folders;
    mutable HashView<QList<SongItem>> songs;
    mutable HashView<DiffSummary> diffSummaries;
    mutable HashView<BackupFreshness> freshness;
    mutable HashView<qint64> filesRemaining;
    mutable HashView<QList<EditEntry>> pendingEdits;
    mutable HashView<QString> destinationOverrides;
    mutable HashView<Clock::TimePoint> lastOutputAt;
    mutable HashView<M8ContentScanner::Manifest> manifests;
    mutable HashView<QList<FileDiff>> quickDiffs;
    mutable SetView folderSizesLoaded;
    mutable SetView diffLoading;
    mutable SetView formerM8;
    mutable SetView newCards;

private:
    std::map<QString, CardSession> m_sessions;
    quint64 m_revision = 0;
};

} // namespace quillo
