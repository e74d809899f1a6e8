#pragma once

#include "browse/AddToCardRequest.h"
#include "browse/BrowseTypes.h"
#include "browse/FileNode.h"
#include "browse/SampleEditorOpening.h"
#include "browse/SetSheetRequest.h"
#include "browse/ui/BrowseFileListModel.h"
#include "browse/ui/BrowseListLayout.h"
#include "core/BackupSet.h"

#include <QListView>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QKeyEvent;
class QMenu;

namespace quillo {

class AppAction;
class AppSettings;
class BackupBrowserViewModel;
class BrowseFileRowDelegate;
class BrowseSessionViewModel;
class EditManifestStore;
class ListSelectionMirror;
class M8Announcement;
template <class Line> class M8AnnouncedLine;
class NoResultBlock;
class ReadingBackupState;
class ReferenceCheckBlock;
class WrappedText;
struct BrowseMacSelection;

class BrowseSessionViewModel;

// The list view of browse rows: it takes no selection from the pointer or the keys (the session
// keeps the marks; a selection made otherwise is assistive technology pressing a row) and lays
// its uniform rows out again when its width changes. Its selection model shows the row marks of
// a BrowseFileListModel (the marked rows selected, the cursor's row current), so assistive
// technology reads the rows as selected and hears the cursor move. GUI thread.
class BrowseRowListView : public QListView
{
public:
    // Focusable without a frame or edits, rows of one height scrolled by pixels, a context menu
    // asked for by signal.
    explicit BrowseRowListView(QWidget *parent = nullptr);

    // What a press does; empty when the list ignores it.
    using KeyAction = std::function<std::function<void()>(const QKeyEvent &)>;
    // A list's keys for an event filter on its view: a press the list takes runs and stops, any
    // other goes on to the enclosing widgets, and the list's keys come before shortcuts. Whether
    // the filter should stop the event; none for an event it leaves alone.
    static std::optional<bool> routeKey(QEvent *event, const KeyAction &keyAction);
    // Scrolls the row of the file at `url` into view with the least scrolling; nothing for none
    // or a model that is no BrowseFileListModel.
    void scrollToURL(const std::optional<QString> &url);
    // Takes the focus when the session's newest focus request, one past `seen`, is for the
    // list. `seen` becomes the session's count. `placeCursor` runs first: the row it puts the
    // cursor on is the one current as the focus comes, and the one a reader hears.
    void takeFocusRequest(const BrowseSessionViewModel &session, int &seen,
                          const std::function<void()> &placeCursor);
    // What a row chosen by assistive technology does (the list's click); the selection shows
    // the marks again afterwards.
    void setRowChosen(std::function<void(const QModelIndex &)> chosen)
    {
        m_rowChosen = std::move(chosen);
    }

    // Whether the ".." row is the current one (the keys stepped onto it) rather than the
    // cursor's.
    void setUpRowCurrent(bool current);
    bool isUpRowCurrent() const { return m_upRowCurrent; }

    void setModel(QAbstractItemModel *model) override;
    void reset() override;

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event) const override;
    void focusInEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int m_rowWidth = -1;
    bool m_upRowCurrent = false;
    ListSelectionMirror *m_mirror = nullptr; // with a BrowseFileListModel
    std::function<void(const QModelIndex &)> m_rowChosen;
};

// The file list of the version pane: the rows of the shown folder, the search hits or the
// edited samples' history, with their keys and menus. In the list's place it shows the reading
// progress, the reference check or the no-result block. GUI thread.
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

    // What shows above the rows (the search's blocks stand in for them).
    enum class Block { none, reading, referenceCheck, noResult };

    // `session` and `settings` must outlive the list; `browser` is the session's tree, followed
    // when the session replaces it.
    VersionPanelList(BrowseSessionViewModel &session, AppSettings &settings,
                     BackupBrowserViewModel &browser, Place place,
                     std::shared_ptr<EditManifestStore> editStore, QWidget *parent = nullptr);
    ~VersionPanelList() override;

    void setListLayout(const BrowseListLayout &layout);
    const BrowseListLayout &listLayout() const { return m_layout; }

    QListView *listView() const { return m_view; }
    BrowseFileListModel &model() const { return *m_model; }
    Block block() const { return m_block; }
    ReadingBackupState *readingState() const { return m_reading; }
    ReferenceCheckBlock *referenceCheck() const { return m_referenceCheck; }
    NoResultBlock *noResult() const { return m_noResult; }
    // The folder's open failure and notice while they show, else empty. The failure is told as
    // it appears.
    QString openErrorText() const;
    QString openNoticeText() const;

    // The rows the keys step through: the hits while searching, else the folder's nodes.
    QList<FileNode> visibleRows() const;
    // "READING BACKUP…" for a version, "READING FOLDER…" for a folder of this computer.
    QString readingTitle() const;
    // "backup" or "folder": the place named in the no-result sentences.
    QString scopeNoun() const;
    // Where the hits lie, as their tooltips begin: the set's label or card name with the
    // version's date, or "MAC · " and the folder's name.
    QString locationLabel() const;
    // The folder column of a hit: its folder below the searched folder for `thisFolder`, below
    // the root otherwise; "/" for none.
    static QString hitFolderText(const BrowseSearchHit &hit, BrowseSearchScope scope,
                                 const QString &pathString);

    // Row actions.
    // A click on `row` (the ".." row goes up): a folder's row takes the keys first.
    void clickRow(int row, int clickCount);
    // What the play button of `node` does; empty when it has none.
    std::function<void()> auditionAction(const FileNode &node);
    // Asks for the add-to-card sheet with `urls` (stopping playback first); nothing unless a
    // folder of this computer is shown and there is a pending-edits store.
    void requestAddToCard(const QStringList &urls);
    void addFileToCard(const FileNode &node) { requestAddToCard({node.url}); }
    // What opening `node` in the sample editor asks for: the shown place through `browser`, or
    // for a hit of the history search the place the file came from.
    static SampleEditorRequest editorRequest(BrowseSessionViewModel &session,
                                             BackupBrowserViewModel *browser, const Place &place,
                                             std::shared_ptr<EditManifestStore> editStore,
                                             const FileNode &node);
    bool canShowInFileManager(const FileNode &node) const;
    // Back from a sample opened out of a song to the selected file.
    void clearPreviewOverride();
    // The menu of `row`, owned by the caller; none for the ".." row or no row.
    QMenu *contextMenu(int row);

    // What the press does; empty when the list ignores it.
    std::function<void()> keyAction(const QKeyEvent &event);

Q_SIGNALS:
    // A row or a menu asked to add files of a folder of this computer to a card.
    void addToCardRequested(const AddToCardRequest &request);
    void listFocusChanged(bool focused);
    // A row's ADD TO SET asked for a new set holding its file.
    void setRequested(const SetSheetRequest &request);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Follows `browser`'s tree; none leaves the rows as they are.
    void bindBrowser(BackupBrowserViewModel *browser);
    void refresh();
    void refreshSearch();
    void refreshFolder();
    // The session's path changed: the rows follow it, and a folder opened is told.
    void changeFolder();
    // Tells "Opened <name>", with its count once it is read.
    void tellFolderOpened();
    void restOnUpRowWhenAlone();
    void showBlock(Block block);
    // Tells the settled search's count once.
    void tellResults();
    void focusRequested();
    void scrollToCursor();
    void focusList();
    std::optional<FileNode> cursorNode() const;
    std::function<void()> actionFor(AppAction action);
    BrowseFileListModel::RowTexts describeNode(const FileNode &node) const;
    BrowseFileListModel::RowTexts describeHit(const FileNode &node, qsizetype position) const;
    BrowseFileListModel::RowTexts describeHistory(const FileNode &node) const;
    std::optional<BrowseBadge> historyBadge(const BrowseHistoryEntry &entry) const;
    void addFileMenuItems(QMenu &menu, const FileNode &node);
    void addShowInFileManager(QMenu &menu, const FileNode &node, bool enabled);
    void addAddToSet(QMenu &menu, const FileNode &node);

    BrowseSessionViewModel &m_session;
    AppSettings &m_settings;
    // The session's tree; it may replace it (and delete this one) while the list lives.
    QPointer<BackupBrowserViewModel> m_browser;
    std::unique_ptr<Place> m_place;
    std::shared_ptr<EditManifestStore> m_editStore;
    BrowseListLayout m_layout;

    BrowseFileListModel *m_model;
    BrowseFileRowDelegate *m_delegate;
    BrowseRowListView *m_view;
    ReadingBackupState *m_reading;
    ReferenceCheckBlock *m_referenceCheck;
    NoResultBlock *m_noResult;
    M8AnnouncedLine<WrappedText> *m_openError;
    WrappedText *m_openErrorText;
    QWidget *m_openNotice;
    WrappedText *m_openNoticeText;
    Block m_block = Block::none;
    bool m_showingHistory = false;
    bool m_describedWithIndex = false; // the browser's index was built when rows were described
    QList<BrowseSearchHit> m_historySource; // the session's hits the history rows came from
    QList<BrowseSearchHit> m_historyHits;   // those of them with a history entry
    M8Announcement *m_folderOpened;         // the folder last opened, told as it opens
    M8Announcement *m_resultsTold;          // the search's count, told as it settles
    QString m_toldSearch;                   // the search and count last told
    // The file opened as a folder (an archive, a module) whose opening is told once it is
    // read: as opened with its count, or by its failure.
    std::optional<QString> m_openingTold;
    int m_seenFocusRequests = 0;
    qsizetype m_shownDepth = 0;          // folders in the path the rows last followed
    std::optional<QString> m_shownLevel; // the folder the rows show (empty: the top); none: hits
};

} // namespace quillo
