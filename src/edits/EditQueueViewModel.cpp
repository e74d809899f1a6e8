/*
 * Loads a backup set's pending edits on a worker and publishes them, or the reason for failure,
 * through signals. Each load takes a new generation number, and its result is accepted only while
 * that number is still the latest.
 */
#include "edits/EditQueueViewModel.h"

#include "edits/EditManifestStore.h"

#include <exception>

namespace quillo {

// Only the store's base folder is copied out, so `store` need not outlive this call.
EditQueueViewModel::EditQueueViewModel(const EditManifestStore *store, QString backupRootName,
                                       SDCard card, QString cardMountURL, QString rsyncPath,
                                       QObject *parent)
    : QObject(parent), m_storeBase(store ? store->baseURL() : QString()),
      m_backupRootName(std::move(backupRootName)), m_card(std::move(card)),
      m_cardMountURL(std::move(cardMountURL)), m_rsyncPath(std::move(rsyncPath))
{
    load();
}

void EditQueueViewModel::load()
{
    if (m_storeBase.isEmpty())
        return;
    const quint64 generation = ++m_generation;
    m_isLoading = true;
    Q_EMIT isLoadingChanged();
    struct Read {
        QList<EditEntry> edits;
        std::optional<QString> error;
    };
    // The worker gets copies of the folder and name and builds its own store, so it never touches
    // this object's members.
    m_workers.run(
        [base = m_storeBase, name = m_backupRootName](std::stop_token) {
            Read read;
            try {
                read.edits = EditManifestStore(base).pendingEdits(name);
            } catch (const std::exception &e) {
                // The exception becomes text here; `edits` stays empty, so a failed reload also
                // clears the list shown before.
                read.error = QString::fromUtf8(e.what());
            }
            return read;
        },
        [this, generation](const Read &read) {
            // Only the newest read publishes.
            if (generation != m_generation)
                return;
            m_edits = read.edits;
            m_loadError = read.error;
            m_isLoading = false;
            Q_EMIT editsChanged();
            Q_EMIT isLoadingChanged();
        });
}

} // namespace quillo
