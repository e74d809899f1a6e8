#pragma once

#include "backup/BackupOperation.h"
#include "backup/BackupProgressTracker.h"
#include "backup/BackupRepository.h"
#include "cards/CardRegistry.h"
#include "core/BackupSet.h"
#include "core/BackupVersion.h"
#include "core/Clock.h"
#include "core/FileDiff.h"
#include "core/M8ContentScanner.h"
#include "core/M8ThemeTypes.h"
#include "core/ModelWorkers.h"
#include "core/OperationLock.h"
#include "core/SDCard.h"
#include "core/SelectionRecords.h"
#include "edits/EditEntry.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <utility>

namespace quillo {

class AppSettings;
class EditManifestStore;
class OperationLock;
class PendingEdits;
class SoundPlayer;
class UserNotifier;
class VersionTrash;

// The model of the backup tab, over the card registry: each card's backup workflow, log,
// progress, backup facts, content scan, selections and pending edits; the entry for starting
// backups and trashing versions. One instance for the whole run, living on the GUI thread;
// every published field has a getter and a …Changed signal. Work runs on the model's workers
// with a stop token and comes back to the GUI thread; a result is published only while the
// work that made it is still the current one. What the model holds per card lives in one
// CardWork record per card ID beside the card's CardSession (its state, content summary and
// freshness); the per-card hashes below are views built from those records.
class BackupViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(
        QSet<QString> newCardIDs READ newCardIDs WRITE setNewCardIDs NOTIFY newCardIDsChanged)

public:
    // A card's backup set facts, kept on its session.
    using BackupInfo = CardBackupInfo;

    using ScannerStatus = CardRegistry::ScannerStatus;

    // Changes since the last backup, by top-level folder ("Root" for files at the card root).
    struct DiffSummary {
        struct FolderDiff {
            QString name;
            int added = 0;
            int modified = 0;
            int deleted = 0;
            friend bool operator==(const FolderDiff &, const FolderDiff &) = default;
        };
        QList<FolderDiff> folders; // by name, ascending
        friend bool operator==(const DiffSummary &, const DiffSummary &) = default;
    };

    using Task = CardTask;
    using TaskHandle = CardTaskHandle;

    // What the model talks to besides the card registry. Null members take the process-wide
    // default noted beside them.
    struct Services {
        UserNotifier *notifier = nullptr; // UserNotifier::system(), taken at first use
        SoundPlayer *sounds = nullptr;    // SoundPlayer::system(), taken at first use
        // rsync runs; empty: BackupOperation::runProcessWithSharedRunner.
        BackupOperation::RunProcess runProcess;
    };

    // Builds the model over `cards`, whose scans it joins (with a load of `pendingEdits`);
    // starts no scan and observes nothing yet. Versions go to the Trash through `versionTrash`,
    // the one the restore screens use. `cards`, `pendingEdits` and `versionTrash` must outlive
    // the model.
    BackupViewModel(CardRegistry &cards, PendingEdits &pendingEdits, VersionTrash &versionTrash,
                    Services services, QObject *parent = nullptr);
    ~BackupViewModel() override;

    AppSettings &settings() const { return m_settings; }
    Clock &clock() const { return *m_clock; }

    // ---- lifecycle -------------------------------------------------------------------------
    // Follows mounts and unmounts (through the registry), card content changes and backup
    // changes; calling it again replaces the old observation.
    void observeVolumes();
    void stopObservingVolumes();
    bool isObservingVolumes() const { return !m_observers.isEmpty(); }

    // ---- backup facts --------------------------------------------------------------------
    // Re-reads the card's version count, latest note and former-M8 mark.
    QFuture<void> refreshBackupInfo(const SDCard &card);
    // Whether the backup folder can be consulted now; replaceable, by default
    // BackupOperation::backupLocationAvailable, the rule a backup run enforces.
    std::function<bool(const QString &folder)> backupLocationAvailable;

    // UUIDs (SDCard::diskUtilUUID) of the cards taken for new: seen without any backup yet.
    const QSet<QString> &newCardIDs() const;
    void setNewCardIDs(const QSet<QString> &ids);
    void insertNewCardID(const QString &id);
    void removeNewCardID(const QString &id);
    // True when the card is new, has no label for its set folder and its naming offer was
    // not dismissed. Writes nothing.
    bool shouldOfferNaming(const SDCard &card) const;
    bool shouldOfferCardNaming(const SDCard &card) const { return shouldOfferNaming(card); }
    // Stores the cleaned label under the card's set folder name and drops the card from the
    // new cards. False, with nothing changed, when the text cleans to nothing.
    bool nameCard(const SDCard &card, const QString &typedText);
    // The screens' dismissal of the naming offer.
    void dismissCardNaming(const SDCard &card);

    // ---- pending edits and version trash -------------------------------------------------
    // The pending edits' load (see PendingEdits).
    QFuture<void> loadPendingEdits();
    // Takes `store` for the pending edits, forgets the backup facts read from the old folder
    // and reads them again.
    QFuture<void> replaceEditStore(EditManifestStore *store);
    // The registry's rule.
    bool isSetBusy(const QString &setFolderName) const;
    // The shared VersionTrash's move.
    QFuture<BackupRepository::VersionTrashOutcome> moveVersionToTrash(const BackupVersion &version,
                                                                      const BackupSet &set);

    // ---- request and start ---------------------------------------------------------------
    void backUpSelectedCard();
    std::optional<SDCard> selectedCard() const;
    void requestBackup(const SDCard &card, const std::optional<QString> &destination = {});
    bool isDestinationOfRunningBackup(const SDCard &card) const;
    void loadCardFolders(const SDCard &card);
    void refreshDiffSummary(const SDCard &card);
    void cancelBackupRequest(const SDCard &card);
    void startBackup(const SDCard &card);
    // Cancels the card's running backup (the screen's cancel button).
    void cancelBackup(const QString &cardID);
    // Returns a card that shows a backup's outcome (success or failed) to idle; the log and
    // the card's other data stay. Nothing in any other state.
    void dismissOutcome(const QString &cardID);

    // ---- the run -------------------------------------------------------------------------
    bool hasBackupSelection(const QString &cardID) const;
    bool usesSongSelection(const QString &cardID) const;
    bool isSelectiveBackup(const QString &cardID) const;
    // The request a run of the card would make now.
    BackupOperation::Request makeRequest(const SDCard &card) const;
    // "m:ss" or "h:mm:ss" from `start` to now; "0:00" without a start.
    QString elapsedText(std::optional<Clock::TimePoint> start) const;
    static QString elapsedText(qint64 seconds);
    // The stored label of the card's set folder, else its volume name.
    QString displayName(const SDCard &card) const;
    // Writes the version's ".m8backup-sizes.json" from its top-level folders. Blocking.
    static void recordVersionFolderSizes(const QString &versionURL, const QString &baseURL);

    // ---- output and progress -------------------------------------------------------------
    void handleBackupOutput(const QString &line, const QString &cardID);
    void handleBackupProgressEvent(const BackupOperation::ProgressEvent &event,
                                   const QString &cardID);
    static bool isProgressNoise(const QString &line);
    void flushBackupOutput(const QString &cardID);
    static constexpr std::chrono::milliseconds kOutputFlushInterval{250};

    // ---- auto-backup countdown -----------------------------------------------------------
    void startAutoBackupCountdown(const SDCard &card);
    void cancelAutoBackup(const SDCard &card);

    // ---- content, freshness and texts ----------------------------------------------------
    void startContentScan(const QString &cardID, const SDCard &card);
    void refreshCardContent(const QString &cardID);
    void checkFreshness(const QString &cardID);
    void checkAllFreshness();
    void resetFreshness(const QString &cardID);
    static DiffSummary makeDiffSummary(const QList<FileDiff> &diffs);
    bool isBackupRunning(const QString &cardID) const;
    QSet<QString> runningBackupSetNames() const;
    static QString
    contentSummaryText(const std::optional<M8ContentScanner::ContentSummary> &summary,
                       const std::optional<M8ContentScanner::ContentSummary> &progress,
                       bool scanning);
    static std::pair<QString, M8Tone>
    connectionStatusText(const std::optional<BackupFreshness> &freshness);
    static QString freshnessText(const std::optional<BackupFreshness> &freshness);
    static QString rotationText(bool rotate, int keepCount);

    // ---- folder and song selection -------------------------------------------------------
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

    // ---- published state -----------------------------------------------------------------
    // The per-card hashes and sets are built from the card sessions when read after a change;
    // a returned reference stays valid, and shows the change from the next read on.
    const std::optional<QString> &selectedCardID() const { return m_selectedCardID; }
    void setSelectedCardID(const std::optional<QString> &id);
    const QSet<QString> &formerM8CardIDs() const;
    CardState cardState(const QString &cardID) const;
    const QHash<QString, QStringList> &cardLogs() const;
    const QHash<QString, Clock::TimePoint> &cardStartTime() const;
    const QHash<QString, BackupInfo> &cardBackupInfo() const;
    const QHash<QString, double> &cardProgress() const;
    const QHash<QString, M8ContentScanner::ContentSummary> &cardContentSummary() const;
    const QHash<QString, M8ContentScanner::ContentSummary> &cardContentScanProgress() const;
    const QHash<QString, QString> &latestNotes() const;
    const QHash<QString, QList<FolderSelection>> &cardFolders() const;
    const QHash<QString, QList<SongItem>> &cardSongs() const;
    const QSet<QString> &folderSizesLoaded() const;
    const QHash<QString, DiffSummary> &cardDiffSummary() const;
    const QSet<QString> &cardDiffLoading() const;
    const QHash<QString, BackupFreshness> &cardFreshness() const;
    const QHash<QString, qint64> &cardFilesRemaining() const;
    const QHash<QString, QList<EditEntry>> &pendingEdits() const;
    const QHash<QString, QString> &destinationOverride() const;
    void setDestinationOverride(const QString &cardID, const std::optional<QString> &folder);

    // Unpublished state the screens and neighbours read.
    const QHash<QString, Clock::TimePoint> &cardLastOutputAt() const;
    bool hasRunningTask(const QString &cardID) const;
    bool hasAutoBackupTask(const QString &cardID) const;
    bool isContentScanning(const QString &cardID) const;
    const QHash<QString, M8ContentScanner::Manifest> &cardManifests() const;
    const QHash<QString, QList<FileDiff>> &cardQuickDiffs() const;
    EditManifestStore *editStore() const;
    // Installed by the app shell: true keeps a card mounted after its backup.
    std::function<bool(const SDCard &)> keepCardForFirmware;

Q_SIGNALS:
    void selectedCardIDChanged();
    void formerM8CardIDsChanged();
    void cardStatesChanged();
    void cardLogsChanged();
    void cardStartTimeChanged();
    void cardBackupInfoChanged();
    void cardProgressChanged();
    void cardContentSummaryChanged();
    void cardContentScanProgressChanged();
    void latestNotesChanged();
    void cardFoldersChanged();
    void cardSongsChanged();
    void folderSizesLoadedChanged();
    void cardDiffSummaryChanged();
    void cardDiffLoadingChanged();
    void cardFreshnessChanged();
    // A quick comparison put a new list in cardQuickDiffs (its counts may be unchanged).
    void cardQuickDiffsChanged();
    void newCardIDsChanged();
    void cardFilesRemainingChanged();
    void pendingEditsChanged();
    void destinationOverrideChanged();
    // A card's backup task ended (after its post-run steps). `outcome`: the published version
    // and its warnings; absent when the task published none.
    void backupTaskFinished(const QString &cardID,
                            const std::optional<BackupOperation::Outcome> &outcome);
    void songsLoadingChanged();
    // isContentScanning changed for a card: its scan started, ended or was stopped.
    void contentScanningChanged();

private:
    struct BackupFacts;
    struct CardWork;
    class CardWorks;
    using Done = std::function<void()>;

    // The card's record, or an empty one when the model keeps nothing for the card.
    const CardWork &session(const QString &cardID) const;
    // The card's record, made when missing. Every write to a record goes through here.
    CardWork &editSession(const QString &cardID);
    // Stops the task and its delayed call, if any, and empties the handle.
    void stopTask(TaskHandle &task) const;
    // The same for the task the card's session holds for `job`.
    void stopTask(const QString &cardID, CardJob job);
    const TaskHandle &task(const QString &cardID, CardJob job) const;
    void setTask(const QString &cardID, CardJob job, const TaskHandle &task);
    QString setFolderOf(const SDCard &card) const;

    void setState(const QString &cardID, const CardState &state);
    void appendLog(const QString &cardID, const QString &line);
    void setFolders(const QString &cardID, const std::optional<QList<FolderSelection>> &folders);
    void setSongs(const QString &cardID, const std::optional<QList<SongItem>> &songs);
    void setSongLoad(const QString &cardID, const TaskHandle &task);
    void stopSongLoad(const QString &cardID);
    void setFreshness(const QString &cardID, const std::optional<BackupFreshness> &freshness);
    void setDiffSummary(const QString &cardID, const std::optional<DiffSummary> &summary);
    void setDiffLoading(const QString &cardID, bool loading);
    void setFolderSizesLoaded(const QString &cardID, bool loaded);
    void setProgress(const QString &cardID, std::optional<double> progress);
    void setFilesRemaining(const QString &cardID, std::optional<qint64> files);
    void setContentScanProgress(const QString &cardID,
                                const std::optional<M8ContentScanner::ContentSummary> &summary);
    void setBackupInfo(const QString &cardID, const std::optional<BackupInfo> &info);
    void setLatestNote(const QString &cardID, const std::optional<QString> &note);
    void setFormerM8(const QString &cardID, bool former);

    void settingWillChange();
    void mountScanEnded(const QSet<QString> &knownBefore);
    void cardContentMayHaveChanged(const QString &cardID);
    void backupsDidChange();

    // The model's part of every scan of the registry, once the detected cards are in place.
    void scanStep(const QList<SDCard> &cards, Done done);
    // What a card's disappearance from the scan ends (see the definition for what stays).
    void forgetCard(const QString &cardID);
    void syncCardWatchers();
    static BackupFacts readBackupFacts(const SDCard &card, const QString &baseURL);
    void applyBackupFacts(const SDCard &card, const BackupFacts &facts);
    void classifyNewCard(const SDCard &card, const BackupFacts &facts);
    void startSizeMeasurement(const QString &cardID, const QString &setFolder, int versions);

    void runBackup(const SDCard &card, const TaskHandle &task);
    void performBackup(const SDCard &card, const TaskHandle &task, Done done);
    void startRun(const SDCard &card, const TaskHandle &task, Done done);
    void handleRunEnd(const SDCard &card, const BackupOperation::Request &request,
                      const std::optional<BackupOperation::Outcome> &outcome,
                      std::optional<int> versions, std::exception_ptr error);
    void failRun(const SDCard &card, const QString &text);
    void stopCardScansForBackup(const QString &cardID);
    void stopContentScan(const QString &cardID);
    void finishBackupRun(const SDCard &card);
    void postRunSteps(const SDCard &card, const TaskHandle &task, const Lease &lease);
    void endBackupTask(const SDCard &card, const TaskHandle &task, const Lease &lease,
                       bool ejected);
    void endBackupTask(const SDCard &card, const TaskHandle &task);
    void postBackupNotification(const QString &title, const QString &body);
    void playCompletionSound();
    void scheduleBackupOutputFlush(const QString &cardID);

    // Stops the card's work before an eject: one call for every task and scan of the card.
    void stopCardWork(const SDCard &card);

    void countdownEnded(const SDCard &card, const TaskHandle &task);
    void countdownChecked(const SDCard &card, const TaskHandle &task, bool mounted);
    void applyQuickDiffs(const QString &cardID, const std::optional<QList<FileDiff>> &diffs);
    // Puts a fresh listing of the card's top-level folders (all selected) in place.
    void applyFolderListing(const QString &cardID, const QStringList &names);
    static QStringList listCardFolders(const QString &mountPath);

    CardRegistry &m_cards;
    AppSettings &m_settings;
    PendingEdits *m_pendingEdits;
    Services m_services;
    Clock *m_clock;
    OperationLock *m_lock;
    VersionTrash &m_versionTrash;

    // published
    std::optional<QString> m_selectedCardID;

    // every card's record, and the published views built from them
    std::unique_ptr<CardWorks> m_sessions;
    QList<QMetaObject::Connection> m_observers;
    // Last: its end requests stop on every task before the rest goes.
    ModelWorkers m_workers{this};
};

} // namespace quillo
