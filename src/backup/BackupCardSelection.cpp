/*
 * Keeps each card's folder and song rows, with what is selected in them, and works out from those
 * rows what a backup takes. Folder names are listed on a worker and shown first; their sizes
 * follow, measured in the latest backup. Deselecting the Songs folder while no song rows exist
 * starts a song listing, which shows the latest backup's songs until the card's own are merged
 * over them. Rows live in one record per card, and setFolders and setSongs signal what they store.
 * A folder result is applied only while its task is unstopped and still the record's current one.
 */
#include "backup/BackupCardSelection.h"

#include "backup/BackupOperation.h"
#include "backup/BackupRepository.h"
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

// Both references are kept for the object's whole life: the loads read the settings, and the
// destructor still asks the registry for its clock.
BackupCardSelection::BackupCardSelection(CardRegistry &cards, AppSettings &settings,
                                         QObject *parent)
    : QObject(parent), m_cards(cards), m_settings(settings)
{}

// Requests stop on every listing and returns; the listings end on their own.
BackupCardSelection::~BackupCardSelection()
{
    for (auto &[id, record] : m_records.editAll()) {
        stopCardTask(record.folderTask, m_cards.clock());
        stopCardTask(record.songLoadTask, m_cards.clock());
    }
    m_workers.requestStop();
}

// ---- published state ------------------------------------------------------------------------

const QHash<QString, QList<FolderSelection>> &BackupCardSelection::cardFolders() const
{
    return m_records.view(m_foldersView, &Record::folders);
}

const QHash<QString, QList<SongItem>> &BackupCardSelection::cardSongs() const
{
    return m_records.view(m_songsView, &Record::songs);
}

const QSet<QString> &BackupCardSelection::folderSizesLoaded() const
{
    return m_records.view(m_sizesLoadedView, &Record::folderSizesLoaded);
}

// The task handle itself is the loading flag, so loading lasts from setSongLoad with a task until
// the handle is cleared.
bool BackupCardSelection::songsLoading(const QString &cardID) const
{
    return record(cardID).songLoadTask != nullptr;
}

// A flag of its own, because folderTask stays set after the names have arrived, while the sizes
// are still being measured.
bool BackupCardSelection::isListing(const QString &cardID) const
{
    return record(cardID).foldersListing;
}

void BackupCardSelection::setFolders(const QString &cardID,
                                     const std::optional<QList<FolderSelection>> &folders)
{
    // Rows have no equality of their own: every store is a change.
    if (!folders && !record(cardID).folders)
        return;
    editRecord(cardID).folders = folders;
    Q_EMIT cardFoldersChanged();
}

// No list and an empty list differ: with no list, deselecting Songs starts a load, while an empty
// list means a load has begun or found nothing. Clearing what is already absent sends no signal.
void BackupCardSelection::setSongs(const QString &cardID,
                                   const std::optional<QList<SongItem>> &songs)
{
    if (!songs && !record(cardID).songs)
        return;
    editRecord(cardID).songs = songs;
    Q_EMIT cardSongsChanged();
}

// Replaces the card's song task and asks the one before it to stop. Passing the same task again
// does not stop it. The signal follows the loading state, not the handle, so swapping one running
// task for another is silent.
void BackupCardSelection::setSongLoad(const QString &cardID, const CardTaskHandle &task)
{
    const bool wasLoading = songsLoading(cardID);
    CardTaskHandle &current = editRecord(cardID).songLoadTask;
    if (const CardTaskHandle old = std::exchange(current, task); old && old != task)
        old->stop.request_stop();
    if (songsLoading(cardID) != wasLoading)
        Q_EMIT songsLoadingChanged();
}

void BackupCardSelection::stopSongLoad(const QString &cardID)
{
    setSongLoad(cardID, nullptr);
}

// Also set to true when there is no backup to measure, so it means that no sizes are awaited, not
// that each folder has one.
void BackupCardSelection::setFolderSizesLoaded(const QString &cardID, bool loaded)
{
    if (assignChanged(editRecord(cardID).folderSizesLoaded, loaded))
        Q_EMIT folderSizesLoadedChanged();
}

// Drops the rows only; running tasks and the listing and sizes flags stay as they are, where clear
// resets those too.
void BackupCardSelection::clearRows(const QString &cardID)
{
    setFolders(cardID, std::nullopt);
    setSongs(cardID, std::nullopt);
}

// Stops the work before dropping the rows, so that a folder result arriving late fails its check
// and does not bring rows back.
void BackupCardSelection::clear(const QString &cardID)
{
    stopSongLoad(cardID);
    Record &entry = editRecord(cardID);
    stopCardTask(entry.folderTask, m_cards.clock());
    entry.foldersListing = false;
    setFolders(cardID, std::nullopt);
    setSongs(cardID, std::nullopt);
    setFolderSizesLoaded(cardID, false);
}

// Ends the listings but keeps the rows already shown, unlike clear.
void BackupCardSelection::stopWork(const QString &cardID)
{
    stopCardTask(editRecord(cardID).folderTask, m_cards.clock());
    stopSongLoad(cardID);
}

// ---- folders --------------------------------------------------------------------------------

QStringList BackupCardSelection::listCardFolders(const QString &mountPath)
{
    // Without QDir::Hidden, hidden folders are left out. A folder that cannot be read gives an
    // empty list.
    QStringList names = QDir(mountPath).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort);
    // Plain code unit order, so "Zed" comes before "apple"; songs are sorted by the collator
    // instead.
    std::sort(names.begin(), names.end());
    return names;
}

// Builds fresh rows, so earlier choices and sizes are not carried over. Each folder starts
// selected, and a locked one cannot be deselected by toggleFolder or deselectAllFolders.
void BackupCardSelection::applyFolderListing(const QString &cardID, const QStringList &names)
{
    QList<FolderSelection> folders;
    for (const QString &name : names) {
        FolderSelection folder;
        folder.name = name;
        folder.selected = true;
        folder.locked = name == u"System" || name == u"Themes";
        folders.append(folder);
    }
    // Cleared before the rows are stored, so that a listener to cardFoldersChanged already finds
    // the listing ended.
    editRecord(cardID).foldersListing = false;
    setFolders(cardID, folders);
}

void BackupCardSelection::loadCardFolders(const SDCard &card)
{
    // Listed on a worker, then measured in the latest backup: the card and the backup drive
    // may be slow. Until the listing arrives the card has no folder rows.
    const QString &id = card.diskUtilUUID;
    const auto task = std::make_shared<CardTask>();
    stopCardTask(editRecord(id).folderTask, m_cards.clock());
    Record &entry = editRecord(id);
    entry.folderTask = task;
    entry.foldersListing = true;
    setFolders(id, std::nullopt);
    setFolderSizesLoaded(id, false);
    // Two tests are needed: the task may have been stopped, or a newer load may have taken its
    // place in the record. The id is captured by value, as the card it refers to may be gone by
    // then.
    const auto current = [this, task, id] {
        return !task->stop.stop_requested() && record(id).folderTask == task;
    };
    // The listing is shown while the sizes are still measured.
    const std::function<void(const QStringList &, bool)> showListing =
        [this, current, id](const QStringList &names, bool hasLatest) {
            if (!current())
                return;
            // A run that could not wait may have listed them already.
            if (record(id).foldersListing)
                applyFolderListing(id, names);
            // With no backup there is nothing to measure, so the work ends here: the rows keep no
            // size and the flag is set. The worker then returns no sizes, which the last handler
            // ignores.
            if (!hasLatest) {
                setFolderSizesLoaded(id, true);
                editRecord(id).folderTask = nullptr;
            }
        };
    // The mount path and set folder are worked out here and copied into the job, so the worker
    // touches neither the card object nor the settings.
    m_workers.run(
        task->stop,
        [reportListing = m_workers.reporter(showListing), root = card.mountPath,
         setFolder = QDir(m_settings.backupBaseURL()).filePath(card.setFolderName())](
            std::stop_token stop) -> std::optional<QHash<QString, qint64>> {
            const QStringList names = listCardFolders(root);
            const std::optional<QString> latest = BackupOperation::latestVersionURL(setFolder);
            if (stop.stop_requested())
                return std::nullopt;
            reportListing(names, latest.has_value());
            if (!latest)
                return std::nullopt;
            // A cached result saves walking the whole backup, which may be on a slow drive.
            if (std::optional<QHash<QString, qint64>> cached =
                    BackupRepository::readSizesCache(*latest))
                return cached;
            QHash<QString, qint64> sizes;
            for (const QString &name : names) {
                const QString folder = QDir(*latest).filePath(name);
                // Names come from the card but sizes from the backup: a folder added to the card
                // since then is not in the backup and gets no entry.
                if (QFileInfo(folder).isDir())
                    sizes.insert(name, BackupRepository::totalFileSize(folder, stop));
            }
            // A stop can cut totalFileSize short. Checking before the cache is written keeps
            // partial sums out of it, where later loads would read them as complete.
            if (stop.stop_requested())
                return std::nullopt;
            BackupRepository::writeSizesCache(*latest, sizes);
            return sizes;
        },
        [this, current, id](const std::optional<QHash<QString, qint64>> &sizes) {
            if (sizes && current())
                applyFolderSizes(id, *sizes);
        });
}

// Works on a copy of the current rows, so folders toggled while the sizes were measured keep their
// choice.
void BackupCardSelection::applyFolderSizes(const QString &cardID,
                                           const QHash<QString, qint64> &sizes)
{
    if (!record(cardID).folders)
        return;
    QList<FolderSelection> folders = *record(cardID).folders;
    for (FolderSelection &folder : folders) {
        const auto size = sizes.constFind(folder.name);
        // A folder with no entry gets an empty size rather than zero, so "not in the backup" stays
        // distinct from "holds nothing".
        folder.size = size == sizes.cend() ? std::nullopt : std::optional<qint64>(*size);
    }
    setFolders(cardID, folders);
    setFolderSizesLoaded(cardID, true);
    editRecord(cardID).folderTask = nullptr;
}

// Song rows matter only while the Songs folder is deselected, as single songs can then be picked.
// Deselecting it loads them if there are none; selecting it drops them, with the choices made in
// them. An unknown id or a locked folder changes nothing.
void BackupCardSelection::toggleFolder(const QString &cardID, const QUuid &folderID)
{
    if (!record(cardID).folders)
        return;
    QList<FolderSelection> folders = *record(cardID).folders;
    const auto folder =
        std::ranges::find_if(folders, [&](const FolderSelection &f) { return f.id == folderID; });
    if (folder == folders.end() || folder->locked)
        return;
    folder->selected = !folder->selected;
    const bool songsDeselected = folder->name == u"Songs" && !folder->selected;
    const bool songsSelected = folder->name == u"Songs" && folder->selected;
    setFolders(cardID, folders);
    if (songsDeselected && !record(cardID).songs) {
        if (const std::optional<SDCard> card = m_cards.detectedCard(cardID))
            loadSongs(*card);
    } else if (songsSelected) {
        setSongs(cardID, std::nullopt);
    }
}

// Locked folders need no test here, since selecting cannot break the lock. The song rows go even
// when there are no folder rows, as whole folders need no choice of songs.
void BackupCardSelection::selectAllFolders(const QString &cardID)
{
    if (record(cardID).folders) {
        QList<FolderSelection> folders = *record(cardID).folders;
        for (FolderSelection &folder : folders)
            folder.selected = true;
        setFolders(cardID, folders);
    }
    setSongs(cardID, std::nullopt);
}

// Locked folders keep their state. With System, Songs and Samples all selected, only System stays
// selected, and the songs are then loaded so that some can be picked.
void BackupCardSelection::deselectAllFolders(const QString &cardID)
{
    if (!record(cardID).folders)
        return;
    QList<FolderSelection> folders = *record(cardID).folders;
    bool hasSongs = false;
    for (FolderSelection &folder : folders) {
        if (!folder.locked)
            folder.selected = false;
        hasSongs = hasSongs || folder.name == u"Songs";
    }
    setFolders(cardID, folders);
    if (hasSongs && !record(cardID).songs) {
        if (const std::optional<SDCard> card = m_cards.detectedCard(cardID))
            loadSongs(*card);
    }
}

void BackupCardSelection::loadSongs(const SDCard &card)
{
    const QString cardID = card.diskUtilUUID;
    const QString setFolder = QDir(m_settings.backupBaseURL()).filePath(card.setFolderName());
    const QString root = QDir::cleanPath(card.mountPath);
    const QString cardSongs = QDir(root).filePath(QStringLiteral("Songs"));
    // An empty list, not an absent one: it clears older rows at once, and it keeps toggleFolder
    // and deselectAllFolders from starting a second load while this one runs.
    setSongs(cardID, QList<SongItem>());
    const auto task = std::make_shared<CardTask>();
    setSongLoad(cardID, task);
    // The latest backup's songs are shown while the card's are still listed.
    const std::function<void(const QList<SongItem> &)> showBacked =
        [this, task, cardID](const QList<SongItem> &backed) {
            if (!task->stop.stop_requested())
                setSongs(cardID, backed);
        };
    m_workers.run(
        task->stop,
        [reportBacked = m_workers.reporter(showBacked), setFolder, root,
         cardSongs](std::stop_token stop) -> QList<SongItem> {
            if (const std::optional<QString> latest =
                    BackupOperation::latestVersionURL(setFolder)) {
                // The version folder is the root here and the mount path is the root below, so a
                // song has the same relative path in both lists and mergeCardSongs can pair them.
                const QList<SongItem> backed =
                    listSongs(QDir(*latest).filePath(QStringLiteral("Songs")), *latest, stop);
                if (stop.stop_requested())
                    return {};
                reportBacked(backed);
            }
            // With no Songs folder on the card the result is empty, and the merge then removes the
            // backup's songs from the rows.
            if (!QFileInfo::exists(cardSongs))
                return {};
            return listSongs(cardSongs, root, stop);
        },
        [this, cardID](const QList<SongItem> &onCard) { mergeCardSongs(cardID, onCard); });
}

// Finds songs at any depth below the folder and reads the sample paths out of each. A stop gives
// an empty list, so the caller must check the token to tell that from a folder without songs.
QList<SongItem> BackupCardSelection::listSongs(const QString &folder, const QString &root,
                                               std::stop_token stop)
{
    const QString cleanRoot = QDir::cleanPath(root);
    QList<SongItem> songs;
    QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        if (stop.stop_requested())
            return {};
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        // The suffix matches in any letter case. Folders are walked for what they hold but are not
        // songs, even when named like one, and links are passed over.
        if (info.suffix().toLower() != u"m8s" || info.isSymLink() || !info.isFile())
            continue;
        SongItem song;
        song.name = info.completeBaseName();
        // Cuts the root and the slash after it: with root "/b/v1", "/b/v1/Songs/A.m8s" becomes
        // "Songs/A.m8s". This needs a root without a trailing slash, hence cleanPath above.
        song.relativePath = QDir::cleanPath(path).mid(cleanRoot.size() + 1);
        song.size = info.size();
        song.samplePaths = M8SongParser::samplePaths(path);
        songs.append(song);
    }
    const QCollator collator = finderCollator();
    std::stable_sort(songs.begin(), songs.end(), [&](const SongItem &a, const SongItem &b) {
        return collator.compare(a.name, b.name) < 0;
    });
    return songs;
}

// The result holds exactly the card's songs, in their order. Earlier songs not on the card drop
// out, and new ones keep the id and choice they were listed with.
void BackupCardSelection::mergeCardSongs(const QString &cardID, const QList<SongItem> &songs)
{
    // A song of the earlier list passes its id and choice on to the card's song at the same
    // path; the card answers for a name in any letter case and Unicode composition, so an
    // exact match goes first, then one by the card's matching rule. Each passes on once.
    const QList<SongItem> previous = record(cardID).songs.value_or(QList<SongItem>());
    // Each key leads to a list of positions, because several earlier songs can share one match
    // key, for example when their names differ only in letter case.
    QHash<QString, QList<qsizetype>> byPath;
    QHash<QString, QList<qsizetype>> byKey;
    for (qsizetype i = 0; i < previous.size(); ++i) {
        byPath[previous[i].relativePath].append(i);
        byKey[CardPathResolver::matchKey(previous[i].relativePath)].append(i);
    }
    QList<bool> passedOn(previous.size(), false);
    QList<bool> matched(songs.size(), false);
    QList<SongItem> merged = songs;
    const auto carry = [&](const QHash<QString, QList<qsizetype>> &index, auto key) {
        for (qsizetype i = 0; i < merged.size(); ++i) {
            if (matched[i])
                continue;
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
    // If the earlier list has "Songs/A.m8s" and "Songs/a.m8s" and the card has only "Songs/a.m8s",
    // this pass pairs the equal paths. In the other order, the first entry under the shared key
    // could have taken the match with the wrong choice.
    carry(byPath, [](const QString &path) { return path; });
    carry(byKey, &CardPathResolver::matchKey);
    // The merged rows are stored before the loading state ends, so a listener to
    // songsLoadingChanged reads the final list.
    setSongs(cardID, merged);
    stopSongLoad(cardID);
}

void BackupCardSelection::toggleSong(const QString &cardID, const QUuid &songID)
{
    if (!record(cardID).songs)
        return;
    QList<SongItem> songs = *record(cardID).songs;
    const auto song =
        std::ranges::find_if(songs, [&](const SongItem &s) { return s.id == songID; });
    if (song == songs.end())
        return;
    song->selected = !song->selected;
    setSongs(cardID, songs);
}

void BackupCardSelection::selectAllSongs(const QString &cardID)
{
    if (!record(cardID).songs)
        return;
    QList<SongItem> songs = *record(cardID).songs;
    for (SongItem &song : songs)
        song.selected = true;
    setSongs(cardID, songs);
}

// With no song selected, usesSongSelection turns false, so a deselected Songs folder then adds
// nothing to the run.
void BackupCardSelection::selectNoSongs(const QString &cardID)
{
    if (!record(cardID).songs)
        return;
    QList<SongItem> songs = *record(cardID).songs;
    for (SongItem &song : songs)
        song.selected = false;
    setSongs(cardID, songs);
}

// Collects the samples of the selected songs only. The set makes a sample shared by two songs
// appear once, and the sort makes the order the same on each call, which a hash set does not
// promise.
QStringList BackupCardSelection::referencedSamplePaths(const QString &cardID) const
{
    QSet<QString> paths;
    for (const SongItem &song : record(cardID).songs.value_or(QList<SongItem>())) {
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
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

} // namespace quillo

// ---- what a run takes -----------------------------------------------------------------------

namespace quillo {

// True only when the Songs folder exists, is deselected as a whole, and at least one song is
// picked. A selected Songs folder already covers its songs, so single choices do not count then.
bool BackupCardSelection::usesSongSelection(const QString &cardID) const
{
    const std::optional<QList<FolderSelection>> &folders = record(cardID).folders;
    if (!folders)
        return false;
    const auto songsFolder = std::ranges::find_if(
        *folders, [](const FolderSelection &folder) { return folder.name == u"Songs"; });
    if (songsFolder == folders->cend() || songsFolder->selected)
        return false;
    const QList<SongItem> songs = record(cardID).songs.value_or(QList<SongItem>());
    return std::ranges::any_of(songs, [](const SongItem &song) { return song.selected; });
}

// Locked folders count too: they are listed as selected and survive deselectAllFolders, so a card
// that has one still has a selection.
bool BackupCardSelection::hasBackupSelection(const QString &cardID) const
{
    const QList<FolderSelection> folders =
        record(cardID).folders.value_or(QList<FolderSelection>());
    return std::ranges::any_of(folders, [](const FolderSelection &f) { return f.selected; }) ||
           usesSongSelection(cardID);
}

// No text means that the selection allows a backup. Otherwise the order of the tests picks the
// reason: rows not there yet, then a card without folders, then nothing chosen.
std::optional<QString> BackupCardSelection::selectionRefusal(const QString &cardID) const
{
    if (hasBackupSelection(cardID))
        return std::nullopt;
    const std::optional<QList<FolderSelection>> &folders = record(cardID).folders;
    if (!folders)
        return QStringLiteral("Reading the card's folders…");
    if (folders->isEmpty())
        return QStringLiteral("Nothing on the card to back up.");
    return QStringLiteral("Nothing selected to back up.");
}

// Tells a partial backup from a full one; without folder rows the answer is no.
bool BackupCardSelection::isSelectiveBackup(const QString &cardID) const
{
    const std::optional<QList<FolderSelection>> &folders = record(cardID).folders;
    if (!folders)
        return false;
    const auto selected =
        std::ranges::count_if(*folders, [](const FolderSelection &f) { return f.selected; });
    // Two of three folders selected is selective, three of three is not. With none selected the
    // songs decide: a card with only a deselected Songs folder and one picked song is still
    // selective.
    if (selected >= 1 && selected < folders->size())
        return true;
    return usesSongSelection(cardID);
}

} // namespace quillo
