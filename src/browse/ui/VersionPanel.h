#pragma once

#include "browse/ui/BrowseListLayout.h"
#include "browse/ui/VersionPanelList.h"

#include <QWidget>

#include <memory>

namespace quillo {

class AppSettings;
class BackupBrowserViewModel;
class BackupViewModel;
class BrowseSessionViewModel;
class EditManifestStore;

// The right-hand side of the BROWSE tab while a backup version or a folder of this computer is
// chosen: the list column (search, path bar, headers, list), a rule and the preview column.
// A new pane is made for each version or folder. GUI thread.
class VersionPanel : public QWidget
{
    Q_OBJECT

public:
    using Place = VersionPanelList::Place;

    // `session`, `settings`, `browser` and `backupVM` must outlive the pane.
    VersionPanel(BrowseSessionViewModel &session, AppSettings &settings,
                 BackupBrowserViewModel &browser, Place place,
                 std::shared_ptr<EditManifestStore> editStore, BackupViewModel &backupVM,
                 QWidget *parent = nullptr);
    ~VersionPanel() override;

    // The list layout the browse view fitted to the list column's width.
    void setListLayout(const BrowseListLayout &layout);

private:
    BrowseSessionViewModel &m_session;
    AppSettings &m_settings;
    BackupBrowserViewModel &m_browser;
    BackupViewModel &m_backupVM;
    std::shared_ptr<EditManifestStore> m_editStore;
    VersionPanelList *m_list = nullptr;
};

} // namespace quillo
