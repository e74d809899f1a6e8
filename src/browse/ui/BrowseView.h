#pragma once

#include "browse/SetSheetRequest.h"
#include "browse/SetStagingService.h"
#include "browse/ui/BrowseListLayout.h"
#include "browse/ui/VersionPanelPreviewColumn.h"
#include "core/BackupSet.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace quillo {

class AppSettings;
class BrowseDetailPane;
class BrowseSessionViewModel;
class BrowseSidebar;
class CardRegistry;
class M8Announcement;
class M8Rule;
class EditManifestStore;
class M8ConfirmDialog;
class MoveVersionToTrashSheet;
class OperationLock;
class SetSheet;
class SetToast;
class VersionTrash;
struct VersionTrashRequest;

// How the BROWSE tab's width is shared: the sidebar, the file list and the 300-point preview
// column, with a 1-point rule after the sidebar and one after the list. A value.
struct BrowseSplit {
    static constexpr double kWideSidebar = 240;
    static constexpr double kNarrowSidebar = 196;
    static constexpr double kPreviewColumn = 300;
    static constexpr double kRules = 2;
    // Characters of the badge the version pane leaves room for.
    static constexpr int kBadgeCharacters = 9;

    double sidebarWidth = kWideSidebar;
    // The sidebar is narrower than a version row's date and "LATEST" side by side.
    bool compactSidebar = false;
    double listWidth = 0;
    BrowseListLayout layout;

    // The split of `width`: the wide sidebar only while the list beside it could show every
    // column with a nine-character badge; the list takes the rest, with no lower bound, and
    // shows the columns that fit it without badge room.
    static BrowseSplit compute(double width, const BrowseListMetrics::Measured &measured);

    bool operator==(const BrowseSplit &) const = default;
};

// The BROWSE tab: the sidebar, a rule and the detail pane that follows the session's selection.
// It splits its width whenever its size or the type choices change, loads the session's sets
// and pending counts while it shows, and hosts the move-to-trash sheet, the folder error alert
// the set sheets and the set toast. A chip tune's preview from the shell's factory covers the
// preview column. GUI thread.
class BrowseView : public QWidget
{
    Q_OBJECT

public:
    // Everything but `editStore` (which may be absent) must outlive the view.
    BrowseView(AppSettings &settings, std::shared_ptr<EditManifestStore> editStore,
               BrowseSessionViewModel &browseSession, CardRegistry &cards,
               VersionTrash &versionTrash, OperationLock &operationLock, QWidget *parent = nullptr);
    ~BrowseView() override;

    // Makes the preview of a chip tune (a module, SID or TFMX tune); the shell gives the chip
    // screens' own. Every version pane's preview column uses it.
    using ChipPreviewFactory = VersionPanelPreviewColumn::ChipPreviewFactory;
    void setChipPreviewFactory(ChipPreviewFactory factory);

    // Where the list metrics and the sidebar row width come from; by default the shared cache
    // measuring in the theme's fonts. Tests give their own. Splits again at once.
    using MetricsSource =
        std::function<BrowseListMetrics::Measured(const M8Theme::Typography &typography)>;
    void setMetricsSource(MetricsSource source);

    const std::shared_ptr<EditManifestStore> &editStore() const { return m_editStore; }
    // The shell replaced the store (another backup folder): the sidebar, the pane shown and
    // every later sheet work with `editStore`, the counts are read from it while the tab shows,
    // and a stage sheet that has not staged yet closes.
    void setEditStore(std::shared_ptr<EditManifestStore> editStore);
    BrowseSessionViewModel &browseSession() const { return m_browseSession; }

    const BrowseSplit &split() const { return m_split; }
    BrowseSidebar *sidebar() const { return m_sidebar; }
    BrowseDetailPane *detailPane() const { return m_detail; }
    SetToast *setToast() const { return m_toast; }
    // The move-to-trash sheet while it shows.
    MoveVersionToTrashSheet *trashSheet() const;
    // The folder error alert while it shows.
    M8ConfirmDialog *folderErrorAlert() const;
    const std::optional<QString> &macFolderError() const { return m_macFolderError; }
    bool isSidebarFocused() const { return m_sidebarFocused; }

    // Offers `request`'s version for the Trash; a request for the version already offered
    // keeps its sheet, another replaces it.
    void requestTrash(const VersionTrashRequest &request);
    // Tells of a failed addition of a folder of this computer, or of the folder `notFound` not
    // found, in an alert titled `error`. The folder found again closes its alert.
    void showMacFolderError(const QString &error, const QUuid &notFound = {});

    // Shows the sheet of `request`; a request with the id of the one shown keeps its sheet,
    // another replaces it. The request is pending until its sheet has finished.
    void requestSetSheet(const SetSheetRequest &request);
    std::optional<SetSheetRequest> pendingSetRequest() const;
    // The set sheet while its request is pending.
    SetSheet *setSheet() const;
    // What the stage sheet's model plans and stages with; the real services by default.
    void setStagingServices(SetStagingService::Services services);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void relayout();
    void placeOverlays();
    void reloadSetsThenCounts();
    void reloadCounts();
    void setsPublished();
    void setsLoadingChanged();
    // What a sheet or the sidebar did, told where the focus is.
    void tell(const QString &text);
    void dismissFolderAlert(M8ConfirmDialog *alert);

    AppSettings &m_settings;
    std::shared_ptr<EditManifestStore> m_editStore;
    BrowseSessionViewModel &m_browseSession;
    VersionTrash &m_versionTrash;
    MetricsSource m_metrics;
    BrowseSplit m_split;

    BrowseSidebar *m_sidebar;
    M8Rule *m_rule;
    BrowseDetailPane *m_detail;
    SetToast *m_toast;
    M8Announcement *m_told; // a closed sheet's outcome without a toast

    // The folder names of the sets last seen, in order: a change reloads the pending counts.
    QStringList m_setNames;
    QString m_rsyncPath;
    // A set load runs that the pending counts wait for.
    bool m_countsAfterSets = false;

    QPointer<MoveVersionToTrashSheet> m_trashSheet;
    std::optional<QString> m_macFolderError;
    QPointer<M8ConfirmDialog> m_folderAlert;
    QUuid m_folderAlertFolder; // the folder not found it tells of; null for another failure
    QPointer<SetSheet> m_setSheet;
    SetStagingService::Services m_stagingServices = SetStagingService::services();
    bool m_sidebarFocused = false;
};

} // namespace quillo
