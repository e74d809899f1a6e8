/*
 * Joins the card registry's scans and turns what the backup folder says about a card into
 * published values. A scan enters at scanStep, which syncs the change watchers, reads the facts on
 * a worker and, back in the model, applies them, decides whether the card is new and starts its
 * content scan. Setters compare before they write, so a signal goes out only for a real change.
 * Values are split between the registry's sessions and the model's own records, and the getters
 * build their hashes and sets from both. The size of the latest version takes longer, so a
 * separate task measures it and fills it in later.
 */
#include "backup/BackupViewModel.h"

#include "backup/CardWork.h"
#include "backup/Log.h"
#include "backup/VersionTrash.h"
#include "cards/SharedPromise.h"
#include "core/AppNotifications.h"
#include "core/AppSettings.h"
#include "core/Cancellation.h"
#include "core/CardChangeWatcher.h"
#include "core/M8SongParser.h"
#include "core/OperationLock.h"
#include "core/VolumeScanner.h"
#include "edits/PendingEdits.h"

#include <QDir>
#include <QFileInfo>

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
        // The log sits on the registry's session, outside the model's records, so the built views
        // have to be told of the change before the signal; a slot that reads cardLogs() at once
        // would otherwise get the old hash.
        m_sessions->markChanged();
        Q_EMIT cardLogsChanged();
    });
    connect(&m_run, &BackupRun::versionPublished, this,
            [this](const QString &cardID, const QString &setFolder, int versions) {
                // The version count is known at once, the size is not: it stays empty until the
                // measurement started next publishes it.
                setBackupInfo(cardID, BackupInfo{versions, std::nullopt});
                startSizeMeasurement(cardID, setFolder, versions);
            });
    connect(&m_cards, &CardRegistry::cardStateChanged, this, [this] {
        m_sessions->markChanged();
        Q_EMIT cardStatesChanged();
    });
    connect(&m_cards, &CardRegistry::cardVanished, this, &BackupViewModel::forgetCard);
    // Its content is read again, and watched anew: the old watch went with the files.
    connect(&m_cards, &CardRegistry::cardReturned, this, [this](const QString &cardID) {
        // Emptying the handle matters as much as stopping the watcher: syncCardWatchers keeps a
        // watcher whose root path is unchanged, so a card back at the same path would otherwise
        // keep the old one.
        if (const auto watcher = std::exchange(editSession(cardID).watcher, nullptr))
            watcher->stop();
        m_content.contentMayHaveChanged(cardID);
    });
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
    // The steps capture `this`, so the registry, which outlives the model, must let go of them
    // before the members are destroyed.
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
    // A card without a session reads as idle, so callers need no check of their own.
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
    // The comparison covers the size too: going from 3 versions with a size to 3 versions without
    // one is a change and is signalled, and so is the size when it arrives.
    if (card.backupInfo() == info)
        return;
    card.setBackupInfo(info);
    m_sessions->markChanged();
    Q_EMIT cardBackupInfoChanged();
}

void BackupViewModel::setLatestNote(const QString &cardID, const std::optional<QString> &note)
{
    // The note lives on the model's own record and is written through editSession, so there is no
    // separate markChanged() here as there is in setBackupInfo, whose value sits on the registry's
    // session.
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
    // Clears the old marks before setting the new ones and signals once at the end. Going from {A,
    // B} to {B, C} unmarks A and B, then marks B and C, with a record made for C if it had none.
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
    // Looks through the read-only session() first, because editSession would make a record for a
    // card the model keeps nothing about.
    if (session(id).isNew && assignChanged(editSession(id).isNew, false))
        Q_EMIT newCardIDsChanged();
}

// ---- the selected card ----------------------------------------------------------------------

std::optional<SDCard> BackupViewModel::selectedCard() const
{
    // A selected card that is not detected is passed over but stays in m_selectedCardID, so it is
    // the selected card again as soon as it returns.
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
    // The tab changes even when no card is there to back up.
    m_settings.setMainTab(MainTab::backup);
    const std::optional<SDCard> card = selectedCard();
    if (!card)
        return;
    // A card that is already counting down, running or otherwise not idle gets no second request
    // from here.
    if (cardState(card->diskUtilUUID).kind == CardState::Kind::idle)
        m_run.requestBackup(*card);
}

QString BackupViewModel::rotationText(bool rotate, int keepCount)
{
    if (rotate)
        return QStringLiteral("Old backups will be rotated (keep %1).").arg(keepCount);
    return QStringLiteral("Rotation is off. All backups are kept.");
}

// ---- observers ------------------------------------------------------------------------------

void BackupViewModel::observeVolumes()
{
    // Without this, a second call would connect the notices twice and handle them twice. A filled
    // m_observers is also what isObservingVolumes() reports.
    if (!m_observers.isEmpty())
        stopObservingVolumes();
    m_cards.observeVolumes();
    m_observers << connect(&AppNotifications::instance(),
                           &AppNotifications::cardContentMayHaveChanged, this,
                           [this](const QString &id) { cardContentMayHaveChanged(id); });
    // The notice's argument is ignored: backupsDidChange() looks at the detected cards again,
    // whichever set changed.
    m_observers << connect(&AppNotifications::instance(), &AppNotifications::backupsDidChange, this,
                           [this](const QString &) { backupsDidChange(); });
}

void BackupViewModel::stopObservingVolumes()
{
    // Only the notice connections made in observeVolumes() end here; those from the constructor to
    // the registry, the run and the pending edits stay for the model's lifetime.
    for (const QMetaObject::Connection &connection : std::as_const(m_observers))
        disconnect(connection);
    m_observers.clear();
    m_cards.stopObservingVolumes();
    for (auto &[id, session] : m_sessions->editAll()) {
        // The emptied handles let the next scan's syncCardWatchers make new watchers.
        if (const auto watcher = std::exchange(session.watcher, nullptr))
            watcher->stop();
    }
}

void BackupViewModel::mountScanEnded(const QSet<QString> &knownBefore)
{
    if (!m_settings.autoBackupOnConnect())
        return;
    const QList<SDCard> cards = m_cards.m8Cards();
    // Walks the list backwards so that the selection ends on the first new card. With m8Cards()
    // giving A, B, C and B known before, C gets its countdown and is selected, then A does the
    // same and stays selected.
    for (auto it = cards.crbegin(); it != cards.crend(); ++it) {
        // Cards known before the mount are skipped, so a scan caused by one card starts no
        // countdown for another that was already in.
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
    // The returned futures are dropped on purpose of no waiting: the results reach the screens
    // through the setters' signals.
    for (const SDCard &card : m_cards.detectedCards())
        refreshBackupInfo(card);
}

// ---- naming ---------------------------------------------------------------------------------

bool BackupViewModel::shouldOfferNaming(const SDCard &card) const
{
    if (!session(card.diskUtilUUID).isNew)
        return false;
    const QString setFolderName = card.setFolderName();
    // Label and dismissal are stored under the set folder name, not the card's UUID, so they hold
    // for any card that maps to the same folder.
    if (m_settings.backupSetLabel(setFolderName))
        return false;
    return !m_settings.cardNamingDismissedKeys().contains(setFolderName);
}

bool BackupViewModel::nameCard(const SDCard &card, const QString &typedText)
{
    const std::optional<QString> label = AppSettings::normalizedLabel(typedText);
    if (!label)
        return false;
    // Labels are stored as one map, so it is read whole, changed and written back; an earlier
    // label for the same folder is replaced.
    QMap<QString, QString> labels = m_settings.backupSetLabels();
    labels.insert(card.setFolderName(), *label);
    m_settings.setBackupSetLabels(labels);
    // Comes after the label is stored, so a slot on newCardIDsChanged already finds the new name
    // in the settings.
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
    // Only running work ends here. The new-card mark, the note and the backup info stay;
    // forgetCard drops the mark once the card has vanished.
    const QString &id = card.diskUtilUUID;
    m_content.stopWork(id);
    CardWork &entry = editSession(id);
    m_run.stopCountdown(id);
    m_selection.stopWork(id);
    stopTask(entry.sizeTask);
    if (const auto watcher = std::exchange(entry.watcher, nullptr))
        watcher->stop();
}

// What one read of a card's set folder found, as plain values, so a worker can fill it without
// touching the model and hand it back.
struct BackupViewModel::BackupFacts {
    QString setFolder;
    // Empty when the repository gives no count. That makes applyBackupFacts clear the card's info
    // and classifyNewCard take the card for new.
    std::optional<int> versions;
    // Outer: the "latest" link names a version of the set; inner: its note, when it holds text.
    std::optional<std::optional<QString>> note;
    bool formerM8 = false;
};

namespace {

QString cleanPath(const QString &path)
{
    return QDir::cleanPath(path);
}

} // namespace

// ---- scan -----------------------------------------------------------------------------------

void BackupViewModel::scanStep(const QList<SDCard> &cards, Done done)
{
    // Runs first, from the registry's detected cards, so changes made on a card while its facts
    // are being read are already watched.
    syncCardWatchers();
    for (const SDCard &card : cards) {
        CardSession &entry = m_cards.session(card.diskUtilUUID);
        // An empty log differs from none: a card seen for the first time gets an empty list, while
        // one that comes back keeps its earlier lines.
        if (!entry.log()) {
            entry.setLog(QStringList());
            m_sessions->markChanged();
            Q_EMIT cardLogsChanged();
        }
    }
    // The worker gets copies of the cards and of the base folder, so a settings change during the
    // read does not mix two folders in one result.
    m_workers.run(
        [cards, base = m_settings.backupBaseURL()](std::stop_token) {
            QList<BackupFacts> facts;
            for (const SDCard &card : cards)
                facts.append(readBackupFacts(card, base));
            return facts;
        },
        [this, cards, done](const QList<BackupFacts> &facts) {
            // The worker appends one entry per card in the same order, so index i pairs a card
            // with its own facts.
            for (qsizetype i = 0; i < cards.size(); ++i) {
                applyBackupFacts(cards[i], facts[i]);
                classifyNewCard(cards[i], facts[i]);
                m_content.startContentScan(cards[i].diskUtilUUID, cards[i]);
            }
            // Tells the registry that this step is over. The content scans and size measurements
            // have only been started by now and may still be running.
            done();
        });
}

// A card gone from the scan loses what only holds while it is there: its pending edits, its
// new-card mark and the decision behind it, its content-scan stamp, its comparison with the
// latest backup and its change watcher. Everything else in its session stays, deliberately:
// state, log, start time, progress, backup facts, content summary, folder and song selection,
// destination and running tasks (a backup of a card that vanished runs to its end and reports).
void BackupViewModel::forgetCard(const QString &cardID)
{
    CardWork &card = editSession(cardID);
    // Makes classifyNewCard decide afresh when the card is next scanned; without it a returning
    // card would never be marked new again.
    card.decided = false;
    if (const auto watcher = std::exchange(card.watcher, nullptr))
        watcher->stop();
    removeNewCardID(cardID);
    m_content.forget(cardID);
}

void BackupViewModel::syncCardWatchers()
{
    QSet<QString> detected;
    for (const SDCard &card : m_cards.detectedCards())
        detected.insert(card.diskUtilUUID);
    // Watchers of cards that are gone are stopped first; the second loop then handles only
    // detected cards, keeping a watcher whose root is still right and replacing one whose card is
    // now mounted elsewhere.
    for (auto &[id, session] : m_sessions->editAll()) {
        if (session.watcher && !detected.contains(id))
            std::exchange(session.watcher, nullptr)->stop();
    }
    for (const SDCard &card : m_cards.detectedCards()) {
        QString root = QFileInfo(card.mountPath).canonicalFilePath();
        // canonicalFilePath() is empty for a path that does not exist, so the cleaned mount path
        // stands in and the comparison below still has something to work with.
        if (root.isEmpty())
            root = cleanPath(card.mountPath);
        std::shared_ptr<CardChangeWatcher> &watcher = editSession(card.diskUtilUUID).watcher;
        if (watcher && watcher->rootPath() == root)
            continue;
        if (watcher)
            watcher->stop();
        // The callback captures nothing of the model and posts a notice instead. The notice comes
        // back through the connection made in observeVolumes(), so it reaches the model only while
        // that connection stands.
        watcher = std::make_shared<CardChangeWatcher>(
            card.mountPath, card.diskUtilUUID,
            [](const QString &id) { AppNotifications::postCardContentMayHaveChanged(id); });
    }
}

// ---- backup facts ---------------------------------------------------------------------------

BackupViewModel::BackupFacts BackupViewModel::readBackupFacts(const SDCard &card,
                                                              const QString &baseURL)
{
    BackupFacts facts;
    facts.setFolder = QDir(baseURL).filePath(card.setFolderName());
    facts.versions = BackupRepository::versionCount(facts.setFolder);
    // Tests whether there is a count, not its value. When there is a count but no latest version,
    // the note's outer optional stays empty.
    if (facts.versions) {
        if (const std::optional<QString> latest =
                BackupOperation::latestVersionURL(facts.setFolder))
            facts.note = BackupRepository::readNote(*latest);
    }
    // Asked only of a card that does not look like an M8 card now: if its latest backup does, the
    // card held M8 content before.
    if (card.kind == SDCard::Kind::other) {
        if (const std::optional<QString> latest =
                BackupOperation::latestVersionURL(facts.setFolder)) {
            facts.formerM8 = looksLikeM8Card(*latest);
        }
    }
    return facts;
}

QFuture<void> BackupViewModel::refreshBackupInfo(const SDCard &card)
{
    const SharedPromise<void> promise;
    m_workers.run([card, base = m_settings.backupBaseURL()](
                      std::stop_token) { return readBackupFacts(card, base); },
                  [this, card, promise](const BackupFacts &facts) {
                      // Applied before the promise finishes, so whoever waits on the future reads
                      // the new count and note; the size may still be missing. Unlike a scan, a
                      // refresh never decides whether the card is new.
                      applyBackupFacts(card, facts);
                      promise.finish();
                  });
    return promise.future();
}

void BackupViewModel::applyBackupFacts(const SDCard &card, const BackupFacts &facts)
{
    const QString &id = card.diskUtilUUID;
    if (facts.versions) {
        // Drops the size known so far, since the latest version may be another one now; the
        // measurement on the next line brings it back.
        setBackupInfo(id, BackupInfo{*facts.versions, std::nullopt});
        startSizeMeasurement(id, facts.setFolder, *facts.versions);
        // An empty outer optional leaves the published note alone, as no version was read. A
        // filled one with nothing inside means the latest version has no note, and clears it.
        if (facts.note)
            setLatestNote(id, *facts.note);
    } else {
        // Stopped before the info is cleared, so that a measurement under way does not publish a
        // count for a set that is gone.
        stopTask(editSession(id).sizeTask);
        setBackupInfo(id, std::nullopt);
        setLatestNote(id, std::nullopt);
    }
    setFormerM8(id, card.kind == SDCard::Kind::other && facts.formerM8);
}

void BackupViewModel::classifyNewCard(const SDCard &card, const BackupFacts &facts)
{
    const QString &id = card.diskUtilUUID;
    // One decision holds until forgetCard. A card marked new stays so through later scans, even
    // after its first backup, until it is named, dismissed or unmarked by a setter.
    if (session(id).decided)
        return;
    // With the backup folder out of reach, a missing count says nothing about the card; deciding
    // now would mark a card with many backups as new.
    if (!backupLocationAvailable(m_settings.backupBaseURL()))
        return; // undecided: the next scan asks again
    editSession(id).decided = true;
    if (!facts.versions)
        insertNewCardID(id);
}

void BackupViewModel::startSizeMeasurement(const QString &cardID, const QString &setFolder,
                                           int versions)
{
    const auto task = std::make_shared<Task>();
    // The earlier measurement carries the count it was started with. If a set goes from 4 to 5
    // versions while it runs, its result would put the 4 back over the 5.
    stopTask(editSession(cardID).sizeTask);
    editSession(cardID).sizeTask = task;
    m_workers.run(
        task->stop,
        [setFolder](std::stop_token stop) -> qint64 {
            // The latest version is looked up on the worker when the measurement runs; a set
            // without one measures 0.
            const std::optional<QString> latest = BackupOperation::latestVersionURL(setFolder);
            return latest ? BackupRepository::totalFileSize(*latest, stop) : 0;
        },
        [this, task, cardID, versions](qint64 size) {
            setBackupInfo(cardID, BackupInfo{versions, size});
            // setBackupInfo has just signalled, and a slot may have started another measurement.
            // Clearing the handle only while it is still this task's keeps the newer one
            // stoppable.
            if (session(cardID).sizeTask == task)
                editSession(cardID).sizeTask = nullptr;
        });
}

// ---- pending edits --------------------------------------------------------------------------

QFuture<void> BackupViewModel::loadPendingEdits()
{
    return m_pendingEdits->load();
}

EditManifestStore *BackupViewModel::editStore() const
{
    return m_pendingEdits->store();
}

QFuture<void> BackupViewModel::replaceEditStore(EditManifestStore *store)
{
    m_pendingEdits->setStore(store);
    bool hadInfo = false;
    bool hadNotes = false;
    for (auto &[id, session] : m_sessions->editAll()) {
        stopTask(session.sizeTask);
        // The exchange has to stand left of `||`: with hadNotes first, the short circuit would
        // skip it after the first note found and leave the other cards' notes in place.
        hadNotes = std::exchange(session.latestNote, std::nullopt).has_value() || hadNotes;
    }
    for (const auto &[id, card] : m_cards.sessions()) {
        hadInfo = card->backupInfo().has_value() || hadInfo;
        card->setBackupInfo(std::nullopt);
    }
    // One signal for the whole change, sent after the loops, so a slot does not see some cards
    // cleared and others not.
    if (hadInfo)
        Q_EMIT cardBackupInfoChanged();
    if (hadNotes)
        Q_EMIT latestNotesChanged();
    m_content.checkAllFreshness();
    return loadPendingEdits();
}

bool BackupViewModel::isSetBusy(const QString &setFolderName) const
{
    return m_cards.isSetBusy(setFolderName);
}

QFuture<BackupRepository::VersionTrashOutcome>
BackupViewModel::moveVersionToTrash(const BackupVersion &version, const BackupSet &set)
{
    return m_versionTrash.moveVersionToTrash(version, set);
}

} // namespace quillo
