#pragma once

#include "backup/BackupCardContent.h"
#include "backup/BackupCardSelection.h"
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
    void cancelBackupRequest(const SDCard &card);
    void startBackup(const SDCard &card);
    // Cancels the card's running backup (the screen's cancel button).
    void cancelBackup(const QString &cardID);
    // Returns a card that shows a backup's outcome (success or failed) to idle; the log and
    // the card's other data stay. Nothing in any other state.
    void dismissOutcome(const QString &cardID);

    // ---- the run -------------------------------------------------------------------------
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

    // ---- texts ---------------------------------------------------------------------------
    static QString rotationText(bool rotate, int keepCount);

    // ---- parts ---------------------------------------------------------------------------
    // The folders and songs each card's backup takes.
    BackupCardSelection &selection() { return m_selection; }
    const BackupCardSelection &selection() const { return m_selection; }
    // What each card holds and how it stands against its latest backup.
    BackupCardContent &content() { return m_content; }
    const BackupCardContent &content() const { return m_content; }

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
    const QHash<QString, QString> &latestNotes() const;
    const QHash<QString, qint64> &cardFilesRemaining() const;
    const QHash<QString, QList<EditEntry>> &pendingEdits() const;
    const QHash<QString, QString> &destinationOverride() const;
    void setDestinationOverride(const QString &cardID, const std::optional<QString> &folder);

    // Unpublished state the screens and neighbours read.
    const QHash<QString, Clock::TimePoint> &cardLastOutputAt() const;
    bool hasRunningTask(const QString &cardID) const;
    bool hasAutoBackupTask(const QString &cardID) const;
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
    void latestNotesChanged();
    void newCardIDsChanged();
    void cardFilesRemainingChanged();
    void pendingEditsChanged();
    void destinationOverrideChanged();
    // A card's backup task ended (after its post-run steps). `outcome`: the published version
    // and its warnings; absent when the task published none.
    void backupTaskFinished(const QString &cardID,
                            const std::optional<BackupOperation::Outcome> &outcome);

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
    void setProgress(const QString &cardID, std::optional<double> progress);
    void setFilesRemaining(const QString &cardID, std::optional<qint64> files);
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

    CardRegistry &m_cards;
    AppSettings &m_settings;
    PendingEdits *m_pendingEdits;
    Services m_services;
    Clock *m_clock;
    OperationLock *m_lock;
    VersionTrash &m_versionTrash;

    // published
    std::optional<QString> m_selectedCardID;

    BackupCardSelection m_selection;
    BackupCardContent m_content;

    // every card's record, and the published views built from them
    std::unique_ptr<CardWorks> m_sessions;
    QList<QMetaObject::Connection> m_observers;
    // Last: its end requests stop on every task before the rest goes.
    ModelWorkers m_workers{this};
};

} // namespace quillo
