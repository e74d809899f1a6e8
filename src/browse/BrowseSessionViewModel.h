#pragma once

#include "browse/BackupBrowserViewModel.h"
#include "browse/BrowseAudition.h"
#include "browse/BrowseChipPreviews.h"
#include "browse/BrowseHistory.h"
#include "browse/BrowsePendingEdits.h"
#include "browse/BrowseRowMarks.h"
#include "browse/BrowseSaveCopy.h"
#include "browse/BrowseSearchModel.h"
#include "browse/BrowseSetsModel.h"
#include "browse/BrowseSidebarModel.h"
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
#include "edits/staging/BrowseContext.h"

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

class QFileSystemWatcher;

namespace quillo {

class AppSettings;
class GeneratedAudioStore;
class SampleEditStore;

// The model behind the browse tab and the root of its parts. It holds what is shown: the backup
// sets listed from the backup folder, the version or folder of this computer chosen, its tree
// reader, the folders entered, the selected file and preview override, the keyboard cursor,
// opened archives and modules, the focus requests, and what it was given (settings, stores,
// services). Its parts keep their own state and signals, read the location from here and move
// it through its calls: search() (search and history), audition() (player, audition and
// reveal), sidebar() (expanded sets, rows and folders of this computer), sets() (the sets panel
// and set staging), saveACopy(), pendingEdits() (the panel and the counts) and chipPreviews()
// (chip-tune previews and renders). The main window makes one and keeps it. GUI thread; every
// blocking call runs on its workers.
class BrowseSessionViewModel : public QObject
{
    Q_OBJECT

public:
    using FocusRequest = BrowseFocusRequest;
    using Reader = BackupBrowserViewModel::Reader;

    using ChipServices = BrowseChipPreviews::ChipServices;

    // What the session uses besides the settings; each left empty takes the application's own.
    struct Dependencies {
        Reader readFolder; // handed to every tree reader the session makes
        MacFolderStore *macFolders = nullptr;
        SampleSetStore *sampleSets = nullptr;
        SampleEditStore *sampleEdits = nullptr;
        // Where Save a Copy holds the version it reads; none: the shared registry (tests).
        BackupVersionsInUse *versionsInUse = nullptr;
        const GeneratedAudioStore *generatedStore = nullptr;
        Clock *clock = nullptr;
        std::optional<ChipServices> chip;
        // Lists the backup sets of a base folder; blocking. Empty: the backup repository's.
        std::function<QList<BackupSet>(const QString &root)> listSets;
    };

    // Every tree reader the session makes copies to a card through `cards`.
    BrowseSessionViewModel(AppSettings &settings, BrowserCardAccess cards,
                           QObject *parent = nullptr);
    BrowseSessionViewModel(AppSettings &settings, BrowserCardAccess cards,
                           Dependencies dependencies, QObject *parent = nullptr);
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
    // only starts a new check. The folder shown is watched while it is shown: what is added or
    // removed in it, at its top and down the path, shows as it happens.
    void openMacFolder(const MacFolder &folder, const BackupSet &set);
    // Reads the folder of this computer shown again and checks that it is still there; nothing
    // while a version or nothing is shown.
    void refreshShownFolder();
    // Whether the folder of this computer shown is no longer where it was found: the list shows
    // no rows and currentOpenFailure() says so, until the folder is found again.
    bool isShownFolderGone() const { return m_shownFolderGone; }

    // MARK: pending edits

    BrowsePendingEdits &pendingEdits() const { return *m_pendingEdits; }
    // The token of the newest load of the sets; work begun under another one is stale.
    const QUuid &loadGeneration() const { return m_loadGeneration; }
    // Leaves what is shown for the pending-edits panel: no set, version, preview, cursor or
    // audition; a folder of this computer also leaves its tree, a version keeps it.
    void leaveLocationForPendingEdits();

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
    // Why the current level shows nothing: its opening failed, or the folder shown is gone.
    std::optional<QString> currentOpenFailure() const;
    std::optional<QString> currentOpenNotice() const;
    // Puts the cursor on `node` (or removes it), selects a file, and auditions what it lands on
    // while audition is on.
    void moveCursor(const std::optional<FileNode> &node);
    // A row's play (its button, the play key): the cursor goes to `node`, then its sample plays
    // or stops as audition().auditionRow() decides from what the player did before.
    void playRow(const FileNode &node);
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
    // A pane losing focus never clears the other pane's claim on the keys.
    void setKeysIn(FocusRequest pane, bool active);
    // Asks `pane` to take the keyboard: sets focusRequest and raises focusRequestCount, so the
    // same pane can be asked again.
    void requestFocus(FocusRequest pane);

    // MARK: sets panel

    BrowseSetsModel &sets() const { return *m_sets; }

    // MARK: sidebar: expanded sets, rows and folders of this computer (a part)

    BrowseSidebarModel &sidebar() const { return *m_sidebar; }
    // Shows a sample set; always rebuilds the location and expands the set's node.
    void selectSampleSet(const QUuid &id);

    // MARK: Save a Copy

    BrowseSaveCopy &saveACopy() const { return *m_saveACopy; }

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

    // MARK: what the session was given

    AppSettings &settings() const { return m_settings; }
    MacFolderStore &macFolders() const { return *m_macFolders; }
    SampleEditStore &sampleEdits() const { return *m_sampleEdits; }
    const GeneratedAudioStore &generatedStore() const { return *m_generatedStore; }
    const ChipServices &chipServices() const { return m_chip; }
    Clock &clock() const { return m_clock; }
    const Reader &readFolder() const { return m_readFolder; }
    const BrowserCardAccess &cardAccess() const { return m_cardAccess; }

    // MARK: what the list shows

    // Whether the file list has rows to take the keys: a tree (not behind the pending-edits
    // panel) or a set is shown.
    bool hasListContent() const;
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
    void cursorIDChanged();
    // openFailures, openNotices or isShownFolderGone.
    void openStateChanged();
    // focusRequest or focusRequestCount.
    void focusRequestChanged();
    void keysInChanged();

private:
    void browserDidChange(BackupBrowserViewModel *previous);
    void pathDidChange(const QList<FileNode> &previous);
    void selectedNodeDidChange();
    void cursorDidChange();
    // moveCursor() without the audition.
    void placeCursor(const std::optional<FileNode> &node);
    void setAvailableSets(QList<BackupSet> sets);
    void setSelectedVersionID(std::optional<QString> id);
    void setIsLoadingSets(bool loading);
    void setLoadError(std::optional<QString> error);
    void setSelection(std::optional<BrowseVersionSelection> selection);
    void setMacSelection(std::optional<BrowseMacSelection> selection);
    void reanchorSelection();
    void reanchorMacSelection();
    // Appends an archive or module to the path as a location being read; the path's URLs.
    QStringList enterOpenedFile(const FileNode &node);
    void startArchiveExtraction(const FileNode &node, const QStringList &chain);
    void startModuleExtraction(const FileNode &node, const QStringList &chain);
    void finishOpening(const QString &url, const QStringList &chain, QList<FileNode> rows);
    void failOpening(const QString &url, const QString &text);
    // Watches the folder shown and the plain folders down its path; none for a version.
    void watchShownFolder();
    // Follows a new check of the folders: the shown one gone, or found again.
    void followShownFolder();
    void setShownFolderGone(bool gone);

    AppSettings &m_settings;
    BrowserCardAccess m_cardAccess;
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

    BrowsePendingEdits *m_pendingEdits = nullptr; // a child

    std::optional<QString> m_cursorID;
    int m_cursorIndexHint = 0;
    BrowseRowMarks *m_rowMarks; // a child

    std::optional<FocusRequest> m_focusRequest;
    int m_focusRequestCount = 0;
    std::optional<FocusRequest> m_keysIn;
    bool m_cursorOnArrival = false;

    BrowseChipPreviews *m_chipPreviews = nullptr; // a child
    SampleEditorOpener m_openSampleEditor;

    QHash<QString, QList<FileNode>> m_openedRows;
    QHash<QString, QString> m_openedArchives;
    QHash<QString, QString> m_openedModules;
    QHash<QString, QString> m_openFailures;
    QHash<QString, QString> m_openNotices;
    // Per opened container, the generation of its latest opening; older ones publish nothing.
    QHash<QString, quint64> m_openGenerations;
    quint64 m_nextOpenGeneration = 0;
    BrowseAudition *m_audition = nullptr; // a child

    BrowseSetsModel *m_sets = nullptr; // a child

    // Leaving the shown place for another.
    void leaveLocationFor(std::optional<QString> versionID);
    // The shown place chosen again: an opened archive or module on the path is left for the
    // place's top; plain folders stay.
    void leaveOpenedFiles();
    BrowseSidebarModel *m_sidebar = nullptr; // a child

    BrowseSaveCopy *m_saveACopy = nullptr; // a child

    QFileSystemWatcher *m_folderWatch = nullptr; // a child
    bool m_shownFolderGone = false;
    bool m_folderRereadQueued = false;

    BrowseSearchModel *m_search = nullptr; // a child

    ModelWorkers m_workers{this};
};

} // namespace quillo
