#pragma once

#include "browse/ui/PendingEditActions.h"
#include "browse/ui/PendingEditOpening.h"
#include "core/BackupSet.h"
#include "core/ModelWorkers.h"
#include "edits/EditEntry.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QListView;
class QMenu;
class QStackedWidget;
class QVBoxLayout;

namespace quillo {

class AppSettings;
class BrowsePendingEdits;
class BrowseSessionViewModel;
class ChangeTargetSheet;
class EditManifestStore;
class LineText;
class M8Announcement;
class ListSelectionMirror;
class M8ConfirmDialog;
class PendingEditPreview;
class PendingEditRowView;
class PendingEditRowsModel;
class WrappedText;

// The pane of one backup set's pending edits in the browse tab: "Pending Edits" with their
// number, the last pending-edits error, the list of edits (select, arrow keys, play
// the staged file, a context menu of the edit's actions) and, 320 wide beside it, the selected
// edit's preview. The data is BrowsePendingEdits'; the panel keeps the list's focus, the edit whose
// change-target sheet or discard question is open, and the edits whose file outside the backup
// was found missing or changed. GUI thread.
class PendingEditsPanel : public QWidget
{
    Q_OBJECT

public:
    // Shows a pending edit in the sample editor window; unset, OPEN IN EDITOR is not offered.
    using OpenInEditor = std::function<void(const PendingEditOpening &opening)>;

    static constexpr int kDetailWidth = 320;
    static inline const QString kSelectAnEdit = QStringLiteral("SELECT AN EDIT");
    static inline const QString kNothingStaged = QStringLiteral("NOTHING STAGED");

    // `edits` and `settings` must outlive the panel.
    PendingEditsPanel(BrowsePendingEdits &edits, BackupSet set,
                      std::shared_ptr<EditManifestStore> editStore, AppSettings &settings,
                      QWidget *parent = nullptr);
    ~PendingEditsPanel() override;

    const BackupSet &backupSet() const { return m_set; }
    const std::shared_ptr<EditManifestStore> &editStore() const { return m_editStore; }
    void setOpenInEditor(OpenInEditor open) { m_openInEditor = std::move(open); }

    // What the panel shows now: the count, the error (empty when none) and the lines.
    QString countText() const;
    QString errorText() const;
    // The error's text as it shows: every line of it, wrapped to the column's width.
    QWidget *errorLine() const;
    QStringList lineTexts() const;
    bool showsNothingStaged() const;
    bool showsSelectAnEdit() const;

    // The arrow keys: the selection moves by `step` (no wrapping); from no selection, up takes
    // the last row and down the first. False, and nothing changes, without rows.
    bool moveSelection(int step);
    // Home and End: the first or the last row selected. False without rows.
    bool selectEnd(bool last);
    // A line's click and its play button.
    void selectRow(const QUuid &id);
    void playRow(const QUuid &id);
    // The preview's play: no change of selection or focus.
    void playSelected();

    // The actions of an edit, as the preview and the context menu offer them.
    QList<PendingEditAction> actions(const QUuid &id) const;
    // Runs one of them for the edit; every action selects its edit first.
    void runAction(const QUuid &id, PendingEditAction::Kind kind);
    // The menu of a line, built from actions().
    QMenu *contextMenu(const QUuid &id, QWidget *parent);

    const QSet<QUuid> &macSourceGone() const { return m_macSourceGone; }
    bool sourceExists(const EditEntry &entry) const;
    const std::optional<EditEntry> &retargeting() const { return m_retargeting; }
    const std::optional<EditEntry> &discarding() const { return m_discarding; }
    ChangeTargetSheet *changeTargetSheet() const;
    M8ConfirmDialog *discardDialog() const;
    // Whether the panel waits for a worker (source checks, folders, an opening).
    bool isBusy() const { return m_workers.pending() > 0; }

    QListView *list() const { return m_list; }
    PendingEditPreview *preview() const { return m_preview; }
    PendingEditRowsModel *rowsModel() const { return m_rowsModel; }
    PendingEditRowView *rowView() const { return m_rowView; }

Q_SIGNALS:
    // After an opening was handed to the editor, or found impossible (none).
    void openingDecided(const std::optional<PendingEditOpening> &opening);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void sync();
    void syncDetail();
    // Asked for the keys (Return on the pane's sidebar row): the list takes them, on its edit.
    void focusRequested();
    // Once the edits are first read: chooses the first edit when none is, and tells the pane
    // and what it lists (its count, or why it could not be read).
    void tellOpened();
    void checkSelectedMacSource();
    void refreshBackupSources();
    std::optional<EditEntry> entryFor(const QUuid &id) const;
    void beginRetarget(const EditEntry &entry);
    void beginDiscard(const EditEntry &entry);
    void openInEditor(const EditEntry &entry);
    void markMacSource(const QUuid &id, bool gone);

    BrowsePendingEdits &m_edits;
    BrowseSessionViewModel &m_session; // the edits' session: what is shown and played
    BackupSet m_set;
    std::shared_ptr<EditManifestStore> m_editStore;
    AppSettings &m_settings;
    OpenInEditor m_openInEditor;

    std::optional<EditEntry> m_retargeting;
    std::optional<EditEntry> m_discarding;
    QSet<QUuid> m_macSourceGone;
    // Backup-sourced edits and their source files, found on a worker after each change.
    QHash<QUuid, std::optional<QString>> m_backupSources;
    quint64 m_sourcesGeneration = 0;
    std::optional<std::optional<QUuid>> m_checkedSelection;
    bool m_reloaded = false;
    bool m_tellOnRead = false; // the pane is told once its first reload has published
    int m_seenFocusRequests = 0;

    QVBoxLayout *m_listColumn = nullptr;
    LineText *m_count = nullptr;
    M8Announcement *m_opened = nullptr; // the pane and its count, told once first read
    WrappedText *m_error = nullptr;
    QWidget *m_errorBox = nullptr;
    QWidget *m_nothingBox = nullptr;
    QListView *m_list = nullptr;
    ListSelectionMirror *m_mirror = nullptr; // of m_list
    PendingEditRowsModel *m_rowsModel = nullptr;
    PendingEditRowView *m_rowView = nullptr;
    QStackedWidget *m_detail = nullptr;
    QWidget *m_placeholder = nullptr;
    PendingEditPreview *m_preview = nullptr;
    QPointer<ChangeTargetSheet> m_changeTarget;
    QPointer<M8ConfirmDialog> m_discardDialog;
    ModelWorkers m_workers{this};
};

} // namespace quillo
