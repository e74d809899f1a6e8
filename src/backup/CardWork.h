#pragma once

#include "backup/BackupViewModel.h"
#include "backup/CardRecords.h"
#include "cards/CardRegistry.h"
#include "core/CardChangeWatcher.h"

#include <QHash>
#include <QSet>

#include <array>

namespace quillo {

// What the backup model itself keeps and runs for one card, under the card's ID
// (SDCard::diskUtilUUID), beside the card's CardSession in the registry, which holds its state,
// log, content summary, backup set facts, freshness, backup task and countdown; its parts keep
// their own records. Owned by the model's CardWorks; GUI thread only. Worker tasks never see the
// record: they hold their own TaskHandle and post results back.
struct BackupViewModel::CardWork {
    // backup facts; an absent value has no entry in the published hash
    std::optional<QString> latestNote;
    bool formerM8 = false;
    bool isNew = false;   // in newCardIDs
    bool decided = false; // taken for new or not once the backup folder could be consulted

    std::shared_ptr<CardChangeWatcher> watcher;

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
    mutable HashView<BackupInfo> backupInfo;
    mutable HashView<QString> latestNotes;
    mutable SetView formerM8;
    mutable SetView newCards;
};

} // namespace quillo
