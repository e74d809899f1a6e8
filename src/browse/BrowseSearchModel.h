#pragma once

#include "browse/BrowseHistory.h"
#include "browse/BrowseSearch.h"
#include "browse/BrowseTypes.h"
#include "browse/FileNode.h"
#include "core/BackupSet.h"
#include "core/Clock.h"
#include "core/ModelWorkers.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>
#include <optional>
#include <stop_token>

namespace quillo {

class BackupBrowserViewModel;
class BrowseSessionViewModel;

// The browse tab's search and history: the query, filter and scope, the hits of the shown tree
// or of the edited files, the kept browsers of history places, and the ways from a hit back to
// where it lies. Made and owned by the browse session, whose tree and path it searches and whose
// location it moves to show a hit. GUI thread; the matching runs on its workers.
class BrowseSearchModel : public QObject
{
    Q_OBJECT

public:
    BrowseSearchModel(BrowseSessionViewModel &session, Clock &clock, QObject *parent = nullptr);
    ~BrowseSearchModel() override;

    const QString &searchQuery() const { return m_searchQuery; }
    BrowseSearchFilter searchFilter() const { return m_searchFilter; }
    BrowseSearchScope searchScope() const { return m_searchScope; }
    const QList<BrowseSearchHit> &searchHits() const { return m_searchHits; }
    bool searchTruncated() const { return m_searchTruncated; }

    // The words of a query: split at white space and "/", empty pieces dropped.
    static QStringList searchTokens(const QString &query);
    // Whether a text has a character outside ASCII (the search folds those words fully).
    static bool hasNonASCII(QStringView text);
    // Whether the list shows search hits: any filter but `all`, or a query with more than white
    // space in it.
    bool isSearching() const;
    // Whether the `unused` filter still waits for the shown tree's sample index.
    bool isIndexing() const;
    // The names of the path joined by "/": what `thisFolder` searches.
    QString pathString() const;
    // A changed query searches again after 0.2 s; the same text does nothing.
    void setSearchQuery(const QString &query);
    // A changed filter searches again at once; leaving `history` drops its entries and
    // browsers, and a selection or cursor on one of its files.
    void setSearchFilter(BrowseSearchFilter filter);
    // A changed scope searches again at once.
    void setSearchScope(BrowseSearchScope scope);
    // Replaces the running search by one for the current query, filter and scope, or clears
    // the hits when there is nothing to search or no tree. Only the newest search publishes,
    // and only while its query, filter and tree are still the shown ones.
    void runSearch(bool debounce);
    // The search of the history filter, off the GUI thread: the newest 100 edited files whose
    // search path holds every word of `query`.
    void searchHistory(const QString &query);
    // Back to no search: no task, the filter `all`, an empty query and no hits.
    void resetSearch();
    // Whether a search waits, reads or matches now.
    bool hasSearchTask() const { return m_searchTask.stop_possible(); }
    // Shows the folder of a tree hit with the hit selected (a folder hit is entered) and ends
    // the search; nothing when its folders are no longer in the tree.
    void openSearchHit(const BrowseSearchHit &hit);
    // The entry behind a history hit.
    std::optional<BrowseHistoryEntry> historyEntry(const QString &url) const;
    // The places history origins and labels are told from, as the session knows them now.
    BrowseHistory::Places historyPlaces() const;
    // The browser of a version or folder of a history hit: the shown one when it shows `url`,
    // else one of the few kept for history places.
    BackupBrowserViewModel *historyBrowser(const QString &url, bool isMacFolder);
    // The kept browsers of history places, least recently asked for first.
    QStringList historyBrowserOrder() const;
    // The set folders of this computer are shown under: the shown one unless it is another
    // card's, else the first listed set that is not; none without folders.
    std::optional<BackupSet> macFolderHostSet() const;
    // Where a history origin can be shown: its set, version or folder and their browser; none
    // for generated, archive and other files and for places no longer listed.
    std::optional<BrowseHistoryContext> historyContext(const BrowseOrigin &origin);
    // The same place without its browser (none is made): what a menu asks before offering it.
    std::optional<BrowseHistoryContext> resolveHistoryOrigin(const BrowseOrigin &origin) const;
    // Shows the version or folder of a backup or folder origin, ends the search, and once the
    // tree is read enters the file's folders with the cursor on it; gives up when the location
    // changed meanwhile or a folder is gone.
    void showInFolder(const BrowseOrigin &origin);

Q_SIGNALS:
    void searchQueryChanged();
    void searchFilterChanged();
    void searchScopeChanged();
    // searchHits or searchTruncated.
    void searchResultsChanged();

private:
    void searchFilterDidChange(BrowseSearchFilter previous);
    // One tree search: the typing delay, the whole tree, the sample index for `unused`, then
    // the matching on a worker; each step ends when a newer search has started.
    void performTreeSearch(bool debounce, QPointer<BackupBrowserViewModel> browser,
                           BrowseSearchFilter filter, const QString &root, const QString &query,
                           const QString &scopePath);
    void matchTree(const QList<FileNode> &roots, BrowseSearch::UnusedTest unused,
                   BrowseSearchFilter filter, const QString &root, const QString &query,
                   const QString &scopePath);
    // Stops the running search; a new one takes the returned generation.
    quint64 restartSearchTask();
    void cancelSearchTask();
    void setSearchResults(QList<BrowseSearchHit> hits, bool truncated);
    void dropHistoryState();

    BrowseSessionViewModel &m_session;
    Clock &m_clock;
    QString m_searchQuery;
    BrowseSearchFilter m_searchFilter = BrowseSearchFilter::all;
    BrowseSearchScope m_searchScope = BrowseSearchScope::wholeBackup;
    QList<BrowseSearchHit> m_searchHits;
    bool m_searchTruncated = false;
    std::stop_source m_searchTask{std::nostopstate};
    quint64 m_searchGeneration = 0;
    Clock::CallId m_searchDelay = 0;
    QHash<QString, BrowseHistoryEntry> m_historyEntries;
    std::unique_ptr<BrowseHistory::BrowserCache> m_historyBrowsers;

    ModelWorkers m_workers{this};
};

} // namespace quillo
