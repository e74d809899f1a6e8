#include "browse/BrowseSidebarModel.h"

#include "browse/BrowseSessionViewModel.h"
#include "core/AppSettings.h"
#include "core/UserFacingError.h"

#include <algorithm>

namespace quillo {

BrowseSidebarModel::BrowseSidebarModel(BrowseSessionViewModel &session, QObject *parent)
    : QObject(parent), m_session(session), m_lastMacFolders(session.macFolders().folders())
{
    connect(&session.macFolders(), &MacFolderStore::foldersChanged, this,
            &BrowseSidebarModel::macFoldersDidChange);
    refreshResolvedMacFolders();
}

void BrowseSidebarModel::followShownLocation()
{
    // Whatever the pane shows next takes the keys off a pending row.
    const auto shown = [this] { setPendingKeyRow(std::nullopt); };
    connect(&m_session, &BrowseSessionViewModel::selectedVersionIDChanged, this, shown);
    connect(&m_session, &BrowseSessionViewModel::selectionChanged, this, shown);
    connect(&m_session.sets(), &BrowseSetsModel::selectedSetIDChanged, this, shown);
    connect(&m_session.pendingEdits(), &BrowsePendingEdits::pendingEditsChanged, this, [this] {
        if (m_session.pendingEdits().pendingSetName())
            setPendingKeyRow(std::nullopt);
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

QList<BrowseSidebarModel::Row> BrowseSidebarModel::sidebarRows() const
{
    QList<Row> rows;
    for (const QUuid &id : visibleSampleSetIDs(m_session.sets().sampleSets().sets()))
        rows.append(Row{id});
    for (const BackupSet &set : m_session.availableSets()) {
        if (!m_openSetIDs.contains(set.id))
            continue;
        if (m_session.pendingEdits().pendingEditCounts().value(set.folderName, 0) >= 1)
            rows.append(Row{Row::Pending{set}});
        for (const BackupVersion &version : set.versions)
            rows.append(Row{Row::Version{set, version}});
        for (const MacFolder &folder : listedMacFolders(set)) {
            if (m_resolvedMacFolders.contains(folder.id))
                rows.append(Row{Row::Mac{set, folder}});
        }
    }
    return rows;
}

bool BrowseSidebarModel::isSidebarRowCurrent(const Row &row) const
{
    if (const auto *id = std::get_if<QUuid>(&row.value))
        return m_session.sets().selectedSetID() == *id;
    if (const auto *version = std::get_if<Row::Version>(&row.value))
        return !m_session.sets().selectedSetID() &&
               m_session.selectedVersionID() == version->version.id();
    if (const auto *pending = std::get_if<Row::Pending>(&row.value))
        return m_session.pendingEdits().pendingSetName() == pending->backupSet.folderName;
    const auto &mac = std::get<Row::Mac>(row.value);
    return m_session.macSelection() && m_session.macSelection()->backupSet.id == mac.backupSet.id &&
           m_session.macSelection()->folder.id == mac.folder.id;
}

bool BrowseSidebarModel::moveSidebarSelection(int step)
{
    return step != 0 && moveSidebarSelectionRows(step > 0 ? 1 : -1);
}

bool BrowseSidebarModel::moveSidebarSelectionRows(int step)
{
    const QList<Row> rows = sidebarRows();
    if (rows.isEmpty() || step == 0)
        return false;
    const auto keysRest = [this](const Row &row) {
        const auto *pending = std::get_if<Row::Pending>(&row.value);
        return pending && m_pendingKeyRow == pending->backupSet.folderName;
    };
    auto current = std::find_if(rows.cbegin(), rows.cend(), keysRest);
    if (current == rows.cend())
        current = std::find_if(rows.cbegin(), rows.cend(),
                               [&](const Row &row) { return isSidebarRowCurrent(row); });
    const qsizetype last = rows.size() - 1;
    qsizetype target = 0;
    if (current != rows.cend()) {
        target = std::clamp<qsizetype>((current - rows.cbegin()) + step, 0, last);
        if (target == current - rows.cbegin())
            return false;
    } else {
        target = step > 0 ? std::min<qsizetype>(step - 1, last)
                          : std::max<qsizetype>(rows.size() + step, 0);
    }
    const Row &row = rows[target];
    if (const auto *pending = std::get_if<Row::Pending>(&row.value)) {
        setPendingKeyRow(isSidebarRowCurrent(row)
                             ? std::nullopt
                             : std::optional<QString>(pending->backupSet.folderName));
        return true;
    }
    setPendingKeyRow(std::nullopt);
    if (const auto *id = std::get_if<QUuid>(&row.value))
        m_session.selectSampleSet(*id);
    else if (const auto *version = std::get_if<Row::Version>(&row.value))
        m_session.selectVersion(version->version, version->backupSet);
    else if (const auto *mac = std::get_if<Row::Mac>(&row.value))
        m_session.openMacFolder(mac->folder, mac->backupSet);
    return true;
}

void BrowseSidebarModel::setPendingKeyRow(std::optional<QString> setName)
{
    if (m_pendingKeyRow == setName)
        return;
    m_pendingKeyRow = std::move(setName);
    Q_EMIT pendingKeyRowChanged();
}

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
    const quint64 generation = ++m_macResolveGeneration;
    m_workers.run(
        [folders = m_session.macFolders().folders(),
         sources = m_session.macFolders().sources()](std::stop_token) {
            QHash<QUuid, QString> resolved;
            for (const MacFolder &folder : folders) {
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

bool BrowseSidebarModel::isMacFolderSelected(const MacFolder &folder, const BackupSet &set) const
{
    return m_session.macSelection() && m_session.macSelection()->folder.id == folder.id &&
           m_session.macSelection()->backupSet.id == set.id &&
           !m_session.pendingEdits().pendingSetName();
}

void BrowseSidebarModel::addMacFolder(std::function<void(std::optional<QString>)> done)
{
    const std::optional<QString> chosen = m_folderChooser ? m_folderChooser() : std::nullopt;
    if (!chosen || chosen->isEmpty()) {
        done(std::nullopt);
        return;
    }
    const quint64 generation = ++m_addFolderGeneration;
    m_workers.run(
        [path = *chosen, base = m_session.settings().backupBaseURL(),
         existing = m_session.macFolders().folders(), sources = m_session.macFolders().sources()](
            std::stop_token) { return MacFolderStore::check(path, base, existing, sources); },
        [this, generation, done](const MacFolder &folder) {
            if (generation != m_addFolderGeneration)
                return;
            try {
                m_session.macFolders().append(folder);
            } catch (const MacFolderAddError &refusal) {
                done(refusal.text());
                return;
            }
            refreshResolvedMacFolders();
            done(std::nullopt);
        },
        [this, generation, done](std::exception_ptr error) {
            if (generation != m_addFolderGeneration)
                return;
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
    if (m_session.macSelection() && m_session.macSelection()->folder.id == id)
        m_session.clearLocation();
    m_session.macFolders().remove(id);
    refreshResolvedMacFolders();
}

} // namespace quillo
