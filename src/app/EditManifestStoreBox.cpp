/*
 * Swaps the store before signalling, so a listener that calls store() gets the new one; going from
 * "/a/b" to "/a/b/" keeps the old store and signals nothing.
 */
#include "app/EditManifestStoreBox.h"

#include <QDir>

namespace quillo {

EditManifestStoreBox::EditManifestStoreBox(std::shared_ptr<EditManifestStore> store,
                                           QObject *parent)
    : QObject(parent), m_store(std::move(store))
{}

void EditManifestStoreBox::rebase(const QString &baseURL)
{
    if (QDir::cleanPath(m_store->baseURL()) == QDir::cleanPath(baseURL))
        return;
    m_store = std::make_shared<EditManifestStore>(baseURL);
    Q_EMIT storeChanged();
}

} // namespace quillo
