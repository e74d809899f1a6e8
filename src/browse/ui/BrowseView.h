#pragma once

#include "design/components/M8ScreenPlaceholder.h"

#include <memory>

namespace quillo {

class AppSettings;
class BrowseSessionViewModel;
class CardRegistry;
class EditManifestStore;
class OperationLock;

// The BROWSE tab's screen over the browse session, the current pending-edits store, the
// card registry and the operation lock. For now a placeholder that counts the backup sets; it
// lists them again when shown and when backups change. GUI thread.
class BrowseView : public M8ScreenPlaceholder
{
    Q_OBJECT

public:
    BrowseView(AppSettings &settings, std::shared_ptr<EditManifestStore> editStore,
               BrowseSessionViewModel &browseSession, CardRegistry &cards,
               OperationLock &operationLock, QWidget *parent = nullptr);

    const std::shared_ptr<EditManifestStore> &editStore() const { return m_editStore; }
    BrowseSessionViewModel &browseSession() const { return m_browseSession; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();

    AppSettings &m_settings;
    std::shared_ptr<EditManifestStore> m_editStore;
    BrowseSessionViewModel &m_browseSession;
    CardRegistry &m_cards;
    OperationLock &m_operationLock;
};

} // namespace quillo
