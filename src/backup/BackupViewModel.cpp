#include "backup/BackupViewModel.h"

#include "backup/BackupViewModelPrivate.h"
#include "backup/CardSession.h"
#include "backup/Log.h"
#include "core/AppNotifications.h"
#include "core/AppSettings.h"
#include "core/Cancellation.h"
#include "core/CardChangeWatcher.h"
#include "core/OperationLock.h"
#include "core/VolumeScanner.h"
#include "platform/Trash.h"
#include "platform/VolumeEvents.h"

#include <QDir>

namespace quillo {

BackupViewModel::BackupViewModel(AppSettings &settings, VolumeScanner &scanner,
                                 EditManifestStore *editStore, Services services, QObject *parent)
    : QObject(parent), m_settings(settings), m_scanner(scanner), m_editStore(editStore),
      m_services(std::move(services)),
      m_clock(m_services.clock ? m_services.clock : &Clock::steady()),
      m_lock(m_services.operationLock ? m_services.operationLock : &OperationLock::shared()),
      m_volumeEvents(m_services.volumeEvents ? m_services.volumeEvents : &VolumeEvents::instance()),
      m_trash(m_services.trash ? m_services.trash : &Trash::system()),
      m_sessions(std::make_unique<CardSessions>()), m_scanGeneration(QUuid::createUuid())
{
    backupLocationAvailable = [](const QString &folder) {
        return BackupOperation::backupLocationAvailable(folder);
    };
    m_recognizesOtherCards = m_settings.recognizeOtherCards();
    connect(&m_settings, &AppSettings::settingWillChange, this,
            [this](const QString &) { settingWillChange(); });
}

// Requests stop on every task and returns; the tasks end on their own, holding what they use.
BackupViewModel::~BackupViewModel()
{
    stopObservingVolumes();
    for (auto &[id, session] : m_sessions->editAll()) {
        for (TaskHandle *task : session.tasks())
            stopTask(*task);
    }
    m_workers.requestStop();
}

const BackupViewModel::CardSession &BackupViewModel::session(const QString &cardID) const
{
    return m_sessions->at(cardID);
}

BackupViewModel::CardSession &BackupViewModel::editSession(const QString &cardID)
{
    return m_sessions->edit(cardID);
}

void BackupViewModel::stopTask(TaskHandle &task) const
{
    if (const TaskHandle stopped = std::exchange(task, nullptr)) {
        stopped->stop.request_stop();
        if (stopped->call)
            m_clock->cancel(stopped->call);
    }
}

std::optional<SDCard> BackupViewModel::detectedCard(const QString &cardID) const
{
    for (const SDCard &card : m_detectedCards) {
        if (card.diskUtilUUID == cardID)
            return card;
    }
    return std::nullopt;
}

QString BackupViewModel::setFolderOf(const SDCard &card) const
{
    return QDir(m_settings.backupBaseURL()).filePath(card.setFolderName());
}

BackupOperation::ConfirmIdentity BackupViewModel::identityCheck() const
{
    if (m_services.confirmIdentity)
        return m_services.confirmIdentity;
    // The scanner outlives the model's tasks.
    return BackupOperation::cardIdentityCheck(
        std::shared_ptr<const VolumeScanner>(&m_scanner, [](const VolumeScanner *) {}));
}

// ---- published state ------------------------------------------------------------------------

const QSet<QString> &BackupViewModel::newCardIDs() const
{
    return m_sessions->view(m_sessions->newCards, &CardSession::isNew);
}

const QSet<QString> &BackupViewModel::formerM8CardIDs() const
{
    return m_sessions->view(m_sessions->formerM8, &CardSession::formerM8);
}

const QHash<QString, CardState> &BackupViewModel::cardStates() const
{
    return m_sessions->view(m_sessions->states, &CardSession::state);
}

CardState BackupViewModel::cardState(const QString &cardID) const
{
    return session(cardID).state.value_or(CardState::idle());
}

const QHash<QString, QStringList> &BackupViewModel::cardLogs() const
{
    return m_sessions->view(m_sessions->logs, &CardSession::log);
}

const QHash<QString, Clock::TimePoint> &BackupViewModel::cardStartTime() const
{
    return m_sessions->view(m_sessions->startTimes, &CardSession::startTime);
}

const QHash<QString, BackupViewModel::BackupInfo> &BackupViewModel::cardBackupInfo() const
{
    return m_sessions->view(m_sessions->backupInfo, &CardSession::backupInfo);
}

const QHash<QString, double> &BackupViewModel::cardProgress() const
{
    return m_sessions->view(m_sessions->progress, &CardSession::progress);
}

const QHash<QString, M8ContentScanner::ContentSummary> &BackupViewModel::cardContentSummary() const
{
    return m_sessions->view(m_sessions->contentSummaries, &CardSession::contentSummary);
}

const QHash<QString, M8ContentScanner::ContentSummary> &
BackupViewModel::cardContentScanProgress() const
{
    return m_sessions->view(m_sessions->contentScanProgress, &CardSession::contentScanProgress);
}

const QHash<QString, QString> &BackupViewModel::latestNotes() const
{
    return m_sessions->view(m_sessions->latestNotes, &CardSession::latestNote);
}

const QHash<QString, QList<FolderSelection>> &BackupViewModel::cardFolders() const
{
    return m_sessions->view(m_sessions->folders, &CardSession::folders);
}

const QHash<QString, QList<SongItem>> &BackupViewModel::cardSongs() const
{
    return m_sessions->view(m_sessions->songs, &CardSession::songs);
}

const QSet<QString> &BackupViewModel::folderSizesLoaded() const
{
    return m_sessions->view(m_sessions->folderSizesLoaded, &CardSession::folderSizesLoaded);
}

const QHash<QString, BackupViewModel::DiffSummary> &BackupViewModel::cardDiffSummary() const
{
    return m_sessions->view(m_sessions->diffSummaries, &CardSession::diffSummary);
}

const QSet<QString> &BackupViewModel::cardDiffLoading() const
{
    return m_sessions->view(m_sessions->diffLoading, &CardSession::diffLoading);
}

const QHash<QString, BackupFreshness> &BackupViewModel::cardFreshness() const
{
    return m_sessions->view(m_sessions->freshness, &CardSession::freshness);
}

const QHash<QString, qint64> &BackupViewModel::cardFilesRemaining() const
{
    return m_sessions->view(m_sessions->filesRemaining, &CardSession::filesRemaining);
}

const QHash<QString, QList<EditEntry>> &BackupViewModel::pendingEdits() const
{
    return m_sessions->view(m_sessions->pendingEdits, &CardSession::pendingEdits);
}

const QHash<QString, QString> &BackupViewModel::destinationOverride() const
{
    return m_sessions->view(m_sessions->destinationOverrides, &CardSession::destinationOverride);
}

const QHash<QString, Clock::TimePoint> &BackupViewModel::cardLastOutputAt() const
{
    return m_sessions->view(m_sessions->lastOutputAt, &CardSession::lastOutputAt);
}

bool BackupViewModel::hasRunningTask(const QString &cardID) const
{
    return session(cardID).backupTask != nullptr;
}

bool BackupViewModel::hasAutoBackupTask(const QString &cardID) const
{
    return session(cardID).countdownTask != nullptr;
}

bool BackupViewModel::isContentScanning(const QString &cardID) const
{
    return session(cardID).contentScanTask != nullptr;
}

bool BackupViewModel::songsLoading(const QString &cardID) const
{
    return session(cardID).songLoadTask != nullptr;
}

const QHash<QString, M8ContentScanner::Manifest> &BackupViewModel::cardManifests() const
{
    return m_sessions->view(m_sessions->manifests, &CardSession::manifest);
}

const QHash<QString, QList<FileDiff>> &BackupViewModel::cardQuickDiffs() const
{
    return m_sessions->view(m_sessions->quickDiffs, &CardSession::quickDiffs);
}

// ---- published setters ----------------------------------------------------------------------

void BackupViewModel::setSelectedCardID(const std::optional<QString> &id)
{
    if (m_selectedCardID == id)
        return;
    m_selectedCardID = id;
    Q_EMIT selectedCardIDChanged();
}

namespace {

// Sets or clears `field`; true when it changed.
template <typename Value>
bool assign(std::optional<Value> &field, const std::optional<Value> &value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

bool assignFlag(bool &field, bool on)
{
    if (field == on)
        return false;
    field = on;
    return true;
}

} // namespace

void BackupViewModel::setDestinationOverride(const QString &cardID,
                                             const std::optional<QString> &folder)
{
    if (session(cardID).destinationOverride == folder)
        return;
    editSession(cardID).destinationOverride = folder;
    Q_EMIT destinationOverrideChanged();
}

void BackupViewModel::setState(const QString &cardID, const CardState &state)
{
    if (session(cardID).state == state)
        return;
    editSession(cardID).state = state;
    Q_EMIT cardStatesChanged();
}

void BackupViewModel::dismissOutcome(const QString &cardID)
{
    if (cardState(cardID).isOutcome())
        setState(cardID, CardState::idle());
}

void BackupViewModel::appendLog(const QString &cardID, const QString &line)
{
    std::optional<QStringList> &log = editSession(cardID).log;
    if (!log)
        log.emplace();
    log->append(line);
    Q_EMIT cardLogsChanged();
}

void BackupViewModel::setScanning(bool scanning)
{
    if (m_isScanning == scanning)
        return;
    m_isScanning = scanning;
    Q_EMIT isScanningChanged();
}

void BackupViewModel::setFolders(const QString &cardID,
                                 const std::optional<QList<FolderSelection>> &folders)
{
    // Rows have no equality of their own: every store is a change.
    if (!folders && !session(cardID).folders)
        return;
    editSession(cardID).folders = folders;
    Q_EMIT cardFoldersChanged();
}

void BackupViewModel::setSongs(const QString &cardID, const std::optional<QList<SongItem>> &songs)
{
    if (!songs && !session(cardID).songs)
        return;
    editSession(cardID).songs = songs;
    Q_EMIT cardSongsChanged();
}

void BackupViewModel::setSongLoad(const QString &cardID, const TaskHandle &task)
{
    const bool wasLoading = songsLoading(cardID);
    TaskHandle &current = editSession(cardID).songLoadTask;
    if (const TaskHandle old = std::exchange(current, task); old && old != task)
        old->stop.request_stop();
    if (songsLoading(cardID) != wasLoading)
        Q_EMIT songsLoadingChanged();
}

void BackupViewModel::stopSongLoad(const QString &cardID)
{
    setSongLoad(cardID, nullptr);
}

void BackupViewModel::setFreshness(const QString &cardID,
                                   const std::optional<BackupFreshness> &freshness)
{
    if (session(cardID).freshness == freshness)
        return;
    editSession(cardID).freshness = freshness;
    Q_EMIT cardFreshnessChanged();
}

void BackupViewModel::setDiffSummary(const QString &cardID,
                                     const std::optional<DiffSummary> &summary)
{
    if (assign(editSession(cardID).diffSummary, summary))
        Q_EMIT cardDiffSummaryChanged();
}

void BackupViewModel::setDiffLoading(const QString &cardID, bool loading)
{
    if (assignFlag(editSession(cardID).diffLoading, loading))
        Q_EMIT cardDiffLoadingChanged();
}

void BackupViewModel::setFolderSizesLoaded(const QString &cardID, bool loaded)
{
    if (assignFlag(editSession(cardID).folderSizesLoaded, loaded))
        Q_EMIT folderSizesLoadedChanged();
}

void BackupViewModel::setProgress(const QString &cardID, std::optional<double> progress)
{
    if (assign(editSession(cardID).progress, progress))
        Q_EMIT cardProgressChanged();
}

void BackupViewModel::setFilesRemaining(const QString &cardID, std::optional<qint64> files)
{
    if (assign(editSession(cardID).filesRemaining, files))
        Q_EMIT cardFilesRemainingChanged();
}

void BackupViewModel::setContentScanProgress(
    const QString &cardID, const std::optional<M8ContentScanner::ContentSummary> &summary)
{
    if (assign(editSession(cardID).contentScanProgress, summary))
        Q_EMIT cardContentScanProgressChanged();
}

void BackupViewModel::setBackupInfo(const QString &cardID, const std::optional<BackupInfo> &info)
{
    if (assign(editSession(cardID).backupInfo, info))
        Q_EMIT cardBackupInfoChanged();
}

void BackupViewModel::setLatestNote(const QString &cardID, const std::optional<QString> &note)
{
    if (assign(editSession(cardID).latestNote, note))
        Q_EMIT latestNotesChanged();
}

void BackupViewModel::setFormerM8(const QString &cardID, bool former)
{
    if (assignFlag(editSession(cardID).formerM8, former))
        Q_EMIT formerM8CardIDsChanged();
}

void BackupViewModel::setPendingEdits(const QHash<QString, QList<EditEntry>> &edits)
{
    if (pendingEdits() == edits)
        return;
    for (auto &[id, session] : m_sessions->editAll())
        session.pendingEdits.reset();
    for (auto it = edits.cbegin(); it != edits.cend(); ++it)
        editSession(it.key()).pendingEdits = it.value();
    Q_EMIT pendingEditsChanged();
}

void BackupViewModel::setNewCardIDs(const QSet<QString> &ids)
{
    if (ids == newCardIDs())
        return;
    for (auto &[id, session] : m_sessions->editAll())
        session.isNew = false;
    for (const QString &id : ids)
        editSession(id).isNew = true;
    Q_EMIT newCardIDsChanged();
}

void BackupViewModel::insertNewCardID(const QString &id)
{
    if (assignFlag(editSession(id).isNew, true))
        Q_EMIT newCardIDsChanged();
}

void BackupViewModel::removeNewCardID(const QString &id)
{
    if (session(id).isNew && assignFlag(editSession(id).isNew, false))
        Q_EMIT newCardIDsChanged();
}

// ---- settings, observers, idle test ---------------------------------------------------------

void BackupViewModel::settingWillChange()
{
    // The notice comes before the write: act once it has landed.
    m_workers.poster()([this] {
        if (!m_settings.autoBackupOnConnect()) {
            QStringList counting;
            for (auto &[id, session] : m_sessions->editAll()) {
                if (session.countdownTask) {
                    stopTask(session.countdownTask);
                    counting.append(id);
                }
            }
            for (const QString &id : std::as_const(counting)) {
                if (cardState(id).kind == CardState::Kind::autoBackupCountdown)
                    setState(id, CardState::idle());
            }
        }
        const bool recognize = m_settings.recognizeOtherCards();
        if (recognize != m_recognizesOtherCards) {
            m_recognizesOtherCards = recognize;
            scanForCards();
        }
    });
}

void BackupViewModel::observeVolumes()
{
    if (!m_observers.isEmpty())
        stopObservingVolumes();
    m_observers << connect(m_volumeEvents, &VolumeEvents::didMount, this,
                           [this](const QString &) { didMount(); });
    m_observers << connect(m_volumeEvents, &VolumeEvents::didUnmount, this,
                           [this](const QString &) { scanForCards(); });
    m_observers << connect(&AppNotifications::instance(),
                           &AppNotifications::cardContentMayHaveChanged, this,
                           [this](const QString &id) { cardContentMayHaveChanged(id); });
    m_observers << connect(&AppNotifications::instance(), &AppNotifications::backupsDidChange, this,
                           [this](const QString &) { backupsDidChange(); });
}

void BackupViewModel::stopObservingVolumes()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_observers))
        disconnect(connection);
    m_observers.clear();
    for (auto &[id, session] : m_sessions->editAll()) {
        if (const auto watcher = std::exchange(session.watcher, nullptr))
            watcher->stop();
    }
}

void BackupViewModel::didMount()
{
    QSet<QString> before;
    for (const SDCard &card : std::as_const(m_detectedCards))
        before.insert(card.diskUtilUUID);
    scan([this, before] {
        if (!m_settings.autoBackupOnConnect())
            return;
        const QList<SDCard> cards = m8Cards();
        for (auto it = cards.crbegin(); it != cards.crend(); ++it) {
            if (before.contains(it->diskUtilUUID) ||
                cardState(it->diskUtilUUID).kind != CardState::Kind::idle)
                continue;
            startAutoBackupCountdown(*it);
            setSelectedCardID(it->diskUtilUUID);
        }
    });
}

void BackupViewModel::cardContentMayHaveChanged(const QString &cardID)
{
    if (cardID.isEmpty())
        return;
    editSession(cardID).contentScanFinishedAt.reset();
    if (cardState(cardID).kind == CardState::Kind::running)
        return;
    // A change summary shown or on its way describes the comparison dropped here: it waits for
    // the new one, as the status does.
    const CardSession &before = session(cardID);
    const bool summaryWanted = before.diffSummary || before.diffLoading || before.diffTask;
    resetFreshness(cardID);
    if (const std::optional<SDCard> card = detectedCard(cardID))
        startContentScan(cardID, *card);
    if (summaryWanted) {
        setDiffSummary(cardID, std::nullopt);
        setDiffLoading(cardID, session(cardID).contentScanTask != nullptr);
    }
}

void BackupViewModel::backupsDidChange()
{
    checkAllFreshness();
    for (const SDCard &card : std::as_const(m_detectedCards))
        refreshBackupInfo(card);
}

bool BackupViewModel::isCardIdle(const SDCard &card) const
{
    const QString &id = card.diskUtilUUID;
    if (hasRunningTask(id) || hasAutoBackupTask(id) || m_firmwareTasks.contains(id))
        return false;
    if (m_lock->isBusy(VolumeUUID{id}))
        return false;
    return cardState(id).isSettled();
}

// ---- backup location ------------------------------------------------------------------------

// ---- naming ---------------------------------------------------------------------------------

bool BackupViewModel::shouldOfferNaming(const SDCard &card) const
{
    if (!session(card.diskUtilUUID).isNew)
        return false;
    const QString setFolderName = card.setFolderName();
    if (m_settings.backupSetLabel(setFolderName))
        return false;
    return !m_settings.cardNamingDismissedKeys().contains(setFolderName);
}

bool BackupViewModel::nameCard(const SDCard &card, const QString &typedText)
{
    const std::optional<QString> label = AppSettings::normalizedLabel(typedText);
    if (!label)
        return false;
    QMap<QString, QString> labels = m_settings.backupSetLabels();
    labels.insert(card.setFolderName(), *label);
    m_settings.setBackupSetLabels(labels);
    removeNewCardID(card.diskUtilUUID);
    return true;
}

void BackupViewModel::dismissCardNaming(const SDCard &card)
{
    m_settings.dismissCardNaming(card.setFolderName());
    removeNewCardID(card.diskUtilUUID);
}

} // namespace quillo
