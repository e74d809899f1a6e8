/*
 * Moves a backup version to the Trash in two steps: a worker task reads the set's pending edits,
 * then a follow-up handler checks that the move is still allowed and has the repository do it.
 * Both steps and the error handler share one promise, through which the caller's future gets the
 * outcome or the exception.
 */
#include "backup/VersionTrash.h"

#include "backup/BackupVersionsInUse.h"
#include "cards/CardRegistry.h"
#include "cards/SharedPromise.h"
#include "core/AppSettings.h"
#include "edits/EditManifestStore.h"
#include "platform/Trash.h"

#include <QDir>

namespace quillo {

VersionTrash::VersionTrash(CardRegistry &cards, Trash *trash, QObject *parent)
    : QObject(parent), m_cards(cards), m_trash(trash ? trash : &Trash::system())
{}

QFuture<BackupRepository::VersionTrashOutcome>
VersionTrash::moveVersionToTrash(const BackupVersion &version, const BackupSet &set)
{
    const SharedPromise<BackupRepository::VersionTrashOutcome> promise;
    // Taken once at the start, so the edits read and the version moved belong to the same backup
    // folder.
    const QString base = QDir::cleanPath(m_cards.settings().backupBaseURL());
    m_workers.run(
        [base, folder = set.folderName](std::stop_token) {
            return EditManifestStore(base).pendingEdits(folder);
        },
        [this, base, version, set, promise](const QList<EditEntry> &edits) {
            try {
                if (m_cards.isSetBusy(set.folderName))
                    throw VersionTrashRefusal(VersionTrashRefusal::Reason::busy);
                // The setting may have changed while the edits were being read; the edits then say
                // nothing about the new folder.
                if (QDir::cleanPath(m_cards.settings().backupBaseURL()) != base)
                    throw VersionTrashRefusal(VersionTrashRefusal::Reason::notABackupVersion);
                // Taken only now, after the wait for the worker, so it reflects the versions in
                // use at the time of the move.
                const QSet<QString> inUse = BackupVersionsInUse::shared().snapshot();
                QSet<QString> sources;
                for (const EditEntry &edit : edits)
                    sources.insert(edit.sourceVersionFolder);
                Trash *trash = m_trash;
                BackupRepository repository(base);
                promise.finish(repository.moveVersionToTrash(
                    version.url, set.rootURL, sources, inUse,
                    [trash](const QString &path) { return trash->trashItem(path); }));
            } catch (...) {
                // Refusals thrown above and errors of the repository both reach the caller through
                // the future.
                promise.fail(std::current_exception());
            }
        },
        [promise](std::exception_ptr error) { promise.fail(error); });
    return promise.future();
}

} // namespace quillo
