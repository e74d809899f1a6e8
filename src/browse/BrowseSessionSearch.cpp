/*
 * Runs the searches of a browse session and turns a hit or a history entry back into a place in
 * the tree. A changed query or filter goes to runSearch, which either searches the recent edits or
 * reads the tree, waits for the sample index if the filter needs it, and matches on a worker.
 * m_searchTask stops work in progress and m_searchGeneration marks it as outdated, so late results
 * are dropped. History also keeps m_historyEntries and a cache of browsers, both emptied when its
 * filter is left.
 */
#include "browse/BrowseSessionViewModel.h"
#include "chip/ArchiveStore.h"
#include "core/AppSettings.h"
#include "core/UnicodeText.h"
#include "samples/GeneratedAudioStore.h"
#include "samples/SampleEditStore.h"

#include <QDir>

#include <algorithm>
#include <chrono>

namespace quillo {

namespace {

constexpr std::chrono::milliseconds kTypingDelay{200};

} // namespace

QStringList BrowseSessionViewModel::searchTokens(const QString &query)
{
    return BrowseSearch::searchTokens(query);
}

bool BrowseSessionViewModel::hasNonASCII(QStringView text)
{
    return UnicodeText::hasNonASCII(text);
}

bool BrowseSessionViewModel::isSearching() const
{
    return BrowseSearch::isSearching(m_searchFilter, m_searchQuery);
}

bool BrowseSessionViewModel::isIndexing() const
{
    return m_searchFilter == BrowseSearchFilter::unused &&
           (!m_browser || !m_browser->sampleIndexBuilt());
}

// Nodes named Kits and 808 give Kits/808. At the top the result is empty, the same scope runSearch
// passes for a search not bound to a folder.
QString BrowseSessionViewModel::pathString() const
{
    QStringList names;
    for (const FileNode &node : m_path)
        names.append(node.name);
    return names.join(u'/');
}

void BrowseSessionViewModel::setSearchQuery(const QString &query)
{
    if (m_searchQuery == query)
        return;
    m_searchQuery = query;
    Q_EMIT searchQueryChanged();
    // Typing waits out kTypingDelay; a filter change searches at once through
    // searchFilterDidChange.
    runSearch(true);
}

void BrowseSessionViewModel::setSearchFilter(BrowseSearchFilter filter)
{
    const BrowseSearchFilter previous = std::exchange(m_searchFilter, filter);
    if (previous == filter)
        return;
    Q_EMIT searchFilterChanged();
    searchFilterDidChange(previous);
}

void BrowseSessionViewModel::searchFilterDidChange(BrowseSearchFilter previous)
{
    // resetSearch calls this without comparing first, so the check is needed here as well as in
    // setSearchFilter.
    if (m_searchFilter == previous)
        return;
    if (previous == BrowseSearchFilter::history)
        dropHistoryState();
    runSearch(false);
}

void BrowseSessionViewModel::dropHistoryState()
{
    // The map is emptied before the results signal goes out, and the old entries are kept to tell
    // whether the selected node came from history.
    const QHash<QString, BrowseHistoryEntry> dropped = std::exchange(m_historyEntries, {});
    if (m_historyBrowsers)
        m_historyBrowsers->clear();
    setSearchResults({}, false);
    if (m_selectedNode && dropped.contains(m_selectedNode->url)) {
        const QString url = m_selectedNode->url;
        setSelectedNode(std::nullopt);
        if (m_cursorID == url)
            setCursorID(std::nullopt);
    }
}

// Cancelling raises the generation once and this raises it again, so 7 becomes 9. The returned
// number stays current until the next cancel or restart.
quint64 BrowseSessionViewModel::restartSearchTask()
{
    cancelSearchTask();
    m_searchTask = std::stop_source();
    return ++m_searchGeneration;
}

// Stopping is a request that a worker may notice late, so the generation goes up as well and its
// result is ignored. The source without a stop state marks that no task is running, and a delay of
// 0 that none is waiting.
void BrowseSessionViewModel::cancelSearchTask()
{
    m_clock.cancel(std::exchange(m_searchDelay, 0));
    m_searchTask.request_stop();
    m_searchTask = std::stop_source(std::nostopstate);
    ++m_searchGeneration;
}

void BrowseSessionViewModel::setSearchResults(QList<BrowseSearchHit> hits, bool truncated)
{
    const auto sameHits = [](const QList<BrowseSearchHit> &a, const QList<BrowseSearchHit> &b) {
        return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(),
                          [](const BrowseSearchHit &x, const BrowseSearchHit &y) {
                              return x.node == y.node && x.relativeFolder == y.relativeFolder;
                          });
    };
    if (sameHits(m_searchHits, hits) && m_searchTruncated == truncated)
        return;
    m_searchHits = std::move(hits);
    m_searchTruncated = truncated;
    Q_EMIT searchResultsChanged();
}

// Cancels first on every route, so a search still running cannot refill results that were just
// cleared. The history route ignores debounce.
void BrowseSessionViewModel::runSearch(bool debounce)
{
    cancelSearchTask();
    if (!isSearching() || !m_browser) {
        setSearchResults({}, false);
        return;
    }
    if (m_searchFilter == BrowseSearchFilter::history) {
        searchHistory(m_searchQuery);
        return;
    }
    const QString scopePath =
        m_searchScope == BrowseSearchScope::thisFolder ? pathString() : QString();
    // The index is wanted by the unused filter and the previews alike; its failure shows there.
    m_browser->buildSampleIndex();
    // Must come before performTreeSearch, which reads the current generation and leads to a worker
    // that is given m_searchTask; the source left by the cancel above cannot pass on a stop
    // request.
    restartSearchTask();
    performTreeSearch(debounce, m_browser.get(), m_searchFilter, m_browser->versionURL(),
                      m_searchQuery, scopePath);
}

// With debounce set it just schedules itself, this time without debounce. The second pass reads
// the tree, waits for the sample index if the filter is unused, then matches. Each callback
// compares the generation captured at the start of its pass.
void BrowseSessionViewModel::performTreeSearch(bool debounce,
                                               QPointer<BackupBrowserViewModel> browser,
                                               BrowseSearchFilter filter, const QString &root,
                                               const QString &query, const QString &scopePath)
{
    const quint64 generation = m_searchGeneration;
    if (debounce) {
        m_searchDelay = m_clock.callAfter(kTypingDelay, this, [=, this] {
            m_searchDelay = 0;
            if (generation == m_searchGeneration)
                performTreeSearch(false, browser, filter, root, query, scopePath);
        });
        return;
    }
    // A search that ends without a result leaves no task behind.
    const auto giveUp = [this] { m_searchTask = std::stop_source(std::nostopstate); };
    if (!browser) {
        giveUp();
        return;
    }
    const QPointer<BrowseSessionViewModel> self(this);
    browser->loadTree([=, this](const QList<FileNode> &roots) {
        // The session may be gone when the tree arrives, so self is tested before any member is
        // read.
        if (!self || generation != m_searchGeneration)
            return;
        if (filter != BrowseSearchFilter::unused) {
            matchTree(roots, {}, filter, root, query, scopePath);
            return;
        }
        if (!browser) {
            giveUp();
            return;
        }
        browser->buildSampleIndex([=, this](std::exception_ptr) {
            if (!self || generation != m_searchGeneration)
                return;
            if (!browser || !browser->sampleIndexBuilt()) {
                giveUp();
                return;
            }
            matchTree(roots, BrowseSearch::unusedTest(QDir(root).path(), browser->sampleUsage()),
                      filter, root, query, scopePath);
        });
    });
}

void BrowseSessionViewModel::matchTree(const QList<FileNode> &roots,
                                       BrowseSearch::UnusedTest unused, BrowseSearchFilter filter,
                                       const QString &root, const QString &query,
                                       const QString &scopePath)
{
    const quint64 generation = m_searchGeneration;
    // The roots share their children with the reader's tree: nothing is copied.
    m_workers.run(
        m_searchTask,
        [roots, unused = std::move(unused), filter, query, scopePath](std::stop_token stop) {
            return BrowseSearch::matchSearchTree(roots, query, filter, unused, scopePath, stop);
        },
        [this, generation, filter, root, query](const BrowseSearch::Result &result) {
            // This test must come first: past it, an outdated result would clear the stop source
            // of the newer search.
            if (generation != m_searchGeneration)
                return;
            m_searchTask = std::stop_source(std::nostopstate);
            // A result is also dropped if the query, filter or browsed root no longer matches what
            // it was made for.
            if (m_searchQuery != query || m_searchFilter != filter || !m_browser ||
                m_browser->versionURL() != root)
                return;
            setSearchResults(result.hits, result.truncated);
        });
}

void BrowseSessionViewModel::searchHistory(const QString &query)
{
    const quint64 generation = restartSearchTask();
    // The edits and places are gathered before the worker starts, so it has its own values and
    // does not read the session.
    m_workers.run(
        m_searchTask,
        [edits = m_sampleEdits->recentEdits(), query,
         places = historyPlaces()](std::stop_token stop) {
            return BrowseHistory::searchHistory(edits, query, places, stop);
        },
        [this, generation](const QList<BrowseHistoryEntry> &matches) {
            if (generation != m_searchGeneration)
                return;
            m_searchTask = std::stop_source(std::nostopstate);
            if (m_searchFilter != BrowseSearchFilter::history)
                return;
            QHash<QString, BrowseHistoryEntry> entries;
            QList<BrowseSearchHit> hits;
            for (const BrowseHistoryEntry &entry : matches) {
                // The first match for a url keeps its entry while every match becomes a hit: three
                // edits of one file give three hits but one entry.
                if (!entries.contains(entry.node.url))
                    entries.insert(entry.node.url, entry);
                hits.append(BrowseSearchHit{entry.node, QString()});
            }
            // Stored before the results are set, so listeners of searchResultsChanged can already
            // look entries up through historyEntry.
            m_historyEntries = std::move(entries);
            setSearchResults(std::move(hits), false);
        });
}

// Restoring the filter and emptying the query can each start a search through runSearch. The
// second cancel and clear make sure neither leaves hits behind.
void BrowseSessionViewModel::resetSearch()
{
    cancelSearchTask();
    const BrowseSearchFilter previous = std::exchange(m_searchFilter, BrowseSearchFilter::all);
    if (previous != m_searchFilter)
        Q_EMIT searchFilterChanged();
    searchFilterDidChange(previous);
    setSearchQuery(QString());
    cancelSearchTask();
    setSearchResults({}, false);
}

void BrowseSessionViewModel::openSearchHit(const BrowseSearchHit &hit)
{
    if (!m_browser)
        return;
    const std::optional<QList<FileNode>> chain =
        BrowseSearch::folderChain(m_browser->rootNodes(), hit.relativeFolder);
    // A folder no longer found in the tree leaves the path, cursor and search as they were.
    if (!chain)
        return;
    setPreviewOverride(std::nullopt);
    clearCursorAndAudition();
    if (hit.node.isDirectory) {
        setPath(*chain + QList<FileNode>{hit.node});
        setSelectedNode(std::nullopt);
    } else {
        setPath(*chain);
        setSelectedNode(hit.node);
        m_browser->selectNode(hit.node);
    }
    // Comes last because hit may refer to an element of m_searchHits, which this empties.
    resetSearch();
}

std::optional<BrowseHistoryEntry> BrowseSessionViewModel::historyEntry(const QString &url) const
{
    const auto found = m_historyEntries.constFind(url);
    if (found == m_historyEntries.cend())
        return std::nullopt;
    return *found;
}

BrowseHistory::Places BrowseSessionViewModel::historyPlaces() const
{
    BrowseHistory::Places places;
    places.generatedFolder = m_generatedStore->directory();
    places.cachesFolder = ChipTuneService::chipCacheFolder();
    places.backupBase = m_settings.backupBaseURL();
    places.isExtracted = [](const QString &path) {
        return ChipTuneService::isExtractedModuleSample(path) ||
               ArchiveService::isExtractedArchivePath(path);
    };
    // A folder without a checked location falls back on its stored path here, whereas
    // resolveHistoryOrigin refuses it.
    for (const MacFolder &folder : m_macFolders->folders())
        places.folders.append(
            {folder.id, folder.path, m_resolvedMacFolders.value(folder.id, folder.path)});
    places.availableSets = m_availableSets;
    return places;
}

// The cache is made on first use. Its factory reads the rsync path when a browser is built, so a
// later change reaches the browsers built from then on.
BackupBrowserViewModel *BrowseSessionViewModel::historyBrowser(const QString &url, bool isMacFolder)
{
    if (!m_historyBrowsers) {
        m_historyBrowsers =
            std::make_unique<BrowseHistory::BrowserCache>([this](const QString &root, bool isMac) {
                return std::make_unique<BackupBrowserViewModel>(
                    root, m_settings.rsyncPath(),
                    isMac ? BackupBrowserViewModel::RootKind::macFolder
                          : BackupBrowserViewModel::RootKind::backupVersion,
                    m_readFolder);
            });
    }
    return m_historyBrowsers->browser(url, isMacFolder, m_browser.get());
}

QStringList BrowseSessionViewModel::historyBrowserOrder() const
{
    return m_historyBrowsers ? m_historyBrowsers->order() : QStringList{};
}

std::optional<BackupSet> BrowseSessionViewModel::macFolderHostSet() const
{
    std::optional<BackupSet> candidate;
    if (m_macSelection)
        candidate = m_macSelection->backupSet;
    else if (m_selection)
        candidate = m_selection->backupSet;
    return BrowseHistory::macFolderHostSet(candidate, m_availableSets, m_otherCardSetNames,
                                           !m_macFolders->folders().isEmpty());
}

// A result holds either a version or a Mac selection, never both or neither, and historyContext
// relies on that when it picks the url. The browser is left null for it to fill in, which keeps
// this lookup const.
std::optional<BrowseHistoryContext>
BrowseSessionViewModel::resolveHistoryOrigin(const BrowseOrigin &origin) const
{
    if (const auto *backup = std::get_if<BrowseOrigin::Backup>(&origin.value)) {
        const std::optional<BrowseHistory::VersionPlace> place =
            BrowseHistory::findVersion(backup->setFolder, backup->versionFolder, m_availableSets);
        if (!place)
            return std::nullopt;
        return BrowseHistoryContext{place->set, place->version, std::nullopt, nullptr};
    }
    const auto *mac = std::get_if<BrowseOrigin::Mac>(&origin.value);
    if (!mac)
        return std::nullopt;
    const QList<MacFolder> folders = m_macFolders->folders();
    const auto folder = std::find_if(folders.cbegin(), folders.cend(),
                                     [&](const MacFolder &f) { return f.id == mac->folderID; });
    // Where the folder is comes from the last check on the workers.
    const auto resolved = m_resolvedMacFolders.constFind(mac->folderID);
    const std::optional<BackupSet> host = macFolderHostSet();
    // A Mac origin needs a folder still listed, a checked location and a host set; lacking one of
    // them, it has no context.
    if (folder == folders.cend() || resolved == m_resolvedMacFolders.cend() || !host)
        return std::nullopt;
    return BrowseHistoryContext{*host, std::nullopt, BrowseMacSelection{*host, *folder, *resolved},
                                nullptr};
}

std::optional<BrowseHistoryContext>
BrowseSessionViewModel::historyContext(const BrowseOrigin &origin)
{
    std::optional<BrowseHistoryContext> context = resolveHistoryOrigin(origin);
    if (!context)
        return std::nullopt;
    context->browser = context->macSelection ? historyBrowser(context->macSelection->url, true)
                                             : historyBrowser(context->version->url, false);
    return context;
}

// An origin that cannot be found returns before the selection or search changes. Otherwise the set
// is expanded, the version or Mac folder is selected and the search is closed, and then the
// relative path is followed in the browser that is current by that time.
void BrowseSessionViewModel::showInFolder(const BrowseOrigin &origin)
{
    QString relativePath;
    if (const auto *backup = std::get_if<BrowseOrigin::Backup>(&origin.value)) {
        const std::optional<BrowseHistory::VersionPlace> place =
            BrowseHistory::findVersion(backup->setFolder, backup->versionFolder, m_availableSets);
        if (!place)
            return;
        toggleSetExpanded(true, place->set.id);
        selectVersion(place->version, place->set);
        relativePath = backup->relativePath;
    } else if (const auto *mac = std::get_if<BrowseOrigin::Mac>(&origin.value)) {
        const QList<MacFolder> folders = m_macFolders->folders();
        const auto folder = std::find_if(folders.cbegin(), folders.cend(),
                                         [&](const MacFolder &f) { return f.id == mac->folderID; });
        const std::optional<BackupSet> host = macFolderHostSet();
        if (folder == folders.cend() || !host)
            return;
        toggleSetExpanded(true, host->id);
        openMacFolder(*folder, *host);
        relativePath = mac->relativePath;
    } else {
        return;
    }
    // The origin may belong to a history entry that this drops, so relativePath is copied
    // beforehand and origin is not used again.
    resetSearch();
    if (!m_browser)
        return;
    const QPointer<BrowseSessionViewModel> self(this);
    // Gets a function that returns the current browser, or null once the session is gone, so a
    // browser replaced in the meantime can be noticed.
    BrowseHistory::showInTree(
        *m_browser, relativePath,
        [self]() -> BackupBrowserViewModel * { return self ? self->m_browser.get() : nullptr; },
        [self](const BrowseHistory::TreePlace &place) {
            if (!self)
                return;
            self->setPath(place.folders);
            if (place.file)
                self->moveCursor(*place.file);
        });
}

} // namespace quillo
