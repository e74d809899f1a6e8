#pragma once

#include "backup/BackupOperation.h"
#include "cards/CardIdentityCheck.h"
#include "core/BackupSet.h"
#include "core/BackupVersion.h"
#include "core/Clock.h"
#include "core/ModelWorkers.h"
#include "core/OperationLock.h"
#include "core/SDCard.h"
#include "core/VolumeScanner.h"
#include "restore/OperationHold.h"
#include "restore/RestoreOperation.h"
#include "restore/RestorePreview.h"
#include "restore/RestoreRun.h"
#include "restore/RestoreSelection.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace quillo {

class AppSettings;
class VolumeEjector;

// The model of the restore wizard, on the GUI thread: the step machine from a target card
// through a backup set and one of its versions to what is restored, then the preview, the run
// and the result; the lists to choose from (targets, sets with their notes, version sizes); and
// the export of a version to ZIP. What is chosen, what the preview found and the run itself are
// its parts (selection(), preview(), run()), each with its own state and signals; the model
// wires them to the steps. Every change of a published value is announced by its ...Changed
// signal.
//
// Waiting work (scans, listings, sizes, the export, the eject) runs through ModelWorkers and
// publishes back on the GUI thread; the restore engine (RestoreOperation) does the preview, the
// run and the export. A dying model requests stop and returns; a task still running keeps the
// card's lease and the version's in-use mark until it ends.
class RestoreViewModel : public QObject
{
    Q_OBJECT

public:
    using RestoreMode = RestoreSelection::RestoreMode;
    using SongsRestoreMode = RestoreSelection::SongsRestoreMode;

    // How the wizard ended: success, or the error that ended it.
    struct Outcome {
        std::exception_ptr error; // none for success
        // This outcome's identity; its copies keep it.
        QUuid id = QUuid::createUuid();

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
        VolumeScanner::Options scanner;        // probe time-out 5 s, 4 probes at a time
        FileSystemTypeProvider fileSystemType; // fileSystemTypeFromProbe(scanner)
        BackupOperation::ConfirmIdentity
            confirmIdentity;                    // CardIdentityCheck::probe(the model's scanner)
        BackupOperation::RunProcess runProcess; // BackupOperation::runProcessWithSharedRunner
        RootTouch touchRoot;                    // RestoreOperation::touchModificationTime
        VolumeEjector *ejector = nullptr;       // VolumeEjector::system(), at first use
        Clock *clock = nullptr;                 // Clock::steady()
        OperationLock *operationLock = nullptr; // OperationLock::shared()
        BackupVersionsInUse *versionsInUse = nullptr; // BackupVersionsInUse::shared()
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

    RestoreSelection &selection() { return m_selection; }
    const RestoreSelection &selection() const { return m_selection; }
    RestorePreview &preview() { return m_preview; }
    const RestorePreview &preview() const { return m_preview; }
    RestoreRun &run() { return m_run; }
    const RestoreRun &run() const { return m_run; }

    const QList<SDCard> &availableTargets() const { return m_availableTargets; }
    const QList<BackupSet> &availableSets() const { return m_availableSets; }
    bool isLoadingTargets() const { return m_isLoadingTargets; }
    bool isLoadingSets() const { return m_isLoadingSets; }
    // Version folder (url) → its note.
    const QHash<QString, QString> &versionNotes() const { return m_versionNotes; }
    const std::optional<QString> &noteSaveError() const { return m_noteSaveError; }
    bool isExporting() const { return m_isExporting; }
    const std::optional<QString> &exportProgress() const { return m_exportProgress; }
    const std::optional<double> &exportPercent() const { return m_exportPercent; }
    // The export's outcome, success or failure, while it shows; nothing while it works. The
    // progress holds the same text then.
    const std::optional<QString> &exportResult() const { return m_exportResult; }
    // The identity of the export whose result shows.
    const QUuid &exportResultID() const { return m_exportResultID; }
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
    // Chooses the version (selection().chooseVersion) and goes to the folders step.
    void selectVersion(const BackupVersion &version);
    // The backup folder may have changed: a different folder clears set and version and lists
    // the sets again (not while a restore runs).
    void backupRootChanged();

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

    // ---- preview and run ----------------------------------------------------------------------

    // Starts the dry run of the restore as it stands, replacing a running one; a failure ends
    // the wizard.
    void loadPreview();
    // Why a restore cannot start with what is chosen ("No target selected.", "No version
    // selected."); nothing when it can. A running restore is no reason: Start then does nothing.
    std::optional<QString> startBlockedReason() const;
    // Starts a restore unless one runs or startBlockedReason() holds: the running step, then the
    // done step with its outcome.
    void startRestore();
    // Ejects the target card on a worker while holding the card's lease; ejectFinished tells
    // the outcome (also at once for a refusal).
    void ejectTarget();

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

Q_SIGNALS:
    void stepChanged();
    void availableTargetsChanged();
    void availableSetsChanged();
    void isLoadingTargetsChanged();
    void isLoadingSetsChanged();
    void versionNotesChanged();
    void noteSaveErrorChanged();
    void isExportingChanged();
    void exportProgressChanged();
    void exportPercentChanged();
    void exportResultChanged();
    void versionSizesChanged();
    void isLoadingVersionSizesChanged();
    void blankTargetIDsChanged();
    // The end of ejectTarget: nothing when the card was ejected, else the message to show.
    void ejectFinished(const std::optional<QString> &message);

private:
    using TaskHandle = std::optional<std::stop_source>;
    using HoldPtr = std::shared_ptr<OperationHold>;

    static void cancel(TaskHandle &task);
    // A hold of the card's lease of `kind`, or nothing when the card is busy.
    HoldPtr holdCard(const SDCard &card, OperationKind kind);
    HoldPtr holdVersion(const QString &versionURL);
    // Hands back the hold and forgets it.
    void releaseHold(const OperationHold *hold);

    void setStepValue(Step step);

    QString standardizedBackupRoot() const;
    struct NoteSaves;
    void applySets(const QUuid &generation, const QString &root, const QList<BackupSet> &sets,
                   const QHash<QString, QString> &notes);
    RestoreOperation::Services engineServices() const;

    AppSettings &m_settings;
    Services m_services;
    // Shared with the tasks that scan, which may outlive the model.
    std::shared_ptr<const VolumeScanner> m_scanner;
    OperationLock &m_operationLock;
    BackupVersionsInUse &m_versionsInUse;
    Clock &m_clock;

    Step m_step;
    QList<SDCard> m_availableTargets;
    QList<BackupSet> m_availableSets;
    bool m_isLoadingTargets = false;
    bool m_isLoadingSets = false;
    QHash<QString, QString> m_versionNotes;
    std::optional<QString> m_noteSaveError;
    bool m_isExporting = false;
    std::optional<QString> m_exportProgress;
    std::optional<double> m_exportPercent;
    std::optional<QString> m_exportResult;
    QUuid m_exportResultID;
    QHash<QString, qint64> m_versionSizes;
    bool m_isLoadingVersionSizes = false;
    QSet<QString> m_blankTargetIDs;

    TaskHandle m_versionSizeTask;
    QUuid m_repositoryGeneration = QUuid::createUuid();
    std::optional<QString> m_repositoryRoot;
    QUuid m_targetGeneration = QUuid::createUuid();
    std::shared_ptr<NoteSaves> m_noteSaves;

    RestoreSelection m_selection;
    RestorePreview m_preview;
    RestoreRun m_run;

    // Leases and in-use marks of ejects and exports whose result is still shown. The tasks
    // share them, so whoever ends last hands them back.
    QList<HoldPtr> m_holds;

    // Last: destroyed first, so a test that waits for the tasks sees them end before the holds
    // go.
    ModelWorkers m_workers{this};
};

} // namespace quillo
