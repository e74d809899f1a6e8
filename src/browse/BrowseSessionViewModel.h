#pragma once

#include "audio/AudioPlayerService.h"
#include "audio/ChipStreamCommand.h"
#include "audio/ChipStreamTransport.h"
#include "browse/BackupBrowserViewModel.h"
#include "browse/BrowseChipSettings.h"
#include "browse/BrowseContext.h"
#include "browse/BrowseHistory.h"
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
#include "chip/SIDTune.h"
#include "core/BackupSet.h"
#include "core/Clock.h"
#include "core/ModelWorkers.h"
#include "edits/EditEntry.h"
#include "edits/PendingEditRow.h"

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
class EditManifestStore;
class GeneratedAudioStore;
class SampleEditStore;

// The one model behind the browse tab: the backup sets of the sidebar, the tree shown (a backup
// version or a folder of this computer) and the folders entered in it, the keyboard cursor and
// audition, chip-tune previews, opened archives and modules, pending edits and the sets panel.
// The main window makes one and keeps it. GUI thread; every blocking call runs on its workers.
class BrowseSessionViewModel : public QObject
{
    Q_OBJECT

public:
    using FocusRequest = BrowseFocusRequest;
    using Row = BrowseSidebarRow;
    using Reader = BackupBrowserViewModel::Reader;

    // The chip-tune and archive operations the session calls, each blocking (run on a worker)
    // and throwing its failure with the text for the user. installed() wires the application's
    // own; tests give fakes.
    struct ChipServices {
        struct OpenedArchive {
            QString folder;                        // where the archive's entries were written
            std::optional<QString> skippedSummary; // the note on skipped entries, if any
        };

        std::function<SIDTune(const QString &file)> loadSIDTune;
        // The SID helper's stream of `song` on `model`.
        std::function<std::shared_ptr<ChipStreamTransport>(const QString &file, int song,
                                                           ChipStreamCommand::Model model)>
            sidStreamTransport;
        // The stream of any chip tune; the helper is chosen by the file.
        std::function<std::shared_ptr<ChipStreamTransport>(const QString &file,
                                                           std::optional<int> song)>
            makeStreamTransport;
        std::function<std::vector<ExtractedSample>(const QString &module)> extractModuleSamples;
        // Extracts the archive, leaving the folders in `keep` in place when it tidies.
        std::function<OpenedArchive(const QString &archive, const QStringList &keep)> openArchive;
        // Renders to a new temporary WAV file and return its path, which the caller owns.
        std::function<QString(const QString &module, const ModuleRenderRequest &request)>
            renderModule;
        std::function<QString(const QString &tune, const SIDRenderRequest &request)> renderSID;
        std::function<QString(const QString &tune, const TFMXRenderRequest &request)> renderTFMX;

        static ChipServices installed();
    };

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

    // MARK: pending edits of the sidebar and the panel

    const QHash<QString, int> &pendingEditCounts() const { return m_pendingEditCounts; }
    const QHash<QString, QHash<QString, int>> &pendingEditPerVersion() const
    {
        return m_pendingEditPerVersion;
    }
    const QHash<QString, QHash<QString, QStringList>> &pendingFilesPerVersion() const
    {
        return m_pendingFilesPerVersion;
    }
    const std::optional<QString> &pendingSetName() const { return m_pendingSetName; }
    const QList<EditEntry> &pendingEntries() const { return m_pendingEntries; }
    const std::optional<QUuid> &selectedPendingID() const { return m_selectedPendingID; }
    const std::optional<QString> &pendingError() const { return m_pendingError; }
    const QHash<QUuid, QString> &stagedURLs() const { return m_stagedURLs; }
    const QStringList &appliedTargets() const { return m_appliedTargets; }

    // MARK: pending-edits panel and counts

    // The panel's rows, newest first; they change with pendingEditsChanged.
    const QList<PendingEditRow> &pendingRows() const { return m_pendingRows; }
    // The panel's row selection.
    void setSelectedPendingID(std::optional<QUuid> id);
    std::optional<EditEntry> selectedPendingEntry() const;
    std::optional<QString> stagedURL(const QUuid &id) const;
    // The targets of the other pending edits, in manifest order.
    QStringList otherPendingTargets(const QUuid &id) const;
    // Reads the shown set's pending edits, applied targets and staged files on a worker and
    // publishes them in one step; without a store or a shown set it empties the rows. A failed
    // read only sets pendingError. Only the newest reload publishes; `done` runs when this one
    // ended, published or not.
    void reloadPendingEdits(std::shared_ptr<EditManifestStore> store,
                            std::function<void()> done = {});
    // The file of this computer behind an edit when it still holds the recorded content
    // (hashed on a worker); nothing otherwise. A newer check drops the answer of an older one.
    void checkMacSource(const EditEntry &entry, std::function<void(std::optional<QString>)> done);
    // Retargets or discards a pending edit of the shown set on a worker; when the store took
    // it, reloads the edits and the counts, then posts editsDidChange (no object). A refusal
    // only sets pendingError. Rename answers whether the target changed.
    void renamePendingTarget(const QUuid &id, const QString &newTarget,
                             std::shared_ptr<EditManifestStore> store,
                             std::function<void(bool)> done = {});
    void discardPendingEdit(const QUuid &id, std::shared_ptr<EditManifestStore> store,
                            std::function<void()> done = {});
    // Shows the set's pending edits in place of the version (whose tree stays) or the folder
    // (whose tree goes) and selects the first row once they are read.
    void showPendingEdits(const BackupSet &set, std::shared_ptr<EditManifestStore> store,
                          std::function<void()> done = {});
    // Empties the panel's state, also when none is open.
    void clearPendingPanel();
    // Counts every set's pending edits on a worker and publishes the three counts in one step,
    // unless a newer pass, a new load of the sets or another backup folder overtook it. The
    // first such pass of the run with sets present and every manifest read also prunes the
    // generated-audio folder of files older than 7 days that no pending edit needs.
    void reloadPendingCounts(std::shared_ptr<EditManifestStore> store,
                             std::function<void()> done = {});
    // Whether this run's prune of the generated-audio folder has started. GUI thread.
    static bool didPruneGenerated();
    static void resetDidPruneGeneratedForTests();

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

    // MARK: chip tunes

    BrowseChipSettings &chipSettings() { return *m_chipSettings; }
    const std::optional<QString> &chipPreviewLoading() const { return m_chipPreviewLoading; }
    const std::optional<QString> &chipPreviewError() const { return m_chipPreviewError; }
    const std::optional<QString> &chipRendering() const { return m_chipRendering; }
    const std::optional<std::pair<QString, QString>> &chipRenderFailure() const
    {
        return m_chipRenderFailure;
    }
    // Stops the running render and clears its mark.
    void cancelChipRender();
    // Blocking (a worker): the live stream of a chip tune. A SID tune played on a chosen chip
    // opens `song` (else the tune's start song) clamped into its songs; every other tune is
    // left to makeStreamTransport. Throws what the services throw.
    static std::shared_ptr<ChipStreamTransport> chipStreamTransport(const ChipServices &chip,
                                                                    const QString &file,
                                                                    std::optional<int> song,
                                                                    ChipStreamCommand::Model model);

    // MARK: chip previews and renders

    // Asks the sample editor whether it may switch to an identity and calls `answer` with the
    // reply, on the GUI thread.
    using AskEditor =
        std::function<void(const EditorIdentity &identity, std::function<void(bool)> answer)>;
    using OpenInEditor =
        std::function<void(const QString &url, const std::optional<MacStagingContext> &context)>;
    // A render's file and, for a tune of a backup set, its staging context.
    struct ChipRenderResult {
        QString url;
        std::optional<MacStagingContext> context;
    };

    // Unset: the editor may always switch.
    void setAskEditor(AskEditor ask) { m_askEditor = std::move(ask); }
    // How the tab opens a file in the sample editor; unset, it offers no way to.
    void setSampleEditorOpener(SampleEditorOpener open) { m_openSampleEditor = std::move(open); }
    bool canOpenSampleEditor() const { return static_cast<bool>(m_openSampleEditor); }
    // Hands `request` to the opener; nothing without one.
    void openSampleEditor(const SampleEditorRequest &request) const;
    // The tune's settings (else the defaults).
    ChipSettings chipSettings(const QString &url) const;
    // Stores the settings; while the tune plays, passes the change to its stream.
    void updateChipSettings(const ChipSettings &settings, const FileNode &node);
    // Starts the tune's preview, or stops it while it plays or starts.
    void toggleChipPlayback(const FileNode &node);
    // Moves the playing preview of the tune, or starts its preview there.
    void seekChipPreview(const FileNode &node, double seconds);
    // Replaces any preview start by one for `node` after `delaySeconds`, playing from
    // `position` (else the start of its range).
    void startChipPreview(const FileNode &node, double delaySeconds,
                          std::optional<double> position);
    // Replaces any pending seek by one 80 ms later, dropped unless `url` still plays then.
    void scheduleChipSeek(const QString &url, double position);
    // The render of the tune with its stored settings.
    ChipRender chipRender(const QString &url, ChipKind kind, std::optional<double> duration,
                          int startSong) const;
    // A new file name in the generated-audio folder, for the editor to make room for.
    EditorIdentity chipRenderDestination() const;
    // Renders the tune off the GUI thread once the editor agrees, and opens the result while
    // the tune is still the one rendered and selected; a failure goes to chipRenderFailure.
    void renderChipTune(const QString &url, const ChipRender &request,
                        std::optional<BackupSet> backupSet, OpenInEditor open);
    // The running render; the session stops it when the selection moves.
    const std::stop_source &chipRenderTask() const { return m_chipRenderTask; }
    // Blocking (a worker): renders, names and adopts the file, builds the staging context.
    static ChipRenderResult renderChip(const ChipServices &chip,
                                       const GeneratedAudioStore &generated,
                                       const ChipRender &request, const QString &url,
                                       const std::optional<BackupSet> &backupSet);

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
    // What the editor opens for a browsed file and how it is staged: a file taken out of an
    // opened module or archive is copied into the generated-audio folder (off the GUI thread)
    // under a name that tells where it came from, with a staging context under `backupSet`
    // when there is one. Any other file, or a failed copy, comes back as it is without a
    // context. `done` runs on the GUI thread while the session lives.
    using StagingDone =
        std::function<void(const QString &url, const std::optional<MacStagingContext> &context)>;
    void generatedStagingContext(const QString &url, const std::optional<BackupSet> &backupSet,
                                 StagingDone done);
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
    // pendingEditCounts, pendingEditPerVersion or pendingFilesPerVersion.
    void pendingCountsChanged();
    // pendingSetName, pendingEntries, selectedPendingID, pendingError, stagedURLs or
    // appliedTargets.
    void pendingEditsChanged();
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
    // chipPreviewLoading or chipPreviewError.
    void chipPreviewChanged();
    // chipRendering or chipRenderFailure.
    void chipRenderChanged();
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
    void setChipPreviewLoading(std::optional<QString> url);
    void clearPendingCounts();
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

    QHash<QString, int> m_pendingEditCounts;
    QHash<QString, QHash<QString, int>> m_pendingEditPerVersion;
    QHash<QString, QHash<QString, QStringList>> m_pendingFilesPerVersion;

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

    std::optional<QString> m_pendingSetName;
    QList<EditEntry> m_pendingEntries;
    std::optional<QUuid> m_selectedPendingID;
    std::optional<QString> m_pendingError;
    QHash<QUuid, QString> m_stagedURLs;
    QStringList m_appliedTargets;

    // Pending-edits panel and counts.
    void changePendingEdit(std::shared_ptr<EditManifestStore> store,
                           std::function<void(const EditManifestStore &, const QString &)> change,
                           std::function<void(bool)> done);
    QList<PendingEditRow> m_pendingRows;
    quint64 m_pendingGeneration = 0;
    quint64 m_macSourceGeneration = 0;
    std::stop_source m_countsTask{std::nostopstate};
    quint64 m_countsGeneration = 0;

    std::optional<FocusRequest> m_focusRequest;
    int m_focusRequestCount = 0;
    std::optional<FocusRequest> m_keysIn;
    bool m_cursorOnArrival = false;

    std::stop_source m_chipPreviewTask{std::nostopstate};
    std::optional<QString> m_chipPreviewLoading;
    std::optional<QString> m_chipPreviewError;
    BrowseChipSettings *m_chipSettings; // a child
    std::optional<QString> m_chipRendering;
    std::optional<std::pair<QString, QString>> m_chipRenderFailure;
    std::stop_source m_chipRenderTask{std::nostopstate};
    // Chip previews and renders.
    Clock::CallId m_chipPreviewDelay = 0;
    Clock::CallId m_chipSeekTask = 0;
    AskEditor m_askEditor;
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
