/*
 * Turns the browse session's state into one flat list of sidebar rows and moves the keyboard
 * choice through it. The list is built anew on each request from the sample sets, the available
 * backup sets and the Mac folders, so a row kept from an earlier call may no longer be listed. The
 * current row is the one the keys rest on, or else the one whose place the pane shows; opening a
 * row goes through the session, whose change signals then end the resting. Mac folders are located
 * and checked on workers, and a generation number lets only the newest result through to the GUI
 * thread.
 */
#include "browse/BrowseSidebarModel.h"

#include "browse/BrowseSessionViewModel.h"
#include "browse/BrowseSidebarRows.h"
#include "core/AppSettings.h"
#include "core/UserFacingError.h"

#include <algorithm>

namespace quillo {

// Copying the folder list here makes a later foldersChanged with an equal list do nothing, so the
// first resolve has to be started explicitly in the body.
BrowseSidebarModel::BrowseSidebarModel(BrowseSessionViewModel &session, QObject *parent)
    : QObject(parent), m_session(session), m_lastMacFolders(session.macFolders().folders())
{
    connect(&session.macFolders(), &MacFolderStore::foldersChanged, this,
            &BrowseSidebarModel::macFoldersDidChange);
    refreshResolvedMacFolders();
}

// Connects to the session's sets and pending edits, which the constructor leaves alone, so the
// session must have both by the time this is called. Until then a resting row stays when the pane
// moves on.
void BrowseSidebarModel::followShownLocation()
{
    // Whatever the pane shows next takes the keys off the row they rest on.
    const auto shown = [this] { setRestingRow(std::nullopt); };
    connect(&m_session, &BrowseSessionViewModel::selectedVersionIDChanged, this, shown);
    connect(&m_session, &BrowseSessionViewModel::selectionChanged, this, shown);
    connect(&m_session.sets(), &BrowseSetsModel::selectedSetIDChanged, this, shown);
    // This signal also comes when the pane isn't showing pending edits, so the resting row is
    // dropped only while a pending set name is there.
    connect(&m_session.pendingEdits(), &BrowsePendingEdits::pendingEditsChanged, this, [this] {
        if (m_session.pendingEdits().pendingSetName())
            setRestingRow(std::nullopt);
    });
}

BrowseSidebarModel::~BrowseSidebarModel() = default;

void BrowseSidebarModel::macFoldersDidChange()
{
    // An equal list starts no refresh.
    if (m_session.macFolders().folders() == m_lastMacFolders)
        return;
    m_lastMacFolders = m_session.macFolders().folders();
    refreshResolvedMacFolders();
}

// Walks depth first, so a set's subsets follow directly after it. The children of a closed node
// are skipped with all below them, even where a deeper node is still marked open.
QList<QUuid> BrowseSidebarModel::visibleSampleSetIDs(const QList<SampleSet> &sets) const
{
    QList<QUuid> ids;
    for (const SampleSet &set : sets) {
        ids.append(set.id);
        if (m_session.sets().openSetNodes().contains(set.id))
            ids.append(visibleSampleSetIDs(set.children));
    }
    return ids;
}

// Sample sets come first, then each backup set under its header. Being open governs only the
// pending and version rows; Mac folders and the add row show for a closed set too. A closed set
// with two Mac folders thus gives four rows: header, two folders, add.
QList<BrowseSidebarModel::Row> BrowseSidebarModel::sidebarRows() const
{
    QList<Row> rows;
    for (const QUuid &id : visibleSampleSetIDs(m_session.sets().sampleSets().sets()))
        rows.append(Row{id});
    for (const BackupSet &set : m_session.availableSets()) {
        rows.append(Row{Row::Header{set}});
        if (m_openSetIDs.contains(set.id)) {
            if (m_session.pendingEdits().pendingEditCounts().value(set.folderName, 0) >= 1)
                rows.append(Row{Row::Pending{set}});
            for (const BackupVersion &version : set.versions)
                rows.append(Row{Row::Version{set, version}});
        }
        // Another card's set ends here, without Mac folders and without the row for adding one.
        if (m_session.otherCardSetNames().contains(set.folderName))
            continue;
        for (const MacFolder &folder : listedMacFolders(set))
            rows.append(Row{Row::Mac{set, folder}});
        rows.append(Row{Row::Add{set}});
    }
    return rows;
}

// A resting row hides the shown one, so the two are never both current.
bool BrowseSidebarModel::isSidebarRowCurrent(const Row &row) const
{
    if (m_restingRowID)
        return *m_restingRowID == sidebarEntryID(row);
    return isRowShown(row);
}

bool BrowseSidebarModel::isRowShown(const Row &row) const
{
    if (const auto *id = std::get_if<QUuid>(&row.value))
        return m_session.sets().selectedSetID() == *id;
    // A selected sample set takes precedence: the version row doesn't count as shown while one is
    // selected, whatever version ID the session holds.
    if (const auto *version = std::get_if<Row::Version>(&row.value))
        return !m_session.sets().selectedSetID() &&
               m_session.selectedVersionID() == version->version.id();
    if (const auto *pending = std::get_if<Row::Pending>(&row.value))
        return m_session.pendingEdits().pendingSetName() == pending->backupSet.folderName;
    // The same folder is listed under several backup sets, so the set has to match as well as the
    // folder, or several rows would count as shown.
    if (const auto *mac = std::get_if<Row::Mac>(&row.value))
        return m_session.macSelection() &&
               m_session.macSelection()->backupSet.id == mac->backupSet.id &&
               m_session.macSelection()->folder.id == mac->folder.id;
    return false;
}

// Finds the backup set that the session's choice belongs to. A version found in the list overrides
// the Mac selection's set, and a choice whose set isn't listed falls back to the first set.
std::optional<QString> BrowseSidebarModel::headerOfChoice() const
{
    const QList<BackupSet> &sets = m_session.availableSets();
    if (sets.isEmpty())
        return std::nullopt;
    QString chosen;
    if (const std::optional<BrowseMacSelection> &mac = m_session.macSelection())
        chosen = mac->backupSet.id;
    if (const std::optional<QString> &versionID = m_session.selectedVersionID()) {
        for (const BackupSet &set : sets) {
            for (const BackupVersion &version : set.versions) {
                if (version.id() == *versionID)
                    chosen = set.id;
            }
        }
    }
    const auto held = std::find_if(sets.cbegin(), sets.cend(),
                                   [&](const BackupSet &set) { return set.id == chosen; });
    return held != sets.cend() ? held->id : sets.first().id;
}

std::optional<BrowseSidebarModel::Row> BrowseSidebarModel::currentSidebarRow() const
{
    const QList<Row> rows = sidebarRows();
    const auto current = std::find_if(rows.cbegin(), rows.cend(),
                                      [&](const Row &row) { return isSidebarRowCurrent(row); });
    // No row matches when, for example, the shown version sits in a closed set; its header then
    // stands in, which gives the arrow keys a place to start from.
    if (current != rows.cend())
        return *current;
    const std::optional<QString> header = headerOfChoice();
    for (const Row &row : rows) {
        if (header && std::holds_alternative<Row::Header>(row.value) &&
            std::get<Row::Header>(row.value).backupSet.id == *header)
            return row;
    }
    return std::nullopt;
}

// Reduces any step to a single row up or down, so a step of 5 moves by one; zero moves nothing and
// returns false.
bool BrowseSidebarModel::moveSidebarSelection(int step)
{
    return step != 0 && moveSidebarSelectionRows(step > 0 ? 1 : -1);
}

// Starts from `from` when given, else from the current row. The result tells whether the keys were
// taken: false for no rows, a zero step, or a move that would stay on the current row without
// `from`.
bool BrowseSidebarModel::moveSidebarSelectionRows(int step, const std::optional<QString> &from)
{
    const QList<Row> rows = sidebarRows();
    if (rows.isEmpty() || step == 0)
        return false;
    std::optional<QString> start = from;
    if (!start) {
        if (const std::optional<Row> current = currentSidebarRow())
            start = sidebarEntryID(*current);
    }
    const auto current = std::find_if(rows.cbegin(), rows.cend(), [&](const Row &row) {
        return start && sidebarEntryID(row) == *start;
    });
    const qsizetype last = rows.size() - 1;
    qsizetype target = 0;
    if (current != rows.cend()) {
        // Clamped to the list: in 10 rows, a step of 3 from index 8 lands on 9 instead of 11.
        target = std::clamp<qsizetype>((current - rows.cbegin()) + step, 0, last);
        // Past the first or the last row: the keys stay, where a row's button leaves them too.
        if (target == current - rows.cbegin() && !from)
            return false;
    } else {
        // Without a starting row, the step counts in from the end it comes from. In 10 rows, 1
        // gives index 0, 3 gives 2, -1 gives 9 and -3 gives 7; a step longer than the list stops
        // at the far end.
        target = step > 0 ? std::min<qsizetype>(step - 1, last)
                          : std::max<qsizetype>(rows.size() + step, 0);
    }
    // Refers into the local list, so the row stays valid while the session calls below change what
    // a new list would hold.
    const Row &row = rows[target];
    // A row whose place the pane shows already, or that shows nothing there, only takes the keys.
    const bool opens = std::holds_alternative<QUuid>(row.value) ||
                       std::holds_alternative<Row::Version>(row.value) ||
                       (std::holds_alternative<Row::Mac>(row.value) &&
                        m_resolvedMacFolders.contains(std::get<Row::Mac>(row.value).folder.id));
    if (!opens) {
        // A shown row is current without resting, so its ID isn't stored. Headers, add rows and
        // Mac folders not yet resolved have nothing to open and keep the keys by their ID.
        setRestingRow(isRowShown(row) ? std::nullopt : std::optional<QString>(sidebarEntryID(row)));
        return true;
    }
    // Cleared here and not left to the session's signals, which need not come if the row's place
    // is already the one shown.
    setRestingRow(std::nullopt);
    if (const auto *id = std::get_if<QUuid>(&row.value))
        m_session.selectSampleSet(*id);
    else if (const auto *version = std::get_if<Row::Version>(&row.value))
        m_session.selectVersion(version->version, version->backupSet);
    else if (const auto *mac = std::get_if<Row::Mac>(&row.value))
        m_session.openMacFolder(mac->folder, mac->backupSet);
    return true;
}

// Finds the set by building each available set's pending entry ID and comparing it with the
// resting one, so the ID never has to be taken apart.
std::optional<QString> BrowseSidebarModel::pendingKeyRow() const
{
    if (!m_restingRowID)
        return std::nullopt;
    for (const BackupSet &set : m_session.availableSets()) {
        if (sidebarEntryID(Row{Row::Pending{set}}) == *m_restingRowID)
            return set.folderName;
    }
    return std::nullopt;
}

void BrowseSidebarModel::setRestingRow(std::optional<QString> entryID)
{
    if (m_restingRowID == entryID)
        return;
    m_restingRowID = std::move(entryID);
    Q_EMIT restingRowChanged();
}

// Edits a copy, so that setOpenSetIDs can compare it with the old set and signal only a real
// change.
void BrowseSidebarModel::toggleSetExpanded(bool expanded, const QString &setID)
{
    QSet<QString> ids = m_openSetIDs;
    if (expanded)
        ids.insert(setID);
    else
        ids.remove(setID);
    setOpenSetIDs(std::move(ids));
}

void BrowseSidebarModel::setOpenSetIDs(QSet<QString> ids)
{
    if (m_openSetIDs == ids)
        return;
    m_openSetIDs = std::move(ids);
    Q_EMIT openSetIDsChanged();
}

void BrowseSidebarModel::refreshResolvedMacFolders()
{
    // Each refresh takes a new number, which makes the results of those still running stale.
    const quint64 generation = ++m_macResolveGeneration;
    // The folders and sources are copied on the calling thread, so the worker doesn't touch the
    // store.
    m_workers.run(
        [folders = m_session.macFolders().folders(),
         sources = m_session.macFolders().sources()](std::stop_token) {
            QHash<QUuid, QString> resolved;
            for (const MacFolder &folder : folders) {
                // A folder that can't be located gets no entry; a missing key is what keeps its
                // row from opening.
                if (const std::optional<QString> url = MacFolderStore::resolve(folder, sources))
                    resolved.insert(folder.id, *url);
            }
            return resolved;
        },
        [this, generation](const QHash<QUuid, QString> &resolved) {
            if (generation != m_macResolveGeneration)
                return;
            // A folder found on its drive at another mount point is recorded there.
            const QList<MacFolder> folders = m_session.macFolders().folders();
            // Runs over a copy of the list, as updateLocation changes the store. It comes before
            // the comparison below because a recorded path can be out of date even when the
            // resolved places are the same as last time.
            for (const MacFolder &folder : folders) {
                const auto found = resolved.constFind(folder.id);
                if (found != resolved.cend() && *found != folder.path)
                    m_session.macFolders().updateLocation(folder.id, *found);
            }
            if (resolved == m_resolvedMacFolders)
                return;
            m_resolvedMacFolders = resolved;
            Q_EMIT resolvedMacFoldersChanged();
        });
}

QList<MacFolder> BrowseSidebarModel::listedMacFolders(const BackupSet &set) const
{
    if (m_session.otherCardSetNames().contains(set.folderName))
        return {};
    return m_session.macFolders().folders();
}

// While pending edits are shown no Mac folder counts as selected, even if the session still holds
// a Mac selection.
bool BrowseSidebarModel::isMacFolderSelected(const MacFolder &folder, const BackupSet &set) const
{
    return m_session.macSelection() && m_session.macSelection()->folder.id == folder.id &&
           m_session.macSelection()->backupSet.id == set.id &&
           !m_session.pendingEdits().pendingSetName();
}

// `done` gets the text to show, or nothing both after success and when no folder was chosen. An
// add overtaken by a newer one ends without calling its `done`.
void BrowseSidebarModel::addMacFolder(std::function<void(std::optional<QString>)> done)
{
    const std::optional<QString> chosen = m_folderChooser ? m_folderChooser() : std::nullopt;
    if (!chosen || chosen->isEmpty()) {
        done(std::nullopt);
        return;
    }
    // Counted only once a folder is chosen, so cancelling the chooser leaves an earlier check
    // running and valid.
    const quint64 generation = ++m_addFolderGeneration;
    m_workers.run(
        [path = *chosen, base = m_session.settings().backupBaseURL(),
         existing = m_session.macFolders().folders(), sources = m_session.macFolders().sources()](
            std::stop_token) { return MacFolderStore::check(path, base, existing, sources); },
        [this, generation, done](const MacFolder &folder) {
            if (generation != m_addFolderGeneration)
                return;
            // The check ran against a copy of the list taken at the start, so the store can still
            // refuse the folder if its list changed meanwhile.
            try {
                m_session.macFolders().append(folder);
            } catch (const MacFolderAddError &refusal) {
                done(refusal.text());
                return;
            }
            // This only starts the resolving; whoever handles macFolderAdded can't count on the
            // folder having its resolved place yet.
            refreshResolvedMacFolders();
            Q_EMIT macFolderAdded(folder);
            done(std::nullopt);
        },
        [this, generation, done](std::exception_ptr error) {
            if (generation != m_addFolderGeneration)
                return;
            // Rethrown to recover the type: a UserFacingError gives its own text, another standard
            // exception its what() read as UTF-8.
            try {
                std::rethrow_exception(error);
            } catch (const UserFacingError &failure) {
                done(failure.text());
            } catch (const std::exception &failure) {
                done(QString::fromUtf8(failure.what()));
            }
        });
}

void BrowseSidebarModel::removeMacFolder(const QUuid &id)
{
    // The session leaves the folder before the store drops it, so the pane doesn't go on showing a
    // folder that is no longer listed.
    if (m_session.macSelection() && m_session.macSelection()->folder.id == id)
        m_session.clearLocation();
    m_session.macFolders().remove(id);
    refreshResolvedMacFolders();
}

} // namespace quillo
