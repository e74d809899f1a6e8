// Card detection, backup facts, pending edits and the version trash.
#include "backup/AccessProblem.h"
#include "backup/BackupVersionsInUse.h"
#include "backup/BackupViewModel.h"
#include "backup/BackupViewModelPrivate.h"
#include "backup/Log.h"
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

QFuture<void> BackupViewModel::scanForCards()
{
    const SharedPromise<void> promise;
    scan([promise] { promise.finish(); });
    return promise.future();
}

void BackupViewModel::scan(Done done)
{
    const QUuid generation = QUuid::createUuid();
    m_scanGeneration = generation;
    setScanning(true);
    if (m_scanError) {
        m_scanError.reset();
        Q_EMIT scanErrorChanged();
    }
    runOnWorker([this, generation, done = std::move(done)] {
        try {
            const VolumeScanResult result = m_scanner.scan(m_shutdown.get_token());
            post([generation, result, done](BackupViewModel &model) {
                model.applyScan(generation, result, done);
            });
        } catch (const Cancelled &) {
            post([done](BackupViewModel &) { done(); });
        } catch (const std::exception &error) {
            const QString text = QString::fromUtf8(error.what());
            post([generation, text, done](BackupViewModel &model) {
                if (model.m_scanGeneration != generation) {
                    done();
                    return;
                }
                model.m_scanError = text;
                Q_EMIT model.scanErrorChanged();
                if (model.m_scannerStatus) {
                    model.m_scannerStatus.reset();
                    Q_EMIT model.scannerStatusChanged();
                }
                if (model.m_accessProblem) {
                    model.m_accessProblem.reset();
                    Q_EMIT model.accessProblemChanged();
                }
                model.setScanning(false);
                model.finishScan(generation, done);
            });
        }
    });
}

void BackupViewModel::applyScan(const QUuid &generation, const VolumeScanResult &result, Done done)
{
    if (m_scanGeneration != generation) {
        done(); // a newer scan has begun and owns isScanning
        return;
    }
    const QList<SDCard> before = m_detectedCards;
    QSet<QString> beforeIDs;
    QSet<QString> running;
    for (const SDCard &card : before) {
        beforeIDs.insert(card.diskUtilUUID);
        if (cardState(card.diskUtilUUID).kind == CardState::Kind::running)
            running.insert(card.diskUtilUUID);
    }

    QList<SDCard> merged = result.cards + result.otherCards;
    QSet<QString> scannedIDs;
    for (const SDCard &card : std::as_const(merged))
        scannedIDs.insert(card.diskUtilUUID);
    for (const SDCard &card : before) {
        if (running.contains(card.diskUtilUUID) && !scannedIDs.contains(card.diskUtilUUID))
            merged.append(card);
    }
    std::stable_partition(merged.begin(), merged.end(),
                          [](const SDCard &card) { return card.kind == SDCard::Kind::m8; });
    if (merged != m_detectedCards) {
        m_detectedCards = merged;
        Q_EMIT detectedCardsChanged();
    }

    QSet<QString> nowIDs;
    for (const SDCard &card : std::as_const(m_detectedCards))
        nowIDs.insert(card.diskUtilUUID);
    for (const QString &id : std::as_const(beforeIDs)) {
        if (nowIDs.contains(id))
            continue;
        if (m_pendingEdits.remove(id))
            Q_EMIT pendingEditsChanged();
        removeNewCardID(id);
        m_decidedCardIDs.remove(id);
        m_contentScanFinishedAt.remove(id);
        resetFreshness(id);
    }
    syncCardWatchers();

    std::optional<ScannerStatus> status;
    if (result.cards.isEmpty() && result.examinedCount >= 1)
        status = ScannerStatus{result.examinedCount, result.excludedCount};
    if (status != m_scannerStatus) {
        m_scannerStatus = status;
        Q_EMIT scannerStatusChanged();
    }
    if (result.cards.isEmpty() && !result.accessDenied.isEmpty()) {
        if (m_accessProblem != AccessProblem(AccessProblem::card)) {
            m_accessProblem = AccessProblem::card;
            Q_EMIT accessProblemChanged();
        }
        m_scanError = AccessDeniedError(AccessProblem::card).text();
        Q_EMIT scanErrorChanged();
    } else if (m_accessProblem) {
        m_accessProblem.reset();
        Q_EMIT accessProblemChanged();
    }

    const QList<SDCard> cards = m_detectedCards;
    for (const SDCard &card : cards) {
        if (!m_cardStates.contains(card.diskUtilUUID))
            setState(card.diskUtilUUID, CardState::idle());
        if (!m_cardLogs.contains(card.diskUtilUUID)) {
            m_cardLogs.insert(card.diskUtilUUID, {});
            Q_EMIT cardLogsChanged();
        }
    }
    const QString base = m_settings.backupBaseURL();
    runOnWorker([this, cards, base, generation, done] {
        QList<BackupFacts> facts;
        for (const SDCard &card : cards)
            facts.append(readBackupFacts(card, base));
        post([cards, facts, generation, done](BackupViewModel &model) {
            for (qsizetype i = 0; i < cards.size(); ++i) {
                model.applyBackupFacts(cards[i], facts[i]);
                model.classifyNewCard(cards[i], facts[i]);
                model.startContentScan(cards[i].diskUtilUUID, cards[i]);
            }
            model.setScanning(false);
            model.finishScan(generation, done);
        });
    });
}

void BackupViewModel::finishScan(const QUuid &generation, Done done)
{
    loadPendingEdits([this, generation, done] {
        if (m_scanGeneration == generation)
            setScanning(false);
        done();
    });
}

void BackupViewModel::syncCardWatchers()
{
    QSet<QString> detected;
    for (const SDCard &card : std::as_const(m_detectedCards))
        detected.insert(card.diskUtilUUID);
    const QStringList watched = m_cardWatchers->watchers.keys();
    for (const QString &id : watched) {
        if (!detected.contains(id))
            m_cardWatchers->stop(id);
    }
    for (const SDCard &card : std::as_const(m_detectedCards)) {
        QString root = QFileInfo(card.mountPath).canonicalFilePath();
        if (root.isEmpty())
            root = cleanPath(card.mountPath);
        const auto existing = m_cardWatchers->watchers.value(card.diskUtilUUID);
        if (existing && existing->rootPath() == root)
            continue;
        m_cardWatchers->stop(card.diskUtilUUID);
        m_cardWatchers->watchers.insert(
            card.diskUtilUUID, std::make_shared<CardChangeWatcher>(
                                   card.mountPath, card.diskUtilUUID, [](const QString &id) {
                                       AppNotifications::postCardContentMayHaveChanged(id);
                                   }));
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
            facts.formerM8 =
                QFileInfo::exists(QDir(*latest).filePath(QStringLiteral("System/STARTUP.m8s"))) ||
                isM8Root(*latest);
        }
    }
    return facts;
}

QFuture<void> BackupViewModel::refreshBackupInfo(const SDCard &card)
{
    const SharedPromise<void> promise;
    const QString base = m_settings.backupBaseURL();
    runOnWorker([this, card, base, promise] {
        const BackupFacts facts = readBackupFacts(card, base);
        post([card, facts, promise](BackupViewModel &model) {
            model.applyBackupFacts(card, facts);
            promise.finish();
        });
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
        cancelTask(m_sizeTasks, id);
        setBackupInfo(id, std::nullopt);
        setLatestNote(id, std::nullopt);
    }
    setFormerM8(id, card.kind == SDCard::Kind::other && facts.formerM8);
}

void BackupViewModel::classifyNewCard(const SDCard &card, const BackupFacts &facts)
{
    const QString &id = card.diskUtilUUID;
    if (m_decidedCardIDs.contains(id))
        return;
    if (!backupLocationAvailable(m_settings.backupBaseURL()))
        return; // undecided: the next scan asks again
    m_decidedCardIDs.insert(id);
    if (!facts.versions)
        insertNewCardID(id);
}

void BackupViewModel::startSizeMeasurement(const QString &cardID, const QString &setFolder,
                                           int versions)
{
    cancelTask(m_sizeTasks, cardID);
    const auto task = std::make_shared<Task>();
    m_sizeTasks.insert(cardID, task);
    runOnWorker([this, task, cardID, setFolder, versions] {
        const std::stop_token stop = task->stop.get_token();
        const std::optional<QString> latest = BackupOperation::latestVersionURL(setFolder);
        const qint64 size = latest ? BackupRepository::totalFileSize(*latest, stop) : 0;
        if (stop.stop_requested())
            return;
        post([task, cardID, versions, size](BackupViewModel &model) {
            if (task->stop.stop_requested())
                return;
            model.setBackupInfo(cardID, BackupInfo{versions, size});
            if (model.m_sizeTasks.value(cardID) == task)
                model.m_sizeTasks.remove(cardID);
        });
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
    for (const SDCard &card : std::as_const(m_detectedCards)) {
        if (card.kind == SDCard::Kind::m8)
            sets.append({card.diskUtilUUID, card.setFolderName()});
    }
    runOnWorker([this, store, storeBase, sets, done] {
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
        post([store, storeBase, result, failures, done](BackupViewModel &model) {
            for (const auto &[id, text] : failures)
                model.appendLog(id, QStringLiteral("Pending-edits load failed: ") + text);
            if (model.m_editStore == store &&
                cleanPath(storeBase) == cleanPath(model.m_settings.backupBaseURL()) &&
                model.m_pendingEdits != result) {
                model.m_pendingEdits = result;
                Q_EMIT model.pendingEditsChanged();
            }
            done();
        });
    });
}

QFuture<void> BackupViewModel::replaceEditStore(EditManifestStore *store)
{
    m_editStore = store;
    const QHash<QString, TaskHandle> sizes = std::exchange(m_sizeTasks, {});
    for (const TaskHandle &task : sizes)
        task->stop.request_stop();
    if (!m_pendingEdits.isEmpty()) {
        m_pendingEdits.clear();
        Q_EMIT pendingEditsChanged();
    }
    if (!m_cardBackupInfo.isEmpty()) {
        m_cardBackupInfo.clear();
        Q_EMIT cardBackupInfoChanged();
    }
    if (!m_latestNotes.isEmpty()) {
        m_latestNotes.clear();
        Q_EMIT latestNotesChanged();
    }
    checkAllFreshness();
    return loadPendingEdits();
}

bool BackupViewModel::isSetBusy(const QString &setFolderName) const
{
    if (!m_lock->activeVolumeUUIDs().isEmpty())
        return true;
    for (const SDCard &card : m_detectedCards) {
        if (card.setFolderName() != setFolderName)
            continue;
        const QString &id = card.diskUtilUUID;
        const CardState::Kind kind = cardState(id).kind;
        if (m_runningTasks.contains(id) || m_autoBackupTasks.contains(id) ||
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
    runOnWorker([this, base, version, set, promise] {
        QList<EditEntry> edits;
        try {
            edits = EditManifestStore(base).pendingEdits(set.folderName);
        } catch (...) {
            promise.fail(std::current_exception());
            return;
        }
        post([base, version, set, edits, promise](BackupViewModel &model) {
            try {
                if (model.isSetBusy(set.folderName))
                    throw VersionTrashRefusal(VersionTrashRefusal::Reason::busy);
                if (cleanPath(model.m_settings.backupBaseURL()) != base)
                    throw VersionTrashRefusal(VersionTrashRefusal::Reason::notABackupVersion);
                const QSet<QString> inUse = BackupVersionsInUse::shared().snapshot();
                QSet<QString> sources;
                for (const EditEntry &edit : edits)
                    sources.insert(edit.sourceVersionFolder);
                Trash *trash = model.m_trash;
                BackupRepository repository(base);
                promise.finish(repository.moveVersionToTrash(
                    version.url, set.rootURL, sources, inUse,
                    [trash](const QString &path) { return trash->trashItem(path); }));
            } catch (...) {
                promise.fail(std::current_exception());
            }
        });
    });
    return promise.future();
}

} // namespace quillo
