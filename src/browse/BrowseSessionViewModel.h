#pragma once

#include "audio/AudioPlayerService.h"
#include "browse/BackupBrowserViewModel.h"
#include "browse/BrowseChipPreviews.h"
#include "browse/BrowseContext.h"
#include "browse/BrowseHistory.h"
#include "browse/BrowsePendingEdits.h"
#include "browse/BrowseRowMarks.h"
#include "browse/BrowseSaveCopy.h"
#include "browse/BrowseSearch.h"
#include "browse/BrowseSetsModel.h"
#include "browse/BrowseTypes.h"
#include "browse/FileNode.h"
#include "browse/MacAddService.h"
#include "browse/MacFolderStore.h"
#include "browse/SampleEditorOpening.h"
#include "browse/SampleSetStore.h"
#include "chip/ChipTuneService.h"
#include "core/BackupSet.h"
#include "core/Clock.h"
#include "core/ModelWorkers.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <utility>
#include <vector>

namespace quillo {

class AppSettings;
class GeneratedAudioStore;
class SampleEditStore;

// The one model behind the browse tab: the backup sets of the sidebar, the tree shown (a backup
// version or a folder of this computer) and the folders entered in it, the keyboard cursor and
// audition, chip-tune previews (chipPreviews()), opened archives and modules, pending edits
// (pendingEdits()) and the sets panel. The main window makes one and keeps it. GUI thread; every
// blocking call runs on its workers.
class BrowseSessionViewModel : public QObject
{
    Q_OBJECT

public:
    using FocusRequest = BrowseFocusRequest;
    using Row = BrowseSidebarRow;
    using Reader = BackupBrowserViewModel::Reader;

    using ChipServices = BrowseChipPreviews::ChipServices;

    // What the session uses besides the settings; each left empty takes the application's own.
    struct Dependencies {
        Reader readFolder; // handed to every tree reader the session makes
        MacFolderStore *macFolders = nullptr;
        SampleSetStore *sampleSets = nullptr;
        SampleEditStore *sampleEdits = nullptr;
        const GeneratedAudioStore *generatedStore = nullptr;
        Clock *clock = nullptr;
        std::optional<ChipServices> chip;
        // Lists the backup sets of a base folder; blocking. Empty: the backup repository's.
        std::function<QList<BackupSet>(const QString &root)> listSets;
    };

    explicit BrowseSessionViewModel(AppSettings &settings, QObject *parent = nullptr);
    BrowseSessionViewModel(AppSettings &settings, Dependencies dependencies,
                           QObject *parent = nullptr);
    ~BrowseSessionViewModel() override;

    // MARK: backup sets of the sidebar

    const QList<BackupSet> &availableSets() const { return m_availableSets; }
    const QSet<QString> &otherCardSetNames() const { return m_otherCardSetNames; }
    const QSet<QString> &openSetIDs() const { return m_openSetIDs; }
    const std::optional<QString> &selectedVersionID() const { return m_selectedVersionID; }
    bool isLoadingSets() const { return m_isLoadingSets; }
    // The failure of the last listing; nothing after one that worked.
    const std::optional<QString> &loadError() const { return m_loadError; }
    const std::optional<QString> &loadedRoot() const { return m_loadedRoot; }

    // Lists the backup folder's sets again off the GUI thread, then keeps the shown location
    // on the fresh sets or clears it. Only the newest of overlapping loads publishes; a load
    // whose folder is no longer the setting's publishes nothing.
    void reloadSets();

    // MARK: location

    const std::optional<BrowseVersionSelection> &selection() const { return m_selection; }
    const std::optional<BrowseMacSelection> &macSelection() const { return m_macSelection; }
    const QHash<QUuid, QString> &resolvedMacFolders() const { return m_resolvedMacFolders; }
    BackupBrowserViewModel *browser() const { return m_browser.get(); }
    const QList<FileNode> &path() const { return m_path; }
    BrowseSearchScope searchScope() const { return m_searchScope; }
    const std::optional<FileNode> &selectedNode() const { return m_selectedNode; }
    const std::optional<FileNode> &previewOverride() const { return m_previewOverride; }

    // Shows nothing: no version or folder, no tree, path, selection, cursor or audition.
    void clearLocation();
    // A started reader of a version folder (whole tree) or a folder of this computer (level by
    // level), whose tree changes this session follows. Storing it is the caller's step.
    std::unique_ptr<BackupBrowserViewModel> makeBrowser(const QString &root,
                                                        const QString &rsyncPath,
                                                        BackupBrowserViewModel::RootKind kind);
    // Replaces the tree shown; the reads of the one before are cancelled.
    void setBrowser(std::unique_ptr<BackupBrowserViewModel> browser);
    // Stores the folders entered; a change of their names also moves the search scope.
    void setPath(QList<FileNode> path);
    void setSearchScope(BrowseSearchScope scope);
    // Stores the selection and keeps the row marks and a running render in step.
    void setSelectedNode(std::optional<FileNode> node);
    void setPreviewOverride(std::optional<FileNode> node);
    // Resolves every folder of the folder store off the GUI thread; publishes a changed map.
    void refreshResolvedMacFolders();
    // Brings the path up to a new tree, grafts opened archives and modules back into it and
    // places a pending cursor.
    void rootNodesDidChange(const QList<FileNode> &roots);

    // MARK: pending edits

    BrowsePendingEdits &pendingEdits() const { return *m_pendingEdits; }
    // The token of the newest load of the sets; work begun under another one is stale.
    const QUuid &loadGeneration() const { return m_loadGeneration; }
    // Leaves what is shown for the pending-edits panel: no set, version, preview, cursor or
    // audition; a folder of this computer also leaves its tree, a version keeps it.
    void leaveLocationForPendingEdits();

    // MARK: search and copies

    const QString &searchQuery() const { return m_searchQuery; }
    BrowseSearchFilter searchFilter() const { return m_searchFilter; }
    const QList<BrowseSearchHit> &searchHits() const { return m_searchHits; }
    bool searchTruncated() const { return m_searchTruncated; }

    // MARK: player, cursor and audition

    AudioPlayerService &player() { return *m_player; }
    BrowseRowMarks &rowMarks() { return *m_rowMarks; }
    const std::optional<QString> &cursorID() const { return m_cursorID; }
    int cursorIndexHint() const { return m_cursorIndexHint; }
    bool cursorOnArrival() const { return m_cursorOnArrival; }
    const std::optional<QString> &auditionURL() const { return m_auditionURL; }
    // The file the player plays now; none while it is paused or stopped.
    const std::optional<QString> &playingURL() const { return m_playingURL; }
    bool isAuditionOn() const { return m_isAuditionOn; }
    bool isLoopOn() const { return m_isLoopOn; }

    // Switching audition off stops the player.
    void setAuditionOn(bool on);
    // Also loops the player's whole-file plays.
    void setLoopOn(bool on);
    // Stores the cursor and mirrors it into the row marks.
    void setCursorID(std::optional<QString> url);

    // MARK: navigation

    // The rows of the current level: the tree's top level, or the children of the last
    // container entered (none while unread).
    QList<FileNode> currentNodes() const;
    // Whether the current level is still being read; a container whose opening failed is not.
    bool isReadingFolder() const;
    std::optional<QString> currentOpenFailure() const;
    std::optional<QString> currentOpenNotice() const;
    // Puts the cursor on `node` (or removes it), selects a file, and auditions what it lands on
    // while audition is on.
    void moveCursor(const std::optional<FileNode> &node);
    // The index of the cursor row in `nodes`, the hint tried first.
    std::optional<qsizetype> cursorIndex(const QList<FileNode> &nodes) const;
    // Moves the cursor `delta` rows within `nodes`, stopping at the ends; false for a zero
    // delta or no rows.
    bool stepCursor(int delta, const QList<FileNode> &nodes);
    // Puts cursor and selection on a chip tune without touching the player.
    void focusChipNode(const FileNode &node);
    // Enters a folder, or selects a file and puts the cursor on it.
    void openNode(const FileNode &node);
    // A click on a row: a double click opens archives and modules, anything else opens as a
    // single click does.
    void openRow(const FileNode &node, int clickCount);
    void openArchive(const FileNode &node);
    void openModule(const FileNode &node);
    // Keeps the first level + 1 entries of the path.
    void jumpToBreadcrumb(int level);
    void goToTop();
    std::optional<FileNode> popPath();
    // Stops the player and clears the audition and the cursor.
    void clearCursorAndAudition();
    // Puts the cursor on the first row of a level entered while unread, once it is read.
    void placeCursorOnArrival();
    // Grafts `children` under the node `chain` reaches in the tree; true when there was no
    // tree to take them.
    bool graftListing(const QStringList &chain, const QList<FileNode> &children);

    const QHash<QString, QList<FileNode>> &openedRows() const { return m_openedRows; }
    const QHash<QString, QString> &openedArchives() const { return m_openedArchives; }
    const QHash<QString, QString> &openedModules() const { return m_openedModules; }
    const QHash<QString, QString> &openFailures() const { return m_openFailures; }
    const QHash<QString, QString> &openNotices() const { return m_openNotices; }

    // MARK: chip tunes and the sample editor

    BrowseChipPreviews &chipPreviews() const { return *m_chipPreviews; }
    // How the tab opens a file in the sample editor; unset, it offers no way to.
    void setSampleEditorOpener(SampleEditorOpener open) { m_openSampleEditor = std::move(open); }
    bool canOpenSampleEditor() const { return static_cast<bool>(m_openSampleEditor); }
    // Hands `request` to the opener; nothing without one.
    void openSampleEditor(const SampleEditorRequest &request) const;

    // MARK: focus

    const std::optional<FocusRequest> &focusRequest() const { return m_focusRequest; }
    int focusRequestCount() const { return m_focusRequestCount; }
    const std::optional<FocusRequest> &keysIn() const { return m_keysIn; }

    // MARK: sets panel

    BrowseSetsModel &sets() const { return *m_sets; }

    // MARK: sidebar rows and selection

    // The sidebar's rows in keyboard order, read from the stores as they are now: the sample
    // sets, then the versions of each expanded backup set, newest first, then its folders of
    // this computer that resolve.
    QList<Row> sidebarRows() const;
    // The ids of `sets` in order, each followed by those of its children while its node is
    // expanded.
    QList<QUuid> visibleSampleSetIDs(const QList<SampleSet> &sets) const;
    // Whether `row` is what the main pane shows now.
    bool isSidebarRowCurrent(const Row &row) const;
    // Selects the row after (step > 0) or before (step < 0) the current one, or the first or
    // last when none is current; no wrapping. True when a row was acted on.
    bool moveSidebarSelection(int step);
    // Shows a sample set; always rebuilds the location and expands the set's node.
    void selectSampleSet(const QUuid &id);
    // Shows a version; the same version with the same rsync setting keeps its tree and path.
    void selectVersion(const BackupVersion &version, const BackupSet &set);
    void toggleSetExpanded(bool expanded, const QString &setID);
    // A pane losing focus never clears the other pane's claim on the keys.
    void setKeysIn(FocusRequest pane, bool active);
    // Asks `pane` to take the keyboard: sets focusRequest and raises focusRequestCount, so the
    // same pane can be asked again.
    void requestFocus(FocusRequest pane);

    // MARK: folders of this computer

    // Asks for a folder to add: its path, or nothing when the user cancels. GUI thread.
    using FolderChooser = std::function<std::optional<QString>()>;
    // The shell sets its dialog; without one nothing is added.
    void setFolderChooser(FolderChooser chooser) { m_folderChooser = std::move(chooser); }
    // The store's folders under `set`; none under another card's set.
    QList<MacFolder> listedMacFolders(const BackupSet &set) const;
    bool isMacFolderSelected(const MacFolder &folder, const BackupSet &set) const;
    // Shows the folder under `set` where the last check found it; a folder not found then
    // only starts a new check.
    void openMacFolder(const MacFolder &folder, const BackupSet &set);
    // Asks the chooser for a folder, checks it off the GUI thread and adds it; `done` gets the
    // refusal's text, or nothing when it was added or the user cancelled. A newer request
    // drops the answer of an older one.
    void addMacFolder(std::function<void(std::optional<QString>)> done);
    // Removes the folder from the store; the one shown is cleared first.
    void removeMacFolder(const QUuid &id);

    // MARK: Save a Copy

    BrowseSaveCopy &saveACopy() const { return *m_saveACopy; }

    // MARK: search and history

    // The words of a query: split at white space and "/", empty pieces dropped.
    static QStringList searchTokens(const QString &query);
    // Whether a text has a character outside ASCII (the search folds those words fully).
    static bool hasNonASCII(QStringView text);
    // Whether the list shows search hits: any filter but `all`, or a query with more than white
    // space in it.
    bool isSearching() const;
    // Whether the `unused` filter still waits for the shown tree's sample index.
    bool isIndexing() const;
    // The names of the path joined by "/": what `thisFolder` searches.
    QString pathString() const;
    // A changed query searches again after 0.2 s; the same text does nothing.
    void setSearchQuery(const QString &query);
    // A changed filter searches again at once; leaving `history` drops its entries and
    // browsers, and a selection or cursor on one of its files.
    void setSearchFilter(BrowseSearchFilter filter);
    // Replaces the running search by one for the current query, filter and scope, or clears
    // the hits when there is nothing to search or no tree. Only the newest search publishes,
    // and only while its query, filter and tree are still the shown ones.
    void runSearch(bool debounce);
    // The search of the history filter, off the GUI thread: the newest 100 edited files whose
    // search path holds every word of `query`.
    void searchHistory(const QString &query);
    // Back to no search: no task, the filter `all`, an empty query and no hits.
    void resetSearch();
    // Whether a search waits, reads or matches now.
    bool hasSearchTask() const { return m_searchTask.stop_possible(); }
    // Shows the folder of a tree hit with the hit selected (a folder hit is entered) and ends
    // the search; nothing when its folders are no longer in the tree.
    void openSearchHit(const BrowseSearchHit &hit);
    // The entry behind a history hit.
    std::optional<BrowseHistoryEntry> historyEntry(const QString &url) const;
    // The places history origins and labels are told from, as the session knows them now.
    BrowseHistory::Places historyPlaces() const;
    // The browser of a version or folder of a history hit: the shown one when it shows `url`,
    // else one of the few kept for history places.
    BackupBrowserViewModel *historyBrowser(const QString &url, bool isMacFolder);
    // The kept browsers of history places, least recently asked for first.
    QStringList historyBrowserOrder() const;
    // The set folders of this computer are shown under: the shown one unless it is another
    // card's, else the first listed set that is not; none without folders.
    std::optional<BackupSet> macFolderHostSet() const;
    // Where a history origin can be shown: its set, version or folder and their browser; none
    // for generated, archive and other files and for places no longer listed.
    std::optional<BrowseHistoryContext> historyContext(const BrowseOrigin &origin);
    // The same place without its browser (none is made): what a menu asks before offering it.
    std::optional<BrowseHistoryContext> resolveHistoryOrigin(const BrowseOrigin &origin) const;
    // Shows the version or folder of a backup or folder origin, ends the search, and once the
    // tree is read enters the file's folders with the cursor on it; gives up when the location
    // changed meanwhile or a folder is gone.
    void showInFolder(const BrowseOrigin &origin);

    // MARK: keyboard open and leave

    // Opens a row as a folder: enters a folder, an archive or a module and puts the cursor on
    // its first row (or on the first to arrive while it is read); false for any other file.
    bool openItem(const FileNode &node);
    // The open key on the cursor row of `nodes`: a plain file is selected for the preview and
    // keeps the cursor, anything else is entered. False without a cursor row.
    bool openCursorItem(const QList<FileNode> &nodes);
    // Goes up one level with the cursor on the folder left; false at the top.
    bool leaveFolder();

    // MARK: audition and reveal

    // Plays the file whole from its start, or stops it when it is the one playing.
    void toggleAudition(const QString &url);
    // A row's play button: toggleAudition, and audition on once the row plays.
    void auditionRow(const QString &url);
    // Switches audition off and stops the player; false when neither was on.
    bool endAudition();
    // Moves the audition mark `delta` places within `urls`, stopping at the ends (from no mark:
    // the first, or the last for a step back); plays the sample while audition is on and
    // stops the player otherwise.
    void stepAudition(int delta, const QStringList &urls);
    // The file to show for `url`: a file inside an opened archive or module is traced back to
    // the outermost file it came from; none for a file left inside the application's caches.
    std::optional<QString> revealableURL(const QString &url) const;
    // Shows the file in the file manager, or toasts "NOT FOUND" or "NOT MOUNTED".
    void revealInFinder(const QString &url);

    // MARK: generated-file staging

    // Every opened archive and module with the folder it was extracted into.
    QList<MacAddService::Unpacked> openedUnpacked() const;
    // The card folders offered as staging targets: "/Samples" first, then the given folders
    // that are "/Samples" or below it and the folders below it that hold the given files, each
    // once whatever its case, in their normal card-path form, ordered by name.
    static QStringList sampleFolderChoices(const QStringList &folders, const QStringList &files);

    // MARK: what the session was given

    AppSettings &settings() const { return m_settings; }
    MacFolderStore &macFolders() const { return *m_macFolders; }
    SampleEditStore &sampleEdits() const { return *m_sampleEdits; }
    const GeneratedAudioStore &generatedStore() const { return *m_generatedStore; }
    const ChipServices &chipServices() const { return m_chip; }

    // MARK: what the list shows

    // Whether the file list has rows to take the keys: a tree (not behind the pending-edits
    // panel) or a set is shown.
    bool hasListContent() const;
    // The backup set and version the version pane shows; nothing without a version.
    std::optional<BrowseContext> browseContext() const;

Q_SIGNALS:
    void availableSetsChanged();
    void otherCardSetNamesChanged();
    void openSetIDsChanged();
    void selectedVersionIDChanged();
    void isLoadingSetsChanged();
    void loadErrorChanged();
    // selection or macSelection.
    void selectionChanged();
    void resolvedMacFoldersChanged();
    void browserChanged();
    void pathChanged();
    void searchScopeChanged();
    void selectedNodeChanged();
    void previewOverrideChanged();
    void searchQueryChanged();
    void searchFilterChanged();
    // searchHits or searchTruncated.
    void searchResultsChanged();
    void cursorIDChanged();
    void auditionURLChanged();
    void playingURLChanged();
    void isAuditionOnChanged();
    void isLoopOnChanged();
    // openFailures or openNotices.
    void openStateChanged();
    // focusRequest or focusRequestCount.
    void focusRequestChanged();
    void keysInChanged();

private:
    void browserDidChange(BackupBrowserViewModel *previous);
    void pathDidChange(const QList<FileNode> &previous);
    void selectedNodeDidChange();
    void cursorDidChange();
    void playerStateChanged();
    void updatePlayingURL();
    void macFoldersDidChange();
    void setAvailableSets(QList<BackupSet> sets);
    void setOpenSetIDs(QSet<QString> ids);
    void setSelectedVersionID(std::optional<QString> id);
    void setIsLoadingSets(bool loading);
    void setLoadError(std::optional<QString> error);
    void setSelection(std::optional<BrowseVersionSelection> selection);
    void setMacSelection(std::optional<BrowseMacSelection> selection);
    void setAuditionURL(std::optional<QString> url);
    void reanchorSelection();
    void reanchorMacSelection();
    // Appends an archive or module to the path as a location being read; the path's URLs.
    QStringList enterOpenedFile(const FileNode &node);
    void startArchiveExtraction(const FileNode &node, const QStringList &chain);
    void startModuleExtraction(const FileNode &node, const QStringList &chain);
    void finishOpening(const QString &url, const QStringList &chain, QList<FileNode> rows);
    void failOpening(const QString &url, const QString &text);

    AppSettings &m_settings;
    Reader m_readFolder;
    MacFolderStore *m_macFolders;
    SampleEditStore *m_sampleEdits;
    const GeneratedAudioStore *m_generatedStore;
    Clock &m_clock;
    ChipServices m_chip;
    std::function<QList<BackupSet>(const QString &root)> m_listSets;

    QList<BackupSet> m_availableSets;
    QSet<QString> m_otherCardSetNames;
    QSet<QString> m_openSetIDs;
    std::optional<QString> m_selectedVersionID;
    bool m_isLoadingSets = false;
    std::optional<QString> m_loadError;
    QUuid m_loadGeneration = QUuid::createUuid();
    std::optional<QString> m_loadedRoot;

    std::optional<BrowseVersionSelection> m_selection;
    std::optional<BrowseMacSelection> m_macSelection;
    QHash<QUuid, QString> m_resolvedMacFolders;
    quint64 m_macResolveGeneration = 0;
    QList<MacFolder> m_lastMacFolders;
    std::unique_ptr<BackupBrowserViewModel> m_browser;
    QMetaObject::Connection m_treeConnection;
    QList<FileNode> m_path;
    BrowseSearchScope m_searchScope = BrowseSearchScope::wholeBackup;
    std::optional<FileNode> m_selectedNode;
    std::optional<FileNode> m_previewOverride;

    BrowsePendingEdits *m_pendingEdits; // a child

    QString m_searchQuery;
    BrowseSearchFilter m_searchFilter = BrowseSearchFilter::all;
    QList<BrowseSearchHit> m_searchHits;
    bool m_searchTruncated = false;

    std::unique_ptr<AudioPlayerService> m_player;
    std::optional<QString> m_cursorID;
    int m_cursorIndexHint = 0;
    BrowseRowMarks *m_rowMarks; // a child
    std::optional<QString> m_auditionURL;
    std::optional<QString> m_playingURL;
    bool m_playingUpdateQueued = false;

    std::optional<FocusRequest> m_focusRequest;
    int m_focusRequestCount = 0;
    std::optional<FocusRequest> m_keysIn;
    bool m_cursorOnArrival = false;

    BrowseChipPreviews *m_chipPreviews; // a child; it sets the audition mark of a started preview
    friend class BrowseChipPreviews;
    SampleEditorOpener m_openSampleEditor;

    QHash<QString, QList<FileNode>> m_openedRows;
    QHash<QString, QString> m_openedArchives;
    QHash<QString, QString> m_openedModules;
    QHash<QString, QString> m_openFailures;
    QHash<QString, QString> m_openNotices;
    // Per opened container, the generation of its latest opening; older ones publish nothing.
    QHash<QString, quint64> m_openGenerations;
    quint64 m_nextOpenGeneration = 0;
    bool m_isAuditionOn = false;
    bool m_isLoopOn = false;

    BrowseSetsModel *m_sets = nullptr; // a child

    // Sidebar and folders of this computer.
    void leaveLocationFor(std::optional<QString> versionID);
    // The shown place chosen again: an opened archive or module on the path is left for the
    // place's top; plain folders stay.
    void leaveOpenedFiles();
    FolderChooser m_folderChooser;
    quint64 m_addFolderGeneration = 0;

    BrowseSaveCopy *m_saveACopy = nullptr; // a child

    // Search and history.
    void searchFilterDidChange(BrowseSearchFilter previous);
    // One tree search: the typing delay, the whole tree, the sample index for `unused`, then
    // the matching on a worker; each step ends when a newer search has started.
    void performTreeSearch(bool debounce, QPointer<BackupBrowserViewModel> browser,
                           BrowseSearchFilter filter, const QString &root, const QString &query,
                           const QString &scopePath);
    void matchTree(const QList<FileNode> &roots, BrowseSearch::UnusedTest unused,
                   BrowseSearchFilter filter, const QString &root, const QString &query,
                   const QString &scopePath);
    // Stops the running search; a new one takes the returned generation.
    quint64 restartSearchTask();
    void cancelSearchTask();
    void setSearchResults(QList<BrowseSearchHit> hits, bool truncated);
    void dropHistoryState();
    std::stop_source m_searchTask{std::nostopstate};
    quint64 m_searchGeneration = 0;
    Clock::CallId m_searchDelay = 0;
    QHash<QString, BrowseHistoryEntry> m_historyEntries;
    std::unique_ptr<BrowseHistory::BrowserCache> m_historyBrowsers;

    ModelWorkers m_workers{this};
};

} // namespace quillo
