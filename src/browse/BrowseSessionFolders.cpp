/*
 * Lists, opens, adds and removes the user's Mac folders shown beneath backup sets. Opening relies
 * on paths resolved earlier, so an unresolved folder just triggers a new check. Adding checks the
 * chosen path on a worker against a snapshot of the list, then appends it on return; adding and
 * removing both refresh the resolved paths afterwards.
 */
#include "browse/BrowseSessionViewModel.h"
#include "core/AppSettings.h"
#include "core/UserFacingError.h"

#include <QPointer>

namespace quillo {

QList<MacFolder> BrowseSessionViewModel::listedMacFolders(const BackupSet &set) const
{
    if (m_otherCardSetNames.contains(set.folderName))
        return {};
    return m_macFolders->folders();
}

bool BrowseSessionViewModel::isMacFolderSelected(const MacFolder &folder,
                                                 const BackupSet &set) const
{
    // The same folders are listed under several sets, so the folder id alone would mark a row in
    // each. Pending edits being shown take the highlight away.
    return m_macSelection && m_macSelection->folder.id == folder.id &&
           m_macSelection->backupSet.id == set.id && !m_pendingEdits->pendingSetName();
}

void BrowseSessionViewModel::openMacFolder(const MacFolder &folder, const BackupSet &set)
{
    // Where the folder is comes from the last check on the workers.
    const auto resolved = m_resolvedMacFolders.constFind(folder.id);
    if (resolved == m_resolvedMacFolders.cend()) {
        refreshResolvedMacFolders();
        return;
    }
    leaveLocationFor(std::nullopt);
    BrowseMacSelection fresh{set, folder, *resolved};
    // Already shown, so the browser and its read tree stay; only opened files are left.
    if (m_macSelection == fresh && m_browser) {
        leaveOpenedFiles();
        return;
    }
    setSelection(std::nullopt);
    setMacSelection(fresh);
    setBrowser(makeBrowser(fresh.url, m_settings.rsyncPath(),
                           BackupBrowserViewModel::RootKind::macFolder));
    setPath({});
    setSelectedNode(std::nullopt);
    resetSearch();
}

void BrowseSessionViewModel::addMacFolder(std::function<void(std::optional<QString>)> done)
{
    const std::optional<QString> chosen = m_folderChooser ? m_folderChooser() : std::nullopt;
    // A cancelled choice ends like a success, with no error text.
    if (!chosen || chosen->isEmpty()) {
        done(std::nullopt);
        return;
    }
    // A later add raises the number, and the earlier one's callbacks then return without calling
    // done.
    const quint64 generation = ++m_addFolderGeneration;
    m_workers.run(
        [path = *chosen, base = m_settings.backupBaseURL(), existing = m_macFolders->folders(),
         sources = m_macFolders->sources()](std::stop_token) {
            return MacFolderStore::check(path, base, existing, sources);
        },
        [this, generation, done](const MacFolder &folder) {
            if (generation != m_addFolderGeneration)
                return;
            try {
                // The check saw the list as it was at the start, so the append can still refuse
                // the folder.
                m_macFolders->append(folder);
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

void BrowseSessionViewModel::removeMacFolder(const QUuid &id)
{
    // The location is left while the folder is still in the list, so no selection outlives its
    // entry.
    if (m_macSelection && m_macSelection->folder.id == id)
        clearLocation();
    m_macFolders->remove(id);
    refreshResolvedMacFolders();
}

} // namespace quillo
