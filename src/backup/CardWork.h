#pragma once

#include "backup/BackupViewModel.h"
#include "cards/CardRegistry.h"
#include "core/CardChangeWatcher.h"

#include <QHash>
#include <QSet>

#include <array>
#include <map>

namespace quillo {

// Everything the backup model keeps and runs for one card, under the card's ID
// (SDCard::diskUtilUUID), beside the card's CardSession in the registry, which holds its state,
// log, content summary, backup set facts, freshness, backup task and countdown. Owned by the
// model's CardWorks; GUI thread only. Worker tasks never see the record: they hold their own
// TaskHandle and post results back.
struct BackupViewModel::CardWork {
    // workflow; an absent value has no entry in the published hash
    std::optional<Clock::TimePoint> startTime;
    std::optional<double> progress;
    std::optional<qint64> filesRemaining;
    std::optional<QString> destinationOverride;

    // backup facts
    std::optional<QString> latestNote;
    bool formerM8 = false;
    bool isNew = false;   // in newCardIDs
    bool decided = false; // taken for new or not once the backup folder could be consulted

    // content and freshness
    std::optional<M8ContentScanner::ContentSummary> contentScanProgress;
    std::optional<Clock::TimePoint> contentScanFinishedAt;
    std::optional<M8ContentScanner::Manifest> manifest;
    std::optional<QList<FileDiff>> quickDiffs;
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

    // the card's tasks besides those its session holds
    TaskHandle contentScanTask; // the card's content scan
    TaskHandle freshnessTask;   // the comparison with the latest backup
    TaskHandle sizeTask;        // the latest version's total size
    TaskHandle folderTask;      // listing the folders, then their sizes in the latest backup
    TaskHandle diffTask;        // whether the set has a latest version to show changes against
    TaskHandle songLoadTask;    // listing the songs

    // The handles above, for stopping them all.
    std::array<TaskHandle *, 6> tasks()
    {
        return {&freshnessTask, &sizeTask, &folderTask, &diffTask, &songLoadTask, &contentScanTask};
    }
};

// The records by card ID, and the per-card hashes the model publishes, built from them (or
// from the registry's sessions) on demand. A write access, or markChanged, marks every view for
// a rebuild at its next read; a view's reference stays valid for the model's life.
class BackupViewModel::CardWorks
{
public:
    const CardWork &at(const QString &cardID) const
    {
        static const CardWork none;
        const auto it = m_sessions.find(cardID);
        return it == m_sessions.end() ? none : it->second;
    }
    CardWork &edit(const QString &cardID)
    {
        ++m_revision;
        return m_sessions[cardID];
    }
    // Every session, for writing.
    std::map<QString, CardWork> &editAll()
    {
        ++m_revision;
        return m_sessions;
    }
    const std::map<QString, CardWork> &all() const { return m_sessions; }
    // A session in the registry changed.
    void markChanged() { ++m_revision; }

    template <typename T> struct HashView {
        QHash<QString, T> data;
        quint64 builtAt = ~quint64(0);
    };
    struct SetView {
        QSet<QString> data;
        quint64 builtAt = ~quint64(0);
    };

    template <typename T>
    const QHash<QString, T> &view(HashView<T> &view, std::optional<T> CardWork::*field) const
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
    // A view over the registry's sessions: `read` gives a session's value, if any.
    template <typename T, typename Read>
    const QHash<QString, T> &view(HashView<T> &view, const CardRegistry &cards, Read read) const
    {
        if (view.builtAt != m_revision) {
            QHash<QString, T> data;
            for (const auto &[id, session] : cards.sessions()) {
                if (const std::optional<T> &value = read(*session))
                    data.insert(id, *value);
            }
            view.data = std::move(data);
            view.builtAt = m_revision;
        }
        return view.data;
    }
    const QSet<QString> &view(SetView &view, bool CardWork::*flag) const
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
    mutable HashView<QString> destinationOverrides;
    mutable HashView<Clock::TimePoint> lastOutputAt;
    mutable HashView<M8ContentScanner::Manifest> manifests;
    mutable HashView<QList<FileDiff>> quickDiffs;
    mutable SetView folderSizesLoaded;
    mutable SetView diffLoading;
    mutable SetView formerM8;
    mutable SetView newCards;

private:
    std::map<QString, CardWork> m_sessions;
    quint64 m_revision = 0;
};

} // namespace quillo
