#include "edits/EditQueueViewModel.h"

#include "edits/EditManifestStore.h"

#include <exception>

namespace quillo {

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
    const ModelWorkers::Poster post = m_workers.poster();
    m_workers.run(
        [post, base = m_storeBase, name = m_backupRootName, generation, this](std::stop_token) {
            QList<EditEntry> edits;
            std::optional<QString> error;
            try {
                edits = EditManifestStore(base).pendingEdits(name);
            } catch (const std::exception &e) {
                error = QString::fromUtf8(e.what());
            }
            // Only the newest read publishes.
            post([this, edits, error, generation] {
                if (generation != m_generation)
                    return;
                m_edits = edits;
                m_loadError = error;
                m_isLoading = false;
                Q_EMIT editsChanged();
                Q_EMIT isLoadingChanged();
            });
        });
}

} // namespace quillo
