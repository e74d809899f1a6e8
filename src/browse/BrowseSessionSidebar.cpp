/*
 * Works out the flat list of sidebar rows and moves the shown location between them. The rows are
 * computed afresh on each call from the sample sets, the listed backup sets and what is expanded,
 * so nothing here caches them. A keyboard step finds the current row in that list, picks its
 * neighbour and hands it to the select call for its kind. Choosing a set or version first leaves
 * the old place, then stores the new one.
 */
#include "browse/BrowseSessionViewModel.h"
#include "core/AppSettings.h"

#include <algorithm>

namespace quillo {

// Walks the tree depth first, parent before children, and descends only into expanded nodes. With
// A expanded (children A1 and A2) and B after it, the result is A, A1, A2, B; a node expanded
// below a collapsed parent stays out.
QList<QUuid> BrowseSessionViewModel::visibleSampleSetIDs(const QList<SampleSet> &sets) const
{
    QList<QUuid> ids;
    for (const SampleSet &set : sets) {
        ids.append(set.id);
        if (m_sets->openSetNodes().contains(set.id))
            ids.append(visibleSampleSetIDs(set.children));
    }
    return ids;
}

QList<BrowseSessionViewModel::Row> BrowseSessionViewModel::sidebarRows() const
{
    QList<Row> rows;
    for (const QUuid &id : visibleSampleSetIDs(m_sets->sampleSets().sets()))
        rows.append(Row{id});
    for (const BackupSet &set : m_availableSets) {
        if (!m_openSetIDs.contains(set.id))
            continue;
        for (const BackupVersion &version : set.versions)
            rows.append(Row{Row::Version{set, version}});
        for (const MacFolder &folder : listedMacFolders(set)) {
            // A folder not yet resolved gets no row, so stepping passes over it.
            if (m_resolvedMacFolders.contains(folder.id))
                rows.append(Row{Row::Mac{set, folder}});
        }
    }
    return rows;
}

bool BrowseSessionViewModel::isSidebarRowCurrent(const Row &row) const
{
    if (const auto *id = std::get_if<QUuid>(&row.value))
        return m_sets->selectedSetID() == *id;
    // A selected sample set takes precedence, so a set row and a version row are not current
    // together.
    if (const auto *version = std::get_if<Row::Version>(&row.value))
        return !m_sets->selectedSetID() && m_selectedVersionID == version->version.id();
    const auto &mac = std::get<Row::Mac>(row.value);
    return m_macSelection && m_macSelection->backupSet.id == mac.backupSet.id &&
           m_macSelection->folder.id == mac.folder.id;
}

bool BrowseSessionViewModel::moveSidebarSelection(int step)
{
    const QList<Row> rows = sidebarRows();
    if (rows.isEmpty() || step == 0)
        return false;
    const auto current = std::find_if(rows.cbegin(), rows.cend(),
                                      [&](const Row &row) { return isSidebarRowCurrent(row); });
    qsizetype target = 0;
    // Only the sign of `step` counts. From the last of 5 rows, a step down gives 5, which the
    // range check turns down, so the selection does not wrap.
    if (current != rows.cend())
        target = (current - rows.cbegin()) + (step > 0 ? 1 : -1);
    else
        target = step > 0 ? 0 : rows.size() - 1;
    if (target < 0 || target >= rows.size())
        return false;
    // `rows` is this call's own copy, so the reference stays valid while the select calls change
    // the model.
    const Row &row = rows[target];
    if (const auto *id = std::get_if<QUuid>(&row.value))
        selectSampleSet(*id);
    else if (const auto *version = std::get_if<Row::Version>(&row.value))
        selectVersion(version->version, version->backupSet);
    else if (const auto *mac = std::get_if<Row::Mac>(&row.value))
        openMacFolder(mac->folder, mac->backupSet);
    return true;
}

void BrowseSessionViewModel::leaveLocationFor(std::optional<QString> versionID)
{
    m_pendingEdits->clearPendingPanel();
    m_sets->clearSetSelection();
    setSelectedVersionID(std::move(versionID));
    setPreviewOverride(std::nullopt);
    clearCursorAndAudition();
    m_saveACopy->clearCopyState();
}

void BrowseSessionViewModel::leaveOpenedFiles()
{
    // A non-directory on the path is an opened archive or module. One such entry drops the whole
    // path, not just its tail.
    if (std::none_of(m_path.cbegin(), m_path.cend(),
                     [](const FileNode &node) { return !node.isDirectory; }))
        return;
    setPath({});
    setSelectedNode(std::nullopt);
    resetSearch();
}

void BrowseSessionViewModel::selectSampleSet(const QUuid &id)
{
    m_pendingEdits->clearPendingPanel();
    clearLocation();
    m_sets->selectSet(id);
}

void BrowseSessionViewModel::selectVersion(const BackupVersion &version, const BackupSet &set)
{
    leaveLocationFor(version.id());
    // Dropping the selection too makes the comparison below fail, so coming from a folder of this
    // computer builds a new tree.
    if (m_macSelection) {
        setMacSelection(std::nullopt);
        setSelection(std::nullopt);
    }
    BrowseVersionSelection fresh{version.url, m_settings.rsyncPath(), set, version};
    if (m_selection == fresh) {
        leaveOpenedFiles();
        return;
    }
    setSelection(fresh);
    setBrowser(
        makeBrowser(version.url, fresh.rsyncPath, BackupBrowserViewModel::RootKind::backupVersion));
    setPath({});
    setSelectedNode(std::nullopt);
    resetSearch();
}

void BrowseSessionViewModel::toggleSetExpanded(bool expanded, const QString &setID)
{
    QSet<QString> ids = m_openSetIDs;
    if (expanded)
        ids.insert(setID);
    else
        ids.remove(setID);
    setOpenSetIDs(std::move(ids));
}

void BrowseSessionViewModel::setKeysIn(FocusRequest pane, bool active)
{
    if (active) {
        if (m_keysIn == pane)
            return;
        m_keysIn = pane;
    } else {
        if (m_keysIn != pane)
            return;
        m_keysIn.reset();
    }
    Q_EMIT keysInChanged();
}

void BrowseSessionViewModel::requestFocus(FocusRequest pane)
{
    m_focusRequest = pane;
    ++m_focusRequestCount;
    Q_EMIT focusRequestChanged();
}

} // namespace quillo
