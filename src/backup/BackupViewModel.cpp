#include "backup/BackupViewModel.h"

#include "backup/CardWork.h"
#include "backup/Log.h"
#include "cards/SharedPromise.h"
#include "core/AppNotifications.h"
#include "core/AppSettings.h"
#include "core/Cancellation.h"
#include "core/CardChangeWatcher.h"
#include "core/OperationLock.h"
#include "core/VolumeScanner.h"
#include "edits/PendingEdits.h"

#include <QDir>

namespace quillo {

BackupViewModel::BackupViewModel(CardRegistry &cards, PendingEdits &pendingEdits,
                                 VersionTrash &versionTrash, Services services, QObject *parent)
    : QObject(parent), m_cards(cards), m_settings(cards.settings()), m_pendingEdits(&pendingEdits),
      m_services(std::move(services)), m_clock(&cards.clock()), m_lock(&cards.operationLock()),
      m_versionTrash(versionTrash), m_selection(cards, m_settings), m_content(cards, m_settings),
      m_sessions(std::make_unique<CardWorks>())
{
    backupLocationAvailable = [](const QString &folder) {
        return BackupOperation::backupLocationAvailable(folder);
    };
    connect(&m_settings, &AppSettings::settingWillChange, this,
            [this](const QString &) { settingWillChange(); });
    connect(&m_cards, &CardRegistry::cardStateChanged, this, [this] {
        m_sessions->markChanged();
        Q_EMIT cardStatesChanged();
    });
    connect(&m_cards, &CardRegistry::cardVanished, this, &BackupViewModel::forgetCard);
    connect(&m_cards, &CardRegistry::mountScanEnded, this, &BackupViewModel::mountScanEnded);
    connect(&m_cards, &CardRegistry::cardWillEject, this, &BackupViewModel::stopCardWork);
    m_cards.setScanSteps(
        {[this](const QList<SDCard> &detected, Done done) { scanStep(detected, std::move(done)); },
         [this](Done done) { m_pendingEdits->load(std::move(done)); }});
    connect(m_pendingEdits, &PendingEdits::changed, this, &BackupViewModel::pendingEditsChanged);
    connect(m_pendingEdits, &PendingEdits::loadFailed, this, [this] {
        m_sessions->markChanged();
        Q_EMIT cardLogsChanged();
    });
}

// Requests stop on every task and returns; the tasks end on their own, holding what they use.
BackupViewModel::~BackupViewModel()
{
    m_cards.setScanSteps({});
    stopObservingVolumes();
    for (auto &[id, session] : m_sessions->editAll()) {
        for (TaskHandle *task : session.tasks())
            stopTask(*task);
    }
    for (const auto &[id, session] : m_cards.sessions()) {
        stopTask(id, CardJob::backup);
        stopTask(id, CardJob::autoBackupCountdown);
    }
    m_workers.requestStop();
}

const BackupViewModel::CardWork &BackupViewModel::session(const QString &cardID) const
{
    return m_sessions->at(cardID);
}

BackupViewModel::CardWork &BackupViewModel::editSession(const QString &cardID)
{
    return m_sessions->edit(cardID);
}

const BackupViewModel::TaskHandle &BackupViewModel::task(const QString &cardID, CardJob job) const
{
    static const TaskHandle none;
    const CardSession *card = m_cards.findSession(cardID);
    return card ? card->task(job) : none;
}

void BackupViewModel::setTask(const QString &cardID, CardJob job, const TaskHandle &task)
{
    m_cards.session(cardID).setTask(job, task);
}

void BackupViewModel::stopTask(const QString &cardID, CardJob job)
{
    TaskHandle held = task(cardID, job);
    if (!held)
        return;
    stopTask(held);
    setTask(cardID, job, nullptr);
}

void BackupViewModel::stopTask(TaskHandle &task) const
{
    if (const TaskHandle stopped = std::exchange(task, nullptr)) {
        stopped->stop.request_stop();
        if (stopped->call)
            m_clock->cancel(stopped->call);
    }
}

QString BackupViewModel::setFolderOf(const SDCard &card) const
{
    return QDir(m_settings.backupBaseURL()).filePath(card.setFolderName());
}

// ---- published state ------------------------------------------------------------------------

const QSet<QString> &BackupViewModel::newCardIDs() const
{
    return m_sessions->view(m_sessions->newCards, &CardWork::isNew);
}

const QSet<QString> &BackupViewModel::formerM8CardIDs() const
{
    return m_sessions->view(m_sessions->formerM8, &CardWork::formerM8);
}

CardState BackupViewModel::cardState(const QString &cardID) const
{
    const CardSession *card = m_cards.findSession(cardID);
    return card ? card->state() : CardState::idle();
}

const QHash<QString, QStringList> &BackupViewModel::cardLogs() const
{
    return m_sessions->view(
        m_sessions->logs, m_cards,
        [](const CardSession &card) -> const std::optional<QStringList> & { return card.log(); });
}

const QHash<QString, Clock::TimePoint> &BackupViewModel::cardStartTime() const
{
    return m_sessions->view(m_sessions->startTimes, &CardWork::startTime);
}

const QHash<QString, BackupViewModel::BackupInfo> &BackupViewModel::cardBackupInfo() const
{
    return m_sessions->view(m_sessions->backupInfo, m_cards,
                            [](const CardSession &card) -> const std::optional<BackupInfo> & {
                                return card.backupInfo();
                            });
}

const QHash<QString, double> &BackupViewModel::cardProgress() const
{
    return m_sessions->view(m_sessions->progress, &CardWork::progress);
}

const QHash<QString, QString> &BackupViewModel::latestNotes() const
{
    return m_sessions->view(m_sessions->latestNotes, &CardWork::latestNote);
}

const QHash<QString, qint64> &BackupViewModel::cardFilesRemaining() const
{
    return m_sessions->view(m_sessions->filesRemaining, &CardWork::filesRemaining);
}

const QHash<QString, QList<EditEntry>> &BackupViewModel::pendingEdits() const
{
    return m_pendingEdits->byCard();
}

const QHash<QString, QString> &BackupViewModel::destinationOverride() const
{
    return m_sessions->view(m_sessions->destinationOverrides, &CardWork::destinationOverride);
}

const QHash<QString, Clock::TimePoint> &BackupViewModel::cardLastOutputAt() const
{
    return m_sessions->view(m_sessions->lastOutputAt, &CardWork::lastOutputAt);
}

bool BackupViewModel::hasRunningTask(const QString &cardID) const
{
    return task(cardID, CardJob::backup) != nullptr;
}

bool BackupViewModel::hasAutoBackupTask(const QString &cardID) const
{
    return task(cardID, CardJob::autoBackupCountdown) != nullptr;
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
    if (session(cardID).destinationOverride == folder)
        return;
    editSession(cardID).destinationOverride = folder;
    Q_EMIT destinationOverrideChanged();
}

void BackupViewModel::setState(const QString &cardID, const CardState &state)
{
    m_cards.session(cardID).setState(state);
}

void BackupViewModel::dismissOutcome(const QString &cardID)
{
    if (cardState(cardID).isOutcome())
        setState(cardID, CardState::idle());
}

void BackupViewModel::appendLog(const QString &cardID, const QString &line)
{
    m_cards.session(cardID).appendLog({line});
    m_sessions->markChanged();
    Q_EMIT cardLogsChanged();
}

void BackupViewModel::setProgress(const QString &cardID, std::optional<double> progress)
{
    if (assignChanged(editSession(cardID).progress, progress))
        Q_EMIT cardProgressChanged();
}

void BackupViewModel::setFilesRemaining(const QString &cardID, std::optional<qint64> files)
{
    if (assignChanged(editSession(cardID).filesRemaining, files))
        Q_EMIT cardFilesRemainingChanged();
}

void BackupViewModel::setBackupInfo(const QString &cardID, const std::optional<BackupInfo> &info)
{
    CardSession &card = m_cards.session(cardID);
    if (card.backupInfo() == info)
        return;
    card.setBackupInfo(info);
    m_sessions->markChanged();
    Q_EMIT cardBackupInfoChanged();
}

void BackupViewModel::setLatestNote(const QString &cardID, const std::optional<QString> &note)
{
    if (assignChanged(editSession(cardID).latestNote, note))
        Q_EMIT latestNotesChanged();
}

void BackupViewModel::setFormerM8(const QString &cardID, bool former)
{
    if (assignChanged(editSession(cardID).formerM8, former))
        Q_EMIT formerM8CardIDsChanged();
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
    if (assignChanged(editSession(id).isNew, true))
        Q_EMIT newCardIDsChanged();
}

void BackupViewModel::removeNewCardID(const QString &id)
{
    if (session(id).isNew && assignChanged(editSession(id).isNew, false))
        Q_EMIT newCardIDsChanged();
}

// ---- settings, observers, idle test ---------------------------------------------------------

void BackupViewModel::settingWillChange()
{
    // The notice comes before the write: act once it has landed.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!m_settings.autoBackupOnConnect()) {
                QStringList counting;
                for (const auto &[id, session] : m_cards.sessions()) {
                    if (session->task(CardJob::autoBackupCountdown))
                        counting.append(id);
                }
                for (const QString &id : std::as_const(counting)) {
                    stopTask(id, CardJob::autoBackupCountdown);
                    if (cardState(id).kind == CardState::Kind::autoBackupCountdown)
                        setState(id, CardState::idle());
                }
            }
        },
        Qt::QueuedConnection);
}

void BackupViewModel::observeVolumes()
{
    if (!m_observers.isEmpty())
        stopObservingVolumes();
    m_cards.observeVolumes();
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
    m_cards.stopObservingVolumes();
    for (auto &[id, session] : m_sessions->editAll()) {
        if (const auto watcher = std::exchange(session.watcher, nullptr))
            watcher->stop();
    }
}

void BackupViewModel::mountScanEnded(const QSet<QString> &knownBefore)
{
    if (!m_settings.autoBackupOnConnect())
        return;
    const QList<SDCard> cards = m_cards.m8Cards();
    for (auto it = cards.crbegin(); it != cards.crend(); ++it) {
        if (knownBefore.contains(it->diskUtilUUID) ||
            cardState(it->diskUtilUUID).kind != CardState::Kind::idle)
            continue;
        startAutoBackupCountdown(*it);
        setSelectedCardID(it->diskUtilUUID);
    }
}

void BackupViewModel::cardContentMayHaveChanged(const QString &cardID)
{
    if (cardID.isEmpty())
        return;
    m_content.contentMayHaveChanged(cardID);
}

void BackupViewModel::backupsDidChange()
{
    m_content.checkAllFreshness();
    for (const SDCard &card : m_cards.detectedCards())
        refreshBackupInfo(card);
}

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

// ---- eject ----------------------------------------------------------------------------------

void BackupViewModel::stopCardWork(const SDCard &card)
{
    const QString &id = card.diskUtilUUID;
    m_content.stopWork(id);
    CardWork &entry = editSession(id);
    stopTask(id, CardJob::autoBackupCountdown);
    m_selection.stopWork(id);
    stopTask(entry.sizeTask);
    if (const auto watcher = std::exchange(entry.watcher, nullptr))
        watcher->stop();
    if (cardState(id).kind == CardState::Kind::autoBackupCountdown)
        setState(id, CardState::idle());
}

} // namespace quillo
