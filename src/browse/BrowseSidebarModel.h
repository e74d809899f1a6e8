#pragma once

#include "browse/BrowseTypes.h"
#include "browse/MacFolderStore.h"
#include "browse/SampleSetStore.h"
#include "core/BackupSet.h"
#include "core/ModelWorkers.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace quillo {

class BrowseSessionViewModel;

// The browse sidebar's own state and moves: which backup sets are expanded, where the folders
// of this computer are found, adding and removing them, and the rows in keyboard order with the
// selection moved across them. Made and owned by the browse session, whose sets and location it
// reads and whose location a chosen row shows. GUI thread; folder checks run on its workers.
class BrowseSidebarModel : public QObject
{
    Q_OBJECT

public:
    using Row = BrowseSidebarRow;
    // Asks for a folder to add: its path, or nothing when the user cancels. GUI thread.
    using FolderChooser = std::function<std::optional<QString>()>;

    // Resolves the folder store's folders at once, and again whenever their list changes.
    explicit BrowseSidebarModel(BrowseSessionViewModel &session, QObject *parent = nullptr);
    ~BrowseSidebarModel() override;

    // MARK: expanded backup sets

    const QSet<QString> &openSetIDs() const { return m_openSetIDs; }
    void toggleSetExpanded(bool expanded, const QString &setID);
    // Replaces the expanded sets.
    void setOpenSetIDs(QSet<QString> ids);

    // MARK: rows and selection

    // The sidebar's rows in keyboard order, read from the stores as they are now: the sample
    // sets, then for each backup set its header, while it is expanded its pending edits while it
    // has any and its versions, newest first, and (but for another card's set) its folders of
    // this computer, found or not, and its ADD FOLDER….
    QList<Row> sidebarRows() const;
    // The ids of `sets` in order, each followed by those of its children while its node is
    // expanded.
    QList<QUuid> visibleSampleSetIDs(const QList<SampleSet> &sets) const;
    // Whether `row` is what the main pane shows now, or the row the keys rest on.
    bool isSidebarRowCurrent(const Row &row) const;
    // The row the keys start from: the one they rest on, else the first row the pane shows,
    // else the header of the set that holds the chosen version or folder, else the first set's
    // header; none without any of them.
    std::optional<Row> currentSidebarRow() const;
    // The set whose header reads as the list's current row when no row of it is: the one that
    // holds the chosen version or folder, else the first set; none without sets.
    std::optional<QString> headerOfChoice() const;
    // Selects the row after (step > 0) or before (step < 0) the current one, or the first or
    // last when none is current; no wrapping. A row that shows nothing in the pane (a set's
    // header, its pending edits not shown, a folder not found, ADD FOLDER…) is not opened: the
    // keys rest on it (restingRowID). True when a row was acted on.
    bool moveSidebarSelection(int step);
    // As moveSidebarSelection, `rows` rows at once (Home, End, a page), stopping at the first and
    // the last row; without a current row it counts from before the first row (rows > 0) or
    // after the last. `from`: the sidebar entry id of the row to count from instead.
    bool moveSidebarSelectionRows(int rows, const std::optional<QString> &from = std::nullopt);
    // The sidebar entry id (sidebarEntryID) of the row the keys rest on, not opened; none once
    // the pane shows something else or the row is opened.
    const std::optional<QString> &restingRowID() const { return m_restingRowID; }
    // The folder name of the set whose pending row the keys rest on.
    std::optional<QString> pendingKeyRow() const;
    // Lets a change of what the pane shows take the keys off a pending row; the session calls it
    // once all its parts are made.
    void followShownLocation();

    // MARK: folders of this computer

    // Folder id → where the last check found it; a folder not found is missing.
    const QHash<QUuid, QString> &resolvedMacFolders() const { return m_resolvedMacFolders; }
    // Resolves every folder of the folder store off the GUI thread; publishes a changed map.
    void refreshResolvedMacFolders();
    // The shell sets its dialog; without one nothing is added.
    void setFolderChooser(FolderChooser chooser) { m_folderChooser = std::move(chooser); }
    // The store's folders under `set`; none under another card's set.
    QList<MacFolder> listedMacFolders(const BackupSet &set) const;
    bool isMacFolderSelected(const MacFolder &folder, const BackupSet &set) const;
    // Asks the chooser for a folder, checks it off the GUI thread and adds it; `done` gets the
    // refusal's text, or nothing when it was added or the user cancelled. A newer request
    // drops the answer of an older one.
    void addMacFolder(std::function<void(std::optional<QString>)> done);
    // Removes the folder from the store; the one shown is cleared first.
    void removeMacFolder(const QUuid &id);

Q_SIGNALS:
    void openSetIDsChanged();
    void resolvedMacFoldersChanged();
    void restingRowChanged();
    // addMacFolder added `folder` to the folder store.
    void macFolderAdded(const MacFolder &folder);

private:
    void macFoldersDidChange();
    // Whether the pane shows `row` now.
    bool isRowShown(const Row &row) const;
    void setRestingRow(std::optional<QString> entryID);

    BrowseSessionViewModel &m_session;
    QSet<QString> m_openSetIDs;
    std::optional<QString> m_restingRowID;
    QHash<QUuid, QString> m_resolvedMacFolders;
    quint64 m_macResolveGeneration = 0;
    QList<MacFolder> m_lastMacFolders;
    FolderChooser m_folderChooser;
    quint64 m_addFolderGeneration = 0;

    ModelWorkers m_workers{this};
};

} // namespace quillo
