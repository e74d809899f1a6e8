#pragma once

#include "backup/CardRecords.h"
#include "core/ModelWorkers.h"
#include "core/SDCard.h"
#include "core/SelectionRecords.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <stop_token>

namespace quillo {

class AppSettings;
class CardRegistry;

// What a backup of each card takes: its top-level folders (listed on the card, measured in the
// latest backup) and, with Songs left out, the songs chosen one by one. Owned by the backup
// model; GUI thread. Listings and measures run on its workers and are published only while the
// work that made them is still the card's current one.
class BackupCardSelection : public QObject
{
    Q_OBJECT

public:
    BackupCardSelection(CardRegistry &cards, AppSettings &settings, QObject *parent = nullptr);
    ~BackupCardSelection() override;

    // Lists the card's folders on a worker (all selected), then measures them in the latest
    // backup. Until the listing arrives the card has no folder rows.
    void loadCardFolders(const SDCard &card);
    // The card's folders were asked for and are not listed yet.
    bool isListing(const QString &cardID) const;
    // Puts a fresh listing of the card's top-level folders (all selected) in place.
    void applyFolderListing(const QString &cardID, const QStringList &names);
    // The card's top-level folders by name. Blocking.
    static QStringList listCardFolders(const QString &mountPath);
    void applyFolderSizes(const QString &cardID, const QHash<QString, qint64> &sizes);
    void toggleFolder(const QString &cardID, const QUuid &folderID);
    void selectAllFolders(const QString &cardID);
    void deselectAllFolders(const QString &cardID);

    // Empties the card's song list and lists it again: the songs of the latest backup first,
    // then those on the card. A song keeps its `id` and its choice across the second listing
    // when the card holds it under the same path (letter case and Unicode composition aside).
    void loadSongs(const SDCard &card);
    // A song load of the card is running: the list is empty or may still change.
    bool songsLoading(const QString &cardID) const;
    // The ".m8s" files below `folder`, relative to `root`, in the file manager's name order.
    static QList<SongItem> listSongs(const QString &folder, const QString &root,
                                     std::stop_token stop = {});
    void mergeCardSongs(const QString &cardID, const QList<SongItem> &songs);
    void toggleSong(const QString &cardID, const QUuid &songID);
    void selectAllSongs(const QString &cardID);
    void selectNoSongs(const QString &cardID);
    QStringList referencedSamplePaths(const QString &cardID) const;

    bool hasBackupSelection(const QString &cardID) const;
    // Why the card's selection gives a backup nothing to copy; nothing when it gives something.
    std::optional<QString> selectionRefusal(const QString &cardID) const;
    bool usesSongSelection(const QString &cardID) const;
    bool isSelectiveBackup(const QString &cardID) const;

    // Drops the card's folder and song rows (after a run).
    void clearRows(const QString &cardID);
    // Stops the card's listings and drops its rows and measures (a request given up).
    void clear(const QString &cardID);
    // Stops the card's listings (an eject).
    void stopWork(const QString &cardID);

    const QHash<QString, QList<FolderSelection>> &cardFolders() const;
    const QHash<QString, QList<SongItem>> &cardSongs() const;
    const QSet<QString> &folderSizesLoaded() const;

Q_SIGNALS:
    void cardFoldersChanged();
    void cardSongsChanged();
    void folderSizesLoadedChanged();
    void songsLoadingChanged();

private:
    struct Record {
        std::optional<QList<FolderSelection>> folders;
        bool foldersListing = false; // asked for and not listed yet
        bool folderSizesLoaded = false;
        std::optional<QList<SongItem>> songs;
        CardTaskHandle folderTask; // listing the folders, then their sizes in the latest backup
        CardTaskHandle songLoadTask;
    };

    const Record &record(const QString &cardID) const { return m_records.at(cardID); }
    Record &editRecord(const QString &cardID) { return m_records.edit(cardID); }
    void setFolders(const QString &cardID, const std::optional<QList<FolderSelection>> &folders);
    void setSongs(const QString &cardID, const std::optional<QList<SongItem>> &songs);
    void setSongLoad(const QString &cardID, const CardTaskHandle &task);
    void stopSongLoad(const QString &cardID);
    void setFolderSizesLoaded(const QString &cardID, bool loaded);

    CardRegistry &m_cards;
    AppSettings &m_settings;
    CardRecords<Record> m_records;
    mutable CardRecords<Record>::HashView<QList<FolderSelection>> m_foldersView;
    mutable CardRecords<Record>::HashView<QList<SongItem>> m_songsView;
    mutable CardRecords<Record>::SetView m_sizesLoadedView;
    // Last: its end requests stop on every task before the rest goes.
    ModelWorkers m_workers{this};
};

} // namespace quillo
