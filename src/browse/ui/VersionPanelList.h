#pragma once

#include "browse/BrowseTypes.h"
#include "browse/ui/BrowseListLayout.h"
#include "core/BackupSet.h"

#include <QWidget>

#include <memory>
#include <optional>

namespace quillo {

class AppSettings;
class BackupBrowserViewModel;
class BrowseSessionViewModel;
class EditManifestStore;
struct AddToCardRequest;

// The file list of the version pane: the rows of the shown folder, the search hits or the
// edited samples' history, with their keys and menus. GUI thread.
class VersionPanelList : public QWidget
{
    Q_OBJECT

public:
    // What the list shows: a backup version of `backupSet`, or a folder of this computer.
    struct Place {
        BackupSet backupSet;
        std::optional<BackupVersion> version;
        std::optional<BrowseMacSelection> macSelection;
    };

    // `session`, `settings` and `browser` must outlive the list.
    VersionPanelList(BrowseSessionViewModel &session, AppSettings &settings,
                     BackupBrowserViewModel &browser, Place place,
                     std::shared_ptr<EditManifestStore> editStore, QWidget *parent = nullptr);
    ~VersionPanelList() override;

    void setListLayout(const BrowseListLayout &layout);
    const BrowseListLayout &listLayout() const { return m_layout; }

Q_SIGNALS:
    // A row or a menu asked to add files of a folder of this computer to a card.
    void addToCardRequested(const AddToCardRequest &request);
    void listFocusChanged(bool focused);

private:
    BrowseSessionViewModel &m_session;
    AppSettings &m_settings;
    BackupBrowserViewModel &m_browser;
    std::unique_ptr<Place> m_place;
    std::shared_ptr<EditManifestStore> m_editStore;
    BrowseListLayout m_layout;
};

} // namespace quillo
