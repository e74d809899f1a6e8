#pragma once

#include "browse/BrowseSidebarRows.h"
#include "browse/SetSheetRequest.h"
#include "design/components/ListSelectionMirror.h"

#include <QHash>
#include <QModelIndex>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QKeyEvent;
class QListView;
class QMenu;

namespace quillo {

class AnimatedValue;
class AppSettings;
class BrowseSessionViewModel;
class BrowseSidebarRowDelegate;
class CardRegistry;
class EditManifestStore;
class M8PressableButton;
class OperationLock;
class RowHoverFade;
struct VersionTrashRequest;

// The BROWSE tab's sidebar: the backup sets as trees of versions, pending edits and folders of
// this computer, and the sample sets. One list over the rows of BrowseSidebarRows, rebuilt only
// when the sidebar key changes; clicks and keys act on the session. The buttons the list draws
// inside rows ("New Set…", "ADD FOLDER…") have controls of their own over them. GUI thread.
class BrowseSidebar : public QWidget
{
    Q_OBJECT

public:
    // The sidebar's keys; the shell maps a press through the user's key set. Home, End, Page Up
    // and Page Down step to the first, the last and a page of rows whatever the key set.
    enum class KeyAction { up, down, enter, first, last, pageUp, pageDown };
    using KeyLookup = std::function<std::optional<KeyAction>(const QKeyEvent &event)>;

    // `settings`, `session` and `operationLock` must outlive the sidebar.
    BrowseSidebar(AppSettings &settings, BrowseSessionViewModel &session,
                  OperationLock &operationLock, std::shared_ptr<EditManifestStore> editStore,
                  QWidget *parent = nullptr);
    ~BrowseSidebar() override;
    // Pending edits opened from now on are read from `editStore`.
    void setEditStore(std::shared_ptr<EditManifestStore> editStore)
    {
        m_editStore = std::move(editStore);
    }

    // Rows drop their secondary texts when the sidebar is narrower than a row needs.
    void setCompact(bool compact);
    bool isCompact() const { return m_compact; }

    // The cards whose backups make a set busy (CardRegistry::isSetBusy); their changes are
    // followed. Without cards any lease of the operation lock makes every set busy. `cards`
    // must outlive the sidebar.
    void setCards(CardRegistry *cards);
    // Without a lookup: the arrows up and down, and Return, Enter or the right arrow.
    void setKeyLookup(KeyLookup lookup);

    // Takes the key now and rebuilds the rows when it differs from the one shown. A change the
    // sidebar follows calls it by itself, once per turn of the event loop.
    void refreshRows();
    const BrowseSidebarKey &key() const { return m_key; }
    const QList<BrowseSidebarEntry> &entries() const { return m_entries; }
    // How many times the rows were built.
    int rebuildCount() const { return m_rebuildCount; }
    QListView *listView() const;
    BrowseSidebarRowDelegate *delegate() const { return m_delegate; }
    // The model index of the entry with this id; invalid when none.
    QModelIndex indexOf(const QString &entryID) const;
    // The context menu of a row (a sample set's TARGET and sheets, the version's trash item, the
    // folder's removal); null for a row without one. The caller owns it.
    QMenu *makeMenu(const QModelIndex &index);
    // The turn in degrees of the disclosure mark of the entry with this id now: 0 closed, 90
    // open, between the two while the mark turns.
    double disclosureTurn(const QString &entryID) const;
    // The turn of that mark as it eases; null for an entry without one.
    AnimatedValue *turnAnimation(const QString &entryID) const { return m_setTurns.value(entryID); }
    // How far (0…1) the row with this id shows the pointer over it now.
    double hoverLevel(const QString &entryID) const;
    RowHoverFade &hoverFade() const { return *m_hover; }
    // Whether a backup or restore on the set stands in the way of its versions' trash.
    bool isSetBusy(const QString &setFolderName) const;
    // Why a version of the set may not go to the Trash, read from the session now.
    std::optional<VersionTrashRefusal> trashRefusal(const BackupSet &set,
                                                    const BackupVersion &version) const;
    // The button over a part of a row that the list draws: "#sets" for "New Set…", a set's add
    // row ("<set id>#add") for "ADD FOLDER…", a backup set's id for its header, which opens and
    // closes the set; null when the row does not show. Tab reaches it, Return or Space and
    // assistive technology press it; the pointer goes to the list below.
    M8PressableButton *rowButton(const QString &entryID) const;

Q_SIGNALS:
    // A version row's "MOVE TO TRASH…" was chosen.
    void trashRequested(const VersionTrashRequest &request);
    // Adding a folder of this computer failed with this text, or the folder `notFound` was
    // looked for in vain (a null id for an addition).
    void macFolderFailed(const QString &error, const QUuid &notFound = {});
    void sidebarFocusChanged(bool focused);
    // A set node, "New Set…" or a set's menu asked for a set sheet.
    void setRequested(const SetSheetRequest &request);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    class Model;
    class List;
    class RowButton;

    // The deepest level a new subset may take (0 is the top).
    static constexpr int kDeepestSetDepth = 2;

    void scheduleRefresh();
    void requestNewSet();
    void activateSampleSet(const BrowseSidebarEntry &entry);
    QMenu *makeSampleSetMenu(const BrowseSidebarEntry &entry);
    // The disclosure turn of a row, animated as a backup set or a sample set opens and closes.
    double leadTurn(const BrowseSidebarEntry &entry) const;
    // Starts the turns of the sets whose open state changed with the last rebuild.
    void followSetTurns();
    // The pointer moved to `point` of the list's viewport; none: it left.
    void hoverAt(std::optional<QPoint> point);
    void rebuild();
    // The rows the list's selection model shows: the selected ones, the first of them current,
    // so assistive technology reads them as selected and hears the selection move.
    ListSelectionMirror::Marks selectedRows() const;
    // The row the list reads as current while none is selected.
    QModelIndex headerOfChoice() const;
    // A click inside the row at `index`.
    // By keys, a pending row's pane takes the keys once its edits are read.
    void activate(const QModelIndex &index, bool byKeys = false);
    // A key press on the list; true when the sidebar took it.
    bool handleKey(const QKeyEvent &event, bool perform);
    std::optional<KeyAction> keyAction(const QKeyEvent &event) const;
    // The rows a key steps (negative: up); none for a key that is no step.
    std::optional<int> stepRows(KeyAction action) const;
    // The rows Page Up and Page Down step: those the list shows whole now, less one; at least 1.
    int pageRows() const;
    // The row the keys rest on; invalid when they rest on none.
    QModelIndex restingIndex() const;
    // An arrow, Home, End or a page key on the button over the row with this id: the list takes
    // the keys on the row the step reaches from that one. True when it was such a key.
    bool stepFromRowButton(const QString &entryID, const QKeyEvent &event, bool perform);
    void focusChanged(bool focused);
    void focusRequested();
    void paneActivityChanged();
    std::optional<BackupSet> backupSet(const QString &setID) const;
    // Makes, keeps or drops the row buttons for the rows shown, in row order.
    void syncRowButtons();
    // Lays each row button over its part of its row as the list shows it now.
    void placeRowButtons();
    void pressRowButton(const QString &entryID);

    AppSettings &m_settings;
    BrowseSessionViewModel &m_session;
    OperationLock &m_operationLock;
    std::shared_ptr<EditManifestStore> m_editStore;
    CardRegistry *m_cards = nullptr;
    QList<QMetaObject::Connection> m_cardConnections;
    KeyLookup m_keyLookup;
    bool m_compact = false;
    BrowseSidebarKey m_key;
    QList<BrowseSidebarEntry> m_entries;
    bool m_hasKey = false;
    bool m_refreshQueued = false;
    bool m_closing = false; // the destructor has begun
    int m_rebuildCount = 0;
    int m_seenFocusRequests = 0;
    Model *m_model = nullptr;
    List *m_list = nullptr;
    ListSelectionMirror *m_mirror = nullptr; // of m_list
    BrowseSidebarRowDelegate *m_delegate = nullptr;
    QHash<QString, AnimatedValue *> m_setTurns; // by entry id; owned as children
    RowHoverFade *m_hover = nullptr;
    QHash<QString, RowButton *> m_rowButtons; // by entry id; owned as children
};

} // namespace quillo
