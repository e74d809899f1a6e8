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
    const auto &mac = std::get<Row::Mac>(row.value);
    return m_session.macSelection() && m_session.macSelection()->backupSet.id == mac.backupSet.id &&
           m_session.macSelection()->folder.id == mac.folder.id;
}

bool BrowseSidebarModel::moveSidebarSelection(int step)
{
    const QList<Row> rows = sidebarRows();
    if (rows.isEmpty() || step == 0)
        return false;
    const auto current = std::find_if(rows.cbegin(), rows.cend(),
                                      [&](const Row &row) { return isSidebarRowCurrent(row); });
    qsizetype target = 0;
    if (current != rows.cend())
        target = (current - rows.cbegin()) + (step > 0 ? 1 : -1);
    else
        target = step > 0 ? 0 : rows.size() - 1;
    if (target < 0 || target >= rows.size())
        return false;
    const Row &row = rows[target];
    if (const auto *id = std::get_if<QUuid>(&row.value))
        m_session.selectSampleSet(*id);
    else if (const auto *version = std::get_if<Row::Version>(&row.value))
        m_session.selectVersion(version->version, version->backupSet);
    else if (const auto *mac = std::get_if<Row::Mac>(&row.value))
        m_session.openMacFolder(mac->folder, mac->backupSet);
    return true;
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
