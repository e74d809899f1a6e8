/*
 * Runs the searches of the browse tab, over the shown file tree or over the recently edited files,
 * and moves the session's location to a chosen hit. A change of query, filter or scope ends in
 * runSearch, which cancels what is under way and then clears the hits, searches the edits, or
 * starts the chain of typing delay, tree load, sample index and worker matching. State is touched
 * on the GUI thread; the workers get copies and hand their results back through callbacks.
 * m_searchGeneration ties those steps together: a callback whose number is no longer current
 * returns without touching anything. Results go through setSearchResults, which signals real
 * changes only.
 */
#include "browse/BrowseSearchModel.h"

#include "browse/BrowseSessionViewModel.h"
#include "chip/ArchiveStore.h"
#include "core/AppNotifications.h"
#include "core/AppSettings.h"
#include "core/UnicodeText.h"
#include "samples/GeneratedAudioStore.h"
#include "samples/SampleEditStore.h"

#include <QDir>

#include <algorithm>
#include <chrono>

namespace quillo {

namespace {

// Counted from the last change, because each new search cancels the waiting call: edits at 0, 150
// and 300 ms lead to one tree search, at 500 ms.
constexpr std::chrono::milliseconds kTypingDelay{200};

} // namespace

BrowseSearchModel::BrowseSearchModel(BrowseSessionViewModel &session, Clock &clock, QObject *parent)
    : QObject(parent), m_session(session), m_clock(clock)
{
    // History hits are built from the saved edits, so a save makes them stale. The old hits stay
    // listed until the new matching is done.
    connect(&AppNotifications::instance(), &AppNotifications::savedEditsDidChange, this, [this] {
        if (m_searchFilter == BrowseSearchFilter::history)
            searchHistory(m_searchQuery);
    });
}

BrowseSearchModel::~BrowseSearchModel()
{
    // The waiting call captures this model and would run on a destroyed object if it were left
    // with the clock.
    m_clock.cancel(m_searchDelay);
}

QStringList BrowseSearchModel::searchTokens(const QString &query)
{
    return BrowseSearch::searchTokens(query);
}

bool BrowseSearchModel::hasNonASCII(QStringView text)
{
    return UnicodeText::hasNonASCII(text);
}

bool BrowseSearchModel::isSearching() const
{
    return BrowseSearch::isSearching(m_searchFilter, m_searchQuery);
}

bool BrowseSearchModel::isIndexing() const
{
    // Without a browser there is no index either, which counts as still waiting.
    return m_searchFilter == BrowseSearchFilter::unused &&
           (!m_session.browser() || !m_session.browser()->sampleIndexBuilt());
}

QString BrowseSearchModel::pathString() const
{
    QStringList names;
    // A path of the folders Drums and Kicks gives "Drums/Kicks". At the top of the tree the result
    // is empty, which the matching takes as the whole tree.
    for (const FileNode &node : m_session.path())
        names.append(node.name);
    return names.join(u'/');
}

void BrowseSearchModel::setSearchQuery(const QString &query)
{
    if (m_searchQuery == query)
        return;
    m_searchQuery = query;
    Q_EMIT searchQueryChanged();
    // The signal goes out before the search starts, so listeners see the new query while the hits
    // are still those of the old one.
    runSearch(true);
}

void BrowseSearchModel::setSearchFilter(BrowseSearchFilter filter)
{
    const BrowseSearchFilter previous = std::exchange(m_searchFilter, filter);
    if (previous == filter)
        return;
    Q_EMIT searchFilterChanged();
    searchFilterDidChange(previous);
}

// The second half of a filter change, shared by setSearchFilter and resetSearch. Both have already
// stored the new filter and sent the signal; only the previous value tells whether history is
// being left.
void BrowseSearchModel::searchFilterDidChange(BrowseSearchFilter previous)
{
    if (m_searchFilter == previous)
        return;
    // Has to come before runSearch: a tree search publishes later, and until then the list would
    // show history hits under another filter.
    if (previous == BrowseSearchFilter::history)
        dropHistoryState();
    runSearch(false);
}

void BrowseSearchModel::dropHistoryState()
{
    // The entries are taken out of the member before the hits are cleared, so a listener to that
    // signal finds none of them. The local copy still tells whether the selected file was one of
    // them.
    const QHash<QString, BrowseHistoryEntry> dropped = std::exchange(m_historyEntries, {});
    if (m_historyBrowsers)
        m_historyBrowsers->clear();
    setSearchResults({}, false);
    if (m_session.selectedNode() && dropped.contains(m_session.selectedNode()->url)) {
        // Copied, because the selection it is read from is cleared before the cursor is compared
        // with it.
        const QString url = m_session.selectedNode()->url;
        m_session.setSelectedNode(std::nullopt);
        if (m_session.cursorID() == url)
            m_session.setCursorID(std::nullopt);
    }
}

// The number rises by two, once in the cancel and once here: from 4 the cancel makes 5 and the new
// search gets 6. Callers compare for equality only, so the gap does not matter.
quint64 BrowseSearchModel::restartSearchTask()
{
    cancelSearchTask();
    m_searchTask = std::stop_source();
    return ++m_searchGeneration;
}

// Uses three means, one for each stage a search can be in: the clock call for the delay, the stop
// request for a running worker, and the new generation for callbacks that still arrive. The source
// without a stop state is what makes hasSearchTask false. The hits are left as they are.
void BrowseSearchModel::cancelSearchTask()
{
    m_clock.cancel(std::exchange(m_searchDelay, 0));
    m_searchTask.request_stop();
    m_searchTask = std::stop_source(std::nostopstate);
    ++m_searchGeneration;
}

void BrowseSearchModel::setSearchResults(QList<BrowseSearchHit> hits, bool truncated)
{
    const auto sameHits = [](const QList<BrowseSearchHit> &a, const QList<BrowseSearchHit> &b) {
        return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(),
                          [](const BrowseSearchHit &x, const BrowseSearchHit &y) {
                              return x.node == y.node && x.relativeFolder == y.relativeFolder;
                          });
    };
    // The same hits in another order count as a change, and so does a new truncated flag over
    // equal hits.
    if (sameHits(m_searchHits, hits) && m_searchTruncated == truncated)
        return;
    // Both members are set before the signal, so a listener never reads new hits with the old
    // flag.
    m_searchHits = std::move(hits);
    m_searchTruncated = truncated;
    Q_EMIT searchResultsChanged();
}

void BrowseSearchModel::setSearchScope(BrowseSearchScope scope)
{
    if (std::exchange(m_searchScope, scope) == scope)
        return;
    Q_EMIT searchScopeChanged();
    runSearch(false);
}

void BrowseSearchModel::runSearch(bool debounce)
{
    // Comes before the test for something to search, so that a search under way cannot refill a
    // list that is cleared below.
    cancelSearchTask();
    if (!isSearching() || !m_session.browser()) {
        setSearchResults({}, false);
        return;
    }
    // History takes neither the typing delay nor the scope: each change of the query matches at
    // once over all the recent edits.
    if (m_searchFilter == BrowseSearchFilter::history) {
        searchHistory(m_searchQuery);
        return;
    }
    const QString scopePath =
        m_searchScope == BrowseSearchScope::thisFolder ? pathString() : QString();
    // The index is wanted by the unused filter and the previews alike; its failure shows there.
    m_session.browser()->buildSampleIndex();
    // The cancel above left a source that cannot be stopped. A live one is needed from here on, so
    // that the search counts as running during the delay and the tree load too.
    restartSearchTask();
    // Browser, filter, version, query and scope are fixed here and handed from step to step, so a
    // late step does not mix in newer values.
    performTreeSearch(debounce, m_session.browser(), m_searchFilter,
                      m_session.browser()->versionURL(), m_searchQuery, scopePath);
}

void BrowseSearchModel::performTreeSearch(bool debounce, QPointer<BackupBrowserViewModel> browser,
                                          BrowseSearchFilter filter, const QString &root,
                                          const QString &query, const QString &scopePath)
{
    const quint64 generation = m_searchGeneration;
    if (debounce) {
        // The capture copies the strings behind the reference parameters, which are gone when the
        // call runs. The id is zeroed first because the call is spent and must not be cancelled
        // later.
        m_searchDelay = m_clock.callAfter(kTypingDelay, this, [=, this] {
            m_searchDelay = 0;
            if (generation == m_searchGeneration)
                performTreeSearch(false, browser, filter, root, query, scopePath);
        });
        return;
    }
    // A search that ends without a result leaves no task behind.
    const auto giveUp = [this] { m_searchTask = std::stop_source(std::nostopstate); };
    // The browser can be destroyed during the delay, which leaves the pointer null. Giving up ends
    // the task but keeps the hits shown.
    if (!browser) {
        giveUp();
        return;
    }
    const QPointer<BrowseSearchModel> self(this);
    browser->loadTree([=, this](const QList<FileNode> &roots) {
        // self is tested first: when the model is gone, reading m_searchGeneration would already
        // be an access to freed memory.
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
        // runSearch has already asked for the index; this call is for its callback, which starts
        // the matching. The error is ignored because sampleIndexBuilt tells success from failure.
        browser->buildSampleIndex([=, this](std::exception_ptr) {
            if (!self || generation != m_searchGeneration)
                return;
            if (!browser || !browser->sampleIndexBuilt()) {
                giveUp();
                return;
            }
            // The test keeps its own copy of the index, so the worker does not need the browser.
            // QDir drops a trailing slash: "/b/v1/" becomes "/b/v1".
            matchTree(roots, BrowseSearch::unusedTest(QDir(root).path(), browser->sampleUsage()),
                      filter, root, query, scopePath);
        });
    });
}

void BrowseSearchModel::matchTree(const QList<FileNode> &roots, BrowseSearch::UnusedTest unused,
                                  BrowseSearchFilter filter, const QString &root,
                                  const QString &query, const QString &scopePath)
{
    const quint64 generation = m_searchGeneration;
    // The roots share their children with the reader's tree: nothing is copied.
    m_workers.run(
        m_searchTask,
        [roots, unused = std::move(unused), filter, query, scopePath](std::stop_token stop) {
            return BrowseSearch::matchSearchTree(roots, query, filter, unused, scopePath, stop);
        },
        [this, generation, filter, root, query](const BrowseSearch::Result &result) {
            if (generation != m_searchGeneration)
                return;
            // Cleared before the checks below, so a search whose result is discarded also counts
            // as finished.
            m_searchTask = std::stop_source(std::nostopstate);
            // The generation moves only when a search is started or cancelled here. The shown
            // version belongs to the session, so it is compared separately, lest hits of one
            // version be listed over another.
            if (m_searchQuery != query || m_searchFilter != filter || !m_session.browser() ||
                m_session.browser()->versionURL() != root)
                return;
            setSearchResults(result.hits, result.truncated);
        });
}

void BrowseSearchModel::searchHistory(const QString &query)
{
    // The call from the saved edits signal does not pass through runSearch, so the previous search
    // has to be stopped here.
    const quint64 generation = restartSearchTask();
    m_workers.run(
        m_searchTask,
        [edits = m_session.sampleEdits().recentEdits(), query,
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
                // The first match for a url is the one kept for lookup, while every match stays a
                // hit: the urls A, B, A give three hits and two entries.
                if (!entries.contains(entry.node.url))
                    entries.insert(entry.node.url, entry);
                hits.append(BrowseSearchHit{entry.node, QString()});
            }
            // Stored before the hits are published, because a listener to that signal may look up
            // the entry behind a hit at once.
            m_historyEntries = std::move(entries);
            setSearchResults(std::move(hits), false);
        });
}

// The order matters. With the filter unused and the query "kick", the filter change first starts a
// tree search for "kick" under all; emptying the query then cancels it and clears the hits. The
// last two calls make the end state hold even when neither value changed.
void BrowseSearchModel::resetSearch()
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

void BrowseSearchModel::openSearchHit(const BrowseSearchHit &hit)
{
    if (!m_session.browser())
        return;
    // Looked up in the current tree before anything is changed, so a missing folder leaves the
    // search and the location as they were.
    const std::optional<QList<FileNode>> chain =
        BrowseSearch::folderChain(m_session.browser()->rootNodes(), hit.relativeFolder);
    if (!chain)
        return;
    m_session.setPreviewOverride(std::nullopt);
    m_session.clearCursorAndAudition();
    if (hit.node.isDirectory) {
        // For a hit in "Drums", a folder Kicks gives the path Drums, Kicks, while a file gives the
        // path Drums and becomes the selection.
        m_session.setPath(*chain + QList<FileNode>{hit.node});
        m_session.setSelectedNode(std::nullopt);
    } else {
        m_session.setPath(*chain);
        m_session.setSelectedNode(hit.node);
        m_session.browser()->selectNode(hit.node);
    }
    // Comes last because hit may refer to an element of m_searchHits, which this empties.
    resetSearch();
}

std::optional<BrowseHistoryEntry> BrowseSearchModel::historyEntry(const QString &url) const
{
    const auto found = m_historyEntries.constFind(url);
    if (found == m_historyEntries.cend())
        return std::nullopt;
    // Returned as a copy, so it stays valid when the next search replaces the entries.
    return *found;
}

BrowseHistory::Places BrowseSearchModel::historyPlaces() const
{
    BrowseHistory::Places places;
    places.generatedFolder = m_session.generatedStore().directory();
    places.cachesFolder = ChipTuneService::chipCacheFolder();
    places.backupBase = m_session.settings().backupBaseURL();
    places.isExtracted = [](const QString &path) {
        return ChipTuneService::isExtractedModuleSample(path) ||
               ArchiveService::isExtractedArchivePath(path);
    };
    // Each folder carries its stored path and the resolved one; while none is resolved, the stored
    // path stands in for it.
    for (const MacFolder &folder : m_session.macFolders().folders())
        places.folders.append(
            {folder.id, folder.path,
             m_session.sidebar().resolvedMacFolders().value(folder.id, folder.path)});
    places.availableSets = m_session.availableSets();
    return places;
}

BackupBrowserViewModel *BrowseSearchModel::historyBrowser(const QString &url, bool isMacFolder)
{
    // Made on first use and then kept: leaving the history filter empties the cache but does not
    // destroy it.
    if (!m_historyBrowsers) {
        m_historyBrowsers =
            std::make_unique<BrowseHistory::BrowserCache>([this](const QString &root, bool isMac) {
                return std::make_unique<BackupBrowserViewModel>(
                    root, m_session.settings().rsyncPath(),
                    isMac ? BackupBrowserViewModel::RootKind::macFolder
                          : BackupBrowserViewModel::RootKind::backupVersion,
                    m_session.cardAccess(), m_session.readFolder());
            });
    }
    // The shown browser is passed in so that it can serve a hit from the same place without
    // another being made.
    return m_historyBrowsers->browser(url, isMacFolder, m_session.browser());
}

QStringList BrowseSearchModel::historyBrowserOrder() const
{
    return m_historyBrowsers ? m_historyBrowsers->order() : QStringList{};
}

std::optional<BackupSet> BrowseSearchModel::macFolderHostSet() const
{
    std::optional<BackupSet> candidate;
    // A selected folder of this computer goes before a selected version when both are set.
    if (m_session.macSelection())
        candidate = m_session.macSelection()->backupSet;
    else if (m_session.selection())
        candidate = m_session.selection()->backupSet;
    return BrowseHistory::macFolderHostSet(candidate, m_session.availableSets(),
                                           m_session.otherCardSetNames(),
                                           !m_session.macFolders().folders().isEmpty());
}

std::optional<BrowseHistoryContext>
BrowseSearchModel::resolveHistoryOrigin(const BrowseOrigin &origin) const
{
    if (const auto *backup = std::get_if<BrowseOrigin::Backup>(&origin.value)) {
        const std::optional<BrowseHistory::VersionPlace> place = BrowseHistory::findVersion(
            backup->setFolder, backup->versionFolder, m_session.availableSets());
        if (!place)
            return std::nullopt;
        // The browser stays null here; historyContext fills it in.
        return BrowseHistoryContext{place->set, place->version, std::nullopt, nullptr};
    }
    const auto *mac = std::get_if<BrowseOrigin::Mac>(&origin.value);
    if (!mac)
        return std::nullopt;
    const QList<MacFolder> folders = m_session.macFolders().folders();
    const auto folder = std::find_if(folders.cbegin(), folders.cend(),
                                     [&](const MacFolder &f) { return f.id == mac->folderID; });
    // Where the folder is comes from the last check on the workers.
    const auto resolved = m_session.sidebar().resolvedMacFolders().constFind(mac->folderID);
    const std::optional<BackupSet> host = macFolderHostSet();
    // Unlike historyPlaces, this does not fall back to the stored path: a folder with no resolved
    // location has no context.
    if (folder == folders.cend() || resolved == m_session.sidebar().resolvedMacFolders().cend() ||
        !host)
        return std::nullopt;
    return BrowseHistoryContext{*host, std::nullopt, BrowseMacSelection{*host, *folder, *resolved},
                                nullptr};
}

std::optional<BrowseHistoryContext> BrowseSearchModel::historyContext(const BrowseOrigin &origin)
{
    std::optional<BrowseHistoryContext> context = resolveHistoryOrigin(origin);
    if (!context)
        return std::nullopt;
    // resolveHistoryOrigin sets either the folder selection or the version, so the version is
    // present whenever the selection is not.
    context->browser = context->macSelection ? historyBrowser(context->macSelection->url, true)
                                             : historyBrowser(context->version->url, false);
    return context;
}

// The place is looked up before anything moves, so an origin that is no longer listed, or is of
// another kind, leaves the search and the location untouched.
void BrowseSearchModel::showInFolder(const BrowseOrigin &origin)
{
    QString relativePath;
    if (const auto *backup = std::get_if<BrowseOrigin::Backup>(&origin.value)) {
        const std::optional<BrowseHistory::VersionPlace> place = BrowseHistory::findVersion(
            backup->setFolder, backup->versionFolder, m_session.availableSets());
        if (!place)
            return;
        m_session.sidebar().toggleSetExpanded(true, place->set.id);
        m_session.selectVersion(place->version, place->set);
        relativePath = backup->relativePath;
    } else if (const auto *mac = std::get_if<BrowseOrigin::Mac>(&origin.value)) {
        const QList<MacFolder> folders = m_session.macFolders().folders();
        const auto folder = std::find_if(folders.cbegin(), folders.cend(),
                                         [&](const MacFolder &f) { return f.id == mac->folderID; });
        const std::optional<BackupSet> host = macFolderHostSet();
        if (folder == folders.cend() || !host)
            return;
        m_session.sidebar().toggleSetExpanded(true, host->id);
        m_session.openMacFolder(*folder, *host);
        relativePath = mac->relativePath;
    } else {
        return;
    }
    // Has to run before the cursor is placed: leaving the history filter clears a selection on one
    // of its files, and the file shown here can be that one.
    resetSearch();
    if (!m_session.browser())
        return;
    const QPointer<BrowseSearchModel> self(this);
    BrowseHistory::showInTree(
        *m_session.browser(), relativePath,
        [self]() -> BackupBrowserViewModel * { return self ? self->m_session.browser() : nullptr; },
        [self](const BrowseHistory::TreePlace &place) {
            if (!self)
                return;
            // The folders are entered even when the file itself was not found; the cursor moves
            // only with a file, and after the path.
            self->m_session.setPath(place.folders);
            if (place.file)
                self->m_session.moveCursor(*place.file);
        });
}

} // namespace quillo
