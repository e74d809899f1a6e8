#pragma once

#include "audio/ChipStreamCommand.h"
#include "audio/ChipStreamTransport.h"
#include "browse/BackupBrowserViewModel.h"
#include "browse/BrowseAudition.h"
#include "browse/BrowseChipSettings.h"
#include "browse/BrowseContext.h"
#include "browse/BrowseHistory.h"
#include "browse/BrowseRowMarks.h"
#include "browse/BrowseSearchModel.h"
#include "browse/BrowseSidebarModel.h"
#include "browse/BrowseTypes.h"
#include "browse/FileNode.h"
#include "browse/MacAddService.h"
#include "browse/MacFolderStore.h"
#include "browse/SampleEditorOpening.h"
#include "browse/SampleSetStore.h"
#include "browse/SetStagingService.h"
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
#include <QSet>
#include <QString>
#include <QStringList>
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

// The model behind the browse tab and the root of its parts. It holds what is shown: the backup
// sets listed from the backup folder, the version or folder of this computer chosen, its tree
// reader, the folders entered, the selected file and preview override, the keyboard cursor,
// opened archives and modules, the focus requests, and what it was given (settings, stores,
// services). Its parts keep their own state and signals, read the location from here and move
// it through its calls: search() (search and history), audition() (player, audition and
// reveal) and sidebar() (expanded sets, rows and folders of this computer). The sets panel,
// Save a Copy, pending edits and chip previews are still its own.
// The main window makes one and keeps it. GUI thread; every blocking call runs on its workers.
class BrowseSessionViewModel : public QObject
{
    Q_OBJECT

public:
    using SetSort = BrowseSetSort;
    using FocusRequest = BrowseFocusRequest;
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

    // The last item removed from a set, for Undo while the toast shows.
    struct SetRemoval {
        SetItem item;
        QUuid setID;
        int index = 0;
    };

    explicit BrowseSessionViewModel(AppSettings &settings, QObject *parent = nullptr);
    BrowseSessionViewModel(AppSettings &settings, Dependencies dependencies,
                           QObject *parent = nullptr);
    ~BrowseSessionViewModel() override;

    // MARK: backup sets

    const QList<BackupSet> &availableSets() const { return m_availableSets; }
    const QSet<QString> &otherCardSetNames() const { return m_otherCardSetNames; }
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
    BackupBrowserViewModel *browser() const { return m_browser.get(); }
    const QList<FileNode> &path() const { return m_path; }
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
    // Stores the selection and keeps the row marks and a running render in step.
    void setSelectedNode(std::optional<FileNode> node);
    void setPreviewOverride(std::optional<FileNode> node);
    // Brings the path up to a new tree, grafts opened archives and modules back into it and
    // places a pending cursor.
    void rootNodesDidChange(const QList<FileNode> &roots);
    // Shows a version; the same version with the same rsync setting keeps its tree and path.
    void selectVersion(const BackupVersion &version, const BackupSet &set);
    // Shows the folder under `set` where the last check found it; a folder not found then
    // only starts a new check.
    void openMacFolder(const MacFolder &folder, const BackupSet &set);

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

    bool isSavingCopy() const { return m_isSavingCopy; }
    const std::optional<QString> &copyError() const { return m_copyError; }
    const std::optional<QString> &lastCopyURL() const { return m_lastCopyURL; }

    // MARK: cursor

    BrowseRowMarks &rowMarks() { return *m_rowMarks; }
    const std::optional<QString> &cursorID() const { return m_cursorID; }
    int cursorIndexHint() const { return m_cursorIndexHint; }
    bool cursorOnArrival() const { return m_cursorOnArrival; }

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
    // A pane losing focus never clears the other pane's claim on the keys.
    void setKeysIn(FocusRequest pane, bool active);
    // Asks `pane` to take the keyboard: sets focusRequest and raises focusRequestCount, so the
    // same pane can be asked again.
    void requestFocus(FocusRequest pane);

    // MARK: sets panel

    const std::optional<QUuid> &selectedSetID() const { return m_selectedSetID; }
    const QSet<QUuid> &openSetNodes() const { return m_openSetNodes; }
    bool includeSubsets() const { return m_includeSubsets; }
    SetSort setSort() const { return m_setSort; }
    const QList<BrowseSetRow> &setRows() const { return m_setRows; }
    const std::optional<QString> &setToast() const { return m_setToast; }
    const std::optional<SetRemoval> &lastSetRemoval() const { return m_lastSetRemoval; }
    // Shows `text` over the sets panel for 3 seconds from now; its expiry also ends the Undo
    // of the last removal.
    void showSetToast(const QString &text);
    // Saves the edit open in the sample editor; set by the application.
    void setSaveOpenEdit(std::function<void()> save) { m_saveOpenEdit = std::move(save); }

    // MARK: sidebar: expanded sets, rows and folders of this computer (a part)

    BrowseSidebarModel &sidebar() const { return *m_sidebar; }
    // Shows a sample set; always rebuilds the location and expands the set's node.
    void selectSampleSet(const QUuid &id);
    // Opens or closes a sample set's node in the sidebar (its subsets show while it is open).
    void setSampleSetNodeOpen(const QUuid &id, bool open);

    // MARK: Save a Copy

    // Asks where to save a copy of a file named `name`: the chosen path, or nothing when the
    // user cancels. GUI thread.
    using SaveChooser = std::function<std::optional<QString>(const QString &name)>;
    // The shell sets its dialog; without one no copy is saved.
    void setSaveChooser(SaveChooser chooser) { m_saveChooser = std::move(chooser); }
    // Asks where to copy a file and writes the copy there off the GUI thread, holding the
    // version it comes from against the Trash meanwhile. A destination inside the backups is
    // refused. Nothing for a folder or while a copy runs.
    void saveCopy(const FileNode &node);
    // Shows the last copy in the file manager; nothing without one.
    void revealLastCopy();

    // MARK: search and history (a part)

    BrowseSearchModel &search() const { return *m_search; }

    // MARK: keyboard open and leave

    // Opens a row as a folder: enters a folder, an archive or a module and puts the cursor on
    // its first row (or on the first to arrive while it is read); false for any other file.
    bool openItem(const FileNode &node);
    // The open key on the cursor row of `nodes`: a plain file is selected for the preview and
    // keeps the cursor, anything else is entered. False without a cursor row.
    bool openCursorItem(const QList<FileNode> &nodes);
    // Goes up one level with the cursor on the folder left; false at the top.
    bool leaveFolder();

    // MARK: player, audition and reveal (a part)

    BrowseAudition &audition() const { return *m_audition; }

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
    Clock &clock() const { return m_clock; }
    const Reader &readFolder() const { return m_readFolder; }

    // MARK: sample sets: rows, actions and staging

    SampleSetStore &sampleSets() const { return *m_sampleSets; }
    // Both rebuild the rows at once.
    void setIncludeSubsets(bool include);
    void setSetSort(SetSort sort);
    // Locates the shown set's items and reads their sizes off the GUI thread, then publishes
    // the sorted rows when they changed; only the newest rebuild publishes. A set deleted from
    // the store ends the set selection.
    void rebuildSetRows();
    // Stops showing a set: no set, no rows.
    void clearSetSelection();
    // The row whose file is at `url`.
    std::optional<BrowseSetRow> setRow(const QString &url) const;

    // Gets the toast an action showed.
    using ToastDone = std::function<void(const QString &toast)>;
    // Adds the file to the TARGET set; "NO TARGET SET" without one.
    void addToTargetSet(const FileNode &node, ToastDone done = {});
    // Adds the file to the set once its fingerprint is read (off the GUI thread).
    void addItemToSet(const FileNode &node, const QUuid &setID, ToastDone done = {});
    // Creates a set named `name` for the file and adds it; the new set becomes the TARGET when
    // there is none. No set is made for a file that may not be referenced.
    void addFileToNewSet(const QString &name, const QString &url, ToastDone done = {});
    // The reference a set keeps for `node`, or nothing for a generated or extracted file;
    // `refusal` is the text of a file that lives in the application's storage.
    using SetItemDone =
        std::function<void(std::optional<SetItem> item, std::optional<QString> refusal)>;
    void makeSetItem(const FileNode &node, SetItemDone done);
    // Removes the row's item from its set; undoable while the toast shows.
    void removeSetRow(const BrowseSetRow &row);
    // Puts the last removed item back where it was.
    void undoSetRemoval();
    // The cards a set can be staged for: listed sets with versions that are M8 cards' own.
    QList<BackupSet> stagingCardChoices() const;
    // Whether the file list has rows to take the keys: a tree (not behind the pending-edits
    // panel) or a set is shown.
    bool hasListContent() const;
    // The card to preselect for staging: the shown folder's or version's card when it is a
    // choice, else the first choice.
    std::optional<BackupSet> preferredStagingCard() const;
    // The set's members prepared for staging onto `card`, in the store's order: where each file
    // is, its source, its saved edit and whether the file changed since. Saves the open edit
    // first; locating, edit reads and fingerprints run on workers. `done` gets the list on the
    // GUI thread unless `stop` was requested by then.
    using StagingItemsDone = std::function<void(QList<SetStagingService::Item> items)>;
    void stagingItems(const QUuid &setID, bool includeSubsets, const std::optional<BackupSet> &card,
                      StagingItemsDone done,
                      std::stop_source stop = std::stop_source(std::nostopstate));
    // The backup set and version the version pane shows; nothing without a version.
    std::optional<BrowseContext> browseContext() const;

Q_SIGNALS:
    void availableSetsChanged();
    void otherCardSetNamesChanged();
    void selectedVersionIDChanged();
    void isLoadingSetsChanged();
    void loadErrorChanged();
    // selection or macSelection.
    void selectionChanged();
    void browserChanged();
    void pathChanged();
    void selectedNodeChanged();
    void previewOverrideChanged();
    // pendingEditCounts, pendingEditPerVersion or pendingFilesPerVersion.
    void pendingCountsChanged();
    // pendingSetName, pendingEntries, selectedPendingID, pendingError, stagedURLs or
    // appliedTargets.
    void pendingEditsChanged();
    // isSavingCopy, copyError or lastCopyURL.
    void copyStateChanged();
    void cursorIDChanged();
    // openFailures or openNotices.
    void openStateChanged();
    // chipPreviewLoading or chipPreviewError.
    void chipPreviewChanged();
    // chipRendering or chipRenderFailure.
    void chipRenderChanged();
    // focusRequest or focusRequestCount.
    void focusRequestChanged();
    void keysInChanged();
    void selectedSetIDChanged();
    void openSetNodesChanged();
    void includeSubsetsChanged();
    void setSortChanged();
    void setRowsChanged();
    // setToast or lastSetRemoval.
    void setToastChanged();

private:
    void browserDidChange(BackupBrowserViewModel *previous);
    void pathDidChange(const QList<FileNode> &previous);
    void selectedNodeDidChange();
    void cursorDidChange();
    void setAvailableSets(QList<BackupSet> sets);
    void setSelectedVersionID(std::optional<QString> id);
    void setIsLoadingSets(bool loading);
    void setLoadError(std::optional<QString> error);
    void setSelection(std::optional<BrowseVersionSelection> selection);
    void setMacSelection(std::optional<BrowseMacSelection> selection);
    void setChipPreviewLoading(std::optional<QString> url);
    void clearCopyState();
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
    std::optional<QString> m_selectedVersionID;
    bool m_isLoadingSets = false;
    std::optional<QString> m_loadError;
    QUuid m_loadGeneration = QUuid::createUuid();
    std::optional<QString> m_loadedRoot;

    std::optional<BrowseVersionSelection> m_selection;
    std::optional<BrowseMacSelection> m_macSelection;
    std::unique_ptr<BackupBrowserViewModel> m_browser;
    QMetaObject::Connection m_treeConnection;
    QList<FileNode> m_path;
    std::optional<FileNode> m_selectedNode;
    std::optional<FileNode> m_previewOverride;

    QHash<QString, int> m_pendingEditCounts;
    QHash<QString, QHash<QString, int>> m_pendingEditPerVersion;
    QHash<QString, QHash<QString, QStringList>> m_pendingFilesPerVersion;

    bool m_isSavingCopy = false;
    std::optional<QString> m_copyError;
    std::optional<QString> m_lastCopyURL;

    std::optional<QString> m_cursorID;
    int m_cursorIndexHint = 0;
    BrowseRowMarks *m_rowMarks; // a child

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
    BrowseAudition *m_audition; // a child

    std::optional<QUuid> m_selectedSetID;
    QSet<QUuid> m_openSetNodes;
    bool m_includeSubsets = false;
    SetSort m_setSort = SetSort::name;
    QList<BrowseSetRow> m_setRows;
    std::optional<QString> m_setToast;
    std::optional<SetRemoval> m_lastSetRemoval;
    Clock::CallId m_toastTask = 0;
    std::function<void()> m_saveOpenEdit;

    // Sample sets.
    void installSampleSets(SampleSetStore *store);
    BrowseHistory::Places setPlaces() const;
    void finishAddingItem(const QUuid &setID, const QString &name, std::optional<SetItem> item,
                          std::optional<QString> refusal, const ToastDone &done);
    void toast(const QString &text, const ToastDone &done);
    void adoptMovedEdits(QList<SetStagingService::Item> items, QList<qsizetype> moved,
                         QHash<qsizetype, qint64> sizes, const StagingItemsDone &done,
                         std::stop_source stop);
    SampleSetStore *m_sampleSets = nullptr;
    quint64 m_setRowsGeneration = 0;
    std::stop_source m_setRowsTask{std::nostopstate};
    std::shared_ptr<SetStagingService::FingerprintCache> m_stagingFingerprints =
        std::make_shared<SetStagingService::FingerprintCache>();

    // Leaving the shown place for another.
    void leaveLocationFor(std::optional<QString> versionID);
    // The shown place chosen again: an opened archive or module on the path is left for the
    // place's top; plain folders stay.
    void leaveOpenedFiles();
    BrowseSidebarModel *m_sidebar; // a child

    // Save a Copy.
    SaveChooser m_saveChooser;

    BrowseSearchModel *m_search; // a child

    ModelWorkers m_workers{this};
};

} // namespace quillo
