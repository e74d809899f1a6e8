/*
 * Places the sidebar, a rule and the detail pane side by side, with the toast above them, and
 * opens the sheets and alerts that these ask for. The widths come from BrowseSplit, recomputed on
 * a resize, a theme change or a new metrics source. Pending edits are counted after the sets have
 * loaded: m_countsAfterSets remembers that a count is due, and the end of the load collects it.
 * The trash sheet, the set sheet and the folder alert are each shown one at a time, and a finished
 * one clears its member only while that still points to it.
 */
#include "browse/ui/BrowseView.h"

#include "browse/BrowseSessionViewModel.h"
#include "browse/SetStageModel.h"
#include "browse/ui/BrowseDetailPane.h"
#include "browse/ui/BrowseSidebar.h"
#include "browse/ui/SetSheet.h"
#include "browse/ui/SetStageSheet.h"
#include "browse/ui/SetToast.h"
#include "browse/ui/VersionPanel.h"
#include "browse/ui/VersionPanelSearch.h"
#include "cardui/MoveVersionToTrashSheet.h"
#include "cardui/SetSheetDialog.h"
#include "core/AppNotifications.h"
#include "core/AppSettings.h"
#include "design/Theme.h"
#include "design/components/M8Announcement.h"
#include "design/components/M8ConfirmDialog.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8Rule.h"
#include "keys/BrowseKeys.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QPainter>
#include <QShortcut>

#include <algorithm>
#include <cmath>

namespace quillo {

// Chooses the sidebar's width first, gives the rest to the list, and then lets the metrics pick
// the columns that fit there.
BrowseSplit BrowseSplit::compute(double width, const BrowseListMetrics::Measured &measured)
{
    const BrowseListMetrics &metrics = measured.metrics;
    const double badgeRoom =
        metrics.badgeChrome + std::ceil(kBadgeCharacters * metrics.badgeCharacter) + 10;
    const double full = metrics.rowWidth(BrowseColumns{}, badgeRoom);
    BrowseSplit split;
    // The wide sidebar is kept while a row with the default columns still fits beside it. If that
    // row needs 700 and the wide sidebar would leave 690, the narrow one is taken and the list
    // gains the difference; fitColumns() then works with the width it really got.
    split.sidebarWidth =
        full <= width - kWideSidebar - kPreviewColumn - kRules ? kWideSidebar : kNarrowSidebar;
    split.listWidth = width - split.sidebarWidth - kPreviewColumn - kRules;
    // Compared after the choice above, so a sidebar whose rows are too wide for it turns compact,
    // be it the wide or the narrow one.
    split.compactSidebar = split.sidebarWidth < measured.sidebarRowWidth;
    split.layout.metrics = metrics;
    split.layout.width = split.listWidth;
    split.layout.columns = metrics.fitColumns(split.listWidth);
    return split;
}

// The children are given the member m_editStore, because the parameter has been moved from by
// then. Members are initialised in the order of their declaration, so m_editStore has to be
// declared before m_sidebar and m_detail.
BrowseView::BrowseView(AppSettings &settings, std::shared_ptr<EditManifestStore> editStore,
                       BrowseSessionViewModel &browseSession, CardRegistry &cards,
                       VersionTrash &versionTrash, OperationLock &operationLock, QWidget *parent)
    : QWidget(parent), m_settings(settings), m_editStore(std::move(editStore)),
      m_browseSession(browseSession), m_versionTrash(versionTrash),
      m_metrics([](const M8Theme::Typography &typography) {
          return BrowseListMetrics::forTypography(typography);
      }),
      m_sidebar(new BrowseSidebar(settings, browseSession, operationLock, m_editStore, this)),
      m_rule(new M8Rule(Qt::Vertical, this)),
      m_detail(new BrowseDetailPane(browseSession, settings, m_editStore, cards, this)),
      m_toast(new SetToast(browseSession.sets(), this)), m_told(new M8Announcement({}, this)),
      m_rsyncPath(settings.rsyncPath())
{
    // Nothing to see: what a closed sheet did, told where the focus went back to.
    m_told->setFixedSize(0, 0);
    m_told->hide();
    // A name the sidebar gave itself is kept.
    if (m_sidebar->accessibleName().isEmpty())
        m_sidebar->setAccessibleName(QStringLiteral("Sidebar"));
    connect(m_sidebar, &BrowseSidebar::trashRequested, this, &BrowseView::requestTrash);
    connect(m_sidebar, &BrowseSidebar::macFolderFailed, this, &BrowseView::showMacFolderError);
    connect(&browseSession.sidebar(), &BrowseSidebarModel::macFolderAdded, this,
            [this](const MacFolder &folder) {
                tell(QStringLiteral("Added folder ") + macFolderName(folder.path));
            });
    connect(&browseSession.sidebar(), &BrowseSidebarModel::resolvedMacFoldersChanged, this, [this] {
        // Closes the alert by itself once the folder it reports missing resolves again. A null id
        // means the error is not about a listed folder, so that alert waits for its answer.
        if (m_folderAlert && !m_folderAlertFolder.isNull() &&
            m_browseSession.sidebar().resolvedMacFolders().contains(m_folderAlertFolder))
            dismissFolderAlert(m_folderAlert);
    });
    connect(m_sidebar, &BrowseSidebar::setRequested, this, &BrowseView::requestSetSheet);
    connect(m_detail, &BrowseDetailPane::setRequested, this, &BrowseView::requestSetSheet);
    connect(m_sidebar, &BrowseSidebar::sidebarFocusChanged, this,
            [this](bool focused) { m_sidebarFocused = focused; });
    // The sidebar's keys are the list's, under the user's key set.
    m_sidebar->setKeyLookup(
        [&settings](const QKeyEvent &event) -> std::optional<BrowseSidebar::KeyAction> {
            // The key set is read from the settings at each key press, so a change applies at once
            // without setting the lookup again.
            const std::optional<AppAction> action = BrowseKeys::actionForKey(
                BrowseKeys::stroke(event), BrowseKeys::keysInSettings(settings.defaults()));
            // browseStop stands in for "no action": it has no case and ends in the default, so an
            // unbound key and a real browseStop are both left to the sidebar as no action.
            switch (action.value_or(AppAction::browseStop)) {
            case AppAction::browseUp:
                return BrowseSidebar::KeyAction::up;
            case AppAction::browseDown:
                return BrowseSidebar::KeyAction::down;
            case AppAction::browseEnter:
            case AppAction::browseOpen:
                return BrowseSidebar::KeyAction::enter;
            default:
                return std::nullopt;
            }
        });
    // The tab's find key from the sidebar too: the version pane's own covers the pane.
    auto *find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), m_sidebar);
    // Limits the shortcut to focus within the sidebar. With a wider context it could be active
    // together with the pane's own, and Qt triggers neither of two ambiguous shortcuts.
    find->setContext(Qt::WidgetWithChildrenShortcut);
    connect(find, &QShortcut::activated, this, [this] {
        if (VersionPanel *panel = m_detail->versionPanel())
            panel->searchRow()->focusField();
    });
    connect(m_toast, &SetToast::changed, this, &BrowseView::placeOverlays);
    connect(m_detail, &BrowseDetailPane::paneChanged, this, &BrowseView::placeOverlays);
    // The typography feeds the column metrics, so a new theme can change the split as well as the
    // colours.
    connect(&Theme::current(), &Theme::changed, this, [this] {
        relayout();
        update();
    });

    // While the tab shows; showing it loads everything anew. The session reads the sets again
    // as the backups change, shown or not; the counts follow them.
    AppNotifications &notifications = AppNotifications::instance();
    connect(&notifications, &AppNotifications::backupsDidChange, this, [this] {
        if (!isVisible())
            return;
        // If a load is already running, setting the flag is enough: its end does the counting, and
        // no second load is started.
        m_countsAfterSets = true;
        if (!m_browseSession.isLoadingSets())
            reloadSetsThenCounts();
    });
    connect(&notifications, &AppNotifications::editsDidChange, this, [this] {
        if (isVisible())
            reloadCounts();
    });
    connect(&settings, &AppSettings::settingChanged, this, [this](const QString &key) {
        if (key != AppSettings::kRsyncPathKey)
            return;
        const QString path = m_settings.rsyncPath();
        // Stores the new path and compares it with the old one in one step, so a notification
        // without a real change reloads nothing. While hidden the path is still stored, and the
        // next showing loads anyway.
        if (std::exchange(m_rsyncPath, path) != path && isVisible())
            m_browseSession.reloadSets();
    });
    connect(&browseSession, &BrowseSessionViewModel::availableSetsChanged, this,
            &BrowseView::setsPublished);
    connect(&browseSession, &BrowseSessionViewModel::isLoadingSetsChanged, this,
            &BrowseView::setsLoadingChanged);
    // Starts from the sets the session already has, so that publishing the same list again does
    // not count as a change.
    for (const BackupSet &set : browseSession.availableSets())
        m_setNames.append(set.folderName);
    relayout();
}

BrowseView::~BrowseView() = default;

// The source must be callable, as relayout() calls it right away.
void BrowseView::setMetricsSource(MetricsSource source)
{
    m_metrics = std::move(source);
    relayout();
}

void BrowseView::setEditStore(std::shared_ptr<EditManifestStore> editStore)
{
    if (editStore == m_editStore)
        return;
    m_editStore = std::move(editStore);
    m_sidebar->setEditStore(m_editStore);
    m_detail->setEditStore(m_editStore);
    // A staging that began keeps its store to the end.
    const SetStageSheet *stage = m_setSheet ? m_setSheet->stageSheet() : nullptr;
    // Closes a sheet whose staging has neither begun nor ended, since it was opened with the old
    // store. The member is cleared before done(), which emits finished() synchronously: the
    // handler then finds another pointer and just schedules the sheet's deletion.
    if (stage && !stage->model()->isRunning() && !stage->model()->outcome())
        std::exchange(m_setSheet, nullptr)->dialog()->done(QDialog::Rejected);
    if (isVisible())
        reloadCounts();
}

void BrowseView::setChipPreviewFactory(ChipPreviewFactory factory)
{
    m_detail->setChipPreviewFactory(std::move(factory));
}

// MARK: loading

void BrowseView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Brings the remembered path up to date, so that a later notification of the same path does
    // not start another load.
    m_rsyncPath = m_settings.rsyncPath();
    reloadSetsThenCounts();
}

void BrowseView::reloadSetsThenCounts()
{
    // Set before the load starts, because the load may end within the call. In that case the
    // signal has already consumed the flag, and the direct call below finds it cleared, so the
    // counts are reloaded once.
    m_countsAfterSets = true;
    m_browseSession.reloadSets();
    // A load of another folder ends at once when it cannot start.
    if (!m_browseSession.isLoadingSets())
        setsLoadingChanged();
}

void BrowseView::reloadCounts()
{
    m_browseSession.pendingEdits().reloadPendingCounts(m_editStore);
}

void BrowseView::setsPublished()
{
    QStringList names;
    for (const BackupSet &set : m_browseSession.availableSets())
        names.append(set.folderName);
    // Compares names and their order. A load that publishes the same list does not trigger a
    // recount from here.
    if (names == m_setNames)
        return;
    m_setNames = names;
    // A load that counts when it ends counts these sets then.
    if (isVisible() && !m_countsAfterSets)
        reloadCounts();
}

// Runs at the start of a load as well as at its end. The order of the two tests matters: while
// sets are loading the first one returns, and the exchange that clears the flag is not reached, so
// the count stays due until the end.
void BrowseView::setsLoadingChanged()
{
    if (m_browseSession.isLoadingSets() || !std::exchange(m_countsAfterSets, false))
        return;
    reloadCounts();
}

// MARK: layout

void BrowseView::relayout()
{
    // Measured anew each time, because the theme's typography may have changed since.
    const BrowseListMetrics::Measured measured = m_metrics(Theme::current().m8Typography());
    m_split = BrowseSplit::compute(width(), measured);
    const int sidebarWidth = int(m_split.sidebarWidth);
    m_sidebar->setGeometry(0, 0, sidebarWidth, height());
    m_rule->setGeometry(sidebarWidth, 0, 1, height());
    // The rule takes one pixel between the two: at a width of 1000 with a sidebar of 240, the rule
    // is at 240 and the pane starts at 241 with 759. A view narrower than its sidebar gives the
    // pane width 0, not a negative one.
    m_detail->setGeometry(sidebarWidth + 1, 0, std::max(0, width() - sidebarWidth - 1), height());
    m_sidebar->setCompact(m_split.compactSidebar);
    m_detail->setListLayout(m_split.layout);
    placeOverlays();
}

void BrowseView::placeOverlays()
{
    // Limited to the view's size, then centred at the bottom edge: a toast 300 wide in a view of
    // 1000 starts at 350. Runs again whenever the toast changes, as its size hint may differ.
    const QSize toast = m_toast->sizeHint().boundedTo(size());
    m_toast->setGeometry((width() - toast.width()) / 2, height() - toast.height(), toast.width(),
                         toast.height());
    // The toast and the detail pane are siblings, so the stacking order decides which is on top.
    m_toast->raise();
}

void BrowseView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void BrowseView::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), Theme::current().m8Palette().bg0);
}

// MARK: sheets

MoveVersionToTrashSheet *BrowseView::trashSheet() const
{
    return m_trashSheet;
}

M8ConfirmDialog *BrowseView::folderErrorAlert() const
{
    return m_folderAlert;
}

// Asking again for the version already shown keeps the open sheet and whatever state it has;
// another version replaces it, and the old sheet ends as rejected.
void BrowseView::requestTrash(const VersionTrashRequest &request)
{
    if (m_trashSheet) {
        if (m_trashSheet->request().id() == request.id())
            return;
        MoveVersionToTrashSheet *shown = m_trashSheet;
        // Cleared first, since done() emits finished() before it returns.
        m_trashSheet = nullptr;
        shown->done(QDialog::Rejected);
    }
    auto *sheet = new MoveVersionToTrashSheet(request, m_versionTrash, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_trashSheet = sheet;
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        // A sheet that was replaced must not clear the pointer to its successor.
        if (m_trashSheet == sheet)
            m_trashSheet = nullptr;
    });
    sheet->open();
}

void BrowseView::showMacFolderError(const QString &error, const QUuid &notFound)
{
    m_macFolderError = error;
    // The old alert is removed by hand because dismissFolderAlert() would also reset
    // m_macFolderError, which has just been set to the new text.
    if (m_folderAlert) {
        m_folderAlert->hide();
        m_folderAlert->deleteLater();
    }
    // One answer, "OK"; Escape and the window's close button dismiss it the same way.
    auto *alert = new M8ConfirmDialog(error, std::nullopt, QStringLiteral("OK"),
                                      QStringLiteral("Cancel"), this);
    alert->cancelButton()->hide();
    m_folderAlert = alert;
    m_folderAlertFolder = notFound;
    connect(alert, &M8ConfirmDialog::confirmed, this, [this, alert] { dismissFolderAlert(alert); });
    connect(alert, &M8ConfirmDialog::cancelled, this, [this, alert] { dismissFolderAlert(alert); });
    const QList<MacFolder> folders = m_browseSession.macFolders().folders();
    // Both a null id and one that is no longer in the list skip the watching; the alert then shows
    // without it.
    if (const auto folder =
            std::find_if(folders.cbegin(), folders.cend(),
                         [&](const MacFolder &listed) { return listed.id == notFound; });
        !notFound.isNull() && folder != folders.cend()) {
        // The folder's place is watched while the alert shows: back there, it is found again.
        auto *watch = new QFileSystemWatcher(alert);
        // cleanPath() drops a trailing slash, without which dir() would return the folder itself:
        // "/a/b/" gives "/a/b", but the cleaned "/a/b" gives "/a".
        QDir above = QFileInfo(QDir::cleanPath(folder->path)).dir();
        // A watcher needs an existing path, so this climbs to the nearest folder that is there.
        // For "/mnt/disk/photos" with "/mnt/disk" absent, it watches "/mnt".
        while (!above.exists() && !above.isRoot())
            above = QFileInfo(above.absolutePath()).dir();
        watch->addPath(above.absolutePath());
        // The refresh leads to resolvedMacFoldersChanged, whose handler in the constructor closes
        // the alert. The watcher is a child of the alert and goes with it.
        connect(watch, &QFileSystemWatcher::directoryChanged, this,
                [this] { m_browseSession.sidebar().refreshResolvedMacFolders(); });
    }
    alert->open();
}

void BrowseView::dismissFolderAlert(M8ConfirmDialog *alert)
{
    // Hidden at once but deleted later, because this runs from the alert's own signals.
    alert->hide();
    alert->deleteLater();
    // A replaced alert leaves the state of the newer one untouched.
    if (m_folderAlert == alert) {
        m_folderAlert = nullptr;
        m_folderAlertFolder = QUuid();
        m_macFolderError.reset();
    }
}

void BrowseView::tell(const QString &text)
{
    // show() does nothing on a widget that is already visible, so it is hidden first to make every
    // message a fresh appearance.
    m_told->hide();
    m_told->setText(text);
    m_told->show();
}

// Handed over when the next set sheet is built, so these have to be set before it is requested.
void BrowseView::setStagingServices(SetStagingService::Services services)
{
    m_stagingServices = std::move(services);
}

SetSheet *BrowseView::setSheet() const
{
    return m_setSheet;
}

std::optional<SetSheetRequest> BrowseView::pendingSetRequest() const
{
    if (!m_setSheet)
        return std::nullopt;
    return m_setSheet->request();
}

// Follows the same rule as requestTrash(): the same request keeps its sheet, another one replaces
// it.
void BrowseView::requestSetSheet(const SetSheetRequest &request)
{
    if (m_setSheet) {
        if (m_setSheet->request().id() == request.id())
            return;
        // Cleared before done() for the same reason as in setEditStore().
        SetSheet *shown = std::exchange(m_setSheet, nullptr);
        shown->dialog()->done(QDialog::Rejected);
    }
    auto *sheet = new SetSheet(request, m_browseSession.sets(), m_settings, m_editStore,
                               m_stagingServices, this);
    m_setSheet = sheet;
    SetSheetDialog *dialog = sheet->dialog();
    // A sheet that asks to close ends as accepted, while one that is replaced ends as rejected.
    connect(sheet, &SetSheet::closeRequested, dialog,
            [dialog] { dialog->done(QDialog::Accepted); });
    connect(sheet, &SetSheet::created, this,
            [this](const QString &name) { tell(QStringLiteral("Created set ") + name); });
    // The dialog goes with its router, after its signal has been delivered.
    connect(dialog, &QDialog::finished, this, [this, sheet] {
        if (m_setSheet == sheet)
            m_setSheet = nullptr;
        sheet->deleteLater();
    });
    // Returns at once; the result arrives through the connections above, which therefore have to
    // be made first.
    dialog->open();
}

} // namespace quillo
