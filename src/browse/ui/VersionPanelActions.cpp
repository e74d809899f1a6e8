// The version pane list's row actions, menus and keys.
#include "browse/AddToCardViewModel.h"
#include "browse/BackupBrowserViewModel.h"
#include "browse/BrowseHistory.h"
#include "browse/BrowseLabels.h"
#include "browse/BrowseNodeKind.h"
#include "browse/BrowseSessionViewModel.h"
#include "browse/ui/AddToSetMenu.h"
#include "browse/ui/BrowseEmptyState.h"
#include "browse/ui/BrowseRowBadge.h"
#include "browse/ui/SetPanel.h"
#include "browse/ui/VersionPanelList.h"
#include "core/AppSettings.h"
#include "keys/BrowseKeys.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QUuid>

namespace quillo {

namespace {

const QString kShowInFileManager = QStringLiteral("SHOW IN FILE MANAGER");
const QString kTipSeparator = QStringLiteral(" — ");

} // namespace

// ---- rows ----------------------------------------------------------------------------------

QString VersionPanelList::hitFolderText(const BrowseSearchHit &hit, BrowseSearchScope scope,
                                        const QString &pathString)
{
    // Only a search of this folder takes the shown path into account; other scopes show the hit's
    // folder as it is.
    const QString folder = scope == BrowseSearchScope::thisFolder
                               ? BrowseLabels::relativeSearchPath(hit.relativeFolder, pathString)
                               : hit.relativeFolder;
    // A hit with no folder left to name reads "/", so its column is not blank.
    return folder.isEmpty() ? QStringLiteral("/") : folder;
}

QString VersionPanelList::locationLabel() const
{
    const BackupSet &set = m_place->backupSet;
    // A version is named by its label and date. Otherwise a chosen folder gives its last path
    // part, so "/data/Samples" reads "MAC · Samples", and with neither the volume name is used.
    if (m_place->version)
        return BrowseBadge::nameAndDate(m_settings.backupSetLabel(set.folderName), set.volumeName,
                                        m_place->version->date, QDateTime::currentDateTime())
            .tooltip;
    if (m_place->macSelection)
        return QStringLiteral("MAC · ") + QDir(m_place->macSelection->folder.path).dirName();
    return QStringLiteral("MAC · ") + set.volumeName;
}

// The common base of the row texts: describeHit() starts from it, and describeHistory() asks it
// whether the row can be played.
BrowseFileListModel::RowTexts VersionPanelList::describeNode(const FileNode &node) const
{
    BrowseFileListModel::RowTexts texts;
    texts.sizeText = browseSizeText(node);
    // Folders, and files without a known date, leave the column empty.
    if (!node.isDirectory && node.modified)
        texts.modifiedText = browseNumericDateText(node.modified->toLocalTime().date());
    // The same two tests as in auditionAction(), so a row marked playable has an action to run.
    // Keep them in step.
    texts.hasAudition = BrowseNodeKind::isChipTune(node) || BrowseNodeKind::isAudioFile(node);
    return texts;
}

BrowseFileListModel::RowTexts VersionPanelList::describeHit(const FileNode &node,
                                                            qsizetype position) const
{
    // Size and audition flag stay as for a plain row; the date is replaced by the folder of the
    // hit.
    BrowseFileListModel::RowTexts texts = describeNode(node);
    const BrowseSearchHit *hit = m_model->hit(int(position));
    texts.modifiedText =
        hit ? hitFolderText(*hit, m_session.search().searchScope(), m_session.search().pathString())
            : QString();
    // Without a browser there is nothing to look references up in, so the row gets no badge.
    texts.badge = m_browser ? BrowseEmptyState::referenceBadge(*m_browser, node) : std::nullopt;
    // The parts run from place to file, with the badge's text between them when there is one, as
    // in "MAC · Samples — /data/Samples/kick.wav".
    QStringList tip{locationLabel()};
    if (texts.badge)
        tip.append(texts.badge->tooltip);
    tip.append(node.url);
    texts.toolTip = tip.join(kTipSeparator);
    return texts;
}

std::optional<BrowseBadge> VersionPanelList::historyBadge(const BrowseHistoryEntry &entry) const
{
    return browseSourceBadge(entry.origin, entry.availability, entry.sourceLabel,
                             m_session.availableSets(), m_settings, QDateTime::currentDateTime());
}

BrowseFileListModel::RowTexts VersionPanelList::describeHistory(const FileNode &node) const
{
    BrowseFileListModel::RowTexts texts;
    const std::optional<BrowseHistoryEntry> entry = m_session.search().historyEntry(node.url);
    // A URL the history does not know gives blank texts.
    if (!entry)
        return texts;
    const bool available = entry->availability == SampleEditStore::Availability::present;
    // A file that is not present keeps its row, but shows a dash for its size, cannot be played
    // and is dimmed to 0.4.
    texts.sizeText = available ? browseSizeText(node) : QStringLiteral("—");
    // The column tells how long ago the edit was saved, not when the file was modified. The label
    // is reckoned from the time of this call and does not advance by itself.
    texts.modifiedText = BrowseLabels::relativeTimeLabel(
        entry->savedAt, QDateTime::currentDateTime(), QTimeZone::systemTimeZone());
    texts.badge = historyBadge(*entry);
    texts.hasAudition = available && describeNode(node).hasAudition;
    texts.opacity = available ? 1.0 : 0.4;
    texts.toolTip = texts.badge->tooltip + kTipSeparator + node.url;
    return texts;
}

// ---- row actions ---------------------------------------------------------------------------

void VersionPanelList::clickRow(int row, int clickCount)
{
    // The ".." row is handled before the node lookup and leads out of the folder whatever the
    // click count.
    if (m_model->isUpRow(row)) {
        focusList();
        m_session.leaveFolder();
        return;
    }
    const FileNode *found = m_model->node(row);
    if (!found)
        return;
    const FileNode node = *found; // the click may replace the rows
    // History is tested before the hits, so its rows open as nodes even if the model has a hit for
    // them. The click count matters only to plain rows, through openRow().
    if (m_showingHistory) {
        focusList();
        m_session.openNode(node);
    } else if (const BrowseSearchHit *hit = m_model->hit(row)) {
        // Copied for the same reason as the node: opening the hit may replace the results it
        // points into.
        const BrowseSearchHit copy = *hit;
        m_session.search().openSearchHit(copy);
    } else {
        focusList();
        m_session.openRow(node, clickCount);
    }
}

// Returns the action instead of running it, and an empty function for a node that cannot be
// played. A node that passes both tests plays as a chip tune. The node is captured by value, so
// the action outlives a change of the rows.
std::function<void()> VersionPanelList::auditionAction(const FileNode &node)
{
    if (BrowseNodeKind::isChipTune(node))
        return [this, node] {
            focusList();
            m_session.chipPreviews().toggleChipPlayback(node);
        };
    if (BrowseNodeKind::isAudioFile(node))
        return [this, node] {
            focusList();
            m_session.playRow(node);
        };
    return {};
}

void VersionPanelList::requestAddToCard(const QStringList &urls)
{
    // The selection is dereferenced below, and VersionPanel drops a request made without a store
    // anyway.
    if (!m_place->macSelection || !m_editStore)
        return;
    m_session.audition().player().stop();
    // The list opens no sheet itself: VersionPanel listens to this signal and hosts it.
    Q_EMIT addToCardRequested(AddToCardRequest{QUuid::createUuid(), urls, *m_place->macSelection,
                                               m_session.openedUnpacked()});
}

bool VersionPanelList::canShowInFileManager(const FileNode &node) const
{
    return m_session.audition().revealableURL(node.url).has_value();
}

void VersionPanelList::clearPreviewOverride()
{
    m_session.setPreviewOverride(std::nullopt);
}

// ---- menus ---------------------------------------------------------------------------------

void VersionPanelList::addShowInFileManager(QMenu &menu, const FileNode &node, bool enabled)
{
    // The entry is added even when it cannot be used, and is greyed out then. The caller decides,
    // as a history row must also have its file present.
    QAction *show = menu.addAction(kShowInFileManager);
    show->setEnabled(enabled);
    // Copied because the entry is triggered later, when the node passed in may be gone.
    const QString url = node.url;
    connect(show, &QAction::triggered, this,
            [this, url] { m_session.audition().revealInFinder(url); });
}

void VersionPanelList::addAddToSet(QMenu &menu, const FileNode &node)
{
    menu.addMenu(AddToSetMenu::forNode(
        m_session.sets(), node,
        [this](const QString &url) {
            // A new set is asked for by signal, with this file's URL in the request, and not
            // created here.
            Q_EMIT setRequested(SetSheetRequest::newSet(std::nullopt, url));
        },
        &menu));
}

void VersionPanelList::addFileMenuItems(QMenu &menu, const FileNode &node)
{
    // The same condition as in requestAddToCard(), so the entry is not offered where it would do
    // nothing.
    if (m_place->macSelection && m_editStore) {
        connect(menu.addAction(QStringLiteral("ADD TO CARD…")), &QAction::triggered, this,
                [this, node] { addFileToCard(node); });
    }
    addAddToSet(menu, node);
    menu.addSeparator();
    addShowInFileManager(menu, node, canShowInFileManager(node));
}

QMenu *VersionPanelList::contextMenu(int row)
{
    const FileNode *found = m_model->node(row);
    if (!found)
        return nullptr;
    // Copied so that the entries can hold the node after the model's rows have changed.
    const FileNode node = *found;
    // The unique_ptr frees the menu if a history entry turns out to be missing below. Once
    // released, the menu is still a child of this list and lives as long as the list unless the
    // caller deletes it sooner.
    auto menu = std::make_unique<QMenu>(this);
    if (m_showingHistory) {
        const std::optional<BrowseHistoryEntry> entry = m_session.search().historyEntry(node.url);
        if (!entry)
            return nullptr;
        const bool available = entry->availability == SampleEditStore::Availability::present;
        // Offered only if the file is present and its origin can still be resolved to a place.
        if (available && m_session.search().resolveHistoryOrigin(entry->origin)) {
            const BrowseOrigin origin = entry->origin;
            connect(menu->addAction(QStringLiteral("SHOW IN FOLDER")), &QAction::triggered, this,
                    [this, origin] { m_session.search().showInFolder(origin); });
        }
        addAddToSet(*menu, node);
        menu->addSeparator();
        addShowInFileManager(*menu, node, available && canShowInFileManager(node));
    } else if (node.isDirectory) {
        // Folders cannot go into a set, and adding to a card is not offered for them here either.
        addShowInFileManager(*menu, node, canShowInFileManager(node));
    } else {
        addFileMenuItems(*menu, node);
    }
    return menu.release();
}

// ---- keys ----------------------------------------------------------------------------------

std::optional<FileNode> VersionPanelList::cursorNode() const
{
    // The rows are fetched once, so that the index and the lookup refer to the same list.
    const QList<FileNode> rows = visibleRows();
    if (const std::optional<qsizetype> index = m_session.cursorIndex(rows))
        return rows[*index];
    return std::nullopt;
}

SampleEditorRequest VersionPanelList::editorRequest(BrowseSessionViewModel &session,
                                                    BackupBrowserViewModel *browser,
                                                    const Place &place,
                                                    std::shared_ptr<EditManifestStore> editStore,
                                                    const FileNode &node)
{
    SampleEditorRequest request;
    request.url = node.url;
    request.editStore = std::move(editStore);
    // The history is asked only while a search with the history filter is on. In any other case
    // the node belongs to the pane's own place, even if an edit of it is in the history.
    const std::optional<BrowseHistoryEntry> entry =
        session.search().isSearching() &&
                session.search().searchFilter() == BrowseSearchFilter::history
            ? session.search().historyEntry(node.url)
            : std::nullopt;
    if (!entry) {
        request.browser = browser;
        request.backupSet = place.backupSet;
        request.selectedVersion = place.version;
        request.macSelection = place.macSelection;
        return request;
    }
    // An edited sample of the history opens in the place it came from.
    if (std::optional<BrowseHistoryContext> context =
            session.search().historyContext(entry->origin)) {
        request.browser = context->browser;
        request.backupSet = context->backupSet;
        request.selectedVersion = context->version;
        request.macSelection = context->macSelection;
    }
    // If the origin gave no context, or one without a browser, the file's own folder is opened as
    // a folder of this computer: "/data/Samples/kick.wav" gives "/data/Samples".
    if (!request.browser)
        request.browser = session.search().historyBrowser(QFileInfo(node.url).absolutePath(),
                                                          /*isMacFolder=*/true);
    return request;
}

// Tells what a key would do without doing it; an empty function means that the key has no use here
// now. The caller runs the result, which works on the rows as they were at this moment.
std::function<void()> VersionPanelList::keyAction(const QKeyEvent &event)
{
    // Home and End take the cursor to the first and the last row.
    if ((event.key() == Qt::Key_Home || event.key() == Qt::Key_End) &&
        event.modifiers() == Qt::NoModifier) {
        const QList<FileNode> rows = visibleRows();
        if (rows.isEmpty())
            return {};
        // A step as long as the list covers it from any row: with 12 rows Home steps by -12 and
        // End by +12. This relies on stepCursor() holding the cursor within the rows.
        const int delta = int(rows.size()) * (event.key() == Qt::Key_Home ? -1 : +1);
        return [this, rows, delta] { m_session.stepCursor(delta, rows); };
    }
    // Backspace goes up a folder, as in a file manager.
    if (event.key() == Qt::Key_Backspace && event.modifiers() == Qt::NoModifier) {
        // During a search, or at the top folder, there is no folder to go up from.
        if (m_session.search().isSearching() || m_session.path().isEmpty())
            return {};
        return [this] { m_session.leaveFolder(); };
    }
    // Plain Home, End and Backspace have returned above, so a binding of them in the settings has
    // no effect in this list.
    const std::optional<AppAction> action = BrowseKeys::actionForKey(
        BrowseKeys::stroke(event), BrowseKeys::keysInSettings(m_settings.defaults()));
    return action ? actionFor(*action) : std::function<void()>();
}

// Checks the conditions now and returns a function that holds copies of what it needs, or an empty
// one if the action does not apply.
std::function<void()> VersionPanelList::actionFor(AppAction action)
{
    const QList<FileNode> rows = visibleRows();
    const std::optional<FileNode> cursor = cursorNode();
    const bool searching = m_session.search().isSearching();
    // The ".." row is a row of the keys too: above the first, and it goes up.
    const bool onUpRow = m_view->isUpRowCurrent() && m_model->showsUp();
    // True on the first row, and on ".." itself, so a further Up stays there. A missing cursor
    // does not compare equal to 0, so it does not count as the first row.
    const bool upRowAbove = m_model->showsUp() && !searching &&
                            (onUpRow || m_session.cursorIndex(rows) == qsizetype(0));
    const auto leave = [this] { m_session.leaveFolder(); };
    switch (action) {
    case AppAction::browseUp:
        if (upRowAbove)
            return [this] {
                // The session's cursor is cleared first, so that no file row is the cursor while
                // ".." is current.
                m_session.moveCursor(std::nullopt);
                m_view->setUpRowCurrent(true);
            };
        // Up from any other row is the same step as Down with the sign turned.
        [[fallthrough]];
    case AppAction::browseDown: {
        // With no rows but "..", the keys rest on it.
        if (rows.isEmpty() && m_model->showsUp() && !searching && !onUpRow)
            return [this] { m_view->setUpRowCurrent(true); };
        if (rows.isEmpty())
            return {};
        const int delta = action == AppAction::browseUp ? -1 : +1;
        return [this, rows, delta] { m_session.stepCursor(delta, rows); };
    }
    case AppAction::browseEnter:
        if (onUpRow)
            return leave;
        if (!cursor)
            return {};
        // Samples come before the search test below, so Enter opens the editor from search results
        // and the history too.
        if (BrowseNodeKind::isAudioFile(*cursor) && !cursor->isDirectory) {
            if (!m_session.canOpenSampleEditor())
                return {};
            return [this, node = *cursor] {
                // The request is built when the action runs, from the place and history of that
                // time, but for the node captured here.
                m_session.openSampleEditor(
                    editorRequest(m_session, m_browser, *m_place, m_editStore, node));
            };
        }
        // Containers are entered only outside a search, and other files have no Enter action.
        if (searching || !BrowseNodeKind::isContainer(*cursor))
            return {};
        return [this, node = *cursor] { m_session.openItem(node); };
    case AppAction::browseLeave:
        if (searching)
            return {};
        // At the top folder there is nothing left to leave, so the keys go to the sidebar.
        if (m_session.path().isEmpty())
            return [this] { m_session.requestFocus(BrowseFocusRequest::sidebar); };
        return [this] { m_session.leaveFolder(); };
    case AppAction::browsePlay: {
        if (onUpRow)
            return {};
        // Without a cursor the first row is played; without rows there is no target and the key
        // does nothing.
        const std::optional<FileNode> target =
            cursor ? cursor : (rows.isEmpty() ? std::nullopt : std::optional(rows.first()));
        if (!target || target->isDirectory)
            return {};
        if (BrowseNodeKind::isChipTune(*target))
            return [this, node = *target] { m_session.chipPreviews().toggleChipPlayback(node); };
        if (BrowseNodeKind::isAudioFile(*target))
            return [this, node = *target] { m_session.playRow(node); };
        return {};
    }
    case AppAction::browseOpen: {
        if (onUpRow)
            return leave;
        if (!cursor)
            return {};
        // A sample opens in the editor, as its preview's Edit button does.
        if (!searching && !cursor->isDirectory && BrowseNodeKind::isAudioFile(*cursor) &&
            m_session.canOpenSampleEditor())
            return [this, rows, node = *cursor] {
                m_session.openCursorItem(rows);
                m_session.openSampleEditor(
                    editorRequest(m_session, m_browser, *m_place, m_editStore, node));
            };
        // Everything else outside a search ends here, including samples while the editor cannot be
        // opened.
        if (!searching)
            return [this, rows] { m_session.openCursorItem(rows); };
        // The cursor gives only a node, so its hit is found again by URL; the first match is
        // taken.
        const QList<BrowseSearchHit> &hits = m_session.search().searchHits();
        const auto hit = std::find_if(hits.cbegin(), hits.cend(), [&](const BrowseSearchHit &h) {
            return h.node.url == cursor->url;
        });
        if (hit == hits.cend())
            return {};
        // A history row leads to the folder it came from, and does nothing if its file is not
        // present.
        if (m_session.search().searchFilter() == BrowseSearchFilter::history) {
            const std::optional<BrowseHistoryEntry> entry =
                m_session.search().historyEntry(cursor->url);
            if (!entry || entry->availability != SampleEditStore::Availability::present)
                return {};
            return [this, origin = entry->origin] { m_session.search().showInFolder(origin); };
        }
        // The hit is captured by value because `hits` refers to the search's own list, which may
        // change before the action runs.
        return [this, found = *hit] { m_session.search().openSearchHit(found); };
    }
    case AppAction::browseStop:
        // Either state is enough to stop: audition can be on with the player silent, and the
        // player can be running without it.
        if (!m_session.audition().isAuditionOn() && !m_session.audition().player().isPlaying())
            return {};
        return [this] { m_session.audition().endAudition(); };
    case AppAction::browseShowInFinder:
        // The same test that enables the menu entry, so key and menu agree.
        if (!cursor || !canShowInFileManager(*cursor))
            return {};
        return [this, url = cursor->url] { m_session.audition().revealInFinder(url); };
    case AppAction::browseAddToSet:
        if (!cursor || cursor->isDirectory)
            return {};
        return [this, node = *cursor] { m_session.sets().addToTargetSet(node); };
    // Actions that this list does not handle look the same to the caller as those with nothing to
    // act on.
    default:
        return {};
    }
}

} // namespace quillo
