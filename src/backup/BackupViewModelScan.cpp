// Card detection, backup facts, pending edits and the version trash.
#include "backup/BackupVersionsInUse.h"
#include "backup/BackupViewModel.h"
#include "backup/CardWork.h"
#include "backup/Log.h"
#include "cards/SharedPromise.h"
#include "core/AppNotifications.h"
#include "core/AppSettings.h"
#include "core/CardChangeWatcher.h"
#include "core/M8SongParser.h"
#include "core/OperationLock.h"
#include "core/VolumeScanner.h"
#include "edits/EditManifestStore.h"
#include "platform/Trash.h"

#include <QDir>
#include <QFileInfo>

namespace quillo {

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
    syncCardWatchers();
    for (const SDCard &card : cards) {
        CardSession &entry = m_cards.session(card.diskUtilUUID);
        if (!entry.log()) {
            entry.setLog(QStringList());
            m_sessions->markChanged();
            Q_EMIT cardLogsChanged();
        }
    }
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
                startContentScan(cards[i].diskUtilUUID, cards[i]);
            }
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
    card.decided = false;
    card.contentScanFinishedAt.reset();
    if (const auto watcher = std::exchange(card.watcher, nullptr))
        watcher->stop();
    if (std::exchange(card.pendingEdits, std::nullopt))
        Q_EMIT pendingEditsChanged();
    removeNewCardID(cardID);
    resetFreshness(cardID);
}

void BackupViewModel::syncCardWatchers()
{
    QSet<QString> detected;
    for (const SDCard &card : detectedCards())
        detected.insert(card.diskUtilUUID);
    for (auto &[id, session] : m_sessions->editAll()) {
        if (session.watcher && !detected.contains(id))
            std::exchange(session.watcher, nullptr)->stop();
    }
    for (const SDCard &card : detectedCards()) {
        QString root = QFileInfo(card.mountPath).canonicalFilePath();
        if (root.isEmpty())
            root = cleanPath(card.mountPath);
        std::shared_ptr<CardChangeWatcher> &watcher = editSession(card.diskUtilUUID).watcher;
        if (watcher && watcher->rootPath() == root)
            continue;
        if (watcher)
            watcher->stop();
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
    if (facts.versions) {
        if (const std::optional<QString> latest =
                BackupOperation::latestVersionURL(facts.setFolder))
            facts.note = BackupRepository::readNote(*latest);
    }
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
                      applyBackupFacts(card, facts);
                      promise.finish();
                  });
    return promise.future();
}

void BackupViewModel::applyBackupFacts(const SDCard &card, const BackupFacts &facts)
{
    const QString &id = card.diskUtilUUID;
    if (facts.versions) {
        setBackupInfo(id, BackupInfo{*facts.versions, std::nullopt});
        startSizeMeasurement(id, facts.setFolder, *facts.versions);
        if (facts.note)
            setLatestNote(id, *facts.note);
    } else {
        stopTask(editSession(id).sizeTask);
        setBackupInfo(id, std::nullopt);
        setLatestNote(id, std::nullopt);
    }
    setFormerM8(id, card.kind == SDCard::Kind::other && facts.formerM8);
}

void BackupViewModel::classifyNewCard(const SDCard &card, const BackupFacts &facts)
{
    const QString &id = card.diskUtilUUID;
    if (session(id).decided)
        return;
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
    stopTask(editSession(cardID).sizeTask);
    editSession(cardID).sizeTask = task;
    m_workers.run(
        task->stop,
        [setFolder](std::stop_token stop) -> qint64 {
            const std::optional<QString> latest = BackupOperation::latestVersionURL(setFolder);
            return latest ? BackupRepository::totalFileSize(*latest, stop) : 0;
        },
        [this, task, cardID, versions](qint64 size) {
            setBackupInfo(cardID, BackupInfo{versions, size});
            if (session(cardID).sizeTask == task)
                editSession(cardID).sizeTask = nullptr;
        });
}

// ---- pending edits --------------------------------------------------------------------------

QFuture<void> BackupViewModel::loadPendingEdits()
{
    const SharedPromise<void> promise;
    loadPendingEdits([promise] { promise.finish(); });
    return promise.future();
}

void BackupViewModel::loadPendingEdits(Done done)
{
    if (!m_editStore) {
        done();
        return;
    }
    EditManifestStore *store = m_editStore;
    const QString storeBase = store->baseURL();
    QList<std::pair<QString, QString>> sets; // card id, set folder name
    for (const SDCard &card : detectedCards()) {
        if (card.kind == SDCard::Kind::m8)
            sets.append({card.diskUtilUUID, card.setFolderName()});
    }
    const ModelWorkers::Poster post = m_workers.poster();
    m_workers.run([this, post, store, storeBase, sets, done](std::stop_token) {
        const EditManifestStore reader(storeBase);
        QHash<QString, QList<EditEntry>> result;
        QList<std::pair<QString, QString>> failures;
        for (const auto &[id, setName] : sets) {
            try {
                QList<EditEntry> edits = reader.pendingEdits(setName);
                if (!edits.isEmpty())
                    result.insert(id, std::move(edits));
            } catch (const std::exception &error) {
                failures.append({id, QString::fromUtf8(error.what())});
            }
        }
        post([this, store, storeBase, result, failures, done] {
            for (const auto &[id, text] : failures)
                appendLog(id, QStringLiteral("Pending-edits load failed: ") + text);
            if (m_editStore == store &&
                cleanPath(storeBase) == cleanPath(m_settings.backupBaseURL()))
                setPendingEdits(result);
            done();
        });
    });
}

QFuture<void> BackupViewModel::replaceEditStore(EditManifestStore *store)
{
    m_editStore = store;
    bool hadEdits = false;
    bool hadInfo = false;
    bool hadNotes = false;
    for (auto &[id, session] : m_sessions->editAll()) {
        stopTask(session.sizeTask);
        hadEdits = std::exchange(session.pendingEdits, std::nullopt).has_value() || hadEdits;
        hadNotes = std::exchange(session.latestNote, std::nullopt).has_value() || hadNotes;
    }
    for (const auto &[id, card] : m_cards.sessions()) {
        hadInfo = card->backupInfo().has_value() || hadInfo;
        card->setBackupInfo(std::nullopt);
    }
    if (hadEdits)
        Q_EMIT pendingEditsChanged();
    if (hadInfo)
        Q_EMIT cardBackupInfoChanged();
    if (hadNotes)
        Q_EMIT latestNotesChanged();
    checkAllFreshness();
    return loadPendingEdits();
}

bool BackupViewModel::isSetBusy(const QString &setFolderName) const
{
    if (!m_lock->activeVolumeUUIDs().isEmpty())
        return true;
    for (const SDCard &card : detectedCards()) {
        if (card.setFolderName() != setFolderName)
            continue;
        const QString &id = card.diskUtilUUID;
        const CardState::Kind kind = cardState(id).kind;
        if (hasRunningTask(id) || hasAutoBackupTask(id) ||
            kind == CardState::Kind::autoBackupCountdown || kind == CardState::Kind::confirming ||
            kind == CardState::Kind::running)
            return true;
    }
    return false;
}

QFuture<BackupRepository::VersionTrashOutcome>
BackupViewModel::moveVersionToTrash(const BackupVersion &version, const BackupSet &set)
{
    const SharedPromise<BackupRepository::VersionTrashOutcome> promise;
    const QString base = cleanPath(m_settings.backupBaseURL());
    // A failed read of the manifests fails the future at once, from the worker.
    m_workers.run(
        [base, set, promise](std::stop_token) -> std::optional<QList<EditEntry>> {
            try {
                return EditManifestStore(base).pendingEdits(set.folderName);
            } catch (...) {
                promise.fail(std::current_exception());
                return std::nullopt;
            }
        },
        [this, base, version, set, promise](const std::optional<QList<EditEntry>> &edits) {
            if (!edits)
                return;
            try {
                if (isSetBusy(set.folderName))
                    throw VersionTrashRefusal(VersionTrashRefusal::Reason::busy);
                if (cleanPath(m_settings.backupBaseURL()) != base)
                    throw VersionTrashRefusal(VersionTrashRefusal::Reason::notABackupVersion);
                const QSet<QString> inUse = BackupVersionsInUse::shared().snapshot();
                QSet<QString> sources;
                for (const EditEntry &edit : *edits)
                    sources.insert(edit.sourceVersionFolder);
                Trash *trash = m_trash;
                BackupRepository repository(base);
                promise.finish(repository.moveVersionToTrash(
                    version.url, set.rootURL, sources, inUse,
                    [trash](const QString &path) { return trash->trashItem(path); }));
            } catch (...) {
                promise.fail(std::current_exception());
            }
        });
    return promise.future();
}

} // namespace quillo
