#pragma once

#include "browse/BrowseHistory.h"
#include "browse/BrowseTypes.h"
#include "browse/FileNode.h"
#include "browse/SampleSetStore.h"
#include "browse/SetStagingService.h"
#include "core/BackupSet.h"
#include "core/Clock.h"
#include "core/ModelWorkers.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace quillo {

class BrowseSessionViewModel;

// The sets panel of the browse tab: the sample set shown and its rows (sorted, with or without
// its subsets), the sidebar's open set nodes, the toast with the Undo of the last removal,
// adding files to sets, and a set's members prepared for staging. The browse session makes and
// owns it and tells it when a set is shown or left; it reads the session's listing and location.
// GUI thread; locating, reading sizes and fingerprints run on its workers.
class BrowseSetsModel : public QObject
{
    Q_OBJECT

public:
    using SetSort = BrowseSetSort;

    // The last item removed from a set, for Undo while the toast shows.
    struct SetRemoval {
        SetItem item;
        QUuid setID;
        int index = 0;
    };

    // `store` null: a store of the sets file of its own. `session` and `clock` must outlive this.
    BrowseSetsModel(BrowseSessionViewModel &session, SampleSetStore *store, Clock &clock,
                    QObject *parent = nullptr);
    ~BrowseSetsModel() override;

    // MARK: sets panel

    const std::optional<QUuid> &selectedSetID() const { return m_selectedSetID; }
    const QSet<QUuid> &openSetNodes() const { return m_openSetNodes; }
    bool includeSubsets() const { return m_includeSubsets; }
    SetSort setSort() const { return m_setSort; }
    const QList<BrowseSetRow> &setRows() const { return m_setRows; }
    const std::optional<QString> &setToast() const { return m_setToast; }
    const std::optional<SetRemoval> &lastSetRemoval() const { return m_lastSetRemoval; }
    // Whether the toast showing tells its message itself: not when the one who asked for it
    // (the sample editor) tells the outcome in its own window.
    bool isSetToastTold() const { return m_setToastTold; }
    // Shows `text` over the sets panel for 3 seconds from now; its expiry also ends the Undo
    // of the last removal.
    void showSetToast(const QString &text, bool told = true);
    // Saves the edit open in the sample editor; set by the application.
    void setSaveOpenEdit(std::function<void()> save) { m_saveOpenEdit = std::move(save); }
    // Shows a sample set: selects it, opens its node and rebuilds the rows.
    void selectSet(const QUuid &id);
    // Opens or closes a sample set's node in the sidebar (its subsets show while it is open).
    void setSampleSetNodeOpen(const QUuid &id, bool open);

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

    // Gets the toast an action showed, to tell it where the action was asked for: the toast
    // then shows it untold.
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

Q_SIGNALS:
    void selectedSetIDChanged();
    void openSetNodesChanged();
    void includeSubsetsChanged();
    void setSortChanged();
    void setRowsChanged();
    // setToast or lastSetRemoval.
    void setToastChanged();
    // The session's listed sets or other cards' set names: the staging cards may differ.
    void stagingCardChoicesChanged();

private:
    void finishAddingItem(const QUuid &setID, const QString &name, std::optional<SetItem> item,
                          std::optional<QString> refusal, const ToastDone &done);
    void toast(const QString &text, const ToastDone &done);
    void adoptMovedEdits(QList<SetStagingService::Item> items, QList<qsizetype> moved,
                         QHash<qsizetype, qint64> sizes, const StagingItemsDone &done,
                         std::stop_source stop);

    BrowseSessionViewModel &m_session;
    Clock &m_clock;
    SampleSetStore *m_sampleSets;

    std::optional<QUuid> m_selectedSetID;
    QSet<QUuid> m_openSetNodes;
    bool m_includeSubsets = false;
    SetSort m_setSort = SetSort::name;
    QList<BrowseSetRow> m_setRows;
    std::optional<QString> m_setToast;
    bool m_setToastTold = true;
    std::optional<SetRemoval> m_lastSetRemoval;
    Clock::CallId m_toastTask = 0;
    std::function<void()> m_saveOpenEdit;

    quint64 m_setRowsGeneration = 0;
    std::stop_source m_setRowsTask{std::nostopstate};
    std::shared_ptr<SetStagingService::FingerprintCache> m_stagingFingerprints =
        std::make_shared<SetStagingService::FingerprintCache>();

    ModelWorkers m_workers{this};
};

} // namespace quillo
