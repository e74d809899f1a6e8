// Backup request, start, run, completion, output and the auto-backup countdown.
#include "backup/BackupViewModel.h"
#include "backup/BackupViewModelPrivate.h"
#include "backup/Log.h"
#include "core/AppSettings.h"
#include "core/Cancellation.h"
#include "core/ErrorText.h"
#include "core/OperationLock.h"
#include "core/PathRules.h"
#include "platform/SoundPlayer.h"
#include "platform/UserNotifier.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace quillo {

// ---- request and start ----------------------------------------------------------------------

std::optional<SDCard> BackupViewModel::selectedCard() const
{
    // A selected card that is no longer detected does not block the lookup: the first detected
    // card is used instead.
    if (m_selectedCardID) {
        if (std::optional<SDCard> card = detectedCard(*m_selectedCardID))
            return card;
    }
    if (!m_detectedCards.isEmpty())
        return m_detectedCards.first();
    return std::nullopt;
}

void BackupViewModel::backUpSelectedCard()
{
    m_settings.setMainTab(MainTab::backup);
    const std::optional<SDCard> card = selectedCard();
    if (!card)
        return;
    // Only an idle card gets a request, so a countdown, an open confirmation, a running backup or
    // an unread result is not overwritten.
    if (cardState(card->diskUtilUUID).kind == CardState::Kind::idle)
        requestBackup(*card);
}

// Prepares the confirmation step and starts no copying; startBackup does that later. A card whose
// volume is locked by another operation is left as it is, without a message. The destination is
// stored for this one run and is cleared when the run or the request ends.
void BackupViewModel::requestBackup(const SDCard &card, const std::optional<QString> &destination)
{
    const QString &id = card.diskUtilUUID;
    if (m_lock->isBusy(VolumeUUID{id}))
        return;
    if (isDestinationOfRunningBackup(card)) {
        setState(id, CardState::failed(
                         QStringLiteral("This card is the destination of a running backup.")));
        return;
    }
    setDestinationOverride(id, destination);
    // Only M8 cards offer a choice of folders. Other cards go without a folder list, and
    // makeRequest then leaves the selection empty.
    if (card.kind == SDCard::Kind::m8)
        loadCardFolders(card);
    refreshDiffSummary(card);
    setState(id, CardState::confirming());
}

// Looks at running backups that were given their own destination and tells whether one of them
// writes to this card. With a destination of /Volumes/B/Backups, the card mounted at /Volumes/B is
// refused.
bool BackupViewModel::isDestinationOfRunningBackup(const SDCard &card) const
{
    // Both sides are cleaned, so a trailing slash or a doubled separator does not hide a match.
    const QString cardPath = QDir::cleanPath(card.mountPath);
    for (auto it = m_runningTasks.cbegin(); it != m_runningTasks.cend(); ++it) {
        if (it.key() == card.diskUtilUUID)
            continue;
        const auto destination = m_destinationOverride.constFind(it.key());
        if (destination == m_destinationOverride.cend())
            continue;
        const QString path = QDir::cleanPath(*destination);
        if (PathRules::isAtOrBelow(path, cardPath))
            return true;
    }
    return false;
}

// Lists the top-level folders of the card with every one selected. The System and Themes folders
// are marked as locked.
void BackupViewModel::loadCardFolders(const SDCard &card)
{
    const QString &id = card.diskUtilUUID;
    QStringList names =
        QDir(card.mountPath).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort);
    // The listing comes unsorted, and this sort compares plain character codes, so the order does
    // not depend on the locale and capitals come before small letters.
    std::sort(names.begin(), names.end());
    QList<FolderSelection> folders;
    for (const QString &name : std::as_const(names)) {
        FolderSelection folder;
        folder.name = name;
        folder.selected = true;
        folder.locked = name == u"System" || name == u"Themes";
        folders.append(folder);
    }
    setFolders(id, folders);
    setFolderSizesLoaded(id, false);
    const QString setFolder = setFolderOf(card);
    const std::optional<QString> latest = BackupOperation::latestVersionURL(setFolder);
    // Without an earlier version there is nothing to read sizes from. The sizes are marked as
    // loaded at once, so the view does not wait for a load that never starts.
    if (!latest) {
        setFolderSizesLoaded(id, true);
        return;
    }
    startFolderSizeLoad(id, setFolder, *latest, names);
}

// Fills the change summary of the confirmation from the stored diffs if there are any, without
// comparing again. Without an earlier version there is nothing to describe and the method returns.
void BackupViewModel::refreshDiffSummary(const SDCard &card)
{
    const QString &id = card.diskUtilUUID;
    if (!BackupOperation::latestVersionURL(setFolderOf(card)))
        return;
    if (const auto diffs = m_cardQuickDiffs.constFind(id); diffs != m_cardQuickDiffs.cend()) {
        setDiffLoading(id, false);
        setDiffSummary(id, makeDiffSummary(*diffs));
        return;
    }
    // Loading is shown only while a scan or comparison is under way whose result can end it.
    // Without such a task nothing would come to clear the flag.
    setDiffLoading(id, m_contentScanTasks.contains(id) || m_freshnessTasks.contains(id));
}

// Undoes what requestBackup set up and returns the card to idle. It has no effect while the volume
// is locked, so it cannot clear the selection under a running backup. The content scan and the
// freshness check go on.
void BackupViewModel::cancelBackupRequest(const SDCard &card)
{
    const QString &id = card.diskUtilUUID;
    if (m_lock->isBusy(VolumeUUID{id}))
        return;
    stopSongLoad(id);
    cancelTask(m_folderSizeTasks, id);
    setDiffLoading(id, false);
    setDiffSummary(id, std::nullopt);
    setFolders(id, std::nullopt);
    setSongs(id, std::nullopt);
    setFolderSizesLoaded(id, false);
    setDestinationOverride(id, std::nullopt);
    setState(id, CardState::idle());
}

// Registers the task and leaves the start to the event loop. The card turns to running later, in
// performBackup.
void BackupViewModel::startBackup(const SDCard &card)
{
    const QString &id = card.diskUtilUUID;
    if (m_runningTasks.contains(id) || m_lock->isBusy(VolumeUUID{id}))
        return;
    setDiffLoading(id, false);
    setDiffSummary(id, std::nullopt);
    const auto task = std::make_shared<Task>();
    // The task is entered before the queued call runs, so a second startBackup in the meantime
    // finds it and returns. The lock alone would not catch this, as it is taken only in runBackup.
    m_runningTasks.insert(id, task);
    QMetaObject::invokeMethod(
        this, [this, card, task] { runBackup(card, task); }, Qt::QueuedConnection);
}

// Only asks the run to stop. The task stays registered until the worker has returned and
// endBackupTask removes it, so no new backup of the card can start before that.
void BackupViewModel::cancelBackup(const QString &cardID)
{
    if (const TaskHandle task = m_runningTasks.value(cardID))
        task->stop.request_stop();
}

// Checks the volume id and takes the lock before the copy. Each early exit sets the failed state
// first and then calls endBackupTask, which reads that state for its signal. The overload without
// a lease is used, as none is held at that point.
void BackupViewModel::runBackup(const SDCard &card, const TaskHandle &task)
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
        // The lock error is caught apart from other exceptions because it knows which operation
        // holds the card, and the message names it.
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
    // The lease travels inside the done callback, which keeps the volume locked through the copy
    // and a possible eject. An end of the run that does not reach postRunSteps would leave the
    // card locked.
    performBackup(card, task, [this, card, task, lease] { postRunSteps(card, task, lease); });
}

// ---- the run --------------------------------------------------------------------------------

bool BackupViewModel::usesSongSelection(const QString &cardID) const
{
    // Single songs count only when the Songs folder is listed but not selected, because a selected
    // folder already covers all its songs.
    const auto folders = m_cardFolders.constFind(cardID);
    if (folders == m_cardFolders.cend())
        return false;
    const auto songsFolder = std::ranges::find_if(
        *folders, [](const FolderSelection &folder) { return folder.name == u"Songs"; });
    if (songsFolder == folders->cend() || songsFolder->selected)
        return false;
    const QList<SongItem> songs = m_cardSongs.value(cardID);
    return std::ranges::any_of(songs, [](const SongItem &song) { return song.selected; });
}

// A card without a folder list has no selection, since value() then returns an empty list.
bool BackupViewModel::hasBackupSelection(const QString &cardID) const
{
    const QList<FolderSelection> folders = m_cardFolders.value(cardID);
    return std::ranges::any_of(folders, [](const FolderSelection &f) { return f.selected; }) ||
           usesSongSelection(cardID);
}

// With 3 of 5 folders selected the backup is selective, with 5 of 5 it is a full one. With 0 of 5
// the answer depends on the songs: one selected song makes it selective.
bool BackupViewModel::isSelectiveBackup(const QString &cardID) const
{
    const auto folders = m_cardFolders.constFind(cardID);
    if (folders == m_cardFolders.cend())
        return false;
    const auto selected =
        std::ranges::count_if(*folders, [](const FolderSelection &f) { return f.selected; });
    if (selected >= 1 && selected < folders->size())
        return true;
    return usesSongSelection(cardID);
}

// Gathers settings and selection into a plain value before the worker starts, so the run does not
// read the model's members and a setting changed during the copy does not affect it.
BackupOperation::Request BackupViewModel::makeRequest(const SDCard &card) const
{
    const QString &id = card.diskUtilUUID;
    BackupOperation::Request request;
    request.card = card;
    const auto destination = m_destinationOverride.constFind(id);
    request.baseURL =
        destination != m_destinationOverride.cend() ? *destination : m_settings.backupBaseURL();
    request.rsyncPath = m_settings.rsyncPath();
    request.keepCount = m_settings.keepCount();
    if (card.kind == SDCard::Kind::m8) {
        for (const FolderSelection &folder : m_cardFolders.value(id)) {
            if (folder.selected)
                request.selectedFolders.append(folder.name);
        }
        if (usesSongSelection(id)) {
            for (const SongItem &song : m_cardSongs.value(id)) {
                if (!song.selected)
                    continue;
                try {
                    // A path that fails the check is logged and left out, and the rest of the
                    // selection is still backed up.
                    BackupOperation::validateRelativePath(song.relativePath);
                    request.selectedSongs.append(song.relativePath);
                } catch (const std::exception &error) {
                    qCWarning(lcBackup)
                        << "Song left out of the selection:" << song.relativePath << error.what();
                }
            }
        }
        request.selective = isSelectiveBackup(id);
    }
    // A destination chosen for this run always asks for a full copy.
    request.forceFullCopy = destination != m_destinationOverride.cend();
    request.verify = m_settings.verifyAfterBackup();
    request.mismatchAction = m_settings.verifyMismatchActionRaw();
    request.rotate = m_settings.rotateBackups();
    return request;
}

QString BackupViewModel::displayName(const SDCard &card) const
{
    return m_settings.backupSetLabel(card.setFolderName()).value_or(card.volumeName);
}

// Ends the reads that compete with the backup for the card. A scan cancelled here has no finish
// time, so refreshCardContent starts it again after the run.
void BackupViewModel::stopCardScansForBackup(const QString &cardID)
{
    cancelTask(m_contentScanTasks, cardID);
    setContentScanProgress(cardID, std::nullopt);
    cancelTask(m_freshnessTasks, cardID);
    setDiffLoading(cardID, false);
}

void BackupViewModel::failRun(const SDCard &card, const QString &text)
{
    const QString &id = card.diskUtilUUID;
    // Output still waiting for its timer is written first, so the failure text comes after the
    // lines that led to it.
    flushBackupOutput(id);
    setState(id, CardState::failed(text));
    appendLog(id, text);
    playCompletionSound();
    if (m_settings.notifyOnFailure())
        postBackupNotification(QStringLiteral("Backup Failed"),
                               displayName(card) + QStringLiteral(": ") + text);
}

// Calls done once on either path, after the final state is set. postRunSteps relies on this,
// because it reads the state to decide about the eject.
void BackupViewModel::performBackup(const SDCard &card, const TaskHandle &task, Done done)
{
    const QString &id = card.diskUtilUUID;
    // An M8 card with nothing chosen fails here, before the state turns to running and before the
    // old log is dropped.
    if (card.kind == SDCard::Kind::m8 && !hasBackupSelection(id)) {
        setState(id, CardState::failed(QStringLiteral("Nothing selected to back up.")));
        done();
        return;
    }
    // The run refuses a backup folder on a drive that is not connected.
    const BackupOperation::Request request = makeRequest(card);
    stopCardScansForBackup(id);
    setState(id, CardState::running());
    // The log, start time, progress and tracker of the previous run are replaced before the worker
    // starts, so its first output already meets fresh ones.
    m_cardLogs.insert(id, {});
    Q_EMIT cardLogsChanged();
    m_cardStartTime.insert(id, m_clock->now());
    Q_EMIT cardStartTimeChanged();
    setProgress(id, std::nullopt);
    m_progressTrackers.insert(id, BackupProgressTracker());

    // A process runner supplied through the services takes the place of the shared one.
    const BackupOperation::RunProcess runProcess =
        m_services.runProcess
            ? m_services.runProcess
            : BackupOperation::RunProcess(&BackupOperation::runProcessWithSharedRunner);
    // Here id is a reference into the card, but capturing it by value copies the string, so the
    // worker does not depend on the caller's card object.
    runOnWorker([this, card, request, task, runProcess, done, id] {
        std::optional<BackupOperation::Outcome> outcome;
        std::optional<int> versions;
        std::exception_ptr error;
        try {
            outcome = BackupOperation::run(
                request,
                [this, id](const QString &line) {
                    // The callbacks run during the worker's call, so they change nothing
                    // themselves and hand each line and event to the model through post.
                    post(
                        [line, id](BackupViewModel &model) { model.handleBackupOutput(line, id); });
                },
                [this, id](const BackupOperation::ProgressEvent &event) {
                    post([event, id](BackupViewModel &model) {
                        model.handleBackupProgressEvent(event, id);
                    });
                },
                runProcess,
                [this](const SDCard &c, std::stop_token stop) { confirmIdentity(c, stop); },
                task->stop.get_token());
            // Counted on the worker because it reads the backup drive. If it throws, outcome is
            // already set and the run still ends as a success, only without a new version count.
            versions =
                BackupRepository::versionCount(QFileInfo(outcome->versionURL).absolutePath());
        } catch (...) {
            error = std::current_exception();
        }
        // The order matters: handleRunEnd sets the final state and reads the start time,
        // finishBackupRun then clears the run's data, and done comes last because it may eject the
        // card.
        post([card, request, outcome, versions, error, done](BackupViewModel &model) {
            model.handleRunEnd(card, request, outcome, versions, error);
            model.finishBackupRun(card);
            done();
        });
    });
}

// Decides by outcome first, so an error that came after a completed run is not reported. Without
// an outcome, error must hold an exception, because it is rethrown below.
void BackupViewModel::handleRunEnd(const SDCard &card, const BackupOperation::Request &request,
                                   const std::optional<BackupOperation::Outcome> &outcome,
                                   std::optional<int> versions, std::exception_ptr error)
{
    const QString &id = card.diskUtilUUID;
    if (outcome) {
        if (versions) {
            setBackupInfo(id, BackupInfo{*versions, std::nullopt});
            startSizeMeasurement(id, QFileInfo(outcome->versionURL).absolutePath(), *versions);
        }
        // Adding up the folder sizes walks the whole version, so it goes to a worker of its own
        // and the success is shown without waiting for it.
        runOnWorker([versionURL = outcome->versionURL, base = request.baseURL] {
            recordVersionFolderSizes(versionURL, base);
        });
        const std::optional<Clock::TimePoint> start =
            m_cardStartTime.contains(id) ? std::optional(m_cardStartTime.value(id)) : std::nullopt;
        // A warning from the run replaces the usual text with the elapsed time, but the state is
        // still a success.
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
        // Rethrowing lets the catch clauses tell a cancellation from a failure. A cancellation is
        // logged but plays no sound and posts no notification, unlike failRun.
        std::rethrow_exception(error);
    } catch (const Cancelled &) {
        flushBackupOutput(id);
        appendLog(id, QStringLiteral("Backup cancelled. No incomplete version was published."));
        setState(id, CardState::failed(QStringLiteral("Backup was cancelled.")));
    } catch (...) {
        failRun(card, describeException(std::current_exception()));
    }
}

// Clears what belongs to a single run, whether it succeeded or not. The log and the start time
// stay for the view.
void BackupViewModel::finishBackupRun(const SDCard &card)
{
    const QString &id = card.diskUtilUUID;
    m_cardLastOutputAt.remove(id);
    // The flush writes progress and files remaining and needs the tracker, so it comes before
    // these are cleared. Done later, it could bring old progress back. It also takes away the flag
    // that a waiting timer looks for.
    flushBackupOutput(id);
    setProgress(id, std::nullopt);
    m_progressTrackers.remove(id);
    setFilesRemaining(id, std::nullopt);
    setFolders(id, std::nullopt);
    setSongs(id, std::nullopt);
}

// Ends the task at once or ejects the card first. The lease stays held until one of the
// endBackupTask calls, and each path makes exactly one of them.
void BackupViewModel::postRunSteps(const SDCard &card, const TaskHandle &task, const Lease &lease)
{
    const QString &id = card.diskUtilUUID;
    // Eject needs all four: no stop request, the setting switched on, an M8 card and a successful
    // backup.
    const bool eject = !task->stop.stop_requested() && m_settings.autoEjectOnCompletion() &&
                       card.kind == SDCard::Kind::m8 &&
                       cardState(id).kind == CardState::Kind::success;
    // The hook may be unset, so it is tested before the call. When it claims the card, the card
    // stays mounted.
    if (!eject || (keepCardForFirmware && keepCardForFirmware(card))) {
        endBackupTask(card, task, lease, false);
        return;
    }
    const std::stop_token stop = task->stop.get_token();
    // The identity check runs on a worker before stopCardWork is reached, so a card that was
    // swapped does not have its work stopped. The result of the backup stands either way.
    runOnWorker([this, card, task, lease, stop] {
        std::optional<QString> identityError;
        try {
            confirmIdentity(card, stop);
        } catch (...) {
            identityError = describeException(std::current_exception());
        }
        post([card, task, lease, stop, identityError](BackupViewModel &model) {
            if (identityError) {
                model.appendLog(card.diskUtilUUID,
                                QStringLiteral("Backup saved; automatic eject skipped: ") +
                                    *identityError);
                model.endBackupTask(card, task, lease, false);
                return;
            }
            // Calls ejectWithRetries directly because this run already holds the lease; ejectCard
            // would try to acquire the same volume again.
            model.ejectWithRetries(
                card, stop, [&model, card, task, lease](std::optional<QString> failure) {
                    const QString &cardID = card.diskUtilUUID;
                    if (failure) {
                        model.appendLog(cardID, *failure);
                        // The state remains a success and keeps its outcome, so backupTaskFinished
                        // still hands the saved version on. Only the message tells of the failed
                        // eject.
                        model.setState(
                            cardID, CardState::success(QStringLiteral("Backup saved. ") + *failure,
                                                       model.cardState(cardID).outcome));
                    }
                    model.endBackupTask(card, task, lease, !failure);
                });
        });
    });
}

// Ends a run that held the lease. The state has left running by now, which startContentScan
// requires before it scans again. An ejected card is not refreshed, as there is nothing left to
// read.
void BackupViewModel::endBackupTask(const SDCard &card, const TaskHandle &task, const Lease &lease,
                                    bool ejected)
{
    m_lock->release(lease);
    if (!ejected)
        refreshCardContent(card.diskUtilUUID);
    setDestinationOverride(card.diskUtilUUID, std::nullopt);
    endBackupTask(card, task);
}

void BackupViewModel::endBackupTask(const SDCard &card, const TaskHandle &task)
{
    const QString &id = card.diskUtilUUID;
    // Only its own entry is removed, so a task that has since taken the place under this id stays
    // registered.
    if (m_runningTasks.value(id) == task)
        m_runningTasks.remove(id);
    // Listeners get an outcome only for a success. After a failure or a cancellation the signal
    // comes without one, so it can be used to learn that the run is over.
    const CardState state = cardState(id);
    Q_EMIT backupTaskFinished(id, state.kind == CardState::Kind::success ? state.outcome
                                                                         : std::nullopt);
}

void BackupViewModel::postBackupNotification(const QString &title, const QString &body)
{
    UserNotifier &notifier = m_services.notifier ? *m_services.notifier : UserNotifier::system();
    notifier.post(title, body);
}

void BackupViewModel::playCompletionSound()
{
    if (!m_settings.playSoundOnCompletion())
        return;
    SoundPlayer &sounds = m_services.sounds ? *m_services.sounds : SoundPlayer::system();
    sounds.play(m_settings.completionSoundName());
}

QString BackupViewModel::elapsedText(std::optional<Clock::TimePoint> start) const
{
    // A run without a recorded start is shown as 0:00 instead of a time counted from nowhere.
    if (!start)
        return QStringLiteral("0:00");
    return elapsedText(
        std::chrono::duration_cast<std::chrono::seconds>(m_clock->now() - *start).count());
}

QString BackupViewModel::elapsedText(qint64 seconds)
{
    // The clock may have been set back during the run, and a negative span is shown as zero. Then
    // 75 seconds give 1:15, and 3725 give 1:02:05: one hour, 125 / 60 = 2 minutes and 5 seconds.
    seconds = std::max<qint64>(seconds, 0);
    if (seconds < 3600)
        return QString::asprintf("%d:%02d", int(seconds / 60), int(seconds % 60));
    return QString::asprintf("%d:%02d:%02d", int(seconds / 3600), int(seconds % 3600 / 60),
                             int(seconds % 60));
}

// Stores the size of each direct subfolder of a version for later reading. Files lying loose in
// the version are not counted, and a version that does not exist gets no cache.
void BackupViewModel::recordVersionFolderSizes(const QString &versionURL, const QString &baseURL)
{
    Q_UNUSED(baseURL);
    const QDir version(versionURL);
    if (!version.exists())
        return;
    QHash<QString, qint64> sizes;
    for (const QString &name : version.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        sizes.insert(name, BackupRepository::totalFileSize(version.filePath(name)));
    BackupRepository::writeSizesCache(versionURL, sizes);
}

// ---- output and progress --------------------------------------------------------------------

bool BackupViewModel::isProgressNoise(const QString &line)
{
    // Matches a line that starts with an amount and a percentage, such as 1.25M 42% followed by a
    // space. The expression is static, so it is built once and not for every line of output.
    static const QRegularExpression fragment(
        QStringLiteral("^\\s*[\\d.,]+[KMGTP]?\\s+\\d{1,3}%\\s"));
    return line.contains(QLatin1String("ir-chk=")) || line.contains(QLatin1String("to-chk=")) ||
           fragment.match(line).hasMatch();
}

// Sorts each line into progress or log text and leaves the visible update to the flush. Many lines
// between two flushes thus cause one change of the model.
void BackupViewModel::handleBackupOutput(const QString &line, const QString &cardID)
{
    m_cardLastOutputAt.insert(cardID, m_clock->now());
    // Parsing comes before the noise test, because a complete progress line would match that test
    // too and its numbers would be lost.
    if (const std::optional<RsyncProgressSample> sample =
            BackupProgressTracker::parseProgressLine(line)) {
        BackupProgressTracker &tracker = m_progressTrackers[cardID];
        // A newer value replaces the waiting one, since only the last progress matters. Log lines
        // are collected in full below.
        m_pendingProgress.insert(cardID, tracker.addSample(*sample));
        scheduleBackupOutputFlush(cardID);
        return;
    }
    if (isProgressNoise(line))
        return;
    m_pendingLogLines[cardID].append(line);
    scheduleBackupOutputFlush(cardID);
}

// The first line after a flush starts the timer, and lines arriving before it fires join the same
// flush. The set holds the cards whose timer is pending.
void BackupViewModel::scheduleBackupOutputFlush(const QString &cardID)
{
    if (m_outputFlushScheduled.contains(cardID))
        return;
    m_outputFlushScheduled.insert(cardID);
    m_clock->callAfter(kOutputFlushInterval, this, [this, cardID] {
        // A direct flush may have come first and removed the flag, in which case there is nothing
        // left to do.
        if (m_outputFlushScheduled.contains(cardID))
            flushBackupOutput(cardID);
    });
}

// May be called at any time, also with nothing waiting. take() empties the buffers, so a second
// call adds no line twice.
void BackupViewModel::flushBackupOutput(const QString &cardID)
{
    // Removed first, so that output arriving after this flush can schedule the next one.
    m_outputFlushScheduled.remove(cardID);
    const QStringList lines = m_pendingLogLines.take(cardID);
    if (!lines.isEmpty()) {
        m_cardLogs[cardID].append(lines);
        Q_EMIT cardLogsChanged();
    }
    if (m_pendingProgress.contains(cardID))
        setProgress(cardID, m_pendingProgress.take(cardID));
    // Looked up without operator[], which would create a tracker for a card whose run is already
    // over.
    if (const auto tracker = m_progressTrackers.constFind(cardID);
        tracker != m_progressTrackers.cend())
        setFilesRemaining(cardID, tracker->filesToGo());
}

void BackupViewModel::handleBackupProgressEvent(const BackupOperation::ProgressEvent &event,
                                                const QString &cardID)
{
    // An event may find no tracker, for example after the run's data was cleared. The expected
    // numbers are then ignored and the remaining files are unset.
    const auto tracker = m_progressTrackers.find(cardID);
    const bool hasTracker = tracker != m_progressTrackers.end();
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
        // The flush may set an older waiting fraction, so it has to come before the progress is
        // put to 1.0.
        flushBackupOutput(cardID);
        setProgress(cardID, 1.0);
        break;
    }
}

// ---- auto-backup countdown ------------------------------------------------------------------

QList<SDCard> BackupViewModel::m8Cards() const
{
    QList<SDCard> cards;
    for (const SDCard &card : m_detectedCards) {
        if (card.kind == SDCard::Kind::m8)
            cards.append(card);
    }
    return cards;
}

// Starts the countdown anew if one is already running, with the full delay. The state carries both
// start and end, so a view can show the time left without asking the timer.
void BackupViewModel::startAutoBackupCountdown(const SDCard &card)
{
    if (card.kind != SDCard::Kind::m8)
        return;
    const QString &id = card.diskUtilUUID;
    // The stop request covers a callback that still arrives, as countdownEnded checks for it, and
    // cancelling the call drops the timer itself.
    if (const TaskHandle old = m_autoBackupTasks.take(id)) {
        old->stop.request_stop();
        m_clock->cancel(old->call);
    }
    const std::chrono::seconds delay(m_settings.autoBackupDelaySeconds());
    const Clock::TimePoint start = m_clock->now();
    setState(id, CardState::countdown(start, start + delay));
    const auto task = std::make_shared<Task>();
    m_autoBackupTasks.insert(id, task);
    // A negative delay from the settings is treated as 0 for the timer.
    task->call = m_clock->callAfter(std::max(delay, std::chrono::seconds(0)), this,
                                    [this, card, task] { countdownEnded(card, task); });
}

// Starts the backup without a confirmation, provided that the card is still mounted, the countdown
// is still the current state and the setting is still on.
void BackupViewModel::countdownEnded(const SDCard &card, const TaskHandle &task)
{
    if (task->stop.stop_requested())
        return;
    const QString &id = card.diskUtilUUID;
    const auto forget = [this, &id, &task] {
        // Only its own entry is dropped, so a newer countdown for the same card is not forgotten.
        if (m_autoBackupTasks.value(id) == task)
            m_autoBackupTasks.remove(id);
    };
    if (!QFileInfo::exists(card.mountPath) ||
        cardState(id).kind != CardState::Kind::autoBackupCountdown) {
        // A countdown for a card that has gone returns to idle. If the state changed meanwhile,
        // the newer state is kept.
        if (cardState(id).kind == CardState::Kind::autoBackupCountdown)
            setState(id, CardState::idle());
        forget();
        return;
    }
    forget();
    // The setting can be switched off while the countdown runs, so it is read again here.
    if (!m_settings.autoBackupOnConnect()) {
        setState(id, CardState::idle());
        return;
    }
    // With the override cleared, the backup goes to the folder from the settings, and reloading
    // the folders selects all of them again. Choices left from an earlier request do not affect an
    // automatic run.
    setDestinationOverride(id, std::nullopt);
    loadCardFolders(card);
    startBackup(card);
}

// Sets the card to idle even when no countdown is registered, so it should be called only for a
// card that is counting down.
void BackupViewModel::cancelAutoBackup(const SDCard &card)
{
    if (const TaskHandle task = m_autoBackupTasks.take(card.diskUtilUUID)) {
        task->stop.request_stop();
        m_clock->cancel(task->call);
    }
    setState(card.diskUtilUUID, CardState::idle());
}

// Asks all backup, countdown and firmware tasks to stop without waiting for them. The entries stay
// in their maps, because removing them here would change a container while it is being walked.
// Only tasks with a pending timer call have one to cancel.
void BackupViewModel::cancelAllCardTasks()
{
    for (auto *tasks : {&m_runningTasks, &m_autoBackupTasks, &m_firmwareTasks}) {
        for (const TaskHandle &task : std::as_const(*tasks)) {
            task->stop.request_stop();
            if (task->call)
                m_clock->cancel(task->call);
        }
    }
}

} // namespace quillo
