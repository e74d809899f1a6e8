// Card detection, backup facts, pending edits and the version trash.
#include "backup/BackupViewModel.h"
#include "backup/CardWork.h"
#include "backup/Log.h"
#include "backup/VersionTrash.h"
#include "cards/SharedPromise.h"
#include "core/AppNotifications.h"
#include "core/AppSettings.h"
#include "core/CardChangeWatcher.h"
#include "core/M8SongParser.h"
#include "core/OperationLock.h"
#include "core/VolumeScanner.h"
#include "edits/PendingEdits.h"

#include <QDir>
#include <QFileInfo>

namespace quillo {

// Filled on a worker by readBackupFacts, then consumed on the way back by applyBackupFacts and
// classifyNewCard. An unset `versions` stands for a set without a version count. An unset outer
// `note` leaves the stored note alone, while a set outer with an empty inner one clears it.
struct BackupViewModel::BackupFacts {
    QString setFolder;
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
    // Works from the registry's detected cards, not from `cards`.
    syncCardWatchers();
    for (const SDCard &card : cards) {
        CardSession &entry = m_cards.session(card.diskUtilUUID);
        // An empty log gives the card an entry in the published logs; a log from an earlier scan
        // is kept. The session belongs to the registry, so markChanged has to tell the views
        // before the signal makes readers look.
        if (!entry.log()) {
            entry.setLog(QStringList());
            m_sessions->markChanged();
            Q_EMIT cardLogsChanged();
        }
    }
    // The worker gets copies of the cards and the backup folder, and returns one entry per card in
    // the same order, which is what lets the result step pair cards[i] with facts[i].
    m_workers.run(
        [cards, base = m_settings.backupBaseURL()](std::stop_token) {
            QList<BackupFacts> facts;
            for (const SDCard &card : cards)
                facts.append(readBackupFacts(card, base));
            return facts;
        },
        [this, cards, done](const QList<BackupFacts> &facts) {
            for (qsizetype i = 0; i < cards.size(); ++i) {
                applyBackupFacts(cards[i], facts[i]);
                classifyNewCard(cards[i], facts[i]);
                m_content.startContentScan(cards[i].diskUtilUUID, cards[i]);
            }
            // Reached once the facts of all the cards are applied; size measurements and content
            // scans may still be running.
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
    // Lets classifyNewCard decide afresh if the card comes back.
    card.decided = false;
    if (const auto watcher = std::exchange(card.watcher, nullptr))
        watcher->stop();
    removeNewCardID(cardID);
    m_content.forget(cardID);
}

// Two passes: the first stops watchers of cards no longer detected, the second gives each detected
// card a watcher on its current root. A card that moves from /Volumes/A to /Volumes/B keeps its ID
// but gets a new watcher.
void BackupViewModel::syncCardWatchers()
{
    QSet<QString> detected;
    for (const SDCard &card : m_cards.detectedCards())
        detected.insert(card.diskUtilUUID);
    for (auto &[id, session] : m_sessions->editAll()) {
        if (session.watcher && !detected.contains(id))
            std::exchange(session.watcher, nullptr)->stop();
    }
    for (const SDCard &card : m_cards.detectedCards()) {
        // canonicalFilePath() is empty for a path that does not exist; the cleaned mount path then
        // serves for the comparison.
        QString root = QFileInfo(card.mountPath).canonicalFilePath();
        if (root.isEmpty())
            root = cleanPath(card.mountPath);
        std::shared_ptr<CardChangeWatcher> &watcher = editSession(card.diskUtilUUID).watcher;
        // An unchanged root keeps its running watcher, so repeated scans don't restart it.
        if (watcher && watcher->rootPath() == root)
            continue;
        if (watcher)
            watcher->stop();
        // The callback captures nothing and only posts the ID, so it does not depend on the
        // model's lifetime.
        watcher = std::make_shared<CardChangeWatcher>(
            card.mountPath, card.diskUtilUUID,
            [](const QString &id) { AppNotifications::postCardContentMayHaveChanged(id); });
    }
}

// ---- backup facts ---------------------------------------------------------------------------

BackupViewModel::BackupFacts BackupViewModel::readBackupFacts(const SDCard &card,
                                                              const QString &baseURL)
{
    // Runs inside worker lambdas that don't capture the model, so it may use its arguments only.
    BackupFacts facts;
    facts.setFolder = QDir(baseURL).filePath(card.setFolderName());
    facts.versions = BackupRepository::versionCount(facts.setFolder);
    if (facts.versions) {
        if (const std::optional<QString> latest =
                BackupOperation::latestVersionURL(facts.setFolder))
            facts.note = BackupRepository::readNote(*latest);
    }
    // Judged by the contents of the latest backup, not by the card itself, and regardless of
    // whether a version count was found.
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
    // The future finishes after the facts are applied, but the total size follows later from its
    // own task. Unlike a scan, this does not decide whether the card is new.
    const SharedPromise<void> promise;
    m_workers.run([card, base = m_settings.backupBaseURL()](
                      std::stop_token) { return readBackupFacts(card, base); },
                  [this, card, promise](const BackupFacts &facts) {
                      applyBackupFacts(card, facts);
                      promise.finish();
                  });
    return promise.future();
}

void BackupViewModel::applyBackupFacts(const SDCard &card, const BackupFacts &facts)
{
    const QString &id = card.diskUtilUUID;
    if (facts.versions) {
        // The count is published at once with the size still open: three versions first show as
        // {3, no size}, then as {3, size} when startSizeMeasurement reports.
        setBackupInfo(id, BackupInfo{*facts.versions, std::nullopt});
        startSizeMeasurement(id, facts.setFolder, *facts.versions);
        if (facts.note)
            setLatestNote(id, *facts.note);
    } else {
        // With no versions there is nothing left to measure, so the task is stopped before info
        // and note are cleared.
        stopTask(editSession(id).sizeTask);
        setBackupInfo(id, std::nullopt);
        setLatestNote(id, std::nullopt);
    }
    // Also written when false, so an earlier mark goes away.
    setFormerM8(id, card.kind == SDCard::Kind::other && facts.formerM8);
}

void BackupViewModel::classifyNewCard(const SDCard &card, const BackupFacts &facts)
{
    const QString &id = card.diskUtilUUID;
    // Decided once per stay of the card; later scans leave the mark as it is until forgetCard
    // resets the decision.
    if (session(id).decided)
        return;
    // A missing version count means a new card only if the backup folder could be consulted.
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
    // One measurement per card: the previous one is stopped before its handle is replaced.
    stopTask(editSession(cardID).sizeTask);
    editSession(cardID).sizeTask = task;
    m_workers.run(
        task->stop,
        [setFolder](std::stop_token stop) -> qint64 {
            // The latest version is looked up on the worker; if there is none by then, the size is
            // 0.
            const std::optional<QString> latest = BackupOperation::latestVersionURL(setFolder);
            return latest ? BackupRepository::totalFileSize(*latest, stop) : 0;
        },
        [this, task, cardID, versions](qint64 size) {
            setBackupInfo(cardID, BackupInfo{versions, size});
            // A newer measurement may have taken the handle meanwhile. Clearing it then would
            // leave that one out of reach of stopTask.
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
    // The new store must be in place before loadPendingEdits at the end reads from it.
    m_pendingEdits->setStore(store);
    bool hadInfo = false;
    bool hadNotes = false;
    for (auto &[id, session] : m_sessions->editAll()) {
        // A measurement still under way would otherwise write backup info again after it is
        // cleared below.
        stopTask(session.sizeTask);
        // The exchange stands left of || on purpose: with hadNotes first, the first note found
        // would short-circuit the rest and leave their notes in place.
        hadNotes = std::exchange(session.latestNote, std::nullopt).has_value() || hadNotes;
    }
    for (const auto &[id, card] : m_cards.sessions()) {
        hadInfo = card->backupInfo().has_value() || hadInfo;
        card->setBackupInfo(std::nullopt);
    }
    // Signalled once, after all sessions are cleared, so a listener never sees a half-cleared
    // state.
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
