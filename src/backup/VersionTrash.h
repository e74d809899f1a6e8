#pragma once

#include "backup/BackupRepository.h"
#include "core/BackupSet.h"
#include "core/BackupVersion.h"
#include "core/ModelWorkers.h"

#include <QFuture>
#include <QObject>

namespace quillo {

class CardRegistry;
class Trash;

// Moves backup versions to the Trash once the moment allows it: the set is not busy on the card
// registry, the backup folder is still the one the move began in, and the repository's own
// checks pass (no pending edit staged from the version, not in use, not the last one). Lives on
// the GUI thread as long as the screens that ask it; a move runs to its end and reports even when
// the screen that asked is gone.
class VersionTrash : public QObject
{
public:
    // `cards` must outlive it; a null `trash` takes Trash::system().
    explicit VersionTrash(CardRegistry &cards, Trash *trash = nullptr, QObject *parent = nullptr);

    // The future carries the repository's outcome or the refusal/failure (VersionTrashRefusal,
    // EditManifestStore::Error, …).
    QFuture<BackupRepository::VersionTrashOutcome> moveVersionToTrash(const BackupVersion &version,
                                                                      const BackupSet &set);

private:
    CardRegistry &m_cards;
    Trash *m_trash;
    // Last: its end requests stop on every task before the rest goes.
    ModelWorkers m_workers{this};
};

} // namespace quillo
