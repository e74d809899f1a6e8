/*
 * Holds what was picked for a restore and derives the request for RestoreOperation from it.
 * Choosing a version starts a worker that checks its layout and lists its top folders; the
 * callback fills the folder rows, starts the size measurement and, for an M8 version, the song
 * listing. Toggles edit those rows in place. The derived values are computed from the rows at each
 * call and end in request(), so no cached selection has to be kept in step. Replacing a selection
 * cancels the tasks that served the old one.
 */
#include "restore/RestoreSelection.h"

#include "backup/BackupRepository.h"
#include "core/Cancellation.h"
#include "core/FinderOrder.h"
#include "core/M8SongParser.h"
#include "core/ModelWorkers.h"
#include "core/PathRules.h"
#include "core/UnicodeText.h"
#include "restore/Log.h"
#include "restore/RestoreScope.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <set>
#include <vector>

namespace quillo {

namespace {

// Both names are compared with folder names exactly, letter case included.
const QString kSongsFolder = QStringLiteral("Songs");
const QString kSamplesFolder = QStringLiteral("Samples");

// The top-level folders of a version (links to folders too, hidden ones left out) in restore
// order; nothing when the folder is missing or unreadable. Blocking.
std::optional<QStringList> versionFolderNames(const QString &versionFolder)
{
    const QDir folder(versionFolder);
    // entryList() gives an empty list for a missing folder as well, so this check is what tells an
    // unreadable version from one without folders.
    if (!folder.exists() || !QFileInfo(versionFolder).isReadable())
        return std::nullopt;
    return sortedRestorePaths(folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot));
}

// Every ".m8s" regular file below `folder`, hidden entries skipped and links not followed.
void collectSongs(const QString &folder, const QString &versionFolder, QList<SongItem> &songs,
                  const std::stop_token &stop)
{
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : entries) {
        // Checked per entry, so a stop also takes effect inside a large folder. The exception
        // leaves `songs` partly filled, and startSongListing() then drops the whole listing.
        throwIfStopped(stop);
        // Skipping links also keeps the recursion from running in circles when a folder links to
        // one of its parents.
        if (entry.isSymLink())
            continue;
        if (entry.isDir()) {
            collectSongs(entry.filePath(), versionFolder, songs, stop);
        } else if (entry.isFile() && entry.suffix().toLower() == u"m8s") {
            SongItem song;
            // Only the last suffix is cut: "mix.v2.m8s" becomes "mix.v2".
            song.name = entry.completeBaseName();
            // Cuts the version folder and the slash after it, so `versionFolder` must not end in a
            // slash. With "/b/v1" (5 characters), "/b/v1/Songs/A.m8s" is cut at 6 and gives
            // "Songs/A.m8s".
            song.relativePath = entry.filePath().mid(versionFolder.size() + 1);
            song.size = entry.size();
            song.selected = true;
            song.samplePaths =
                M8SongParser::samplePaths(entry.filePath(), &song.rejectedSamplePaths);
            songs.append(song);
        }
    }
}

} // namespace

RestoreSelection::RestoreSelection(QObject *parent) : QObject(parent)
{}

RestoreSelection::~RestoreSelection()
{
    m_workers.requestStop();
}

void RestoreSelection::cancel(TaskHandle &task)
{
    // The stop is only a request and the worker may run on for a while; dropping the handle frees
    // the slot for the next task at once.
    if (task)
        task->request_stop();
    task.reset();
}

// ---- choosing -----------------------------------------------------------------------------------

void RestoreSelection::setSelectedVersion(std::optional<BackupVersion> version)
{
    m_selectedVersion = std::move(version);
    Q_EMIT selectedVersionChanged();
}

void RestoreSelection::setLoadingFolderChildren(QSet<QString> paths)
{
    m_loadingFolderChildren = std::move(paths);
    Q_EMIT loadingFolderChildrenChanged();
}

void RestoreSelection::resetOptions()
{
    // The folder rows and their sizes are not part of this reset; clear() and chooseVersion()
    // empty those themselves.
    cancel(m_versionTask);
    cancel(m_songLoadTask);
    m_availableSongs.clear();
    m_songSamples.clear();
    Q_EMIT availableSongsChanged();
    m_isLoadingSongs = false;
    Q_EMIT isLoadingSongsChanged();
    m_songsRestoreMode = SongsRestoreMode::fullFolder;
    Q_EMIT songsRestoreModeChanged();
    m_restoreMode = RestoreMode::fullBackup;
    Q_EMIT restoreModeChanged();
    m_folderChildren.clear();
    Q_EMIT folderChildrenChanged();
    // This also disowns listings still under way: the callback in loadFolderChildren() drops a
    // result whose parent is no longer marked as loading.
    setLoadingFolderChildren({});
}

void RestoreSelection::clearFolders()
{
    m_availableFolders.clear();
    Q_EMIT availableFoldersChanged();
    m_folderSizesLoaded = false;
    Q_EMIT folderSizesLoadedChanged();
    cancel(m_folderSizeTask);
}

void RestoreSelection::chooseTarget(const SDCard &card)
{
    m_selectedTarget = card;
    Q_EMIT selectedTargetChanged();
    // Choices cascade downwards: a new card drops the set, which drops the version, which resets
    // the options. A version picked for another card thus cannot stay selected.
    chooseSet(std::nullopt);
}

void RestoreSelection::chooseSet(const std::optional<BackupSet> &set)
{
    m_selectedSet = set;
    Q_EMIT selectedSetChanged();
    dropVersion();
}

void RestoreSelection::updateSet(const BackupSet &set)
{
    // Swaps the record only. Unlike chooseSet() it keeps the chosen version and the ticks, so it
    // suits a refreshed record of the same set.
    m_selectedSet = set;
    Q_EMIT selectedSetChanged();
}

void RestoreSelection::updateVersion(const BackupVersion &version)
{
    // Keeps folders, songs and modes and starts no listing; chooseVersion() is the call for a
    // different version.
    setSelectedVersion(version);
}

void RestoreSelection::dropVersion()
{
    setSelectedVersion(std::nullopt);
    resetOptions();
}

void RestoreSelection::clear()
{
    m_selectedTarget.reset();
    Q_EMIT selectedTargetChanged();
    m_selectedSet.reset();
    Q_EMIT selectedSetChanged();
    setSelectedVersion(std::nullopt);
    clearFolders();
    resetOptions();
}

void RestoreSelection::chooseVersion(const BackupVersion &version)
{
    setSelectedVersion(version);
    // Has to run before the loading flag is raised below, because it clears that flag.
    resetOptions();
    cancel(m_folderSizeTask);
    m_availableFolders.clear();
    Q_EMIT availableFoldersChanged();
    m_folderSizesLoaded = false;
    Q_EMIT folderSizesLoadedChanged();
    // Until the version is known, a selection that may pull in samples cannot go on.
    m_isLoadingSongs = true;
    Q_EMIT isLoadingSongsChanged();

    struct VersionLook {
        bool isM8 = false;
        std::optional<QStringList> names;
    };
    m_versionTask = startTask(
        [version](std::stop_token) {
            return VersionLook{looksLikeM8Card(version.url), versionFolderNames(version.url)};
        },
        [this, version](const VersionLook &look) {
            // Another version may have been chosen, or none, while the worker was looking.
            // Comparing the folder and not the whole record lets a result through after
            // updateVersion() has refreshed the same version.
            if (!m_selectedVersion || m_selectedVersion->url != version.url)
                return;
            m_isM8Version = look.isM8;
            Q_EMIT isM8VersionChanged();
            // Loading until the folders are there.
            m_versionTask.reset();
            applyFolders(version.url, look.names);
            // For an M8 version the loading flag stays raised until the song listing ends; any
            // other version has no songs to wait for, so it is lowered here.
            if (look.isM8) {
                loadSongs(version);
            } else {
                m_isLoadingSongs = false;
                Q_EMIT isLoadingSongsChanged();
            }
        });
}

void RestoreSelection::applyFolders(const QString &versionFolder,
                                    const std::optional<QStringList> &names)
{
    // An unreadable version ends up with no rows, and since no measurement starts,
    // folderSizesLoaded stays false.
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
        // `locations` holds the full path of each row's folder for the measurement, which later
        // finds the row again by the folder's last name part.
        locations.append(versionFolder + u'/' + name);
    }
    m_availableFolders = folders;
    Q_EMIT availableFoldersChanged();
    m_folderSizesLoaded = false;
    Q_EMIT folderSizesLoadedChanged();
    startFolderSizes(versionFolder, locations);
}

void RestoreSelection::loadSongs(const BackupVersion &version)
{
    cancel(m_songLoadTask);
    m_availableSongs.clear();
    m_songSamples.clear();
    Q_EMIT availableSongsChanged();
    m_isLoadingSongs = true;
    Q_EMIT isLoadingSongsChanged();
    startSongListing(version.url + u'/' + kSongsFolder, version.url);
}

void RestoreSelection::toggleFolder(const QUuid &id)
{
    const auto folder = std::find_if(m_availableFolders.begin(), m_availableFolders.end(),
                                     [&id](const FolderSelection &f) { return f.id == id; });
    if (folder == m_availableFolders.end())
        return;
    folder->selected = !folder->selected;
    // The values are copied before the signal, since a slot could change the list and leave the
    // iterator dangling.
    const bool selected = folder->selected;
    const QString name = folder->name;
    Q_EMIT availableFoldersChanged();
    // The songs of an M8 version have their own list, so the Songs folder never loads children.
    // Ticking it returns to the whole folder; unticking it leaves the songs mode as it was.
    if (name == kSongsFolder && m_isM8Version) {
        if (selected) {
            m_songsRestoreMode = SongsRestoreMode::fullFolder;
            Q_EMIT songsRestoreModeChanged();
        }
        return;
    }
    // An unticked folder can still be restored in part, so its contents are listed at that moment
    // for picking single entries.
    if (!selected)
        loadFolderChildren(name);
}

void RestoreSelection::setAllFolders(bool selected)
{
    for (FolderSelection &folder : m_availableFolders)
        folder.selected = selected;
    Q_EMIT availableFoldersChanged();
    // Holds for unticking as well: after "none", single songs count again only once the individual
    // mode is chosen.
    m_songsRestoreMode = SongsRestoreMode::fullFolder;
    Q_EMIT songsRestoreModeChanged();
}

void RestoreSelection::toggleSong(const QUuid &id)
{
    const auto song = std::find_if(m_availableSongs.begin(), m_availableSongs.end(),
                                   [&id](const SongItem &s) { return s.id == id; });
    if (song == m_availableSongs.end())
        return;
    song->selected = !song->selected;
    Q_EMIT availableSongsChanged();
}

void RestoreSelection::setAllSongs(bool selected)
{
    for (SongItem &song : m_availableSongs)
        song.selected = selected;
    Q_EMIT availableSongsChanged();
}

void RestoreSelection::loadFolderChildren(const QString &parentPath)
{
    // Each parent is listed once per chosen version: a finished listing sits in m_folderChildren
    // and a running one in the loading set. A repeated call would otherwise replace rows that
    // already carry the user's ticks.
    if (!m_selectedVersion || (parentPath == kSongsFolder && m_isM8Version) ||
        m_folderChildren.contains(parentPath) || m_loadingFolderChildren.contains(parentPath))
        return;
    QSet<QString> loading = m_loadingFolderChildren;
    loading.insert(parentPath);
    setLoadingFolderChildren(loading);

    const QString versionFolder = m_selectedVersion->url;
    m_workers.run(
        [versionFolder, parentPath](std::stop_token) {
            const QFileInfoList entries =
                QDir(versionFolder + u'/' + parentPath)
                    .entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot);
            QList<RestoreSubpathSelection> children;
            for (const QFileInfo &entry : entries) {
                // exists() follows links, so a link whose target is gone is left out, as is
                // anything that is neither a folder nor a regular file.
                if (!entry.exists() || (!entry.isDir() && !entry.isFile()))
                    continue;
                RestoreSubpathSelection child;
                child.name = entry.fileName();
                child.relativePath = entry.filePath().mid(versionFolder.size() + 1);
                child.isDirectory = entry.isDir();
                // A folder gets no size, which keeps "not measured" apart from an empty file's 0.
                child.size = entry.isFile() ? std::optional(entry.size()) : std::nullopt;
                children.append(child);
            }
            const QCollator collator = finderCollator();
            // Folders come before files, and each group is in the collator's order; names it ranks
            // as equal keep the order of the directory listing.
            std::stable_sort(children.begin(), children.end(),
                             [&collator](const auto &a, const auto &b) {
                                 if (a.isDirectory != b.isDirectory)
                                     return a.isDirectory;
                                 return collator.compare(a.name, b.name) < 0;
                             });
            return children;
        },
        [this, versionFolder, parentPath](const QList<RestoreSubpathSelection> &children) {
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
}

void RestoreSelection::toggleSubpath(const QString &parentPath, const QUuid &childID)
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

void RestoreSelection::setFolderAndChildren(const QString &path, bool selected)
{
    const auto folder = std::find_if(m_availableFolders.begin(), m_availableFolders.end(),
                                     [&path](const FolderSelection &f) { return f.key() == path; });
    if (folder != m_availableFolders.end()) {
        folder->selected = selected;
        Q_EMIT availableFoldersChanged();
    }
    const auto entry = m_folderChildren.find(path);
    // A folder whose contents were never listed has no entry, so only its own tick changes.
    if (entry == m_folderChildren.end())
        return;
    for (RestoreSubpathSelection &child : *entry)
        child.selected = selected;
    Q_EMIT folderChildrenChanged();
}

void RestoreSelection::setRestoreMode(RestoreMode mode)
{
    m_restoreMode = mode;
    Q_EMIT restoreModeChanged();
    // Returning to the folder mode later then starts with the whole Songs folder and not with an
    // old pick of single songs.
    if (mode == RestoreMode::fullBackup) {
        m_songsRestoreMode = SongsRestoreMode::fullFolder;
        Q_EMIT songsRestoreModeChanged();
    }
}

void RestoreSelection::setSongsRestoreMode(SongsRestoreMode mode)
{
    m_songsRestoreMode = mode;
    Q_EMIT songsRestoreModeChanged();
}

// ---- derived values -----------------------------------------------------------------------------

QStringList RestoreSelection::selectedFolderNames() const
{
    QStringList names;
    for (const FolderSelection &folder : m_availableFolders)
        if (folder.selected)
            names.append(folder.name);
    return names;
}

QStringList RestoreSelection::selectedFolderPaths() const
{
    QStringList paths;
    for (const FolderSelection &folder : m_availableFolders)
        if (folder.selected)
            paths.append(folder.key());
    return paths;
}

QStringList RestoreSelection::selectedRestorePaths() const
{
    QStringList paths;
    // A ticked entry adds its path and ends the descent, because a folder's path covers all below
    // it. An unticked folder is searched further. With "Samples" unticked, "Samples/Kicks" ticked
    // and "Samples/Snares" unticked but holding a ticked "a.wav", the result is "Samples/Kicks"
    // and "Samples/Snares/a.wav". A folder that was never listed adds nothing. The lambda is a
    // std::function so that it can call itself.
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
        // Ticked folders are left to selectedFolderPaths(), which names them whole; `seen` keeps a
        // repeated name from being walked twice.
        if (folder.selected || seen.contains(folder.name))
            continue;
        seen.insert(folder.name);
        walk(folder.name);
    }
    return sortedRestorePaths(paths);
}

bool RestoreSelection::restoresIndividualSongs() const
{
    // A ticked Songs folder overrides the individual mode, since it already brings every song
    // along.
    return m_isM8Version && m_restoreMode == RestoreMode::folders &&
           !selectedFolderNames().contains(kSongsFolder) &&
           m_songsRestoreMode == SongsRestoreMode::individual;
}

bool RestoreSelection::autoIncludesReferencedSamples() const
{
    if (!m_isM8Version || m_restoreMode != RestoreMode::folders)
        return false;
    const QStringList names = selectedFolderNames();
    // With the Samples folder ticked the samples come with it. Otherwise they are pulled in
    // whenever songs are restored, be it the whole folder or single ones.
    return !names.contains(kSamplesFolder) &&
           (names.contains(kSongsFolder) || restoresIndividualSongs());
}

int RestoreSelection::selectedSongs() const
{
    return static_cast<int>(std::count_if(m_availableSongs.begin(), m_availableSongs.end(),
                                          [](const SongItem &s) { return s.selected; }));
}

bool RestoreSelection::hasSelectedSong() const
{
    return selectedSongs() > 0;
}

QStringList RestoreSelection::selectedSongNames() const
{
    QStringList names;
    for (const SongItem &song : m_availableSongs)
        if (song.selected)
            names.append(song.name);
    return names;
}

QStringList RestoreSelection::selectedSongPaths() const
{
    QStringList paths;
    for (const SongItem &song : m_availableSongs)
        if (song.selected)
            paths.append(song.relativePath);
    return paths;
}

QList<SongItem> RestoreSelection::songsBeingRestored() const
{
    if (m_restoreMode == RestoreMode::fullBackup || !m_isM8Version)
        return {};
    // With the whole folder ticked the ticks on single songs do not count, so the full list is
    // returned.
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

QList<SongItem> RestoreSelection::songsWithReferencedSamples() const
{
    // Callers get an empty list when Samples is ticked, so no sample is looked up or announced
    // that the folder already brings.
    if (m_restoreMode != RestoreMode::folders || selectedFolderNames().contains(kSamplesFolder))
        return {};
    return songsBeingRestored();
}

QStringList RestoreSelection::referencedSamplePaths() const
{
    // Goes by the text of the references alone and does not look into the version, so a path here
    // may name a sample the version lacks. referencedSamples() gives the looked-up answer.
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

ResolvedReferences RestoreSelection::referencedSamples() const
{
    using PathSet = std::set<QString, UnicodeText::ScalarOrder>;
    // Sets merge the songs' results, so a sample used by three songs is listed once, in the set's
    // order.
    PathSet found;
    PathSet missing;
    PathSet unsafe;
    for (const SongItem &song : songsWithReferencedSamples()) {
        // A song without a stored lookup gives an empty result and adds nothing.
        const ResolvedReferences samples = m_songSamples.value(song.id);
        found.insert(samples.found.begin(), samples.found.end());
        missing.insert(samples.missing.begin(), samples.missing.end());
        unsafe.insert(samples.unsafe.begin(), samples.unsafe.end());
    }
    const auto list = [](const PathSet &paths) { return QStringList(paths.begin(), paths.end()); };
    return {list(found), list(missing), list(unsafe)};
}

QStringList RestoreSelection::chosenRestorePaths() const
{
    // Three sources are joined: ticked folders, ticked entries below unticked ones and, in the
    // individual mode, ticked songs. Referenced samples are not among them; request() passes their
    // songs separately.
    QStringList paths = selectedFolderPaths() + selectedRestorePaths();
    if (restoresIndividualSongs())
        paths += selectedSongPaths();
    return sortedRestorePaths(paths);
}

QStringList RestoreSelection::restoreScopePaths() const
{
    return sortedRestorePaths(chosenRestorePaths() + referencedSamplePaths());
}

bool RestoreSelection::canProceedFromFolders() const
{
    if (m_restoreMode == RestoreMode::fullBackup)
        return true;
    // The references come from the song files, so until those are read the restore could not tell
    // which samples belong to it. This is tested before the ticked folders because a ticked Songs
    // folder has to wait too.
    if (autoIncludesReferencedSamples() && m_isLoadingSongs)
        return false;
    if (std::any_of(m_availableFolders.begin(), m_availableFolders.end(),
                    [](const FolderSelection &f) { return f.selected; }))
        return true;
    if (!selectedRestorePaths().isEmpty())
        return true;
    // Reached with no folder and no sub-path ticked, so the songs decide: one ticked song out of
    // twelve is enough, none is not. An empty song list also blocks.
    if (restoresIndividualSongs() && !m_availableSongs.isEmpty())
        return hasSelectedSong();
    return false;
}

RestoreOperation::Request RestoreSelection::request(const QString &rsyncPath) const
{
    RestoreOperation::Request request;
    if (m_selectedTarget)
        request.target = *m_selectedTarget;
    if (m_selectedVersion)
        request.version = *m_selectedVersion;
    request.rsyncPath = rsyncPath;
    request.wholeVersion = m_restoreMode == RestoreMode::fullBackup;
    // A whole version needs no lists: chosenPaths and sampleSongs stay empty, and no song count is
    // announced.
    if (request.wholeVersion)
        return request;
    request.chosenPaths = chosenRestorePaths();
    request.sampleSongs = songsWithReferencedSamples();
    const qsizetype songs = songsBeingRestored().size();
    // With Songs ticked, one song is enough for the announcement. Otherwise it also takes a
    // referenced sample: three single songs without references announce nothing, while one usable
    // reference among them announces 3. A ticked Samples folder empties the references, so single
    // songs are then not announced either.
    if (selectedFolderNames().contains(kSongsFolder) ? songs > 0
                                                     : !referencedSamplePaths().isEmpty())
        request.announcedSongs = songs;
    return request;
}

// ---- listings -----------------------------------------------------------------------------------

void RestoreSelection::startFolderSizes(const QString &versionFolder, const QStringList &folders)
{
    cancel(m_folderSizeTask);
    m_folderSizeTask = startTask(
        [versionFolder, folders](std::stop_token stop) -> std::optional<QHash<QString, qint64>> {
            QHash<QString, qint64> sizes;
            bool measured = false;
            if (const auto cache = BackupRepository::readSizesCache(versionFolder)) {
                sizes = *cache;
            } else {
                measured = true;
                // One slot per folder is laid out beforehand, so each part writes to its own
                // element and the vector does not grow while parts run.
                std::vector<qint64> results(static_cast<std::size_t>(folders.size()), 0);
                ModelWorkers::runParts(stop, folders.size(),
                                       [&results, &folders](qsizetype i, std::stop_token part) {
                                           results[static_cast<std::size_t>(i)] =
                                               BackupRepository::totalFileSize(folders[i], part);
                                       });
                for (qsizetype i = 0; i < folders.size(); ++i)
                    sizes.insert(QFileInfo(folders[i]).fileName(),
                                 results[static_cast<std::size_t>(i)]);
            }
            // A stopped measurement may hold partial sums; leaving here keeps them out of the
            // cache, where later calls would take them as final.
            if (stop.stop_requested())
                return std::nullopt;
            // Written before the sizes are shown, so a shown size is already cached.
            if (measured)
                BackupRepository::writeSizesCache(versionFolder, sizes);
            return sizes;
        },
        [this](const std::optional<QHash<QString, qint64>> &sizes) {
            // A stopped run leaves rows, flag and handle alone, since m_folderSizeTask may already
            // belong to its successor.
            if (!sizes)
                return;
            for (FolderSelection &folder : m_availableFolders) {
                const auto size = sizes->constFind(folder.name);
                // A folder that the cache does not list shows no size instead of a false 0.
                folder.size = size == sizes->constEnd() ? std::nullopt : std::optional(*size);
            }
            Q_EMIT availableFoldersChanged();
            m_folderSizesLoaded = true;
            Q_EMIT folderSizesLoadedChanged();
            m_folderSizeTask.reset();
        });
}

void RestoreSelection::startSongListing(const QString &songsFolder, const QString &versionFolder)
{
    struct SongListing {
        QList<SongItem> songs;
        QHash<QUuid, ResolvedReferences> samples;
    };
    m_songLoadTask = startTask(
        [songsFolder, versionFolder](std::stop_token stop) -> std::optional<SongListing> {
            SongListing listing;
            try {
                collectSongs(songsFolder, versionFolder, listing.songs, stop);
            } catch (const Cancelled &) {
                return std::nullopt;
            }
            const QCollator collator = finderCollator();
            // Songs of the same name in different folders rank as equal and keep the order in
            // which collectSongs() found them.
            std::stable_sort(listing.songs.begin(), listing.songs.end(),
                             [&collator](const auto &a, const auto &b) {
                                 return collator.compare(a.name, b.name) < 0;
                             });
            listing.samples = resolveSongSamples(versionFolder, listing.songs);
            return listing;
        },
        [this](const std::optional<SongListing> &listing) {
            if (!listing)
                return;
            // Samples and songs are both stored before the signal, so a slot that asks for
            // referencedSamples() finds a lookup for each listed song.
            m_songSamples = listing->samples;
            m_availableSongs = listing->songs;
            Q_EMIT availableSongsChanged();
            // Ends the wait that chooseVersion() began and lets canProceedFromFolders() pass a
            // selection that pulls in samples.
            m_isLoadingSongs = false;
            Q_EMIT isLoadingSongsChanged();
            m_songLoadTask.reset();
        });
}

} // namespace quillo
