#pragma once

#include "browse/BrowseTypes.h"
#include "browse/SampleEditorOpening.h"
#include "browse/SampleSetStore.h"
#include "browse/SetSheetRequest.h"
#include "browse/ui/BrowseFileListModel.h"
#include "browse/ui/BrowseListLayout.h"
#include "browse/ui/BrowseRowBadge.h"

#include <QDateTime>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QKeyEvent;
class QListView;
class QMenu;

namespace quillo {

class AppSettings;
class BrowseColumnHeaders;
class BrowseFileRowDelegate;
class BrowseRowListView;
class BrowseSessionViewModel;
class BrowseSetsModel;
class EditManifestStore;
class LineText;
class M8GhostButton;
class M8LEDToggle;
class M8Segmented;
class AppAction;

// The source badge of a file a set or the edit history keeps: the warn-toned source label of a
// file that is not there; for a backup file the set's label or card name with the version's date
// as the session lists them now; the neutral source label otherwise.
BrowseBadge browseSourceBadge(const BrowseOrigin &origin,
                              SampleEditStore::Availability availability,
                              const QString &sourceLabel, const QList<BackupSet> &availableSets,
                              const AppSettings &settings, const QDateTime &now);

// The list pane of the BROWSE tab while a sample set is chosen: the set's path, its count and
// "Stage Set for Card…", the sort, subset, audition and loop controls, the sets panel's rows with
// their keys and menus, and the sample preview of the file under the cursor. The rows and their
// options live in the sets panel's model, the cursor and audition in the session; the panel keeps
// only its list's focus. GUI thread.
class SetPanel : public QWidget
{
    Q_OBJECT

public:
    // What a row shows besides its name and kind, against `now`.
    struct RowLook {
        BrowseBadge sourceBadge;
        BrowseBadge shownBadge;
        QString toolTip;
        QString sizeText;
        QString addedText;
        bool present = true;
    };
    static RowLook rowLook(const BrowseSetRow &row, const QList<BackupSet> &availableSets,
                           const AppSettings &settings, const QDateTime &now);
    // "0 ITEMS", "1 ITEM", "2 ITEMS".
    static QString countText(qsizetype count);
    // The names from the top set down to `setID`, " › "-joined and upper-cased; empty when the
    // set is not found.
    static QString pathTitle(const QList<SampleSet> &sets, const QUuid &setID);

    // `sets`, `session` and `settings` must outlive the panel.
    SetPanel(BrowseSetsModel &sets, BrowseSessionViewModel &session, AppSettings &settings,
             const QUuid &setID, std::shared_ptr<EditManifestStore> editStore,
             QWidget *parent = nullptr);
    ~SetPanel() override;

    const QUuid &setID() const { return m_setID; }
    void setListLayout(const BrowseListLayout &layout);

    // The rows shown, in order (the sets panel's setRows when they were last taken).
    const QList<BrowseSetRow> &rows() const { return m_rows; }
    // The row under the cursor; none when the cursor is on no row of this list.
    std::optional<BrowseSetRow> cursorRow() const;
    // The menu of `row`, owned by the caller; none for no row.
    QMenu *contextMenu(int row);
    // The preview column's menu: ADD TO SET for the previewed file; none without one.
    QMenu *previewMenu();
    // What the press does; empty when the list ignores it.
    std::function<void()> keyAction(const QKeyEvent &event);

    QListView *listView() const;
    BrowseFileListModel &model() const { return *m_model; }
    BrowseFileRowDelegate *delegate() const { return m_delegate; }
    LineText *pathLabel() const { return m_path; }
    LineText *countLabel() const { return m_count; }
    M8GhostButton *stageButton() const { return m_stage; }
    M8Segmented *sortControl() const { return m_sort; }
    M8LEDToggle *subsetsToggle() const { return m_subsets; }
    M8LEDToggle *auditionToggle() const { return m_audition; }
    M8LEDToggle *loopToggle() const { return m_loop; }
    BrowseColumnHeaders *columnHeaders() const { return m_columns; }
    QWidget *emptyState() const { return m_empty; }
    // The sample preview or the empty preview.
    QWidget *preview() const { return m_preview; }
    QWidget *previewColumn() const { return m_previewColumn; }

Q_SIGNALS:
    // "Stage Set for Card…" (a stage request) or a menu's "NEW SET…" (a new set with the file).
    void setRequested(const SetSheetRequest &request);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refreshRows();
    void refreshPath();
    void refreshControls();
    void refreshPreview();
    void focusRequested();
    void scrollToCursor();
    void focusList();
    void removeCursorRow();
    std::optional<BrowseSetRow> rowOf(const QString &url) const;
    std::function<void()> actionFor(AppAction action);
    // Opens `row`'s file where its history context says it lives.
    SampleEditorRequest editorRequest(const BrowseSetRow &row) const;
    BrowseFileListModel::RowTexts describe(qsizetype position) const;

    BrowseSetsModel &m_sets;
    BrowseSessionViewModel &m_session;
    AppSettings &m_settings;
    QUuid m_setID;
    std::shared_ptr<EditManifestStore> m_editStore;
    BrowseListLayout m_layout = BrowseListLayout::defaultLayout();
    QList<BrowseSetRow> m_rows;
    QList<FileNode> m_nodes;
    QDateTime m_builtAt;

    LineText *m_path;
    LineText *m_count;
    M8GhostButton *m_stage;
    M8Segmented *m_sort;
    M8LEDToggle *m_subsets;
    M8LEDToggle *m_audition;
    M8LEDToggle *m_loop;
    BrowseColumnHeaders *m_columns;
    QWidget *m_empty;
    BrowseFileListModel *m_model;
    BrowseFileRowDelegate *m_delegate;
    BrowseRowListView *m_view;
    QWidget *m_previewColumn;
    QPointer<QWidget> m_preview;
    std::optional<QString> m_previewURL;
    int m_seenFocusRequests = 0;
};

} // namespace quillo
