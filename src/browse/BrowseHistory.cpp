/*
 * Turns the paths of edited samples into labelled, searchable history entries and finds the way
 * back from an entry to its version, browser and tree node. searchHistory builds each entry
 * through makeHistoryEntry, which asks originOfURL for the origin first, because both the search
 * path and the label depend on it. These functions work on the Places snapshot they are given and
 * keep nothing. BrowserCache is the one part with state: a map that owns browsers and a list of
 * the same keys in order of use, which have to change together.
 */
#include "browse/BrowseHistory.h"

#include "backup/BackupRepository.h"
#include "browse/BrowseSearch.h"
#include "core/PathRules.h"
#include "core/UnicodeText.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace quillo::BrowseHistory {

namespace {

using Availability = SampleEditStore::Availability;

// `path` below `root` (standardized), without the leading "/"; nothing when it is not below.
std::optional<QString> below(const QString &path, const QString &root)
{
    // `path` must already be standardized, because the root's standardized length is cut off its
    // front. The root itself gives an empty string, which is a match and not the same as nothing.
    if (root.isEmpty() || !PathRules::isAtOrBelow(path, root))
        return std::nullopt;
    QString rest = path.mid(SampleEditStore::standardized(root).size());
    if (rest.startsWith(u'/'))
        rest.remove(0, 1);
    return rest;
}

// An empty root stands for a place that is not set and holds no file.
bool isUnder(const QString &path, const QString &root)
{
    return !root.isEmpty() && PathRules::isAtOrBelow(path, root);
}

// A published version: a "backup-" folder directly inside a set folder that is not hidden.
std::optional<Origin> backupOrigin(const QString &rest)
{
    const QStringList parts = rest.split(u'/', Qt::SkipEmptyParts);
    // Three parts are the least that name a file in a version: "SetA/backup-1/Songs/k.wav" gives
    // the set, the version and "Songs/k.wav", while "SetA/backup-1" alone is no backup origin.
    if (parts.size() < 3 || parts[0].startsWith(u'.') ||
        !parts[1].startsWith(BackupRepository::kVersionPrefix))
        return std::nullopt;
    return Origin::backup(parts[0], parts[1], parts.mid(2).join(u'/'));
}

QString fileName(const QString &path)
{
    return path.section(u'/', -1);
}

} // namespace

Origin originOfURL(const QString &path, const Places &places)
{
    // Standardized once here, since below() relies on it. The order of the tests decides where
    // places overlap: a generated file inside a user's folder still counts as generated.
    const QString p = SampleEditStore::standardized(path);
    if (isUnder(p, places.generatedFolder))
        return {BrowseOrigin::Generated{}};
    if ((places.isExtracted && places.isExtracted(p)) || isUnder(p, places.cachesFolder))
        return {BrowseOrigin::Archive{}};
    // A path in the backup base but outside a published version is not settled here; it goes on to
    // the user's folders and may end as elsewhere.
    if (const std::optional<QString> rest = below(p, places.backupBase))
        if (const std::optional<Origin> origin = backupOrigin(*rest))
            return *origin;
    for (const FolderPlace &folder : places.folders)
        if (const std::optional<QString> rest = below(p, folder.root))
            return Origin::mac(folder.id, *rest);
    return {BrowseOrigin::Elsewhere{}};
}

QString sourceLabel(const Origin &origin, Availability availability, const Places &places)
{
    // Availability comes before origin, so a missing file shows that it is missing and not where
    // it used to lie.
    if (availability == Availability::notFound)
        return QStringLiteral("NOT FOUND");
    if (availability == Availability::notMounted)
        return QStringLiteral("NOT MOUNTED");
    if (const auto *backup = std::get_if<BrowseOrigin::Backup>(&origin.value)) {
        const auto set =
            std::find_if(places.availableSets.cbegin(), places.availableSets.cend(),
                         [&](const BackupSet &s) { return s.folderName == backup->setFolder; });
        // The set may be gone from the list while its files still stand in the history; the folder
        // name kept in the origin is then all there is to show.
        if (set == places.availableSets.cend())
            return backup->setFolder.toUpper();
        QString label = set->volumeName.toUpper();
        const auto version =
            std::find_if(set->versions.cbegin(), set->versions.cend(), [&](const BackupVersion &v) {
                return v.folderName == backup->versionFolder;
            });
        // Without a listed version or a readable date the label stays at the volume name alone.
        if (version != set->versions.cend() && version->date)
            label += QStringLiteral(" · ") +
                     version->date->toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
        return label;
    }
    if (const auto *mac = std::get_if<BrowseOrigin::Mac>(&origin.value)) {
        const auto folder =
            std::find_if(places.folders.cbegin(), places.folders.cend(),
                         [&](const FolderPlace &f) { return f.id == mac->folderID; });
        // cleanPath drops a trailing "/", after which fileName would otherwise find nothing:
        // "/home/u/Loops/" gives "LOOPS".
        const QString name = folder == places.folders.cend()
                                 ? QStringLiteral("FOLDER")
                                 : fileName(QDir::cleanPath(folder->path)).toUpper();
        return QStringLiteral("FOLDER · ") + name;
    }
    if (std::holds_alternative<BrowseOrigin::Generated>(origin.value))
        return QStringLiteral("GENERATED");
    if (std::holds_alternative<BrowseOrigin::Archive>(origin.value))
        return QStringLiteral("ARCHIVE");
    return QStringLiteral("THIS COMPUTER");
}

Entry makeHistoryEntry(const QString &path, const QDateTime &savedAt, const Places &places)
{
    Entry entry;
    entry.availability = SampleEditStore::availability(path, places.mountInfoPath);
    entry.node.url = path;
    entry.node.name = fileName(path);
    // Size is read only for a file found present, so the disk is not asked again about one that is
    // missing or not mounted.
    if (entry.availability == Availability::present) {
        const QFileInfo info(path);
        entry.node.fileSize = info.isFile() ? info.size() : 0;
    }
    entry.savedAt = savedAt;
    entry.origin = originOfURL(path, places);
    // The relative path lets folder names inside the version or folder match a search, but not the
    // set, the version or where the folder lies. Other origins are found by file name only.
    if (const auto *backup = std::get_if<BrowseOrigin::Backup>(&entry.origin.value))
        entry.searchPath = backup->relativePath;
    else if (const auto *mac = std::get_if<BrowseOrigin::Mac>(&entry.origin.value))
        entry.searchPath = mac->relativePath;
    else
        entry.searchPath = entry.node.name;
    entry.sourceLabel = sourceLabel(entry.origin, entry.availability, places);
    return entry;
}

QList<Entry> searchHistory(const QList<QPair<QString, QDateTime>> &recentEdits,
                           const QString &query, const Places &places, std::stop_token stop)
{
    const QStringList terms = BrowseSearch::searchTerms(query);
    QList<Entry> matches;
    for (const auto &[path, savedAt] : recentEdits) {
        // The limit counts hits, not edits looked at. It is tested before the next entry is made,
        // as making one reaches the file system.
        if (matches.size() == kHistoryLimit || stop.stop_requested())
            break;
        Entry entry = makeHistoryEntry(path, savedAt, places);
        const QString key = UnicodeText::folded(entry.searchPath);
        // Each term may match anywhere in the path and in any order; with no terms all_of is true
        // and every edit is a hit.
        if (std::all_of(terms.cbegin(), terms.cend(),
                        [&](const QString &term) { return key.contains(term); }))
            matches.append(std::move(entry));
    }
    return matches;
}

std::optional<VersionPlace> findVersion(const QString &setFolder, const QString &versionFolder,
                                        const QList<BackupSet> &availableSets)
{
    const auto set = std::find_if(availableSets.cbegin(), availableSets.cend(),
                                  [&](const BackupSet &s) { return s.folderName == setFolder; });
    if (set == availableSets.cend())
        return std::nullopt;
    const auto version =
        std::find_if(set->versions.cbegin(), set->versions.cend(),
                     [&](const BackupVersion &v) { return v.folderName == versionFolder; });
    if (version == set->versions.cend())
        return std::nullopt;
    // Holds copies, so the result stays valid when the list changes.
    return VersionPlace{*set, *version};
}

std::optional<BackupSet> macFolderHostSet(const std::optional<BackupSet> &candidate,
                                          const QList<BackupSet> &availableSets,
                                          const QSet<QString> &otherCardSetNames, bool hasFolders)
{
    if (!hasFolders)
        return std::nullopt;
    // The candidate is returned as given, without looking for it in availableSets.
    if (candidate && !otherCardSetNames.contains(candidate->folderName))
        return candidate;
    const auto set =
        std::find_if(availableSets.cbegin(), availableSets.cend(),
                     [&](const BackupSet &s) { return !otherCardSetNames.contains(s.folderName); });
    if (set == availableSets.cend())
        return std::nullopt;
    return *set;
}

BrowserCache::BrowserCache(Make make) : m_make(std::move(make))
{}

BrowserCache::~BrowserCache()
{
    // Goes through clear() so that the browsers are handed to releaseWhenCopyEnds and not
    // destroyed along with the map.
    clear();
}

BackupBrowserViewModel *BrowserCache::browser(const QString &url, bool isMacFolder,
                                              BackupBrowserViewModel *shown)
{
    const QString key = SampleEditStore::standardized(url);
    // The shown browser belongs to the caller; it neither enters the cache nor changes the order
    // of use.
    if (shown && SampleEditStore::standardized(shown->versionURL()) == key)
        return shown;
    // Moves the key to the end, the most recently used place, whether or not its browser is cached
    // yet.
    m_order.removeAll(key);
    m_order.append(key);
    if (const auto cached = m_browsers.find(key); cached != m_browsers.end())
        return cached->second.get();
    BackupBrowserViewModel *made = (m_browsers[key] = m_make(url, isMacFolder)).get();
    // The key just asked for is last, so it is not the one evicted: with A, B, C cached, asking
    // for D drops A. The cache owns what it returns, so a pointer from an earlier call may be gone
    // after this loop.
    while (m_order.size() > kBrowserCacheSize) {
        const auto oldest = m_browsers.find(m_order.takeFirst());
        // If m_make threw earlier, its key is in m_order without a browser; taking it off the list
        // is enough.
        if (oldest == m_browsers.end())
            continue;
        // Ownership moves out first, so the erase below removes only an empty pointer.
        BackupBrowserViewModel::releaseWhenCopyEnds(std::move(oldest->second));
        m_browsers.erase(oldest);
    }
    return made;
}

void BrowserCache::clear()
{
    for (auto &cached : m_browsers)
        BackupBrowserViewModel::releaseWhenCopyEnds(std::move(cached.second));
    m_browsers.clear();
    m_order.clear();
}

std::optional<TreePlace> treePlace(const QList<FileNode> &roots, const QString &relativePath)
{
    // The last part is taken as the file: "Songs/Kits/a.wav" looks up the folders Songs and Kits,
    // and "a.wav" alone gives an empty chain, so the roots are searched.
    QStringList parts = relativePath.split(u'/', Qt::SkipEmptyParts);
    const QString file = parts.isEmpty() ? QString() : parts.takeLast();
    std::optional<QList<FileNode>> folders = BrowseSearch::folderChain(roots, parts.join(u'/'));
    if (!folders)
        return std::nullopt;
    TreePlace place{*folders, std::nullopt};
    // The conditional yields a temporary list, which this const reference keeps alive to the end
    // of the function. A folder without children counts as empty.
    const QList<FileNode> &level =
        folders->isEmpty() ? roots : folders->constLast().children.value_or(QList<FileNode>());
    const auto it = std::find_if(level.cbegin(), level.cend(), [&](const FileNode &node) {
        // A folder with the file's name does not match, and neither does an empty path.
        return !node.isDirectory && !file.isEmpty() && node.name == file;
    });
    if (it != level.cend())
        place.file = *it;
    return place;
}

void showInTree(BackupBrowserViewModel &browser, const QString &relativePath,
                std::function<BackupBrowserViewModel *()> shown,
                std::function<void(const TreePlace &place)> place)
{
    // Kept as text so that the callback does not touch `browser`, which may have been replaced by
    // the time the tree is read.
    const QString root = browser.versionURL();
    browser.loadTree([root, relativePath, current = std::move(shown),
                      onPlace = std::move(place)](const QList<FileNode> &roots) {
        // Asked again on arrival: if the user has moved on to another root or to none, the late
        // result is dropped.
        const BackupBrowserViewModel *now = current();
        if (!now || now->versionURL() != root)
            return;
        if (const std::optional<TreePlace> found = treePlace(roots, relativePath))
            onPlace(*found);
    });
}

} // namespace quillo::BrowseHistory
