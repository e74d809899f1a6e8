#pragma once

#include "backup/BackupViewModel.h"
#include "backup/CardRecords.h"
#include "cards/CardRegistry.h"
#include "core/CardChangeWatcher.h"

#include <QHash>
#include <QSet>

#include <array>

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

    std::shared_ptr<CardChangeWatcher> watcher;

    // a run's output, batched for the log and the progress
    std::optional<BackupProgressTracker> progressTracker;
    QStringList pendingLogLines;
    std::optional<double> pendingProgress;
    bool outputFlushScheduled = false;
    std::optional<Clock::TimePoint> lastOutputAt;

    // the card's tasks besides those its session holds
    TaskHandle sizeTask; // the latest version's total size

    // The handles above, for stopping them all.
    std::array<TaskHandle *, 1> tasks() { return {&sizeTask}; }
};

// The records by card ID, and the per-card hashes the model publishes, built from them (or
// from the registry's sessions) on demand.
class BackupViewModel::CardWorks : public CardRecords<CardWork>
{
public:
    mutable HashView<QStringList> logs;
    mutable HashView<Clock::TimePoint> startTimes;
    mutable HashView<BackupInfo> backupInfo;
    mutable HashView<double> progress;
    mutable HashView<QString> latestNotes;
    mutable HashView<qint64> filesRemaining;
    mutable HashView<QString> destinationOverrides;
    mutable HashView<Clock::TimePoint> lastOutputAt;
    mutable SetView formerM8;
    mutable SetView newCards;
};

} // namespace quillo
