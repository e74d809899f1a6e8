#include "backup/BackupViewModel.h"

#include "backup/BackupViewModelPrivate.h"
#include "backup/Log.h"
#include "core/AppNotifications.h"
#include "core/AppSettings.h"
#include "core/CardChangeWatcher.h"
#include "core/OperationLock.h"
#include "core/VolumeScanner.h"
#include "platform/Trash.h"
#include "platform/VolumeEvents.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>

namespace quillo {

BackupViewModel::BackupViewModel(AppSettings &settings, VolumeScanner &scanner,
                                 EditManifestStore *editStore, Services services, QObject *parent)
    : QObject(parent), m_settings(settings), m_scanner(scanner), m_editStore(editStore),
      m_services(std::move(services)),
      m_clock(m_services.clock ? m_services.clock : &Clock::steady()),
      m_lock(m_services.operationLock ? m_services.operationLock : &OperationLock::shared()),
      m_volumeEvents(m_services.volumeEvents ? m_services.volumeEvents : &VolumeEvents::instance()),
      m_trash(m_services.trash ? m_services.trash : &Trash::system()),
      m_scanGeneration(QUuid::createUuid()), m_cardWatchers(std::make_unique<CardWatchers>())
{
    m_pool.setMaxThreadCount(16);
    m_pool.setExpiryTimeout(5000);
    backupLocationAvailable = [](const QString &folder) {
        return BackupOperation::backupLocationAvailable(folder);
    };
    m_recognizesOtherCards = m_settings.recognizeOtherCards();
    connect(&m_settings, &AppSettings::settingWillChange, this,
            [this](const QString &) { settingWillChange(); });
}

BackupViewModel::~BackupViewModel()
{
    stopObservingVolumes();
    m_shutdown.request_stop();
    for (auto *tasks : {&m_freshnessTasks, &m_runningTasks, &m_autoBackupTasks, &m_sizeTasks,
                        &m_contentScanTasks, &m_songLoadTasks, &m_folderSizeTasks}) {
        for (const TaskHandle &task : std::as_const(*tasks)) {
            task->stop.request_stop();
            if (task->call)
                m_clock->cancel(task->call);
        }
    }
    m_pool.waitForDone();
}

void BackupViewModel::runOnWorker(std::function<void()> job)
{
    m_pool.start(std::move(job));
}

void BackupViewModel::post(std::function<void(BackupViewModel &)> call)
{
    // Queued on the application object, which outlives every model, and run only while this
    // model still exists.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self = QPointer<BackupViewModel>(this), call = std::move(call)] {
            if (self)
                call(*self);
        },
        Qt::QueuedConnection);
}

void BackupViewModel::cancelTask(QHash<QString, TaskHandle> &tasks, const QString &cardID)
{
    if (const TaskHandle task = tasks.take(cardID)) {
        task->stop.request_stop();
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

void BackupViewModel::confirmIdentity(const SDCard &card, std::stop_token stop) const
{
    if (m_services.confirmIdentity) {
        m_services.confirmIdentity(card, stop);
        return;
    }
    throwIfStopped(stop);
    const std::optional<SDCard> now = m_scanner.reprobeCard(card, stop);
    throwIfStopped(stop);
    if (!now || !BackupOperation::sameCardIdentity(card, *now))
        throw BackupOperationError::message(QStringLiteral(
            "Volume identity or mount path changed. Reconnect the card and select it again."));
}

// ---- published setters ----------------------------------------------------------------------

void BackupViewModel::setSelectedCardID(const std::optional<QString> &id)
{
    if (m_selectedCardID == id)
        return;
    m_selectedCardID = id;
    Q_EMIT selectedCardIDChanged();
}

void BackupViewModel::setDestinationOverride(const QString &cardID,
                                             const std::optional<QString> &folder)
{
    if (folder ? m_destinationOverride.value(cardID) == *folder &&
                     m_destinationOverride.contains(cardID)
               : !m_destinationOverride.contains(cardID))
        return;
    if (folder)
        m_destinationOverride.insert(cardID, *folder);
    else
        m_destinationOverride.remove(cardID);
    Q_EMIT destinationOverrideChanged();
}

void BackupViewModel::setState(const QString &cardID, const CardState &state)
{
    const auto it = m_cardStates.constFind(cardID);
    if (it != m_cardStates.cend() && *it == state)
        return;
    m_cardStates.insert(cardID, state);
    Q_EMIT cardStatesChanged();
}

void BackupViewModel::appendLog(const QString &cardID, const QString &line)
{
    m_cardLogs[cardID].append(line);
    Q_EMIT cardLogsChanged();
}

void BackupViewModel::setScanning(bool scanning)
{
    if (m_isScanning == scanning)
        return;
    m_isScanning = scanning;
    Q_EMIT isScanningChanged();
}

namespace {

// Sets or removes `key` in `map`; true when the map changed.
template <typename Map, typename Value>
bool assign(Map &map, const QString &key, const std::optional<Value> &value)
{
    if (!value)
        return map.remove(key) > 0;
    const auto it = map.constFind(key);
    if (it != map.cend() && *it == *value)
        return false;
    map.insert(key, *value);
    return true;
}

bool assignFlag(QSet<QString> &set, const QString &key, bool on)
{
    if (on == set.contains(key))
        return false;
    if (on)
        set.insert(key);
    else
        set.remove(key);
    return true;
}

} // namespace

void BackupViewModel::setFolders(const QString &cardID,
                                 const std::optional<QList<FolderSelection>> &folders)
{
    // Rows have no equality of their own: every store is a change.
    if (folders)
        m_cardFolders.insert(cardID, *folders);
    else if (!m_cardFolders.remove(cardID))
        return;
    Q_EMIT cardFoldersChanged();
}

void BackupViewModel::setSongs(const QString &cardID, const std::optional<QList<SongItem>> &songs)
{
    if (songs)
        m_cardSongs.insert(cardID, *songs);
    else if (!m_cardSongs.remove(cardID))
        return;
    Q_EMIT cardSongsChanged();
}

void BackupViewModel::setSongLoad(const QString &cardID, const TaskHandle &task)
{
    const bool wasLoading = songsLoading(cardID);
    if (const TaskHandle old = m_songLoadTasks.take(cardID); old && old != task)
        old->stop.request_stop();
    if (task)
        m_songLoadTasks.insert(cardID, task);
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
    if (assign(m_cardFreshness, cardID, freshness))
        Q_EMIT cardFreshnessChanged();
}

void BackupViewModel::setDiffSummary(const QString &cardID,
                                     const std::optional<DiffSummary> &summary)
{
    if (assign(m_cardDiffSummary, cardID, summary))
        Q_EMIT cardDiffSummaryChanged();
}

void BackupViewModel::setDiffLoading(const QString &cardID, bool loading)
{
    if (assignFlag(m_cardDiffLoading, cardID, loading))
        Q_EMIT cardDiffLoadingChanged();
}

void BackupViewModel::setFolderSizesLoaded(const QString &cardID, bool loaded)
{
    if (assignFlag(m_folderSizesLoaded, cardID, loaded))
        Q_EMIT folderSizesLoadedChanged();
}

void BackupViewModel::setProgress(const QString &cardID, std::optional<double> progress)
{
    if (assign(m_cardProgress, cardID, progress))
        Q_EMIT cardProgressChanged();
}

void BackupViewModel::setFilesRemaining(const QString &cardID, std::optional<qint64> files)
{
    if (assign(m_cardFilesRemaining, cardID, files))
        Q_EMIT cardFilesRemainingChanged();
}

void BackupViewModel::setContentScanProgress(
    const QString &cardID, const std::optional<M8ContentScanner::ContentSummary> &summary)
{
    if (assign(m_cardContentScanProgress, cardID, summary))
        Q_EMIT cardContentScanProgressChanged();
}

void BackupViewModel::setBackupInfo(const QString &cardID, const std::optional<BackupInfo> &info)
{
    if (assign(m_cardBackupInfo, cardID, info))
        Q_EMIT cardBackupInfoChanged();
}

void BackupViewModel::setLatestNote(const QString &cardID, const std::optional<QString> &note)
{
    if (assign(m_latestNotes, cardID, note))
        Q_EMIT latestNotesChanged();
}

void BackupViewModel::setFormerM8(const QString &cardID, bool former)
{
    if (assignFlag(m_formerM8CardIDs, cardID, former))
        Q_EMIT formerM8CardIDsChanged();
}

void BackupViewModel::setNewCardIDs(const QSet<QString> &ids)
{
    if (ids == m_newCardIDs)
        return;
    m_newCardIDs = ids;
    Q_EMIT newCardIDsChanged();
}

void BackupViewModel::insertNewCardID(const QString &id)
{
    if (assignFlag(m_newCardIDs, id, true))
        Q_EMIT newCardIDsChanged();
}

void BackupViewModel::removeNewCardID(const QString &id)
{
    if (assignFlag(m_newCardIDs, id, false))
        Q_EMIT newCardIDsChanged();
}

// ---- settings, observers, idle test ---------------------------------------------------------

void BackupViewModel::settingWillChange()
{
    // The notice comes before the write: act once it has landed.
    post([](BackupViewModel &model) {
        if (!model.m_settings.autoBackupOnConnect()) {
            const QHash<QString, TaskHandle> tasks = std::exchange(model.m_autoBackupTasks, {});
            for (auto it = tasks.cbegin(); it != tasks.cend(); ++it) {
                it.value()->stop.request_stop();
                if (it.value()->call)
                    model.m_clock->cancel(it.value()->call);
                if (model.cardState(it.key()).kind == CardState::Kind::autoBackupCountdown)
                    model.setState(it.key(), CardState::idle());
            }
        }
        const bool recognize = model.m_settings.recognizeOtherCards();
        if (recognize != model.m_recognizesOtherCards) {
            model.m_recognizesOtherCards = recognize;
            model.scanForCards();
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
    m_cardWatchers->stopAll();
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
    m_contentScanFinishedAt.remove(cardID);
    if (cardState(cardID).kind == CardState::Kind::running)
        return;
    resetFreshness(cardID);
    if (const std::optional<SDCard> card = detectedCard(cardID))
        startContentScan(cardID, *card);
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
    if (m_runningTasks.contains(id) || m_autoBackupTasks.contains(id) ||
        m_firmwareTasks.contains(id))
        return false;
    if (m_lock->isBusy(VolumeUUID{id}))
        return false;
    return cardState(id).isSettled();
}

// ---- backup location ------------------------------------------------------------------------

// ---- naming ---------------------------------------------------------------------------------

bool BackupViewModel::shouldOfferNaming(const SDCard &card) const
{
    if (!m_newCardIDs.contains(card.diskUtilUUID))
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
