/*
 * Takes a card's backup from request or countdown to its end. requestBackup shows the
 * confirmation; startBackup queues runBackup, which takes the volume's lease, and performBackup
 * and startRun hand the copying to a worker. Output and progress land in a per-card record, from
 * which a timed flush publishes them. handleRunEnd and finishBackupRun settle the result, then
 * postRunSteps may eject the card before endBackupTask gives the lease back and clears the task
 * slot. State, log and tasks live in the CardRegistry sessions, the run's own data in m_records.
 */
#include "backup/BackupRun.h"

#include "backup/BackupCardContent.h"
#include "backup/BackupCardSelection.h"
#include "backup/BackupRepository.h"
#include "backup/Log.h"
#include "cards/SharedPromise.h"
#include "core/AppSettings.h"
#include "core/Cancellation.h"
#include "core/EitherStop.h"
#include "core/ErrorText.h"
#include "core/OperationLock.h"
#include "core/PathRules.h"
#include "platform/SoundPlayer.h"
#include "platform/UserNotifier.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>

namespace quillo {

BackupRun::BackupRun(CardRegistry &cards, AppSettings &settings, BackupCardSelection &selection,
                     BackupCardContent &content, Services services, QObject *parent)
    : QObject(parent), m_cards(cards), m_settings(settings), m_selection(selection),
      m_content(content), m_services(std::move(services)), m_clock(&cards.clock()),
      m_lock(&cards.operationLock())
{
    connect(&m_settings, &AppSettings::settingWillChange, this,
            [this](const QString &) { settingWillChange(); });
}

// Goes through the registry to stop and clear the tasks, so the registry has to outlive this
// object. Stopping m_workers comes on top: a worker in startRun or postRunSteps watches both the
// task's stop and the shutdown stop.
BackupRun::~BackupRun()
{
    for (const auto &[id, session] : m_cards.sessions()) {
        stopTask(id, CardJob::backup);
        stopTask(id, CardJob::autoBackupCountdown);
    }
    m_workers.requestStop();
}

// An unknown card gets a reference to a shared null handle, so asking about a card does not need a
// session for it.
const BackupRun::TaskHandle &BackupRun::task(const QString &cardID, CardJob job) const
{
    static const TaskHandle none;
    const CardSession *card = m_cards.findSession(cardID);
    return card ? card->task(job) : none;
}

void BackupRun::setTask(const QString &cardID, CardJob job, const TaskHandle &task)
{
    m_cards.session(cardID).setTask(job, task);
}

void BackupRun::stopTask(const QString &cardID, CardJob job)
{
    // The copy keeps the Task alive while it is stopped; the session's slot is emptied only
    // afterwards.
    TaskHandle held = task(cardID, job);
    if (!held)
        return;
    stopTask(held);
    setTask(cardID, job, nullptr);
}

void BackupRun::stopTask(TaskHandle &task) const
{
    stopCardTask(task, *m_clock);
}

// ---- published state ------------------------------------------------------------------------

const QHash<QString, Clock::TimePoint> &BackupRun::cardStartTime() const
{
    return m_records.view(m_startTimesView, &Record::startTime);
}

const QHash<QString, double> &BackupRun::cardProgress() const
{
    return m_records.view(m_progressView, &Record::progress);
}

const QHash<QString, qint64> &BackupRun::cardFilesRemaining() const
{
    return m_records.view(m_filesRemainingView, &Record::filesRemaining);
}

const QHash<QString, QString> &BackupRun::destinationOverride() const
{
    return m_records.view(m_destinationsView, &Record::destinationOverride);
}

const QHash<QString, Clock::TimePoint> &BackupRun::cardLastOutputAt() const
{
    return m_records.view(m_lastOutputView, &Record::lastOutputAt);
}

bool BackupRun::hasRunningTask(const QString &cardID) const
{
    return task(cardID, CardJob::backup) != nullptr;
}

bool BackupRun::hasAutoBackupTask(const QString &cardID) const
{
    return task(cardID, CardJob::autoBackupCountdown) != nullptr;
}

CardState BackupRun::cardState(const QString &cardID) const
{
    const CardSession *card = m_cards.findSession(cardID);
    return card ? card->state() : CardState::idle();
}

void BackupRun::setState(const QString &cardID, const CardState &state)
{
    m_cards.session(cardID).setState(state);
}

void BackupRun::dismissOutcome(const QString &cardID)
{
    // Only a finished result is dismissed. A card that is confirming, counting down or running
    // keeps its state.
    if (cardState(cardID).isOutcome())
        setState(cardID, CardState::idle());
}

void BackupRun::appendLog(const QString &cardID, const QString &line)
{
    m_cards.session(cardID).appendLog({line});
    Q_EMIT logChanged(cardID);
}

void BackupRun::setDestinationOverride(const QString &cardID, const std::optional<QString> &folder)
{
    // An unchanged folder emits nothing, so the paths that clear the override at their end can do
    // so whether or not one was set.
    if (session(cardID).destinationOverride == folder)
        return;
    editSession(cardID).destinationOverride = folder;
    Q_EMIT destinationOverrideChanged();
}

void BackupRun::setProgress(const QString &cardID, std::optional<double> progress)
{
    if (assignChanged(editSession(cardID).progress, progress))
        Q_EMIT cardProgressChanged();
}

void BackupRun::setFilesRemaining(const QString &cardID, std::optional<qint64> files)
{
    if (assignChanged(editSession(cardID).filesRemaining, files))
        Q_EMIT cardFilesRemainingChanged();
}

void BackupRun::settingWillChange()
{
    // The notice comes before the write: act once it has landed.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!m_settings.autoBackupOnConnect()) {
                // The ids are gathered first because stopTask and setState write to the sessions
                // this loop walks through.
                QStringList counting;
                for (const auto &[id, session] : m_cards.sessions()) {
                    if (session->task(CardJob::autoBackupCountdown))
                        counting.append(id);
                }
                for (const QString &id : std::as_const(counting)) {
                    stopTask(id, CardJob::autoBackupCountdown);
                    // A card may hold a countdown task and yet show something else, such as a
                    // confirmation opened meanwhile; that state is left alone.
                    if (cardState(id).kind == CardState::Kind::autoBackupCountdown)
                        setState(id, CardState::idle());
                }
            }
        },
        Qt::QueuedConnection);
}

// ---- request and start ----------------------------------------------------------------------

void BackupRun::requestBackup(const SDCard &card, const std::optional<QString> &destination)
{
    const QString &id = card.diskUtilUUID;
    // With any operation holding the volume, the request is dropped without touching the card's
    // state, so the display of the running work stays.
    if (m_lock->isBusy(VolumeUUID{id}))
        return;
    if (isDestinationOfRunningBackup(card)) {
        setState(id, CardState::failed(
                         QStringLiteral("This card is the destination of a running backup.")));
        return;
    }
    setDestinationOverride(id, destination);
    if (card.kind == SDCard::Kind::m8)
        m_selection.loadCardFolders(card);
    m_content.refreshDiffSummary(card);
    setState(id, CardState::confirming());
}

// Looks for another card's run whose chosen folder lies on this card. With this card mounted at
// /Volumes/A, a run writing to /Volumes/A/Backups makes it true. Runs without an override are
// passed over, as is the card's own. cleanPath removes trailing slashes and ".." parts so that
// both paths compare in the same form.
bool BackupRun::isDestinationOfRunningBackup(const SDCard &card) const
{
    const QString cardPath = QDir::cleanPath(card.mountPath);
    for (const auto &[id, record] : m_records.all()) {
        if (!hasRunningTask(id) || id == card.diskUtilUUID || !record.destinationOverride)
            continue;
        const QString path = QDir::cleanPath(*record.destinationOverride);
        if (PathRules::isAtOrBelow(path, cardPath))
            return true;
    }
    return false;
}

void BackupRun::cancelBackupRequest(const SDCard &card)
{
    const QString &id = card.diskUtilUUID;
    if (m_lock->isBusy(VolumeUUID{id}))
        return;
    // The idle step first, while the confirmation still holds the keys: it hands them to the
    // step's main button. Its facts emptied first would dim Confirm, and Qt would hand them on
    // to whatever control follows.
    setState(id, CardState::idle());
    m_selection.clear(id);
    m_content.dropDiffSummary(id);
    setDestinationOverride(id, std::nullopt);
}

void BackupRun::startBackup(const SDCard &card)
{
    const QString &id = card.diskUtilUUID;
    // The task slot covers the time between this call and the lease taken in runBackup; the lock
    // covers other kinds of operation on the volume. Together they keep a second run from being
    // queued.
    if (hasRunningTask(id) || m_lock->isBusy(VolumeUUID{id}))
        return;
    m_content.dropDiffSummary(id);
    const auto task = std::make_shared<Task>();
    // The task is stored before runBackup is queued, so that a second start is refused and
    // cancelBackup already finds something to stop.
    setTask(id, CardJob::backup, task);
    QMetaObject::invokeMethod(
        this, [this, card, task] { runBackup(card, task); }, Qt::QueuedConnection);
}

// Only asks for the stop. The slot stays filled and the card stays as shown until the worker has
// returned and endBackupTask has run, so no new run can start over one that is still winding down.
void BackupRun::cancelBackup(const QString &cardID)
{
    if (const TaskHandle &running = task(cardID, CardJob::backup))
        running->stop.request_stop();
}

// Fails early without a volume UUID, since the lock, the session and the record are all keyed by
// it. The exits before the lease is held use the endBackupTask that releases nothing.
void BackupRun::runBackup(const SDCard &card, const TaskHandle &task)
{
    const QString &id = card.diskUtilUUID;
    if (id.isEmpty()) {
        setState(id, CardState::failed(
                         QStringLiteral("Missing volume UUID — reconnect card and retry.")));
        endBackupTask(card, task);
        return;
    }
    Lease lease;
    try {
        lease = m_lock->acquire(VolumeUUID{id}, OperationKind::backup);
    } catch (const OperationLockError &error) {
        setState(id, CardState::failed(QStringLiteral("Cannot start backup — ") +
                                       rawValue(error.existing) +
                                       QStringLiteral(" in progress on this card.")));
        endBackupTask(card, task);
        return;
    } catch (const std::exception &error) {
        setState(id, CardState::failed(QStringLiteral("Failed to acquire operation lock: ") +
                                       QString::fromUtf8(error.what())));
        endBackupTask(card, task);
        return;
    }
    // The callback carries the lease, and postRunSteps is the way to its release. Each path
    // through performBackup therefore has to call it exactly once, refusals and failures included,
    // or the volume stays locked.
    performBackup(card, task, [this, card, task, lease] { postRunSteps(card, task, lease); });
}

// ---- the run --------------------------------------------------------------------------------

BackupOperation::Request BackupRun::makeRequest(const SDCard &card) const
{
    const QString &id = card.diskUtilUUID;
    BackupOperation::Request request;
    request.card = card;
    const std::optional<QString> &destination = session(id).destinationOverride;
    request.baseURL = destination ? *destination : m_settings.backupBaseURL();
    request.rsyncPath = m_settings.rsyncPath();
    request.keepCount = m_settings.keepCount();
    if (card.kind == SDCard::Kind::m8) {
        for (const FolderSelection &folder : m_selection.cardFolders().value(id)) {
            if (folder.selected)
                request.selectedFolders.append(folder.name);
        }
        if (m_selection.usesSongSelection(id)) {
            for (const SongItem &song : m_selection.cardSongs().value(id)) {
                if (!song.selected)
                    continue;
                // A song whose path fails validation is logged and left out, while the rest of the
                // selection still goes into the request.
                try {
                    BackupOperation::validateRelativePath(song.relativePath);
                    request.selectedSongs.append(song.relativePath);
                } catch (const std::exception &error) {
                    qCWarning(lcBackup)
                        << "Song left out of the selection:" << song.relativePath << error.what();
                }
            }
        }
        request.selective = m_selection.isSelectiveBackup(id);
    }
    // A destination chosen for this run, unlike the folder from the settings, asks for a full
    // copy.
    request.forceFullCopy = destination.has_value();
    request.verify = m_settings.verifyAfterBackup();
    request.mismatchAction = m_settings.verifyMismatchActionRaw();
    request.rotate = m_settings.rotateBackups();
    return request;
}

QString BackupRun::displayName(const SDCard &card) const
{
    return m_settings.cardName(card);
}

void BackupRun::failRun(const SDCard &card, const QString &text)
{
    const QString &id = card.diskUtilUUID;
    // Lines still waiting in the record go to the log first; otherwise the failure text would
    // stand above output that came before it.
    flushBackupOutput(id);
    setState(id, CardState::failed(text));
    appendLog(id, text);
    playCompletionSound();
    if (m_settings.notifyOnFailure())
        postBackupNotification(QStringLiteral("Backup Failed"),
                               displayName(card) + QStringLiteral(": ") + text);
}

// Starts the run at once unless an M8 card's folders are still being listed, because makeRequest
// reads the selection and would find it unfinished.
void BackupRun::performBackup(const SDCard &card, const TaskHandle &task, Done done)
{
    if (card.kind != SDCard::Kind::m8 || !m_selection.isListing(card.diskUtilUUID)) {
        startRun(card, task, std::move(done));
        return;
    }
    // The folders asked for are not listed yet: the run lists them on its worker and goes on
    // with that listing, all selected, as the request would have shown it.
    // Not stopped with the task: a cancelled run still starts, ends as cancelled and lets go.
    m_workers.run([root = card.mountPath](
                      std::stop_token) { return BackupCardSelection::listCardFolders(root); },
                  [this, card, task, done](const QStringList &names) {
                      // The selection's own listing may have arrived while the worker was reading
                      // the card. Then it is kept, together with choices made in it, and the
                      // worker's list is dropped.
                      if (m_selection.isListing(card.diskUtilUUID))
                          m_selection.applyFolderListing(card.diskUtilUUID, names);
                      startRun(card, task, done);
                  });
}

void BackupRun::startRun(const SDCard &card, const TaskHandle &task, Done done)
{
    const QString &id = card.diskUtilUUID;
    // A refusal counts only for M8 cards, the kind makeRequest fills a selection for. It still
    // calls done, so the lease taken in runBackup goes back.
    if (const std::optional<QString> refusal = m_selection.selectionRefusal(id);
        card.kind == SDCard::Kind::m8 && refusal) {
        setState(id, CardState::failed(*refusal));
        done();
        return;
    }
    // The run refuses a backup folder on a drive that is not connected.
    const BackupOperation::Request request = makeRequest(card);
    m_content.stopForBackup(id);
    setState(id, CardState::running());
    // What the last run left is cleared before the worker starts: the log, the shown progress and
    // the tracker. A fresh tracker is needed because it gathers expected totals and samples over a
    // run.
    m_cards.session(id).setLog(QStringList());
    Q_EMIT logChanged(id);
    editSession(id).startTime = m_clock->now();
    Q_EMIT cardStartTimeChanged();
    setProgress(id, std::nullopt);
    editSession(id).progressTracker.emplace();

    const BackupOperation::RunProcess runProcess =
        m_services.runProcess
            ? m_services.runProcess
            : BackupOperation::RunProcess(&BackupOperation::runProcessWithSharedRunner);
    const BackupOperation::ConfirmIdentity identity = m_cards.identityCheck();
    // Both handlers edit the card's record without a lock, so the worker receives them only
    // wrapped by m_workers.reporter and never calls them directly.
    const BackupOperation::LineHandler showLine = [this, id](const QString &line) {
        handleBackupOutput(line, id);
    };
    const BackupOperation::ProgressHandler showProgress =
        [this, id](const BackupOperation::ProgressEvent &event) {
            handleBackupProgressEvent(event, id);
        };
    // Carries the run's end from the worker to the completion callback: an outcome, or the
    // exception that prevented one. The version count comes with an outcome only, and is missing
    // when the set could not be counted.
    struct RunEnd {
        std::optional<BackupOperation::Outcome> outcome;
        std::optional<int> versions;
        std::exception_ptr error;
    };
    // The run stops with the task or the model's end; its end is handled either way.
    m_workers.run(
        [onLine = m_workers.reporter(showLine), onProgress = m_workers.reporter(showProgress),
         request, runProcess, identity, cancel = task->stop.get_token()](std::stop_token shutdown) {
            const EitherStop stop(cancel, shutdown);
            RunEnd end;
            try {
                end.outcome = BackupOperation::run(request, onLine, onProgress, runProcess,
                                                   identity, stop.token());
                // Counted on the worker because it lists a folder. The set folder is the version's
                // parent: /b/Card/backup-2024-05-01-101500 gives /b/Card.
                end.versions = BackupRepository::versionCount(
                    QFileInfo(end.outcome->versionURL).absolutePath());
            } catch (...) {
                end.error = std::current_exception();
            }
            return end;
        },
        [this, card, request, done](const RunEnd &end) {
            // The order matters: handleRunEnd sets the final state, finishBackupRun then drops the
            // live progress, and done comes last because postRunSteps decides about the eject from
            // that final state.
            handleRunEnd(card, request, end.outcome, end.versions, end.error);
            finishBackupRun(card);
            done();
        });
}

// Turns the worker's result into state, log, sound and notification. Without an outcome `error`
// must be set, since rethrowing a null exception_ptr is undefined; the worker in startRun fills
// one of the two.
void BackupRun::handleRunEnd(const SDCard &card, const BackupOperation::Request &request,
                             const std::optional<BackupOperation::Outcome> &outcome,
                             std::optional<int> versions, std::exception_ptr error)
{
    const QString &id = card.diskUtilUUID;
    if (outcome) {
        if (versions)
            Q_EMIT versionPublished(id, QFileInfo(outcome->versionURL).absolutePath(), *versions);
        // Measuring walks the whole version, so it runs on its own worker with no completion
        // callback; neither the success message nor the eject waits for it.
        m_workers.run([versionURL = outcome->versionURL, base = request.baseURL](std::stop_token) {
            recordVersionFolderSizes(versionURL, base);
        });
        const std::optional<Clock::TimePoint> start = session(id).startTime;
        // A warning replaces the success text altogether, yet the card still ends as success,
        // because the version was published.
        const QString message = outcome->warning.value_or(
            QStringLiteral("Backup successful (") + elapsedText(start) + QStringLiteral(")."));
        setState(id, CardState::success(message, *outcome));
        playCompletionSound();
        if (m_settings.notifyOnCompletion())
            postBackupNotification(QStringLiteral("Backup Complete"),
                                   displayName(card) + QStringLiteral(": ") + message);
        return;
    }
    try {
        // Rethrown to tell a cancel from a failure by type. A cancel ends without sound or
        // notification; anything else goes through failRun.
        std::rethrow_exception(error);
    } catch (const Cancelled &) {
        flushBackupOutput(id);
        appendLog(id, QStringLiteral("Backup cancelled. No incomplete version was published."));
        setState(id, CardState::cancelled(QStringLiteral("Backup was cancelled.")));
    } catch (...) {
        failRun(card, describeException(std::current_exception()));
    }
}

// Clears the live display after success, failure and cancel alike. The flush comes before the
// resets: it publishes waiting progress and the tracker's file count, which would otherwise
// reappear after being cleared.
void BackupRun::finishBackupRun(const SDCard &card)
{
    const QString &id = card.diskUtilUUID;
    editSession(id).lastOutputAt.reset();
    flushBackupOutput(id);
    setProgress(id, std::nullopt);
    editSession(id).progressTracker.reset();
    setFilesRemaining(id, std::nullopt);
    m_selection.clearRows(id);
}

// Ejects only after a successful, uncancelled run of an M8 card with the setting on. The lease
// stays held through the identity check and the eject, so nothing that needs it can start on the
// volume in between.
void BackupRun::postRunSteps(const SDCard &card, const TaskHandle &task, const Lease &lease)
{
    const QString &id = card.diskUtilUUID;
    const bool eject = !task->stop.stop_requested() && m_settings.autoEjectOnCompletion() &&
                       card.kind == SDCard::Kind::m8 &&
                       cardState(id).kind == CardState::Kind::success;
    // The hook is optional; when none is set, nothing keeps the card from being ejected.
    if (!eject || (keepCardForFirmware && keepCardForFirmware(card))) {
        endBackupTask(card, task, lease, false);
        return;
    }
    const std::stop_token stop = task->stop.get_token();
    // The check stops with the task or the model's end; the lease goes back either way.
    m_workers.run(
        [identity = m_cards.identityCheck(), card, stop](std::stop_token shutdown) {
            const EitherStop either(stop, shutdown);
            std::optional<QString> identityError;
            try {
                identity(card, either.token());
            } catch (...) {
                identityError = describeException(std::current_exception());
            }
            return identityError;
        },
        [this, card, task, lease, stop](const std::optional<QString> &identityError) {
            // A failed identity check costs only the eject. The backup is saved, so the success
            // state stays and the reason goes to the log.
            if (identityError) {
                appendLog(card.diskUtilUUID,
                          QStringLiteral("Backup saved; automatic eject skipped: ") +
                              *identityError);
                endBackupTask(card, task, lease, false);
                return;
            }
            m_cards.eject(card, stop,
                          [this, self = QPointer<BackupRun>(this), card, task,
                           lease](std::optional<QString> failure) {
                              // The eject may finish after this object is gone; the guarded
                              // pointer is checked before any member is used.
                              if (!self)
                                  return;
                              const QString &cardID = card.diskUtilUUID;
                              if (failure) {
                                  appendLog(cardID, *failure);
                                  // The outcome is carried over from the present state, because
                                  // endBackupTask reads it from there for backupTaskFinished.
                                  setState(cardID, CardState::success(
                                                       QStringLiteral("Backup saved. ") + *failure,
                                                       cardState(cardID).outcome));
                              }
                              endBackupTask(card, task, lease, !failure);
                          });
        });
}

void BackupRun::endBackupTask(const SDCard &card, const TaskHandle &task, const Lease &lease,
                              bool ejected)
{
    m_lock->release(lease);
    // An ejected card has no content left to read again.
    if (!ejected)
        m_content.refreshCardContent(card.diskUtilUUID);
    // A chosen destination holds for one run; the next one falls back to the folder in the
    // settings.
    setDestinationOverride(card.diskUtilUUID, std::nullopt);
    endBackupTask(card, task);
}

void BackupRun::endBackupTask(const SDCard &card, const TaskHandle &task)
{
    const QString &id = card.diskUtilUUID;
    // Compared with the slot so that a late end clears its own task and not a newer one put there
    // since.
    if (this->task(id, CardJob::backup) == task)
        setTask(id, CardJob::backup, nullptr);
    const CardState state = cardState(id);
    // Sent after the slot is empty, so a listener that asks hasRunningTask gets the new answer.
    // The outcome goes along only with a success.
    Q_EMIT backupTaskFinished(id, state.kind == CardState::Kind::success ? state.outcome
                                                                         : std::nullopt);
}

void BackupRun::postBackupNotification(const QString &title, const QString &body)
{
    UserNotifier &notifier = m_services.notifier ? *m_services.notifier : UserNotifier::system();
    notifier.post(title, body);
}

void BackupRun::playCompletionSound()
{
    if (!m_settings.playSoundOnCompletion())
        return;
    SoundPlayer &sounds = m_services.sounds ? *m_services.sounds : SoundPlayer::system();
    sounds.play(m_settings.completionSoundName());
}

QString BackupRun::elapsedText(std::optional<Clock::TimePoint> start) const
{
    if (!start)
        return QStringLiteral("0:00");
    return elapsedText(
        std::chrono::duration_cast<std::chrono::seconds>(m_clock->now() - *start).count());
}

QString BackupRun::elapsedText(qint64 seconds)
{
    // Negative spans, such as from a clock set back, count as zero. 59 gives "0:59", 3599 gives
    // "59:59", and 3725 gives "1:02:05" (3725 / 3600 = 1, 125 / 60 = 2, 3725 % 60 = 5).
    seconds = std::max<qint64>(seconds, 0);
    if (seconds < 3600)
        return QString::asprintf("%d:%02d", int(seconds / 60), int(seconds % 60));
    return QString::asprintf("%d:%02d:%02d", int(seconds / 3600), int(seconds % 3600 / 60),
                             int(seconds % 60));
}

void BackupRun::recordVersionFolderSizes(const QString &versionURL, const QString &baseURL)
{
    Q_UNUSED(baseURL);
    const QDir version(versionURL);
    if (!version.exists())
        return;
    QHash<QString, qint64> sizes;
    // One entry for each visible top-level folder, keyed by its bare name; files lying directly in
    // the version folder get none.
    for (const QString &name : version.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        sizes.insert(name, BackupRepository::totalFileSize(version.filePath(name)));
    BackupRepository::writeSizesCache(versionURL, sizes);
}

// ---- output and progress --------------------------------------------------------------------

bool BackupRun::isProgressNoise(const QString &line)
{
    // Catches progress pieces that parseProgressLine did not accept, such as "  1.25M  45%
    // 3.10MB/s". The number must open the line and white space must follow the percent sign, so a
    // name like "Songs/50% mix" stays in the log.
    static const QRegularExpression fragment(
        QStringLiteral("^\\s*[\\d.,]+[KMGTP]?\\s+\\d{1,3}%\\s"));
    return line.contains(QLatin1String("ir-chk=")) || line.contains(QLatin1String("to-chk=")) ||
           fragment.match(line).hasMatch();
}

void BackupRun::handleBackupOutput(const QString &line, const QString &cardID)
{
    Record &entry = editSession(cardID);
    // Set for every line, noise included, so the time shows that the process is still talking even
    // when nothing reaches the log.
    entry.lastOutputAt = m_clock->now();
    if (const std::optional<RsyncProgressSample> sample =
            BackupProgressTracker::parseProgressLine(line)) {
        if (!entry.progressTracker)
            entry.progressTracker.emplace();
        // A newer sample overwrites a waiting one; only the last before a flush is shown. Log
        // lines, in contrast, are all kept.
        entry.pendingProgress = entry.progressTracker->addSample(*sample);
        scheduleBackupOutputFlush(cardID);
        return;
    }
    if (isProgressNoise(line))
        return;
    entry.pendingLogLines.append(line);
    scheduleBackupOutputFlush(cardID);
}

void BackupRun::scheduleBackupOutputFlush(const QString &cardID)
{
    // The first piece of output sets the timer and later ones join its flush, so a fast stream
    // updates the screens once per interval instead of once per line.
    if (session(cardID).outputFlushScheduled)
        return;
    editSession(cardID).outputFlushScheduled = true;
    m_clock->callAfter(kOutputFlushInterval, this, [this, cardID] {
        // A direct flush, as at the run's end, clears the flag and leaves this timer nothing to
        // do. If newer output has set the flag again, the older timer flushes it a little early.
        if (session(cardID).outputFlushScheduled)
            flushBackupOutput(cardID);
    });
}

void BackupRun::flushBackupOutput(const QString &cardID)
{
    Record &entry = editSession(cardID);
    entry.outputFlushScheduled = false;
    // Everything needed is taken out of the record before the first signal. A listener that causes
    // another flush then finds empty buffers, and no line is logged twice.
    const QStringList lines = std::exchange(entry.pendingLogLines, {});
    const std::optional<double> progress = std::exchange(entry.pendingProgress, std::nullopt);
    const bool hasTracker = entry.progressTracker.has_value();
    const std::optional<qint64> filesToGo =
        hasTracker ? entry.progressTracker->filesToGo() : std::nullopt;
    if (!lines.isEmpty()) {
        m_cards.session(cardID).appendLog(lines);
        Q_EMIT logChanged(cardID);
    }
    if (progress)
        setProgress(cardID, progress);
    if (hasTracker)
        setFilesRemaining(cardID, filesToGo);
}

void BackupRun::handleBackupProgressEvent(const BackupOperation::ProgressEvent &event,
                                          const QString &cardID)
{
    std::optional<BackupProgressTracker> &tracker = editSession(cardID).progressTracker;
    const bool hasTracker = tracker.has_value();
    switch (event.kind) {
    case BackupOperation::ProgressEvent::Kind::expectedBytes:
        if (hasTracker)
            tracker->setExpectedBytes(event.count);
        break;
    case BackupOperation::ProgressEvent::Kind::expectedFiles:
        if (hasTracker)
            tracker->setExpectedFiles(event.count);
        setFilesRemaining(cardID, hasTracker ? tracker->filesToGo() : std::nullopt);
        break;
    case BackupOperation::ProgressEvent::Kind::transferFinished:
        if (hasTracker)
            tracker->setTransferFinished();
        // The waiting progress is published first; flushed later, an older fraction such as 0.97
        // would replace the 1.0 set here.
        flushBackupOutput(cardID);
        setProgress(cardID, 1.0);
        break;
    case BackupOperation::ProgressEvent::Kind::expectedReads:
        if (hasTracker)
            tracker->setExpectedReads(event.count);
        break;
    case BackupOperation::ProgressEvent::Kind::bytesRead:
        if (hasTracker && event.count) {
            // Read counts use the same pending slot and timer as copy samples, so they are
            // throttled alike. An event without a count changes nothing.
            editSession(cardID).pendingProgress = tracker->addReadCount(*event.count);
            scheduleBackupOutputFlush(cardID);
        }
        break;
    }
}

// ---- auto-backup countdown ------------------------------------------------------------------

void BackupRun::startAutoBackupCountdown(const SDCard &card)
{
    if (card.kind != SDCard::Kind::m8)
        return;
    const QString &id = card.diskUtilUUID;
    // A card that connects again while counting starts over; without the stop, the old timer would
    // fire as well.
    stopTask(id, CardJob::autoBackupCountdown);
    const std::chrono::seconds delay(m_settings.autoBackupDelaySeconds());
    const Clock::TimePoint start = m_clock->now();
    setState(id, CardState::countdown(start, start + delay));
    const auto task = std::make_shared<Task>();
    setTask(id, CardJob::autoBackupCountdown, task);
    // A negative delay setting is raised to zero for the timer, which then fires without waiting.
    task->call = m_clock->callAfter(std::max(delay, std::chrono::seconds(0)), this,
                                    [this, card, task] { countdownEnded(card, task); });
}

void BackupRun::countdownEnded(const SDCard &card, const TaskHandle &task)
{
    if (task->stop.stop_requested())
        return;
    // Whether the card is still mounted is asked on a worker: a stat may hang on a dying card.
    m_workers.run(
        task->stop,
        [mountPath = card.mountPath](std::stop_token) { return QFileInfo::exists(mountPath); },
        [this, card, task](bool mounted) { countdownChecked(card, task, mounted); });
}

// Starts the backup only if the card is still mounted, still counting down and the setting still
// on; all three may have changed while the worker looked at the mount path.
void BackupRun::countdownChecked(const SDCard &card, const TaskHandle &task, bool mounted)
{
    const QString &id = card.diskUtilUUID;
    const auto forget = [this, &id, &task] {
        if (this->task(id, CardJob::autoBackupCountdown) == task)
            setTask(id, CardJob::autoBackupCountdown, nullptr);
    };
    // A state other than the countdown, such as a confirmation opened by requestBackup, which does
    // not stop the countdown task, wins over the automatic start and is not overwritten.
    if (!mounted || cardState(id).kind != CardState::Kind::autoBackupCountdown) {
        if (cardState(id).kind == CardState::Kind::autoBackupCountdown)
            setState(id, CardState::idle());
        forget();
        return;
    }
    forget();
    if (!m_settings.autoBackupOnConnect()) {
        setState(id, CardState::idle());
        return;
    }
    // An automatic run goes to the folder from the settings. The folder listing may still be under
    // way when the run begins; performBackup then does the listing itself.
    setDestinationOverride(id, std::nullopt);
    m_selection.loadCardFolders(card);
    startBackup(card);
}

void BackupRun::cancelAutoBackup(const SDCard &card)
{
    stopTask(card.diskUtilUUID, CardJob::autoBackupCountdown);
    setState(card.diskUtilUUID, CardState::idle());
}

// Unlike cancelAutoBackup, which puts the card to idle whatever it shows, this leaves a card that
// has moved on to another state as it is.
void BackupRun::stopCountdown(const QString &cardID)
{
    stopTask(cardID, CardJob::autoBackupCountdown);
    if (cardState(cardID).kind == CardState::Kind::autoBackupCountdown)
        setState(cardID, CardState::idle());
}

} // namespace quillo
