#pragma once

#include "browse/BrowseTypes.h"
#include "browse/ui/BrowseListLayout.h"
#include "browse/ui/VersionPanelList.h"
#include "browse/ui/VersionPanelPreviewColumn.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

class QShortcut;

namespace quillo {

class AddToCardSheet;
class AppSettings;
class BackupBrowserViewModel;
class BrowseSessionViewModel;
class CardRegistry;
class EditManifestStore;
class VersionPanelHeader;
class VersionPanelSearch;
struct AddToCardRequest;

// The right-hand side of the BROWSE tab while a backup version or a folder of this computer is
// chosen: the list column (search, path bar, headers, list), a rule and the preview column.
// It hosts the add-to-card sheet. A new pane is made for each version or folder. GUI thread.
class VersionPanel : public QWidget
{
    Q_OBJECT

public:
    using Place = VersionPanelList::Place;
    using ChipPreviewFactory = VersionPanelPreviewColumn::ChipPreviewFactory;

    // "folder" for a folder of this computer, else "backup".
    static QString scopeNoun(bool isMacFolder);
    // The list keeps room for a badge: always for the history, and while searching an M8
    // card's tree.
    static bool reservesBadgeRoom(BrowseSearchFilter filter, bool isSearching, bool isM8Version);
    // The layout the list column gets: `layout` itself, or with its columns fitted again to
    // leave room for a nine-character badge, its chrome and 10 points.
    static BrowseListLayout listColumnLayout(const BrowseListLayout &layout, bool reservesRoom);

    // `session`, `settings`, `browser` and `cards` must outlive the pane.
    VersionPanel(BrowseSessionViewModel &session, AppSettings &settings,
                 BackupBrowserViewModel &browser, Place place,
                 std::shared_ptr<EditManifestStore> editStore, CardRegistry &cards,
                 QWidget *parent = nullptr);
    ~VersionPanel() override;

    // The list layout the browse view fitted to the list column's width.
    void setListLayout(const BrowseListLayout &layout);
    const BrowseListLayout &listLayout() const { return m_layout; }
    void setChipPreviewFactory(ChipPreviewFactory factory);

    bool isMacFolder() const;
    QString scopeNoun() const { return scopeNoun(isMacFolder()); }

    // Opens the add-to-card sheet for `urls` of the folder shown; nothing for a backup version or
    // without a pending-edits store. The player stops first.
    void requestAddToCard(const QStringList &urls);
    // "Add to Card…" of the path bar: the folder entered, else the folder shown.
    void addFolderToCard();
    // The request the add-to-card sheet shows; none while no sheet is up.
    std::optional<AddToCardRequest> addRequest() const;
    AddToCardSheet *addToCardSheet() const;

    VersionPanelSearch *searchRow() const { return m_search; }
    VersionPanelHeader *header() const { return m_header; }
    VersionPanelList *list() const { return m_list; }
    VersionPanelPreviewColumn *previewColumn() const { return m_previews; }
    QShortcut *searchShortcut() const { return m_searchShortcut; }

private:
    void refreshSearchState();
    void applyListLayout();
    void showAddToCard(const AddToCardRequest &request);

    BrowseSessionViewModel &m_session;
    AppSettings &m_settings;
    BackupBrowserViewModel &m_browser;
    CardRegistry &m_cards;
    std::unique_ptr<Place> m_place;
    std::shared_ptr<EditManifestStore> m_editStore;
    BrowseListLayout m_layout = BrowseListLayout::defaultLayout();
    bool m_reservesBadgeRoom = false;
    VersionPanelSearch *m_search = nullptr;
    VersionPanelHeader *m_header = nullptr;
    VersionPanelList *m_list = nullptr;
    VersionPanelPreviewColumn *m_previews = nullptr;
    QShortcut *m_searchShortcut = nullptr;
    QPointer<AddToCardSheet> m_addSheet;
    std::unique_ptr<AddToCardRequest> m_addRequest;
};

} // namespace quillo
