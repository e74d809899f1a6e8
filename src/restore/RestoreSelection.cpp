// What is restored: the version's folders, the sub-paths of folders not taken whole, and single
// songs with the samples they use.
#include "core/FinderOrder.h"
#include "core/M8SongParser.h"
#include "core/PathRules.h"
#include "core/UnicodeText.h"
#include "restore/Log.h"
#include "restore/RestoreScope.h"
#include "restore/RestoreViewModel.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <set>

namespace quillo {

namespace {

const QString kSongsFolder = QStringLiteral("Songs");
const QString kSamplesFolder = QStringLiteral("Samples");

// The top-level folders of a version (links to folders too, hidden ones left out) in restore
// order; nothing when the folder is missing or unreadable. Blocking.
std::optional<QStringList> versionFolderNames(const QString &versionFolder)
{
    const QDir folder(versionFolder);
    if (!folder.exists() || !QFileInfo(versionFolder).isReadable())
        return std::nullopt;
    return sortedRestorePaths(folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot));
}

} // namespace

void RestoreViewModel::selectVersion(const BackupVersion &version)
{
    setSelectedVersion(version);
    resetSelectionOptions();
    cancel(m_folderSizeTask);
    m_availableFolders.clear();
    Q_EMIT availableFoldersChanged();
    m_folderSizesLoaded = false;
    Q_EMIT folderSizesLoadedChanged();
    // Until the version is known, a selection that may pull in samples cannot go on.
    m_isLoadingSongs = true;
    Q_EMIT isLoadingSongsChanged();
    setStepValue(Step::at(Step::Kind::selectFolders));

    const ModelWorkers::Poster post = m_workers.poster();
    // `this` only travels to the posts, which run while the model lives.
    m_versionTask = startTask([this, post, version](std::stop_token stop) {
        const bool isM8 = looksLikeM8Card(version.url);
        const std::optional<QStringList> names = versionFolderNames(version.url);
        post([this, stop, version, isM8, names] {
            if (stop.stop_requested() || !m_selectedVersion ||
                m_selectedVersion->url != version.url)
                return;
            m_versionTask.reset();
            m_isM8Version = isM8;
            Q_EMIT isM8VersionChanged();
            applyFolders(version.url, names);
            if (isM8) {
                loadSongs(version);
            } else {
                m_isLoadingSongs = false;
                Q_EMIT isLoadingSongsChanged();
            }
        });
    });
}

void RestoreViewModel::loadFolders(const BackupVersion &version)
{
    const ModelWorkers::Poster post = m_workers.poster();
    const QString versionFolder = version.url;
    startTask([this, post, versionFolder](std::stop_token stop) {
        const std::optional<QStringList> names = versionFolderNames(versionFolder);
        post([this, stop, versionFolder, names] {
            if (!stop.stop_requested() && m_selectedVersion &&
                m_selectedVersion->url == versionFolder)
                applyFolders(versionFolder, names);
        });
    });
}

void RestoreViewModel::applyFolders(const QString &versionFolder,
                                    const std::optional<QStringList> &names)
{
    if (!names) {
        m_availableFolders.clear();
        Q_EMIT availableFoldersChanged();
        return;
    }
    QList<FolderSelection> folders;
    QStringList locations;
    for (const QString &name : *names) {
        FolderSelection row;
        row.name = name;
        row.selected = true;
        row.relativePath = name;
        folders.append(row);
        locations.append(versionFolder + u'/' + name);
    }
    m_availableFolders = folders;
    Q_EMIT availableFoldersChanged();
    m_folderSizesLoaded = false;
    Q_EMIT folderSizesLoadedChanged();
    startFolderSizes(versionFolder, locations);
}

void RestoreViewModel::loadSongs(const BackupVersion &version)
{
    cancel(m_songLoadTask);
    m_availableSongs.clear();
    m_songSamples.clear();
    Q_EMIT availableSongsChanged();
    m_isLoadingSongs = true;
    Q_EMIT isLoadingSongsChanged();
    startSongListing(version.url + u'/' + kSongsFolder, version.url);
}

void RestoreViewModel::toggleFolder(const QUuid &id)
{
    const auto folder = std::find_if(m_availableFolders.begin(), m_availableFolders.end(),
                                     [&id](const FolderSelection &f) { return f.id == id; });
    if (folder == m_availableFolders.end())
        return;
    folder->selected = !folder->selected;
    const bool selected = folder->selected;
    const QString name = folder->name;
    Q_EMIT availableFoldersChanged();
    if (name == kSongsFolder && m_isM8Version) {
        if (selected) {
            m_songsRestoreMode = SongsRestoreMode::fullFolder;
            Q_EMIT songsRestoreModeChanged();
        }
        return;
    }
    if (!selected)
        loadFolderChildren(name);
}

void RestoreViewModel::setAllFolders(bool selected)
{
    for (FolderSelection &folder : m_availableFolders)
        folder.selected = selected;
    Q_EMIT availableFoldersChanged();
    m_songsRestoreMode = SongsRestoreMode::fullFolder;
    Q_EMIT songsRestoreModeChanged();
}

void RestoreViewModel::toggleSong(const QUuid &id)
{
    const auto song = std::find_if(m_availableSongs.begin(), m_availableSongs.end(),
                                   [&id](const SongItem &s) { return s.id == id; });
    if (song == m_availableSongs.end())
        return;
    song->selected = !song->selected;
    Q_EMIT availableSongsChanged();
}

void RestoreViewModel::setAllSongs(bool selected)
{
    for (SongItem &song : m_availableSongs)
        song.selected = selected;
    Q_EMIT availableSongsChanged();
}

void RestoreViewModel::loadFolderChildren(const QString &parentPath)
{
    if (!m_selectedVersion || (parentPath == kSongsFolder && m_isM8Version) ||
        m_folderChildren.contains(parentPath) || m_loadingFolderChildren.contains(parentPath))
        return;
    QSet<QString> loading = m_loadingFolderChildren;
    loading.insert(parentPath);
    setLoadingFolderChildren(loading);

    const QString versionFolder = m_selectedVersion->url;
    const ModelWorkers::Poster post = m_workers.poster();
    startTask([this, post, versionFolder, parentPath](std::stop_token) {
        const QFileInfoList entries =
            QDir(versionFolder + u'/' + parentPath)
                .entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot);
        QList<RestoreSubpathSelection> children;
        for (const QFileInfo &entry : entries) {
            if (!entry.exists() || (!entry.isDir() && !entry.isFile()))
                continue;
            RestoreSubpathSelection child;
            child.name = entry.fileName();
            child.relativePath = entry.filePath().mid(versionFolder.size() + 1);
            child.isDirectory = entry.isDir();
            child.size = entry.isFile() ? std::optional(entry.size()) : std::nullopt;
            children.append(child);
        }
        const QCollator collator = finderCollator();
        std::stable_sort(children.begin(), children.end(),
                         [&collator](const auto &a, const auto &b) {
                             if (a.isDirectory != b.isDirectory)
                                 return a.isDirectory;
                             return collator.compare(a.name, b.name) < 0;
                         });
        post([this, versionFolder, parentPath, children] {
            // A listing that ends after another version was chosen belongs to no list now.
            if (!m_selectedVersion || m_selectedVersion->url != versionFolder ||
                !m_loadingFolderChildren.contains(parentPath))
                return;
            m_folderChildren.insert(parentPath, children);
            Q_EMIT folderChildrenChanged();
            QSet<QString> stillLoading = m_loadingFolderChildren;
            stillLoading.remove(parentPath);
            setLoadingFolderChildren(stillLoading);
        });
    });
}

void RestoreViewModel::toggleSubpath(const QString &parentPath, const QUuid &childID)
{
    const auto entry = m_folderChildren.find(parentPath);
    if (entry == m_folderChildren.end())
        return;
    const auto child = std::find_if(entry->begin(), entry->end(),
                                    [&childID](const auto &c) { return c.id == childID; });
    if (child == entry->end())
        return;
    child->selected = !child->selected;
    Q_EMIT folderChildrenChanged();
}

void RestoreViewModel::setFolderAndChildren(const QString &path, bool selected)
{
    const auto folder = std::find_if(m_availableFolders.begin(), m_availableFolders.end(),
                                     [&path](const FolderSelection &f) { return f.key() == path; });
    if (folder != m_availableFolders.end()) {
        folder->selected = selected;
        Q_EMIT availableFoldersChanged();
    }
    const auto entry = m_folderChildren.find(path);
    if (entry == m_folderChildren.end())
        return;
    for (RestoreSubpathSelection &child : *entry)
        child.selected = selected;
    Q_EMIT folderChildrenChanged();
}

void RestoreViewModel::setRestoreMode(RestoreMode mode)
{
    m_restoreMode = mode;
    Q_EMIT restoreModeChanged();
    if (mode == RestoreMode::fullBackup) {
        m_songsRestoreMode = SongsRestoreMode::fullFolder;
        Q_EMIT songsRestoreModeChanged();
    }
}

void RestoreViewModel::setSongsRestoreMode(SongsRestoreMode mode)
{
    m_songsRestoreMode = mode;
    Q_EMIT songsRestoreModeChanged();
}

// ---- derived values -----------------------------------------------------------------------------

QStringList RestoreViewModel::selectedFolderNames() const
{
    QStringList names;
    for (const FolderSelection &folder : m_availableFolders)
        if (folder.selected)
            names.append(folder.name);
    return names;
}

QStringList RestoreViewModel::selectedFolderPaths() const
{
    QStringList paths;
    for (const FolderSelection &folder : m_availableFolders)
        if (folder.selected)
            paths.append(folder.key());
    return paths;
}

QStringList RestoreViewModel::selectedRestorePaths() const
{
    QStringList paths;
    const std::function<void(const QString &)> walk = [&](const QString &parent) {
        const auto entry = m_folderChildren.constFind(parent);
        if (entry == m_folderChildren.constEnd())
            return;
        for (const RestoreSubpathSelection &child : *entry) {
            if (child.selected)
                paths.append(child.relativePath);
            else if (child.isDirectory)
                walk(child.relativePath);
        }
    };
    QSet<QString> seen;
    for (const FolderSelection &folder : m_availableFolders) {
        if (folder.selected || seen.contains(folder.name))
            continue;
        seen.insert(folder.name);
        walk(folder.name);
    }
    return sortedRestorePaths(paths);
}

bool RestoreViewModel::restoresIndividualSongs() const
{
    return m_isM8Version && m_restoreMode == RestoreMode::folders &&
           !selectedFolderNames().contains(kSongsFolder) &&
           m_songsRestoreMode == SongsRestoreMode::individual;
}

bool RestoreViewModel::autoIncludesReferencedSamples() const
{
    if (!m_isM8Version || m_restoreMode != RestoreMode::folders)
        return false;
    const QStringList names = selectedFolderNames();
    return !names.contains(kSamplesFolder) &&
           (names.contains(kSongsFolder) || restoresIndividualSongs());
}

int RestoreViewModel::selectedSongs() const
{
    return static_cast<int>(std::count_if(m_availableSongs.begin(), m_availableSongs.end(),
                                          [](const SongItem &s) { return s.selected; }));
}

bool RestoreViewModel::hasSelectedSong() const
{
    return selectedSongs() > 0;
}

QStringList RestoreViewModel::selectedSongNames() const
{
    QStringList names;
    for (const SongItem &song : m_availableSongs)
        if (song.selected)
            names.append(song.name);
    return names;
}

QStringList RestoreViewModel::selectedSongPaths() const
{
    QStringList paths;
    for (const SongItem &song : m_availableSongs)
        if (song.selected)
            paths.append(song.relativePath);
    return paths;
}

QList<SongItem> RestoreViewModel::songsBeingRestored() const
{
    if (m_restoreMode == RestoreMode::fullBackup || !m_isM8Version)
        return {};
    if (selectedFolderNames().contains(kSongsFolder))
        return m_availableSongs;
    if (restoresIndividualSongs()) {
        QList<SongItem> songs;
        for (const SongItem &song : m_availableSongs)
            if (song.selected)
                songs.append(song);
        return songs;
    }
    return {};
}

QList<SongItem> RestoreViewModel::songsWithReferencedSamples() const
{
    if (m_restoreMode != RestoreMode::folders || selectedFolderNames().contains(kSamplesFolder))
        return {};
    return songsBeingRestored();
}

QStringList RestoreViewModel::referencedSamplePaths() const
{
    QStringList paths;
    for (const SongItem &song : songsWithReferencedSamples()) {
        for (const QString &reference : song.samplePaths) {
            // A damaged or crafted song must not stop the other songs' restore.
            if (const std::optional<QString> relative = PathRules::rootRelative(reference))
                paths.append(*relative);
            else
                qCWarning(lcRestore) << "Leaving out sample reference" << reference << "of"
                                     << song.relativePath << "(not a path inside the backup)";
        }
    }
    paths.sort();
    paths.removeDuplicates();
    return paths;
}

ResolvedReferences RestoreViewModel::referencedSamples() const
{
    using PathSet = std::set<QString, UnicodeText::ScalarOrder>;
    PathSet found;
    PathSet missing;
    PathSet unsafe;
    for (const SongItem &song : songsWithReferencedSamples()) {
        const ResolvedReferences samples = m_songSamples.value(song.id);
        found.insert(samples.found.begin(), samples.found.end());
        missing.insert(samples.missing.begin(), samples.missing.end());
        unsafe.insert(samples.unsafe.begin(), samples.unsafe.end());
    }
    const auto list = [](const PathSet &paths) { return QStringList(paths.begin(), paths.end()); };
    return {list(found), list(missing), list(unsafe)};
}

QStringList RestoreViewModel::chosenRestorePaths() const
{
    QStringList paths = selectedFolderPaths() + selectedRestorePaths();
    if (restoresIndividualSongs())
        paths += selectedSongPaths();
    return sortedRestorePaths(paths);
}

QStringList RestoreViewModel::restoreScopePaths() const
{
    return sortedRestorePaths(chosenRestorePaths() + referencedSamplePaths());
}

bool RestoreViewModel::canProceedFromFolders() const
{
    if (m_restoreMode == RestoreMode::fullBackup)
        return true;
    if (autoIncludesReferencedSamples() && m_isLoadingSongs)
        return false;
    if (std::any_of(m_availableFolders.begin(), m_availableFolders.end(),
                    [](const FolderSelection &f) { return f.selected; }))
        return true;
    if (!selectedRestorePaths().isEmpty())
        return true;
    if (restoresIndividualSongs() && !m_availableSongs.isEmpty())
        return hasSelectedSong();
    return false;
}

} // namespace quillo
