#pragma once

#include "core/BackupSet.h"
#include "core/BackupVersion.h"
#include "core/CardPathResolver.h"
#include "core/ModelWorkers.h"
#include "core/SDCard.h"
#include "core/SelectionRecords.h"
#include "restore/RestoreOperation.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <stop_token>
#include <utility>

namespace quillo {

// One entry inside a folder that is not restored whole: a file or a folder below a top-level
// folder of the version. New entries start unselected.
struct RestoreSubpathSelection {
    QUuid id = QUuid::createUuid();
    QString name;         // last path component
    QString relativePath; // relative to the version root: "Samples/drums/kick.wav"
    bool isDirectory = false;
    std::optional<qint64> size;
    bool selected = false;
};

// What a restore takes: the target card, the backup set and version, and within the version
// the folders, sub-paths and songs chosen, with the samples those songs use. What the version
// holds (its folders and their sizes, its songs, the entries of a folder) is listed off the GUI
// thread and published when known. Owned by the restore model; GUI thread.
class RestoreSelection : public QObject
{
    Q_OBJECT

public:
    enum class RestoreMode { fullBackup, folders };
    enum class SongsRestoreMode { fullFolder, individual };

    explicit RestoreSelection(QObject *parent = nullptr);
    ~RestoreSelection() override;

    const std::optional<SDCard> &selectedTarget() const { return m_selectedTarget; }
    const std::optional<BackupSet> &selectedSet() const { return m_selectedSet; }
    const std::optional<BackupVersion> &selectedVersion() const { return m_selectedVersion; }
    const QList<FolderSelection> &availableFolders() const { return m_availableFolders; }
    bool folderSizesLoaded() const { return m_folderSizesLoaded; }
    const QList<SongItem> &availableSongs() const { return m_availableSongs; }
    bool isLoadingSongs() const { return m_isLoadingSongs; }
    // The chosen version's folders are being read; availableFoldersChanged tells their end.
    bool isLoadingFolders() const { return m_versionTask.has_value(); }
    SongsRestoreMode songsRestoreMode() const { return m_songsRestoreMode; }
    RestoreMode restoreMode() const { return m_restoreMode; }
    bool isM8Version() const { return m_isM8Version; }
    // Parent path → its listed children, directories first.
    const QHash<QString, QList<RestoreSubpathSelection>> &folderChildren() const
    {
        return m_folderChildren;
    }
    const QSet<QString> &loadingFolderChildren() const { return m_loadingFolderChildren; }

    // ---- choosing ---------------------------------------------------------------------------

    // The target; clears set, version and what depends on the version.
    void chooseTarget(const SDCard &card);
    // The set, or none; clears version and what depends on it.
    void chooseSet(const std::optional<BackupSet> &set);
    // The version. What it holds (isM8Version, the folders and their sizes, the songs) is
    // looked at off the GUI thread; isLoadingSongs is true until then.
    void chooseVersion(const BackupVersion &version);
    // The set and version as a new listing shows them; nothing else changes.
    void updateSet(const BackupSet &set);
    void updateVersion(const BackupVersion &version);
    // Forgets the version (gone from the listing) and what depends on it.
    void dropVersion();
    // Forgets everything: target, set, version, folders and options.
    void clear();
    // Clears what depends on the chosen version: songs, modes and listed children.
    void resetOptions();

    void loadSongs(const BackupVersion &version);
    void toggleFolder(const QUuid &id);
    void setAllFolders(bool selected);
    void toggleSong(const QUuid &id);
    void setAllSongs(bool selected);
    void loadFolderChildren(const QString &parentPath);
    void toggleSubpath(const QString &parentPath, const QUuid &childID);
    void setFolderAndChildren(const QString &path, bool selected);
    void setRestoreMode(RestoreMode mode);
    void setSongsRestoreMode(SongsRestoreMode mode);

    // ---- derived values ---------------------------------------------------------------------

    QStringList selectedFolderNames() const;
    QStringList selectedFolderPaths() const;
    QStringList selectedRestorePaths() const;
    bool restoresIndividualSongs() const;
    bool autoIncludesReferencedSamples() const;
    int selectedSongs() const;
    bool hasSelectedSong() const;
    QStringList selectedSongNames() const;
    QStringList selectedSongPaths() const;
    QList<SongItem> songsBeingRestored() const;
    // The songs whose samples come along: songsBeingRestored in folders mode while "Samples"
    // is not chosen whole; none otherwise.
    QList<SongItem> songsWithReferencedSamples() const;
    // Sample references of songsWithReferencedSamples as the songs write them, as
    // version-relative paths. References that are no safe relative path are left out with a
    // log line.
    QStringList referencedSamplePaths() const;
    // The samples of songsWithReferencedSamples as the version holds them, found as the preview
    // and the run find them (resolveRestoreScope): `found` come along, `missing` do not. Read
    // when the songs were listed; no disk access.
    ResolvedReferences referencedSamples() const;
    // The chosen folders and sub-paths, and the songs chosen one by one; sorted.
    QStringList chosenRestorePaths() const;
    // chosenRestorePaths and referencedSamplePaths, sorted. The preview and the run copy
    // resolveRestoreScope's paths instead: the samples in the version's own spelling, without
    // the ones it does not hold.
    QStringList restoreScopePaths() const;
    bool canProceedFromFolders() const;
    // The restore of what is chosen, run with the rsync program at `rsyncPath`; target and
    // version stay empty where none is chosen.
    RestoreOperation::Request request(const QString &rsyncPath) const;

Q_SIGNALS:
    void selectedTargetChanged();
    void selectedSetChanged();
    void selectedVersionChanged();
    void availableFoldersChanged();
    void folderSizesLoadedChanged();
    void availableSongsChanged();
    void isLoadingSongsChanged();
    void songsRestoreModeChanged();
    void restoreModeChanged();
    void isM8VersionChanged();
    void folderChildrenChanged();
    void loadingFolderChildrenChanged();

private:
    using TaskHandle = std::optional<std::stop_source>;

    // Runs `work`, then `then`, through m_workers with a stop source of their own; returns it.
    template <class Work, class Then> std::stop_source startTask(Work work, Then then)
    {
        std::stop_source source;
        m_workers.run(source, std::move(work), std::move(then));
        return source;
    }
    static void cancel(TaskHandle &task);
    void setSelectedVersion(std::optional<BackupVersion> version);
    void setLoadingFolderChildren(QSet<QString> paths);
    void clearFolders();
    void applyFolders(const QString &versionFolder, const std::optional<QStringList> &names);
    void startFolderSizes(const QString &versionFolder, const QStringList &folders);
    void startSongListing(const QString &songsFolder, const QString &versionFolder);

    std::optional<SDCard> m_selectedTarget;
    std::optional<BackupSet> m_selectedSet;
    std::optional<BackupVersion> m_selectedVersion;
    QList<FolderSelection> m_availableFolders;
    bool m_folderSizesLoaded = false;
    QList<SongItem> m_availableSongs;
    // The sample references of each listed song, looked up in the version, by song id.
    QHash<QUuid, ResolvedReferences> m_songSamples;
    bool m_isLoadingSongs = false;
    SongsRestoreMode m_songsRestoreMode = SongsRestoreMode::fullFolder;
    RestoreMode m_restoreMode = RestoreMode::fullBackup;
    bool m_isM8Version = true;
    QHash<QString, QList<RestoreSubpathSelection>> m_folderChildren;
    QSet<QString> m_loadingFolderChildren;

    TaskHandle m_versionTask;
    TaskHandle m_folderSizeTask;
    TaskHandle m_songLoadTask;

    ModelWorkers m_workers{this};
};

} // namespace quillo
