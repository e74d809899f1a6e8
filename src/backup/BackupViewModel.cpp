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
      m_clock(&cards.clock()), m_versionTrash(versionTrash), m_selection(cards, m_settings),
      m_content(cards, m_settings),
      m_run(cards, m_settings, m_selection, m_content, std::move(services)),
      m_sessions(std::make_unique<CardWorks>())
{
    backupLocationAvailable = [](const QString &folder) {
        return BackupOperation::backupLocationAvailable(folder);
    };
    connect(&m_run, &BackupRun::logChanged, this, [this] {
        m_sessions->markChanged();
        Q_EMIT cardLogsChanged();
    });
    connect(&m_run, &BackupRun::versionPublished, this,
            [this](const QString &cardID, const QString &setFolder, int versions) {
                setBackupInfo(cardID, BackupInfo{versions, std::nullopt});
                startSizeMeasurement(cardID, setFolder, versions);
            });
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

void BackupViewModel::stopTask(TaskHandle &task) const
{
    stopCardTask(task, *m_clock);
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

const QHash<QString, BackupViewModel::BackupInfo> &BackupViewModel::cardBackupInfo() const
{
    return m_sessions->view(m_sessions->backupInfo, m_cards,
                            [](const CardSession &card) -> const std::optional<BackupInfo> & {
                                return card.backupInfo();
                            });
}

const QHash<QString, QString> &BackupViewModel::latestNotes() const
{
    return m_sessions->view(m_sessions->latestNotes, &CardWork::latestNote);
}

const QHash<QString, QList<EditEntry>> &BackupViewModel::pendingEdits() const
{
    return m_pendingEdits->byCard();
}

// ---- published setters ----------------------------------------------------------------------

void BackupViewModel::setSelectedCardID(const std::optional<QString> &id)
{
    if (m_selectedCardID == id)
        return;
    m_selectedCardID = id;
    Q_EMIT selectedCardIDChanged();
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

// ---- the selected card ----------------------------------------------------------------------

std::optional<SDCard> BackupViewModel::selectedCard() const
{
    if (m_selectedCardID) {
        if (std::optional<SDCard> card = m_cards.detectedCard(*m_selectedCardID))
            return card;
    }
    if (!m_cards.detectedCards().isEmpty())
        return m_cards.detectedCards().first();
    return std::nullopt;
}

void BackupViewModel::backUpSelectedCard()
{
    m_settings.setMainTab(MainTab::backup);
    const std::optional<SDCard> card = selectedCard();
    if (!card)
        return;
    if (cardState(card->diskUtilUUID).kind == CardState::Kind::idle)
        m_run.requestBackup(*card);
}

QString BackupViewModel::rotationText(bool rotate, int keepCount)
{
    if (rotate)
        return QStringLiteral("Old backups will be rotated (keep %1).").arg(keepCount);
    return QStringLiteral("Rotation is off. All backups are kept.");
}

// ---- observers ---------------------------------------------------------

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
        m_run.startAutoBackupCountdown(*it);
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
    m_run.stopCountdown(id);
    m_selection.stopWork(id);
    stopTask(entry.sizeTask);
    if (const auto watcher = std::exchange(entry.watcher, nullptr))
        watcher->stop();
}

} // namespace quillo
