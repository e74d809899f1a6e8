#pragma once

#include "backup/BackupOperation.h"
#include "backup/BackupProgressTracker.h"
#include "backup/BackupVersionsInUse.h"
#include "core/BackupSet.h"
#include "core/BackupVersion.h"
#include "core/CardPathResolver.h"
#include "core/Clock.h"
#include "core/FileDiff.h"
#include "core/ModelWorkers.h"
#include "core/OperationLock.h"
#include "core/SDCard.h"
#include "core/SelectionRecords.h"
#include "core/VolumeScanner.h"
#include "restore/OperationHold.h"
#include "restore/RestoreOperation.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace quillo {

class AppSettings;
class VolumeEjector;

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

// The model of the restore wizard, on the GUI thread: from a target card through a backup set
// and one of its versions to what is restored, then the preview, the run and the result; and
// the export of a version to ZIP. The screens read its state and call its operations; every
// change of a published value is announced by its ...Changed signal.
//
// Waiting work (scans, listings, existence checks, sizes, the preview, the run, the export)
// runs through ModelWorkers and publishes back on the GUI thread; the restore engine
// (RestoreOperation) does the preview, the run and the export. A dying model requests stop and
// returns; a task still running keeps the card's lease and the version's in-use mark until it
// ends.
class RestoreViewModel : public QObject
{
    Q_OBJECT

public:
    enum class RestoreMode { fullBackup, folders };
    enum class SongsRestoreMode { fullFolder, individual };

    // How the wizard ended: success, or the error that ended it.
    struct Outcome {
        std::exception_ptr error; // none for success

        bool succeeded() const { return !error; }
        // The error's text for the user; empty for success.
        QString errorText() const;
    };

    // The wizard step; `done` carries the outcome.
    struct Step {
        enum class Kind {
            done,
            selectTarget,
            selectSet,
            selectVersion,
            selectFolders,
            confirm,
            previewDiff,
            running,
        };

        Kind kind = Kind::selectTarget;
        std::optional<Outcome> outcome; // done only

        static Step at(Kind kind) { return {kind, std::nullopt}; }
        static Step done(Outcome outcome) { return {Kind::done, std::move(outcome)}; }
        static Step failed(std::exception_ptr error) { return done(Outcome{std::move(error)}); }
    };

    // The file system type of the volume mounted at a path ("msdos", "exfat", …) as the disk
    // probe reports it; nothing when it cannot be learned. Blocking; any thread.
    using FileSystemTypeProvider =
        std::function<std::optional<QString>(const QString &mountPath, std::stop_token stop)>;
    // Sets the modification time of the card's root folder to now; throws std::system_error.
    using RootTouch = RestoreOperation::RootTouch;

    // The model's seams to the machine; each empty one takes the default noted beside it.
    struct Services {
        VolumeScanner::Options scanner;                   // probe time-out 5 s, 4 probes at a time
        FileSystemTypeProvider fileSystemType;            // fileSystemTypeFromProbe(scanner)
        BackupOperation::ConfirmIdentity confirmIdentity; // cardIdentityCheck(the model's scanner)
        BackupOperation::RunProcess runProcess; // BackupOperation::runProcessWithSharedRunner
        RootTouch touchRoot;                    // touchModificationTime
        VolumeEjector *ejector = nullptr;       // VolumeEjector::system(), at first use
        Clock *clock = nullptr;                 // Clock::steady()
        OperationLock *operationLock = nullptr; // OperationLock::shared()
    };

    explicit RestoreViewModel(AppSettings &settings, QObject *parent = nullptr);
    RestoreViewModel(AppSettings &settings, Services services, QObject *parent = nullptr);
    ~RestoreViewModel() override;

    // ---- wizard state ----------------------------------------------------------------------

    const Step &step() const { return m_step; }
    // For the screens' Back and Next: changes only the step.
    void setStep(const Step &step);
    // The step machine's Next and Back: the step they lead to, or nothing where they do nothing.
    std::optional<Step::Kind> nextStep() const;
    std::optional<Step::Kind> previousStep() const;
    void next();
    void back();

    const std::optional<QDateTime> &runningSince() const { return m_runningSince; }
    // The running restore's completion from rsync's overall progress lines (0 to 0.99, never
    // backwards); absent before the first such line and while no restore runs.
    const std::optional<double> &restoreProgress() const { return m_restoreProgress; }
    const QList<SDCard> &availableTargets() const { return m_availableTargets; }
    const QList<BackupSet> &availableSets() const { return m_availableSets; }
    const std::optional<SDCard> &selectedTarget() const { return m_selectedTarget; }
    const std::optional<BackupSet> &selectedSet() const { return m_selectedSet; }
    const std::optional<BackupVersion> &selectedVersion() const { return m_selectedVersion; }
    const QStringList &logLines() const { return m_logLines; }
    bool isLoadingTargets() const { return m_isLoadingTargets; }
    bool isLoadingSets() const { return m_isLoadingSets; }
    // Version folder (url) → its note.
    const QHash<QString, QString> &versionNotes() const { return m_versionNotes; }
    const std::optional<QString> &noteSaveError() const { return m_noteSaveError; }
    const QList<FolderSelection> &availableFolders() const { return m_availableFolders; }
    bool folderSizesLoaded() const { return m_folderSizesLoaded; }
    const QList<SongItem> &availableSongs() const { return m_availableSongs; }
    bool isLoadingSongs() const { return m_isLoadingSongs; }
    SongsRestoreMode songsRestoreMode() const { return m_songsRestoreMode; }
    RestoreMode restoreMode() const { return m_restoreMode; }
    bool isM8Version() const { return m_isM8Version; }
    // Parent path → its listed children, directories first.
    const QHash<QString, QList<RestoreSubpathSelection>> &folderChildren() const
    {
        return m_folderChildren;
    }
    const QSet<QString> &loadingFolderChildren() const { return m_loadingFolderChildren; }
    const std::optional<QList<FileDiff>> &diffResult() const { return m_diffResult; }
    bool isLoadingDiff() const { return m_isLoadingDiff; }
    const QStringList &previewKeptNewer() const { return m_previewKeptNewer; }
    // The songs' sample references that the version does not hold (one leading "/" dropped),
    // as the last preview found them; they are left out of its file list.
    const QStringList &previewMissingSamples() const { return m_previewMissingSamples; }
    const QStringList &keptNewerOnCard() const { return m_keptNewerOnCard; }
    // The same for the last run, which left them out and named them in its log.
    const QStringList &missingSamples() const { return m_missingSamples; }
    bool restoredNothing() const { return m_restoredNothing; }
    bool isExporting() const { return m_isExporting; }
    const std::optional<QString> &exportProgress() const { return m_exportProgress; }
    const std::optional<double> &exportPercent() const { return m_exportPercent; }
    // Version folder (url) → bytes.
    const QHash<QString, qint64> &versionSizes() const { return m_versionSizes; }
    bool isLoadingVersionSizes() const { return m_isLoadingVersionSizes; }
    const QSet<QString> &blankTargetIDs() const { return m_blankTargetIDs; }

    // Set by the restore screen once it has been shown; the model never reads it.
    bool hasInitialized = false;

    AppSettings &settings() const { return m_settings; }
    const VolumeScanner &scanner() const { return *m_scanner; }

    // ---- moving through the first steps ------------------------------------------------------

    // Back to the first step; starts a target scan. A running restore goes on.
    void reset();
    void selectTarget(const SDCard &card);
    void selectSet(const BackupSet &set);
    // The backup folder may have changed: a different folder clears set and version and lists
    // the sets again (not while a restore runs).
    void backupRootChanged();
    // Clears what depends on the chosen version: songs, modes and listed children.
    void resetSelectionOptions();

    // ---- targets, sets, notes and sizes -------------------------------------------------------

    // Scans for target cards: M8 cards, other cards, then blank FAT/exFAT volumes that do not
    // hold the backup folder.
    void loadTargets();
    // Lists the backup sets with their notes; only the latest listing publishes.
    void loadSets();
    // Stores the trimmed note of a version off the GUI thread; an empty text deletes it.
    // versionNotes or noteSaveError changes when it is done; of quick saves of one note the
    // last one wins.
    void saveNote(const BackupVersion &version, const QString &text);
    // Forgets the message of the last failed note save or delete.
    void clearNoteSaveError();
    // Sizes of every version of the set, from each version's sizes cache or measured.
    void loadVersionSizes(const BackupSet &set);

    // ---- what is restored ---------------------------------------------------------------------

    // Chooses the version and goes to the folders step. What it holds (isM8Version, the
    // folders, the songs) is looked at off the GUI thread and published when known;
    // isLoadingSongs is true until then.
    void selectVersion(const BackupVersion &version);
    // Lists the top-level folders of the (selected) version off the GUI thread, then sizes them.
    void loadFolders(const BackupVersion &version);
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

    // ---- preview ------------------------------------------------------------------------------

    // Starts the dry run of the restore as it stands, replacing a running one.
    void loadPreview();
    static QString willKeepNewerText(int count);
    // The preview's line for referenced samples the version does not hold.
    static QString willSkipMissingText(int count);
    // Each (kind, path) once, ordered by path, then kind name.
    static QList<FileDiff> normalizedDiffs(const QList<FileDiff> &diffs);

    // ---- run ----------------------------------------------------------------------------------

    // Starts a restore unless one runs.
    void startRestore();
    // Cancels the running restore; it ends as cancelled.
    void cancelRestore();
    bool isRestoreTaskRunning() const { return m_restoreTask.has_value(); }
    // Sorts one output line of rsync into the summary and the pending log.
    void handleRsyncLine(const QString &line);
    // Appends the pending log lines to logLines.
    void flushPendingLog();
    // Ejects the target card on a worker while holding the card's lease; ejectFinished tells
    // the outcome (also at once for a refusal).
    void ejectTarget();

    // The files that rsync left alone because the card's copy is newer and that really differ
    // from the backup copy: sorted, each once. Blocking; any thread; throws only Cancelled.
    static QStringList filterKeptNewer(const QStringList &paths, const QString &versionFolder,
                                       const QString &cardRoot, std::stop_token stop = {});
    // The done screen's count line; nothing below 1.
    static std::optional<QString> keptNewerText(int count);
    // The done screen's line for the referenced samples the version did not hold; nothing
    // below 1.
    static std::optional<QString> missingSamplesText(int count);
    // A line the outcome of a run is computed from: a kept-newer report, the transferred-files
    // count or a permission failure.
    static bool isSummaryLine(const QString &line);

    // ---- export -------------------------------------------------------------------------------

    // The file name a save dialog proposes: the version's folder name and ".zip".
    static QString exportFileName(const BackupVersion &version);
    // The chosen path with ".zip" appended unless it ends in it (any case).
    static QString zipDestination(const QString &chosenPath);
    // Exports the version folder to the ZIP file at `destination` (chosen by the screen).
    void exportVersion(const BackupVersion &version, const QString &destination);

    // ---- defaults of the seams ------------------------------------------------------------------

    // The disk probe's file system of the block device mounted at the path, found in the
    // scanner's volume list ("vfat" reads as "msdos"); never statfs, which FUSE answers with
    // "fuseblk".
    static FileSystemTypeProvider fileSystemTypeFromProbe(const VolumeScanner::Options &options);
    // A target volume's capacity, the space available to the user and its file system's plain
    // name ("FAT32", "exFAT"); each absent when unknown.
    struct TargetFigures {
        std::optional<qint64> total;
        std::optional<qint64> free;
        std::optional<QString> fileSystem;

        friend bool operator==(const TargetFigures &, const TargetFigures &) = default;
    };
    // Blocking (statvfs and the disk probe); any thread. A stop ends it with Cancelled.
    using TargetFiguresReader =
        std::function<TargetFigures(const QString &mountPath, std::stop_token stop)>;
    static TargetFiguresReader targetFiguresFromSystem(const VolumeScanner::Options &options);
    // The reader of this model's volumes, for a worker to call.
    TargetFiguresReader targetFiguresReader() const;
    // utimensat(…, {UTIME_OMIT, UTIME_NOW}): needs only write access to the folder.
    static void touchModificationTime(const QString &path);

Q_SIGNALS:
    void stepChanged();
    void runningSinceChanged();
    void restoreProgressChanged();
    void availableTargetsChanged();
    void availableSetsChanged();
    void selectedTargetChanged();
    void selectedSetChanged();
    void selectedVersionChanged();
    void logLinesChanged();
    void isLoadingTargetsChanged();
    void isLoadingSetsChanged();
    void versionNotesChanged();
    void noteSaveErrorChanged();
    void availableFoldersChanged();
    void folderSizesLoadedChanged();
    void availableSongsChanged();
    void isLoadingSongsChanged();
    void songsRestoreModeChanged();
    void restoreModeChanged();
    void isM8VersionChanged();
    void folderChildrenChanged();
    void loadingFolderChildrenChanged();
    void diffResultChanged();
    void isLoadingDiffChanged();
    void previewKeptNewerChanged();
    void previewMissingSamplesChanged();
    void keptNewerOnCardChanged();
    void missingSamplesChanged();
    void restoredNothingChanged();
    void isExportingChanged();
    void exportProgressChanged();
    void exportPercentChanged();
    void versionSizesChanged();
    void isLoadingVersionSizesChanged();
    void blankTargetIDsChanged();
    // The end of ejectTarget: nothing when the card was ejected, else the message to show.
    void ejectFinished(const std::optional<QString> &message);

private:
    using TaskHandle = std::optional<std::stop_source>;
    using HoldPtr = std::shared_ptr<OperationHold>;

    // Runs `task` through m_workers with a stop source of its own; returns that source.
    std::stop_source startTask(ModelWorkers::Task task);
    static void cancel(TaskHandle &task);
    // A hold of the card's lease of `kind`, or nothing when the card is busy.
    HoldPtr holdCard(const SDCard &card, OperationKind kind);
    HoldPtr holdVersion(const QString &versionURL);
    // Hands back the hold and forgets it.
    void releaseHold(const OperationHold *hold);

    void setStepValue(Step step);
    void setSelectedVersion(std::optional<BackupVersion> version);
    void setLoadingFolderChildren(QSet<QString> paths);
    // Empties the run's log, summary lines, kept-newer and missing-sample lists and
    // restored-nothing flag.
    void clearRunResults();

    // Selection
    void applyFolders(const QString &versionFolder, const std::optional<QStringList> &names);

    // Sources
    QString standardizedBackupRoot() const;
    struct NoteSaves;
    void applySets(const QUuid &generation, const QString &root, const QList<BackupSet> &sets,
                   const QHash<QString, QString> &notes);
    void startFolderSizes(const QString &versionFolder, const QStringList &folders);
    void startSongListing(const QString &songsFolder, const QString &versionFolder);

    // Preview
    RestoreOperation::Request restoreRequest() const;
    RestoreOperation::Services engineServices() const;
    void publishPreview(const QUuid &generation, std::stop_token stop,
                        RestoreOperation::Preview preview);
    void failPreview(const QUuid &generation, std::stop_token stop, std::exception_ptr error);
    void finishPreview(const QUuid &generation);

    // Run
    void runRestore();
    void finishRestore(const RestoreOperation::Outcome &outcome);
    void scheduleLogFlush();

    AppSettings &m_settings;
    Services m_services;
    // Shared with the tasks that scan, which may outlive the model.
    std::shared_ptr<const VolumeScanner> m_scanner;
    OperationLock &m_operationLock;
    Clock &m_clock;

    Step m_step;
    std::optional<QDateTime> m_runningSince;
    std::optional<double> m_restoreProgress;
    BackupProgressTracker m_progressTracker;
    QList<SDCard> m_availableTargets;
    QList<BackupSet> m_availableSets;
    std::optional<SDCard> m_selectedTarget;
    std::optional<BackupSet> m_selectedSet;
    std::optional<BackupVersion> m_selectedVersion;
    QStringList m_logLines;
    bool m_isLoadingTargets = false;
    bool m_isLoadingSets = false;
    QHash<QString, QString> m_versionNotes;
    std::optional<QString> m_noteSaveError;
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
    std::optional<QList<FileDiff>> m_diffResult;
    bool m_isLoadingDiff = false;
    QStringList m_previewKeptNewer;
    QStringList m_previewMissingSamples;
    QStringList m_keptNewerOnCard;
    QStringList m_missingSamples;
    bool m_restoredNothing = false;
    bool m_isExporting = false;
    std::optional<QString> m_exportProgress;
    std::optional<double> m_exportPercent;
    QHash<QString, qint64> m_versionSizes;
    bool m_isLoadingVersionSizes = false;
    QSet<QString> m_blankTargetIDs;

    TaskHandle m_restoreTask;
    TaskHandle m_folderSizeTask;
    TaskHandle m_versionSizeTask;
    TaskHandle m_diffTask;
    TaskHandle m_songLoadTask;
    TaskHandle m_versionTask;
    QUuid m_diffGeneration = QUuid::createUuid();
    QUuid m_repositoryGeneration = QUuid::createUuid();
    std::optional<QString> m_repositoryRoot;
    QUuid m_targetGeneration = QUuid::createUuid();
    std::shared_ptr<NoteSaves> m_noteSaves;
    QStringList m_pendingLogLines;
    QStringList m_restoreSummaryLines;
    bool m_outputFlushScheduled = false;
    Clock::CallId m_flushCall = 0;

    // Leases and in-use marks of the run, ejects and exports whose result is still shown. The
    // tasks share them, so whoever ends last hands them back.
    HoldPtr m_restoreHold;
    QList<HoldPtr> m_holds;

    // Last: destroyed first, so a test that waits for the tasks sees them end before the holds
    // go.
    ModelWorkers m_workers{this};
};

} // namespace quillo
