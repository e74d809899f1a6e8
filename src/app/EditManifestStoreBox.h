#pragma once

#include "edits/EditManifestStore.h"

#include <QObject>

#include <memory>

namespace quillo {

// Holds the pending-edits store of the current backup folder (GUI thread). Screens read the
// store through the box each time they need it, so a replaced store reaches them; a store
// handed out lives on while a task still holds it.
class EditManifestStoreBox : public QObject
{
    Q_OBJECT

public:
    explicit EditManifestStoreBox(std::shared_ptr<EditManifestStore> store,
                                  QObject *parent = nullptr);

    const std::shared_ptr<EditManifestStore> &store() const { return m_store; }

    // Replaces the store when `baseURL` names another folder than the current store's (both
    // compared after removing "." and ".." components and a trailing "/").
    void rebase(const QString &baseURL);

Q_SIGNALS:
    void storeChanged();

private:
    std::shared_ptr<EditManifestStore> m_store;
};

} // namespace quillo
