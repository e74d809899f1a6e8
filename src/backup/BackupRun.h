#pragma once

#include "backup/BackupOperation.h"
#include "backup/BackupProgressTracker.h"
#include "backup/CardRecords.h"
#include "core/Clock.h"
#include "core/ModelWorkers.h"
#include "core/OperationLock.h"
#include "core/SDCard.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>

namespace quillo {

class AppSettings;
class BackupCardContent;
class BackupCardSelection;
class CardRegistry;
class SoundPlayer;
class UserNotifier;

// The backup of each card from its request to its result: the confirmation's destination, the
// run on a worker with its batched output and progress, the post-run steps (notice, sound,
// automatic eject) and the auto-backup countdown. The card's state, log, backup task and
// countdown live on its CardSession; what else a run keeps is here. Owned by the backup model;
// GUI thread.
class BackupRun : public QObject
{
    Q_OBJECT

public:
    using Task = CardTask;
    using TaskHandle = CardTaskHandle;
    using Done = std::function<void()>;

    // What the run talks to besides the card registry. Null members take the process-wide
    // default noted beside them.
    struct Services {
        UserNotifier *notifier = nullptr; // UserNotifier::system(), taken at first use
        SoundPlayer *sounds = nullptr;    // SoundPlayer::system(), taken at first use
        // rsync runs; empty: BackupOperation::runProcessWithSharedRunner.
        BackupOperation::RunProcess runProcess;
    };

    BackupRun(CardRegistry &cards, AppSettings &settings, BackupCardSelection &selection,
              BackupCardContent &content, Services services, QObject *parent = nullptr);
    // Requests stop on every backup and countdown and returns; a run ends on its own, holding
    // its lease.
    ~BackupRun() override;

    // ---- request and start ---------------------------------------------------------------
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
    // Stops the card's countdown, if any, and returns a counting card to idle (an eject).
    void stopCountdown(const QString &cardID);

    // ---- published state -----------------------------------------------------------------
    // The per-card hashes are built from the records when read after a change; a returned
    // reference stays valid, and shows the change from the next read on.
    const QHash<QString, Clock::TimePoint> &cardStartTime() const;
    const QHash<QString, double> &cardProgress() const;
    const QHash<QString, qint64> &cardFilesRemaining() const;
    const QHash<QString, QString> &destinationOverride() const;
    void setDestinationOverride(const QString &cardID, const std::optional<QString> &folder);
    const QHash<QString, Clock::TimePoint> &cardLastOutputAt() const;
    bool hasRunningTask(const QString &cardID) const;
    bool hasAutoBackupTask(const QString &cardID) const;

    // Installed by the app shell: true keeps a card mounted after its backup.
    std::function<bool(const SDCard &)> keepCardForFirmware;

Q_SIGNALS:
    void cardStartTimeChanged();
    void cardProgressChanged();
    void cardFilesRemainingChanged();
    void destinationOverrideChanged();
    // Lines went into the card's log.
    void logChanged(const QString &cardID);
    // A run published a version: the set in `setFolder` holds `versions` now.
    void versionPublished(const QString &cardID, const QString &setFolder, int versions);
    // A card's backup task ended (after its post-run steps). `outcome`: the published version
    // and its warnings; absent when the task published none.
    void backupTaskFinished(const QString &cardID,
                            const std::optional<BackupOperation::Outcome> &outcome);

private:
    struct Record {
        std::optional<Clock::TimePoint> startTime;
        std::optional<double> progress;
        std::optional<qint64> filesRemaining;
        std::optional<QString> destinationOverride;
        // a run's output, batched for the log and the progress
        std::optional<BackupProgressTracker> progressTracker;
        QStringList pendingLogLines;
        std::optional<double> pendingProgress;
        bool outputFlushScheduled = false;
        std::optional<Clock::TimePoint> lastOutputAt;
    };

    const Record &session(const QString &cardID) const { return m_records.at(cardID); }
    Record &editSession(const QString &cardID) { return m_records.edit(cardID); }
    CardState cardState(const QString &cardID) const;
    void setState(const QString &cardID, const CardState &state);
    void appendLog(const QString &cardID, const QString &line);
    void setProgress(const QString &cardID, std::optional<double> progress);
    void setFilesRemaining(const QString &cardID, std::optional<qint64> files);
    // Stops the task and its delayed call, if any, and empties the handle.
    void stopTask(TaskHandle &task) const;
    // The same for the task the card's session holds for `job`.
    void stopTask(const QString &cardID, CardJob job);
    const TaskHandle &task(const QString &cardID, CardJob job) const;
    void setTask(const QString &cardID, CardJob job, const TaskHandle &task);
    void settingWillChange();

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
    void countdownEnded(const SDCard &card, const TaskHandle &task);
    void countdownChecked(const SDCard &card, const TaskHandle &task, bool mounted);

    CardRegistry &m_cards;
    AppSettings &m_settings;
    BackupCardSelection &m_selection;
    BackupCardContent &m_content;
    Services m_services;
    Clock *m_clock;
    OperationLock *m_lock;
    CardRecords<Record> m_records;
    mutable CardRecords<Record>::HashView<Clock::TimePoint> m_startTimesView;
    mutable CardRecords<Record>::HashView<double> m_progressView;
    mutable CardRecords<Record>::HashView<qint64> m_filesRemainingView;
    mutable CardRecords<Record>::HashView<QString> m_destinationsView;
    mutable CardRecords<Record>::HashView<Clock::TimePoint> m_lastOutputView;
    // Last: its end requests stop on every task before the rest goes.
    ModelWorkers m_workers{this};
};

} // namespace quillo
