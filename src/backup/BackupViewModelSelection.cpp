// Folder and song selection of a selective backup.
#include "backup/BackupViewModel.h"
#include "backup/CardWork.h"
#include "backup/Log.h"
#include "core/AppSettings.h"
#include "core/CardPathResolver.h"
#include "core/FinderOrder.h"
#include "core/M8SongParser.h"
#include "core/PathRules.h"

#include <QCollator>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace quillo {

// Called with the sizes found for the folders by name, and ends the card's folder task. Without a
// folder list there is nothing to attach them to.
void BackupViewModel::applyFolderSizes(const QString &cardID, const QHash<QString, qint64> &sizes)
{
    if (!session(cardID).folders)
        return;
    QList<FolderSelection> folders = *session(cardID).folders;
    for (FolderSelection &folder : folders) {
        const auto size = sizes.constFind(folder.name);
        // A folder missing from `sizes` gets no size rather than 0: with sizes for "Songs" only,
        // "Samples" ends up unset, which stays distinct from an empty folder.
        folder.size = size == sizes.cend() ? std::nullopt : std::optional<qint64>(*size);
    }
    setFolders(cardID, folders);
    setFolderSizesLoaded(cardID, true);
    editSession(cardID).folderTask = nullptr;
}

void BackupViewModel::toggleFolder(const QString &cardID, const QUuid &folderID)
{
    if (!session(cardID).folders)
        return;
    QList<FolderSelection> folders = *session(cardID).folders;
    const auto folder =
        std::ranges::find_if(folders, [&](const FolderSelection &f) { return f.id == folderID; });
    // An unknown ID and a locked folder are both ignored, without publishing anything.
    if (folder == folders.end() || folder->locked)
        return;
    folder->selected = !folder->selected;
    const bool songsDeselected = folder->name == u"Songs" && !folder->selected;
    const bool songsSelected = folder->name == u"Songs" && folder->selected;
    setFolders(cardID, folders);
    // Deselecting the Songs folder opens the choice of single songs, so the list is loaded unless
    // one is there already. Selecting it again takes the folder as a whole and drops the list
    // together with the choices made in it.
    if (songsDeselected && !session(cardID).songs) {
        if (const std::optional<SDCard> card = m_cards.detectedCard(cardID))
            loadSongs(*card);
    } else if (songsSelected) {
        setSongs(cardID, std::nullopt);
    }
}

void BackupViewModel::selectAllFolders(const QString &cardID)
{
    if (session(cardID).folders) {
        QList<FolderSelection> folders = *session(cardID).folders;
        // Locked folders are set too, whereas deselectAllFolders leaves them as they are.
        for (FolderSelection &folder : folders)
            folder.selected = true;
        setFolders(cardID, folders);
    }
    setSongs(cardID, std::nullopt);
}

void BackupViewModel::deselectAllFolders(const QString &cardID)
{
    if (!session(cardID).folders)
        return;
    QList<FolderSelection> folders = *session(cardID).folders;
    bool hasSongs = false;
    for (FolderSelection &folder : folders) {
        if (!folder.locked)
            folder.selected = false;
        hasSongs = hasSongs || folder.name == u"Songs";
    }
    setFolders(cardID, folders);
    // As in toggleFolder, song choice begins once the Songs folder is deselected; a list already
    // present keeps its choices.
    if (hasSongs && !session(cardID).songs) {
        if (const std::optional<SDCard> card = m_cards.detectedCard(cardID))
            loadSongs(*card);
    }
}

// Fills the list in two steps: the songs of the latest backup are reported first, then the card's
// own list replaces them through mergeCardSongs, which keeps the choices made in between.
void BackupViewModel::loadSongs(const SDCard &card)
{
    const QString cardID = card.diskUtilUUID;
    const QString setFolder = setFolderOf(card);
    const QString root = QDir::cleanPath(card.mountPath);
    const QString cardSongs = QDir(root).filePath(QStringLiteral("Songs"));
    // Even an empty list counts as present, so the checks in toggleFolder and deselectAllFolders
    // don't start a second load while this one runs.
    setSongs(cardID, QList<SongItem>());
    const auto task = std::make_shared<Task>();
    setSongLoad(cardID, task);
    // The latest backup's songs are shown while the card's are still listed.
    const std::function<void(const QList<SongItem> &)> showBacked =
        [this, task, cardID](const QList<SongItem> &backed) {
            // The report may arrive after the task was stopped; it must not overwrite the list
            // then.
            if (!task->stop.stop_requested())
                setSongs(cardID, backed);
        };
    m_workers.run(
        task->stop,
        [reportBacked = m_workers.reporter(showBacked), setFolder, root,
         cardSongs](std::stop_token stop) -> QList<SongItem> {
            if (const std::optional<QString> latest =
                    BackupOperation::latestVersionURL(setFolder)) {
                const QList<SongItem> backed =
                    listSongs(QDir(*latest).filePath(QStringLiteral("Songs")), *latest, stop);
                // listSongs returns an empty list when stopped, which must not be reported as a
                // backup without songs.
                if (stop.stop_requested())
                    return {};
                reportBacked(backed);
            }
            // With no Songs folder on the card the result is empty, and the merge then removes the
            // backup's songs from the list as well.
            if (!QFileInfo::exists(cardSongs))
                return {};
            return listSongs(cardSongs, root, stop);
        },
        [this, cardID](const QList<SongItem> &onCard) { mergeCardSongs(cardID, onCard); });
}

// Precondition: `folder` lies below `root`. Paths are kept relative to `root`, so a song in a
// backup version and the same song on the card can be compared.
QList<SongItem> BackupViewModel::listSongs(const QString &folder, const QString &root,
                                           std::stop_token stop)
{
    const QString cleanRoot = QDir::cleanPath(root);
    QList<SongItem> songs;
    QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        // A stop yields an empty list, not a partial one.
        if (stop.stop_requested())
            return {};
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        // Folders come through the iterator as well, so one named like a song is dropped here, as
        // are symbolic links. The suffix matches in any letter case.
        if (info.suffix().toLower() != u"m8s" || info.isSymLink() || !info.isFile())
            continue;
        SongItem song;
        // Only the last suffix goes: "Mix.v2.m8s" becomes "Mix.v2".
        song.name = info.completeBaseName();
        // The extra 1 skips the separator: below /Volumes/M8 (11 characters),
        // /Volumes/M8/Songs/A.m8s gives "Songs/A.m8s".
        song.relativePath = QDir::cleanPath(path).mid(cleanRoot.size() + 1);
        song.size = info.size();
        song.samplePaths = M8SongParser::samplePaths(path);
        songs.append(song);
    }
    const QCollator collator = finderCollator();
    // Stable, so songs of equal name in different folders keep the order in which they were found.
    std::stable_sort(songs.begin(), songs.end(), [&](const SongItem &a, const SongItem &b) {
        return collator.compare(a.name, b.name) < 0;
    });
    return songs;
}

void BackupViewModel::mergeCardSongs(const QString &cardID, const QList<SongItem> &songs)
{
    // A song of the earlier list passes its id and choice on to the card's song at the same
    // path; the card answers for a name in any letter case and Unicode composition, so an
    // exact match goes first, then one by the card's matching rule. Each passes on once.
    const QList<SongItem> previous = session(cardID).songs.value_or(QList<SongItem>());
    // Both hashes hold positions in `previous`. They are lists because several earlier songs can
    // share one key.
    QHash<QString, QList<qsizetype>> byPath;
    QHash<QString, QList<qsizetype>> byKey;
    for (qsizetype i = 0; i < previous.size(); ++i) {
        byPath[previous[i].relativePath].append(i);
        byKey[CardPathResolver::matchKey(previous[i].relativePath)].append(i);
    }
    QList<bool> passedOn(previous.size(), false);
    QList<bool> matched(songs.size(), false);
    // The card's list decides which songs exist, their order, sizes and samples. Only id and
    // choice are carried over; earlier songs without a match disappear.
    QList<SongItem> merged = songs;
    const auto carry = [&](const QHash<QString, QList<qsizetype>> &index, auto key) {
        for (qsizetype i = 0; i < merged.size(); ++i) {
            if (matched[i])
                continue;
            // Takes the first earlier song under the key that has not passed on its choice yet.
            for (const qsizetype from : index.value(key(merged[i].relativePath))) {
                if (passedOn[from])
                    continue;
                merged[i].id = previous[from].id;
                merged[i].selected = previous[from].selected;
                passedOn[from] = matched[i] = true;
                break;
            }
        }
    };
    // Say the earlier list holds "Songs/a.m8s" and "Songs/A.m8s" under one match key, and the card
    // has only "Songs/A.m8s". The exact pass picks the second; the key pass alone would have taken
    // the first, with the wrong choice.
    carry(byPath, [](const QString &path) { return path; });
    carry(byKey, &CardPathResolver::matchKey);
    setSongs(cardID, merged);
    stopSongLoad(cardID);
}

void BackupViewModel::toggleSong(const QString &cardID, const QUuid &songID)
{
    if (!session(cardID).songs)
        return;
    QList<SongItem> songs = *session(cardID).songs;
    const auto song =
        std::ranges::find_if(songs, [&](const SongItem &s) { return s.id == songID; });
    // The ID may belong to a song that a merge has since removed.
    if (song == songs.end())
        return;
    song->selected = !song->selected;
    setSongs(cardID, songs);
}

void BackupViewModel::selectAllSongs(const QString &cardID)
{
    if (!session(cardID).songs)
        return;
    QList<SongItem> songs = *session(cardID).songs;
    for (SongItem &song : songs)
        song.selected = true;
    setSongs(cardID, songs);
}

void BackupViewModel::selectNoSongs(const QString &cardID)
{
    if (!session(cardID).songs)
        return;
    QList<SongItem> songs = *session(cardID).songs;
    // The list stays present with nothing selected, which differs from having no list at all.
    for (SongItem &song : songs)
        song.selected = false;
    setSongs(cardID, songs);
}

QStringList BackupViewModel::referencedSamplePaths(const QString &cardID) const
{
    // A set, because songs can share samples: a path used by two selected songs is returned once.
    QSet<QString> paths;
    for (const SongItem &song : session(cardID).songs.value_or(QList<SongItem>())) {
        if (!song.selected)
            continue;
        for (const QString &reference : song.samplePaths) {
            // A song may name anything; a path that could leave the card is not a sample.
            const std::optional<QString> path = PathRules::rootRelative(reference);
            if (!path) {
                qCWarning(lcBackup) << "Sample reference skipped:" << reference
                                    << "(it could lead outside the card)";
                continue;
            }
            paths.insert(*path);
        }
    }
    QStringList sorted(paths.cbegin(), paths.cend());
    // The set has no defined order; sorting gives the same result for the same selection.
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

} // namespace quillo
