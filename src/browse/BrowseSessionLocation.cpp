/*
 * Keeps what the browser shows in step with the backup sets and the disk. A load lists the sets on
 * a worker, publishes them and then matches the open selection against the new list. A location is
 * a backup version or a Mac folder, each read by its own browser object, whose tree updates
 * refresh the open path. The setters emit only on a change, and those for the browser and path
 * also start follow-up work, so the order in which they are called matters.
 */
#include "browse/BrowseSessionViewModel.h"
#include "core/AppSettings.h"
#include "core/M8SongParser.h"
#include "core/PathRules.h"
#include "core/UserFacingError.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>

namespace quillo {

namespace {

Q_LOGGING_CATEGORY(lcBrowse, "quillo.browse")

using PathRules::standardized;

// The text for the user of a failure that left a blocking call.
QString failureText(const std::exception &failure)
{
    // A user-facing error carries its own text; other failures show what() read as UTF-8.
    if (const auto *userFacing = dynamic_cast<const UserFacingError *>(&failure))
        return userFacing->text();
    return QString::fromUtf8(failure.what());
}

// What tells two trees' versions of a path node apart for publishing: unread, or the number
// and the first and last of its children.
QList<std::optional<QString>> childrenSignature(const FileNode &node)
{
    // An unread folder gives one empty entry and an empty one gives "0" with two, so the two never
    // compare equal. Children a, b and c give "3", a's URL and c's URL.
    if (!node.children)
        return {std::nullopt};
    const QList<FileNode> &children = *node.children;
    if (children.isEmpty())
        return {QString::number(0), std::nullopt, std::nullopt};
    return {QString::number(children.size()), children.first().url, children.last().url};
}

QList<QList<std::optional<QString>>> pathSignature(const QList<FileNode> &path)
{
    QList<QList<std::optional<QString>>> signature;
    for (const FileNode &node : path)
        signature.append(childrenSignature(node));
    return signature;
}

} // namespace

void BrowseSessionViewModel::reloadSets()
{
    const QString root = standardized(m_settings.backupBaseURL());
    const QUuid token = QUuid::createUuid();
    // Each load stores a new token, and a callback holding an older one returns at once.
    m_loadGeneration = token;
    // Also taken on the first load, when no root is recorded. For an unchanged root the sets and
    // location stay visible until the new listing arrives.
    if (!m_loadedRoot || *m_loadedRoot != root) {
        clearLocation();
        setAvailableSets({});
        m_sidebar->setOpenSetIDs({});
        m_pendingEdits->clearPendingCounts();
    }
    m_loadedRoot = root;
    setIsLoadingSets(true);
    setLoadError(std::nullopt);

    struct Listing {
        QList<BackupSet> sets;
        QSet<QString> otherCardSetNames;
    };
    m_workers.run(
        [root, list = m_listSets](std::stop_token) {
            Listing listing;
            listing.sets = list(root);
            for (const BackupSet &set : listing.sets) {
                // The newest version decides; older ones may hold anything.
                if (!set.versions.isEmpty() && !looksLikeM8Card(set.versions.first().url))
                    listing.otherCardSetNames.insert(set.folderName);
            }
            return listing;
        },
        [this, token, root](const Listing &listing) {
            // The loading flag is left on here, since the newer load that replaced the token will
            // clear it.
            if (token != m_loadGeneration)
                return;
            // The setting changed while no newer load began, so the listing is dropped but the
            // flag must be cleared here.
            if (standardized(m_settings.backupBaseURL()) != root) {
                setIsLoadingSets(false);
                return;
            }
            m_availableSets = listing.sets;
            Q_EMIT availableSetsChanged();
            // exchange stores the new names and returns the old ones, so the old set is compared
            // with the member's new value.
            if (std::exchange(m_otherCardSetNames, listing.otherCardSetNames) !=
                m_otherCardSetNames)
                Q_EMIT otherCardSetNamesChanged();
            QSet<QString> kept;
            // Open sets that no longer exist are dropped from the sidebar's state.
            for (const BackupSet &set : m_availableSets) {
                if (m_sidebar->openSetIDs().contains(set.id))
                    kept.insert(set.id);
            }
            m_sidebar->setOpenSetIDs(kept);
            // Both search m_availableSets, so they must run after the new sets are stored.
            reanchorSelection();
            reanchorMacSelection();
            m_sidebar->refreshResolvedMacFolders();
            setIsLoadingSets(false);
        },
        [this, token, root](std::exception_ptr error) {
            if (token != m_loadGeneration)
                return;
            try {
                std::rethrow_exception(error);
            } catch (const std::exception &failure) {
                qCWarning(lcBrowse)
                    << "could not list the backup sets of" << root << ":" << failure.what();
                setLoadError(failureText(failure));
            }
            setIsLoadingSets(false);
        });
}

void BrowseSessionViewModel::reanchorSelection()
{
    if (!m_selection)
        return;
    // A copy, because clearLocation and setSelection replace the member while its values are still
    // needed.
    const BrowseVersionSelection old = *m_selection;
    const auto set = std::find_if(m_availableSets.cbegin(), m_availableSets.cend(),
                                  [&](const BackupSet &s) { return s.id == old.backupSet.id; });
    // A set that vanished or lost all its versions leaves nothing to show.
    if (set == m_availableSets.cend() || set->versions.isEmpty()) {
        clearLocation();
        return;
    }
    const QString wanted = standardized(old.versionURL);
    const auto version =
        std::find_if(set->versions.cbegin(), set->versions.cend(),
                     [&](const BackupVersion &v) { return standardized(v.url) == wanted; });
    if (version == set->versions.cend()) {
        clearLocation();
        return;
    }
    BrowseVersionSelection fresh{version->url, m_settings.rsyncPath(), *set, *version};
    // The browser is built around its rsync path, so a changed one needs a new browser, started
    // from the top. Otherwise only the selection is renewed, and the tree, path and cursor stay.
    if (fresh.rsyncPath != old.rsyncPath) {
        setBrowser(makeBrowser(fresh.versionURL, fresh.rsyncPath,
                               BackupBrowserViewModel::RootKind::backupVersion));
        setPath({});
        setSelectedNode(std::nullopt);
        setPreviewOverride(std::nullopt);
        clearCursorAndAudition();
        m_search->resetSearch();
    }
    setSelection(std::move(fresh));
    setSelectedVersionID(standardized(version->url));
}

void BrowseSessionViewModel::reanchorMacSelection()
{
    if (!m_macSelection)
        return;
    const auto set =
        std::find_if(m_availableSets.cbegin(), m_availableSets.cend(),
                     [&](const BackupSet &s) { return s.id == m_macSelection->backupSet.id; });
    if (set == m_availableSets.cend()) {
        clearLocation();
        return;
    }
    // Only the backup set is renewed; the folder and its URL stay, so the mark for a missing
    // folder is kept too.
    setMacSelection(BrowseMacSelection{*set, m_macSelection->folder, m_macSelection->url});
}

void BrowseSessionViewModel::clearLocation()
{
    setSelection(std::nullopt);
    setMacSelection(std::nullopt);
    setSelectedVersionID(std::nullopt);
    // The browser goes before the path, so pathDidChange finds none and does not ask the outgoing
    // one to open its top folder.
    setBrowser(nullptr);
    setPath({});
    setSelectedNode(std::nullopt);
    setPreviewOverride(std::nullopt);
    clearCursorAndAudition();
    m_saveACopy->clearCopyState();
    m_search->resetSearch();
}

std::unique_ptr<BackupBrowserViewModel>
BrowseSessionViewModel::makeBrowser(const QString &root, const QString &rsyncPath,
                                    BackupBrowserViewModel::RootKind kind)
{
    auto browser =
        std::make_unique<BackupBrowserViewModel>(root, rsyncPath, kind, m_cardAccess, m_readFolder);
    // One connection is held at a time, and the shown browser's is cut here already. Each browser
    // made must therefore go on to setBrowser, or tree updates stop arriving.
    disconnect(m_treeConnection);
    BackupBrowserViewModel *reader = browser.get();
    m_treeConnection =
        connect(reader, &BackupBrowserViewModel::rootNodesChanged, this, [this, reader] {
            // A reader no longer shown may still publish a late read.
            if (reader == m_browser.get())
                rootNodesDidChange(reader->rootNodes());
        });
    return browser;
}

void BrowseSessionViewModel::setBrowser(std::unique_ptr<BackupBrowserViewModel> browser)
{
    if (browser.get() == m_browser.get())
        return;
    // The old browser is kept alive through the signal and the cancelling of its reads, then
    // handed on to releaseWhenCopyEnds instead of being destroyed here.
    std::unique_ptr<BackupBrowserViewModel> previous = std::exchange(m_browser, std::move(browser));
    Q_EMIT browserChanged();
    browserDidChange(previous.get());
    BackupBrowserViewModel::releaseWhenCopyEnds(std::move(previous));
}

void BrowseSessionViewModel::browserDidChange(BackupBrowserViewModel *previous)
{
    if (previous && previous != m_browser.get())
        previous->cancelLoading();
}

void BrowseSessionViewModel::setPath(QList<FileNode> path)
{
    // The member is replaced before the signal, so listeners read the new path, while the old one
    // is kept for the comparison.
    QList<FileNode> previous = std::exchange(m_path, std::move(path));
    Q_EMIT pathChanged();
    pathDidChange(previous);
}

void BrowseSessionViewModel::pathDidChange(const QList<FileNode> &previous)
{
    const auto names = [](const QList<FileNode> &nodes) {
        QStringList list;
        for (const FileNode &node : nodes)
            list.append(node.name);
        return list;
    };
    // Names, not whole nodes, are compared: a path renewed with fresher children is still the same
    // place. Without this, such a renewal would open the folder again, reset the search scope and
    // clear the arrival flag.
    if (names(previous) == names(m_path))
        return;
    m_cursorOnArrival = false;
    if (m_browser)
        m_browser->openFolder(m_path);
    // At the top a search covers the whole backup, and inside a folder it covers that folder.
    m_search->setSearchScope(m_path.isEmpty() ? BrowseSearchScope::wholeBackup
                                              : BrowseSearchScope::thisFolder);
}

void BrowseSessionViewModel::rootNodesDidChange(const QList<FileNode> &roots)
{
    if (!m_path.isEmpty()) {
        QList<FileNode> fresh;
        QList<FileNode> level = roots;
        bool found = true;
        // Follows the open path through the new tree by URL, one level per node, collecting the
        // new versions of its nodes.
        for (const FileNode &wanted : std::as_const(m_path)) {
            const auto match = std::find_if(level.cbegin(), level.cend(),
                                            [&](const FileNode &n) { return n.url == wanted.url; });
            if (match == level.cend()) {
                found = false;
                break;
            }
            fresh.append(*match);
            // Rows of an opened file may be missing from the new tree, so the remembered ones
            // stand in. They are copied out before level is replaced, because match points into
            // it.
            QList<FileNode> next =
                match->children ? *match->children : m_openedRows.value(match->url);
            level = std::move(next);
        }
        // A path the new tree does not reach (yet) stays as it is.
        if (found) {
            for (qsizetype k = 0; k < fresh.size(); ++k) {
                if (fresh[k].children || !m_openedRows.contains(fresh[k].url))
                    continue;
                // The chain holds the URLs from the top down to the node lacking rows. For
                // Packs/a.zip/b.zip with a.zip missing its rows, it is Packs and a.zip.
                QStringList chain;
                for (qsizetype i = 0; i <= k; ++i)
                    chain.append(fresh[i].url);
                // Runs from the event loop, so the tree is not changed from within the signal that
                // announced it. The rows are copied into the call, as the remembered ones may
                // change before then.
                QTimer::singleShot(0, this, [this, chain, rows = m_openedRows.value(fresh[k].url)] {
                    graftListing(chain, rows);
                });
                // One graft per pass: a deeper node can only be reached once the one above it has
                // its rows.
                break;
            }
            // An unchanged signature skips the path signal, so updates elsewhere in the tree do
            // not disturb the view.
            if (pathSignature(fresh) != pathSignature(m_path))
                setPath(std::move(fresh));
        }
    }
    // Also needed at the top level, where the path is empty and the walk above is skipped.
    placeCursorOnArrival();
}

void BrowseSessionViewModel::setAvailableSets(QList<BackupSet> sets)
{
    if (m_availableSets == sets)
        return;
    m_availableSets = std::move(sets);
    Q_EMIT availableSetsChanged();
}

void BrowseSessionViewModel::setSelectedVersionID(std::optional<QString> id)
{
    if (m_selectedVersionID == id)
        return;
    m_selectedVersionID = std::move(id);
    Q_EMIT selectedVersionIDChanged();
}

void BrowseSessionViewModel::setIsLoadingSets(bool loading)
{
    if (std::exchange(m_isLoadingSets, loading) != loading)
        Q_EMIT isLoadingSetsChanged();
}

void BrowseSessionViewModel::setLoadError(std::optional<QString> error)
{
    if (m_loadError == error)
        return;
    m_loadError = std::move(error);
    Q_EMIT loadErrorChanged();
}

void BrowseSessionViewModel::setSelection(std::optional<BrowseVersionSelection> selection)
{
    if (m_selection == selection)
        return;
    m_selection = std::move(selection);
    Q_EMIT selectionChanged();
}

void BrowseSessionViewModel::setMacSelection(std::optional<BrowseMacSelection> selection)
{
    if (m_macSelection == selection)
        return;
    // A renewed backup set alone does not count as another folder. Moving to another folder or
    // path, or to none, takes back the mark for a missing folder.
    const bool sameFolder = m_macSelection && selection &&
                            m_macSelection->folder.id == selection->folder.id &&
                            m_macSelection->url == selection->url;
    m_macSelection = std::move(selection);
    if (!sameFolder)
        setShownFolderGone(false);
    Q_EMIT selectionChanged();
}

void BrowseSessionViewModel::watchShownFolder()
{
    QStringList wanted;
    if (m_macSelection) {
        // The folder above tells of the shown one renamed, moved or deleted.
        wanted << QFileInfo(m_macSelection->url).absolutePath();
    }
    // Once the folder is gone only the one above is watched, which is enough to notice its return.
    // With /Music/Kits open at 808, the list is /Music, /Music/Kits and /Music/Kits/808.
    if (m_macSelection && !m_shownFolderGone) {
        wanted << m_macSelection->url;
        for (const FileNode &node : std::as_const(m_path)) {
            // From an opened file on, the path is no longer made of folders on disk.
            if (!node.isDirectory)
                break;
            wanted << node.url;
        }
    }
    wanted.removeDuplicates();
    const QStringList watched = m_folderWatch->directories();
    if (watched == wanted)
        return;
    // QFileSystemWatcher warns about an empty list, hence both tests.
    if (!watched.isEmpty())
        m_folderWatch->removePaths(watched);
    if (!wanted.isEmpty())
        m_folderWatch->addPaths(wanted);
}

void BrowseSessionViewModel::refreshShownFolder()
{
    if (!m_macSelection)
        return;
    // A missing folder is not read again, but its place is still looked up below, as it may be
    // back.
    if (m_browser && !m_shownFolderGone)
        m_browser->rereadFolders(m_path);
    m_sidebar->refreshResolvedMacFolders();
}

void BrowseSessionViewModel::followShownFolder()
{
    if (!m_macSelection)
        return;
    const QHash<QUuid, QString> &resolved = m_sidebar->resolvedMacFolders();
    const auto found = resolved.constFind(m_macSelection->folder.id);
    // Not resolved means missing: the selection is kept and marked, so the folder can be picked up
    // again later.
    if (found == resolved.cend()) {
        setShownFolderGone(true);
        return;
    }
    // Present and at the same path, so the view stays untouched.
    if (!m_shownFolderGone && *found == m_macSelection->url)
        return;
    // Back, or found elsewhere: shown anew from its top.
    BrowseMacSelection fresh{m_macSelection->backupSet, m_macSelection->folder, *found};
    setMacSelection(fresh);
    // Needed although setMacSelection can clear the mark: a folder back at its old path gives an
    // equal selection, and that call then returns early.
    setShownFolderGone(false);
    setBrowser(makeBrowser(fresh.url, m_settings.rsyncPath(),
                           BackupBrowserViewModel::RootKind::macFolder));
    setPath({});
    setSelectedNode(std::nullopt);
    m_search->resetSearch();
    watchShownFolder();
}

void BrowseSessionViewModel::setShownFolderGone(bool gone)
{
    if (m_shownFolderGone == gone)
        return;
    m_shownFolderGone = gone;
    // The selection and browser stay, but whatever pointed at a file inside the folder is dropped,
    // and the watch shrinks to the folder above.
    if (gone) {
        setSelectedNode(std::nullopt);
        setPreviewOverride(std::nullopt);
        clearCursorAndAudition();
        watchShownFolder();
    }
    Q_EMIT openStateChanged();
}

void BrowseSessionViewModel::leaveLocationForPendingEdits()
{
    setSelectedVersionID(std::nullopt);
    // A Mac folder is left entirely. A backup version loses only its highlight, preview and
    // cursor, so its browser and path remain.
    if (m_macSelection) {
        setMacSelection(std::nullopt);
        setSelection(std::nullopt);
        setBrowser(nullptr);
        setPath({});
        setSelectedNode(std::nullopt);
    }
    setPreviewOverride(std::nullopt);
    clearCursorAndAudition();
}

void BrowseSessionViewModel::leaveLocationFor(std::optional<QString> versionID)
{
    // Clears what the other kinds of location show, but not the selection or browser: callers
    // compare those afterwards to see whether the place is already open.
    m_pendingEdits->clearPendingPanel();
    m_sets->clearSetSelection();
    setSelectedVersionID(std::move(versionID));
    setPreviewOverride(std::nullopt);
    clearCursorAndAudition();
    m_saveACopy->clearCopyState();
}

void BrowseSessionViewModel::leaveOpenedFiles()
{
    // A path of folders only stays as it is. One with an opened file in it, such as
    // Samples/Pack.zip, goes back to the top and not just to Samples.
    if (std::none_of(m_path.cbegin(), m_path.cend(),
                     [](const FileNode &node) { return !node.isDirectory; }))
        return;
    setPath({});
    setSelectedNode(std::nullopt);
    m_search->resetSearch();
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
    // With the selection emptied, the comparison below cannot match, so the Mac folder's browser
    // is sure to be replaced.
    if (m_macSelection) {
        setMacSelection(std::nullopt);
        setSelection(std::nullopt);
    }
    BrowseVersionSelection fresh{version.url, m_settings.rsyncPath(), set, version};
    // The rsync path is part of the comparison, so choosing the same version after that setting
    // changed builds a new browser.
    if (m_selection == fresh) {
        leaveOpenedFiles();
        return;
    }
    setSelection(fresh);
    // The new browser is set before the path is emptied, so the request to open the top folder
    // reaches the new one.
    setBrowser(
        makeBrowser(version.url, fresh.rsyncPath, BackupBrowserViewModel::RootKind::backupVersion));
    setPath({});
    setSelectedNode(std::nullopt);
    m_search->resetSearch();
}

void BrowseSessionViewModel::openMacFolder(const MacFolder &folder, const BackupSet &set)
{
    // Where the folder is comes from the last check on the workers.
    const auto resolved = m_sidebar->resolvedMacFolders().constFind(folder.id);
    // The path is not known yet, so nothing is left or opened; the check is started and the folder
    // can be opened once it has a result.
    if (resolved == m_sidebar->resolvedMacFolders().cend()) {
        m_sidebar->refreshResolvedMacFolders();
        return;
    }
    leaveLocationFor(std::nullopt);
    BrowseMacSelection fresh{set, folder, *resolved};
    // The URL is part of the comparison, so a folder that has moved is opened anew even though its
    // id is the same.
    if (m_macSelection == fresh && m_browser) {
        leaveOpenedFiles();
        // What was added or removed on disk since shows; a folder gone since says so.
        refreshShownFolder();
        return;
    }
    setSelection(std::nullopt);
    setMacSelection(fresh);
    setBrowser(makeBrowser(fresh.url, m_settings.rsyncPath(),
                           BackupBrowserViewModel::RootKind::macFolder));
    setPath({});
    setSelectedNode(std::nullopt);
    m_search->resetSearch();
}

} // namespace quillo
