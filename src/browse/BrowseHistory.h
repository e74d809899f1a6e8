#pragma once

#include "browse/BackupBrowserViewModel.h"
#include "browse/BrowseTypes.h"
#include "browse/FileNode.h"
#include "core/BackupSet.h"
#include "core/MountTable.h"
#include "samples/SampleEditStore.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <unordered_map>

namespace quillo {

// The history of edited samples in the browse tab: where each file comes from, the label and
// search path that follow from it, the search of the history filter, the browsers opened for
// history places and showing a file in its folder. The file-system work (availability, sizes)
// is in plain blocking functions for a worker; the browser cache and showInTree live on the
// GUI thread.
namespace BrowseHistory {

// Where a file lies, and one file with a saved edit as the history filter lists it.
using Origin = BrowseOrigin;
using Entry = BrowseHistoryEntry;

// One of the user's own folders: its id, its stored path and where it lies now (its resolved
// place, else the stored path).
struct FolderPlace {
    QUuid id;
    QString path;
    QString root;
};

// What origins and labels are told from: a snapshot of the session's places, safe to copy to
// a worker.
struct Places {
    QString generatedFolder; // GeneratedAudioStore's folder
    QString cachesFolder;    // the application's caches folder
    QString backupBase;      // the backup base folder
    // Samples taken out of modules and files unpacked from archives.
    std::function<bool(const QString &path)> isExtracted;
    QList<FolderPlace> folders; // in the folder store's order
    QList<BackupSet> availableSets;
    QString mountInfoPath = MountTable::kMountInfoPath;
};

// The most hits of the history filter.
constexpr qsizetype kHistoryLimit = 100;
// The most browsers kept for history places besides the shown one.
constexpr qsizetype kBrowserCacheSize = 3;

// Where the file at `path` lies, by the first rule that holds: in the generated folder; an
// extracted file or one in the caches folder (archive); in a published version, "backup-…"
// directly inside a set folder whose name does not begin with "." (backup); inside one of the
// folders, the first in order (mac); else elsewhere. Pure text, after standardizing.
Origin originOfURL(const QString &path, const Places &places);

// The upper-case source text of an origin: "NOT FOUND", "NOT MOUNTED", else the set's volume
// name (or folder name) with the version's date, "FOLDER · " and the folder's name,
// "GENERATED", "ARCHIVE" or "THIS COMPUTER".
QString sourceLabel(const Origin &origin, SampleEditStore::Availability availability,
                    const Places &places);

// The entry of the file at `path`, saved at `savedAt`: its availability, its size when present
// (0 when it cannot be read) and its origin. Blocking.
Entry makeHistoryEntry(const QString &path, const QDateTime &savedAt, const Places &places);

// The edited files (`recentEdits`, newest first) whose search path holds every word of
// `query`, folded as the tree search folds; at most kHistoryLimit. Blocking; the hits so far
// once `stop` fires.
QList<Entry> searchHistory(const QList<QPair<QString, QDateTime>> &recentEdits,
                           const QString &query, const Places &places, std::stop_token stop = {});

struct VersionPlace {
    BackupSet set;
    BackupVersion version;
};

// The first listed set with folder name `setFolder` and its first version with folder name
// `versionFolder`; nothing when either is missing.
std::optional<VersionPlace> findVersion(const QString &setFolder, const QString &versionFolder,
                                        const QList<BackupSet> &availableSets);

// The set the user's folders are shown under: `candidate` (the selected one) unless it is
// another card's, else the first listed set that is not; nothing without folders.
std::optional<BackupSet> macFolderHostSet(const std::optional<BackupSet> &candidate,
                                          const QList<BackupSet> &availableSets,
                                          const QSet<QString> &otherCardSetNames, bool hasFolders);

// Browsers of history places other than the one the session shows, at most
// kBrowserCacheSize; the least recently asked for goes first. GUI thread.
class BrowserCache
{
public:
    // Makes the browser of the version or folder at `url` (starting its reading).
    using Make = std::function<std::unique_ptr<BackupBrowserViewModel>(const QString &url,
                                                                       bool isMacFolder)>;

    explicit BrowserCache(Make make);
    ~BrowserCache();

    // `shown` when it shows `url`; else the cached browser of `url`, else a new one.
    BackupBrowserViewModel *browser(const QString &url, bool isMacFolder,
                                    BackupBrowserViewModel *shown);
    // The cached places, least recently asked for first.
    const QStringList &order() const { return m_order; }
    void clear();

private:
    Make m_make;
    std::unordered_map<QString, std::unique_ptr<BackupBrowserViewModel>> m_browsers;
    QStringList m_order;
};

// Where a file lies in a tree: its folders from the top down and the file among the last
// one's nodes (nothing when no file of that name is there).
struct TreePlace {
    QList<FileNode> folders;
    std::optional<FileNode> file;
};

// The place of `relativePath` in `roots`: folders matched by exact name; nothing when a folder
// is missing.
std::optional<TreePlace> treePlace(const QList<FileNode> &roots, const QString &relativePath);

// Reads `browser`'s whole tree, then hands `place` the file's place, unless the browser that
// `shown` answers by then has another root, or a folder is missing. GUI thread.
void showInTree(BackupBrowserViewModel &browser, const QString &relativePath,
                std::function<BackupBrowserViewModel *()> shown,
                std::function<void(const TreePlace &place)> place);

} // namespace BrowseHistory

} // namespace quillo
