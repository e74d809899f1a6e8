/*
 * Keeps the list of detected cards with one session per card ID, and runs scans and ejects as
 * worker tasks. A volume event, a changed setting or a caller's request starts a scan; applyScan()
 * merges the result into the list, emits what changed and passes through the optional steps
 * whileScanning and afterScanning before the scan's callback runs. Each scan carries a generation,
 * and a result that a newer scan has overtaken is dropped. An eject confirms the card's identity
 * before each unmount and retries along kEjectWaits. Volume events are followed only once
 * observeVolumes() has been called.
 */
#include "cards/CardRegistry.h"

#include "cards/Log.h"
#include "cards/SharedPromise.h"
#include "core/AppSettings.h"
#include "core/Cancellation.h"
#include "core/ErrorText.h"
#include "core/OperationLock.h"
#include "core/VolumeScanner.h"
#include "platform/VolumeEjector.h"
#include "platform/VolumeEvents.h"

#include <algorithm>

namespace quillo {

CardRegistry::CardRegistry(AppSettings &settings, VolumeScanner &scanner, Services services,
                           QObject *parent)
    : QObject(parent), m_settings(settings), m_scanner(scanner), m_services(std::move(services)),
      m_clock(m_services.clock ? m_services.clock : &Clock::steady()),
      m_lock(m_services.operationLock ? m_services.operationLock : &OperationLock::shared()),
      m_volumeEvents(m_services.volumeEvents ? m_services.volumeEvents : &VolumeEvents::instance()),
      m_scanGeneration(QUuid::createUuid())
{
    // Remembered so that settingWillChange() can tell a change of this setting from a change of
    // another one.
    m_recognizesOtherCards = m_settings.recognizeOtherCards();
    connect(&m_settings, &AppSettings::settingWillChange, this,
            [this](const QString &) { settingWillChange(); });
    // The signal does not say which card it concerns, so each session is told to look at its own
    // busy state again.
    connect(m_lock, &OperationLock::activeVolumeUUIDsChanged, this, [this] {
        for (const auto &[id, session] : m_sessions)
            session->noteBusy();
    });
}

CardRegistry::~CardRegistry()
{
    stopObservingVolumes();
    // Asks running scans and ejects to stop; observation ends before that, so no volume event
    // starts a new scan meanwhile.
    m_workers.requestStop();
}

// ---- sessions -------------------------------------------------------------------------------

CardSession &CardRegistry::session(const QString &cardID)
{
    // Creates the session on first use. It lives on the heap, so the returned reference stays
    // valid while the map grows. The connections capture the ID by value because the parameter may
    // be gone when a signal arrives.
    std::unique_ptr<CardSession> &slot = m_sessions[cardID];
    if (!slot) {
        slot = std::make_unique<CardSession>(cardID, *m_lock);
        connect(slot.get(), &CardSession::stateChanged, this,
                [this, cardID] { Q_EMIT cardStateChanged(cardID); });
        connect(slot.get(), &CardSession::contentChanged, this,
                [this, cardID] { Q_EMIT cardContentChanged(cardID); });
        connect(slot.get(), &CardSession::logChanged, this,
                [this, cardID] { Q_EMIT cardLogChanged(cardID); });
        connect(slot.get(), &CardSession::backupInfoChanged, this,
                [this, cardID] { Q_EMIT cardBackupInfoChanged(cardID); });
        connect(slot.get(), &CardSession::freshnessChanged, this,
                [this, cardID] { Q_EMIT cardFreshnessChanged(cardID); });
    }
    return *slot;
}

// Looks up without creating, so that const queries do not add sessions for cards nobody has used
// yet.
const CardSession *CardRegistry::findSession(const QString &cardID) const
{
    const auto it = m_sessions.find(cardID);
    return it == m_sessions.end() ? nullptr : it->second.get();
}

bool CardRegistry::isCardIdle(const SDCard &card) const
{
    if (const CardSession *session = findSession(card.diskUtilUUID))
        return session->isIdle();
    // Without a session only the operation lock can tell whether something runs on the volume.
    return !m_lock->isBusy(VolumeUUID{card.diskUtilUUID});
}

void CardRegistry::cancelAllCardTasks()
{
    // The handles stay: each task ends on its own and is forgotten as it ends.
    for (const auto &[id, session] : m_sessions)
        session->requestStopOfTasks(*m_clock);
}

QSet<QString> CardRegistry::runningBackupSetNames() const
{
    // Only detected cards count. A running card that a scan no longer finds is still among them,
    // because applyScan() keeps it in the list.
    QSet<QString> names;
    for (const SDCard &card : m_detectedCards) {
        const CardSession *session = findSession(card.diskUtilUUID);
        if (session && session->state().kind == CardState::Kind::running)
            names.insert(card.setFolderName());
    }
    return names;
}

bool CardRegistry::isSetBusy(const QString &setFolderName) const
{
    // An active operation on any volume makes every set busy, whatever its name: the lock knows
    // volume UUIDs, not set folders.
    if (!m_lock->activeVolumeUUIDs().isEmpty())
        return true;
    for (const SDCard &card : m_detectedCards) {
        // Several cards may share one set folder name, so an idle match does not end the search.
        if (card.setFolderName() != setFolderName)
            continue;
        const CardSession *session = findSession(card.diskUtilUUID);
        if (!session)
            continue;
        const CardState::Kind kind = session->state().kind;
        // Counts the phases before the copying too: a set is already busy while its card counts
        // down to an automatic backup or waits in confirming.
        if (session->task(CardJob::backup) || session->task(CardJob::autoBackupCountdown) ||
            kind == CardState::Kind::autoBackupCountdown || kind == CardState::Kind::confirming ||
            kind == CardState::Kind::running)
            return true;
    }
    return false;
}

std::optional<SDCard> CardRegistry::detectedCard(const QString &cardID) const
{
    for (const SDCard &card : m_detectedCards) {
        if (card.diskUtilUUID == cardID)
            return card;
    }
    return std::nullopt;
}

QList<SDCard> CardRegistry::m8Cards() const
{
    QList<SDCard> cards;
    for (const SDCard &card : m_detectedCards) {
        if (card.kind == SDCard::Kind::m8)
            cards.append(card);
    }
    return cards;
}

// ---- observation ----------------------------------------------------------------------------

void CardRegistry::observeVolumes()
{
    // A second call replaces the connections, so that one mount does not start two scans.
    if (!m_observers.isEmpty())
        stopObservingVolumes();
    m_observers << connect(m_volumeEvents, &VolumeEvents::didMount, this,
                           [this](const QString &) { didMount(); });
    m_observers << connect(m_volumeEvents, &VolumeEvents::didUnmount, this,
                           [this](const QString &) { scanForCards(); });
}

void CardRegistry::stopObservingVolumes()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_observers))
        disconnect(connection);
    m_observers.clear();
}

void CardRegistry::didMount()
{
    // The IDs are taken before the scan changes the list, so that a receiver of mountScanEnded can
    // tell which cards are new. The signal also follows a scan that failed or was overtaken, since
    // scan() calls its callback in those cases as well.
    QSet<QString> before;
    for (const SDCard &card : std::as_const(m_detectedCards))
        before.insert(card.diskUtilUUID);
    scan([this, before] { Q_EMIT mountScanEnded(before); });
}

void CardRegistry::settingWillChange()
{
    // The notice comes before the write: act once it has landed.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Runs for a notice about any setting, so only a real change of this one scans. When
            // two notices are queued, the first run stores the new value and the second finds
            // nothing to do.
            const bool recognize = m_settings.recognizeOtherCards();
            if (recognize != m_recognizesOtherCards) {
                m_recognizesOtherCards = recognize;
                scanForCards();
            }
        },
        Qt::QueuedConnection);
}

// ---- scan -----------------------------------------------------------------------------------

QFuture<void> CardRegistry::scanForCards()
{
    // The future finishes after a failed or overtaken scan too and carries no result; the outcome
    // is in the detected cards and the scan error.
    const SharedPromise<void> promise;
    scan([promise] { promise.finish(); });
    return promise.future();
}

void CardRegistry::setScanning(bool scanning)
{
    if (m_isScanning == scanning)
        return;
    m_isScanning = scanning;
    Q_EMIT isScanningChanged();
}

void CardRegistry::scan(Done done)
{
    // Makes this the newest scan. Earlier ones are not stopped; their results find another
    // generation here and change nothing but still call their own callback.
    const QUuid generation = QUuid::createUuid();
    m_scanGeneration = generation;
    setScanning(true);
    // The old error goes at the start, so every scan that fails has to set it again, even with the
    // same text.
    if (m_scanError) {
        m_scanError.reset();
        Q_EMIT scanErrorChanged();
    }
    // The worker gets the bare scanner pointer and not the registry, whose members are touched
    // only by the two handlers below.
    VolumeScanner *scanner = &m_scanner;
    m_workers.run([scanner](std::stop_token stop) { return scanner->scan(stop); },
                  [this, generation, done](const VolumeScanResult &result) {
                      applyScan(generation, result, done);
                  },
                  [this, generation, done](std::exception_ptr error) {
                      QString text;
                      try {
                          std::rethrow_exception(error);
                      } catch (const Cancelled &) {
                          // A cancelled scan is not a failure: it logs nothing and sets no error
                          // text.
                          done();
                          return;
                      } catch (const std::exception &failure) {
                          text = QString::fromUtf8(failure.what());
                      } catch (...) {
                          text = describeException(error);
                      }
                      if (m_scanGeneration != generation) {
                          done();
                          return;
                      }
                      qCWarning(lcCards).noquote() << "Card scan failed:" << text;
                      m_scanError = text;
                      Q_EMIT scanErrorChanged();
                      // Status and access problem come from an earlier result and would contradict
                      // the new error.
                      if (m_scannerStatus) {
                          m_scannerStatus.reset();
                          Q_EMIT scannerStatusChanged();
                      }
                      if (m_accessProblem) {
                          m_accessProblem.reset();
                          Q_EMIT accessProblemChanged();
                      }
                      setScanning(false);
                      finishScan(generation, done);
                  });
}

void CardRegistry::applyScan(const QUuid &generation, const VolumeScanResult &result, Done done)
{
    if (m_scanGeneration != generation) {
        done(); // a newer scan has begun and owns isScanning
        return;
    }
    const QList<SDCard> before = m_detectedCards;
    QSet<QString> beforeIDs;
    QSet<QString> running;
    // Notes which cards are running before the list is replaced; they decide below which absent
    // cards are kept.
    for (const SDCard &card : before) {
        beforeIDs.insert(card.diskUtilUUID);
        const CardSession *session = findSession(card.diskUtilUUID);
        if (session && session->state().kind == CardState::Kind::running)
            running.insert(card.diskUtilUUID);
    }

    QList<SDCard> merged = result.cards + result.otherCards;
    QSet<QString> scannedIDs;
    for (const SDCard &card : std::as_const(merged))
        scannedIDs.insert(card.diskUtilUUID);
    QSet<QString> returned;
    for (const SDCard &card : before) {
        const QString &id = card.diskUtilUUID;
        // A card in the middle of a backup stays listed although the scan missed it. Say card X
        // runs and is missing: it is appended and its ID goes into m_keptAbsent. If the next scan
        // finds X, the ID is removed and X counts as returned. If X is still missing but no longer
        // running, the ID is removed as well, X is not appended, and it is reported as vanished.
        if (running.contains(id) && !scannedIDs.contains(id)) {
            merged.append(card);
            m_keptAbsent.insert(id);
        } else if (m_keptAbsent.remove(id) && scannedIDs.contains(id)) {
            returned.insert(id);
        }
    }
    // Puts the M8 cards first and otherwise keeps the order. A kept M8 card, appended at the very
    // end, thereby moves up before the other cards.
    std::stable_partition(merged.begin(), merged.end(),
                          [](const SDCard &card) { return card.kind == SDCard::Kind::m8; });
    if (merged != m_detectedCards) {
        m_detectedCards = merged;
        Q_EMIT detectedCardsChanged();
    }

    QSet<QString> nowIDs;
    for (const SDCard &card : std::as_const(m_detectedCards))
        nowIDs.insert(card.diskUtilUUID);
    // Compared with the merged list, not the raw scan, so a kept running card does not count as
    // vanished. The signals come after the list is updated, so a receiver already sees the new
    // one.
    for (const QString &id : std::as_const(beforeIDs)) {
        if (!nowIDs.contains(id))
            Q_EMIT cardVanished(id);
    }
    for (const QString &id : std::as_const(returned))
        Q_EMIT cardReturned(id);

    std::optional<ScannerStatus> status;
    // The counts are offered only when volumes were examined and none landed in result.cards;
    // cards in result.otherCards do not suppress them.
    if (result.cards.isEmpty() && result.examinedCount >= 1)
        status = ScannerStatus{result.examinedCount, result.excludedCount};
    if (status != m_scannerStatus) {
        m_scannerStatus = status;
        Q_EMIT scannerStatusChanged();
    }
    if (result.cards.isEmpty() && !result.accessDenied.isEmpty()) {
        // Logged and signalled only when the problem is new, so repeated scans do not fill the
        // log.
        if (m_accessProblem != AccessProblem(AccessProblem::card)) {
            QStringList denied;
            for (const SDCard &card : result.accessDenied)
                denied << card.mountPath;
            qCWarning(lcCards) << "No access to the cards at" << denied;
            m_accessProblem = AccessProblem::card;
            Q_EMIT accessProblemChanged();
        }
        // Set on every such scan because scan() has cleared it. The text begins with the problem's
        // title, which lets AccessProblem::fromMessage() recognize it.
        m_scanError = AccessDeniedError(AccessProblem::card).text();
        Q_EMIT scanErrorChanged();
    } else if (m_accessProblem) {
        m_accessProblem.reset();
        Q_EMIT accessProblemChanged();
    }

    // A copy, so that a new scan started from a signal or a step cannot change the list under the
    // loop.
    const QList<SDCard> cards = m_detectedCards;
    for (const SDCard &card : cards) {
        CardSession &entry = session(card.diskUtilUUID);
        // Only a session without a stored state becomes idle; a running or finished one keeps its
        // state across scans.
        if (!entry.storedState())
            entry.setState(CardState::idle());
    }
    const Done scanned = [this, generation, done] {
        setScanning(false);
        finishScan(generation, done);
    };
    // The step must call the function it is given: until then the scan counts as scanning and
    // neither afterScanning nor the callback is reached.
    if (m_steps.whileScanning)
        m_steps.whileScanning(cards, scanned);
    else
        scanned();
}

void CardRegistry::finishScan(const QUuid &generation, Done done)
{
    const Done finished = [this, generation, done] {
        // Checked again because the step may take time: a newer scan begun meanwhile keeps its
        // flag, while the callback of this one runs all the same.
        if (m_scanGeneration == generation)
            setScanning(false);
        done();
    };
    if (m_steps.afterScanning)
        m_steps.afterScanning(finished);
    else
        finished();
}

// ---- eject ----------------------------------------------------------------------------------

QFuture<std::optional<QString>> CardRegistry::ejectCard(const SDCard &card)
{
    const SharedPromise<std::optional<QString>> promise;
    Lease lease;
    try {
        // The lease keeps other operations off the volume for all attempts and the waits between
        // them. A refusal arrives as an exception and becomes a finished future with a text, so
        // the caller has one way to read failures.
        lease = m_lock->acquire(VolumeUUID{card.diskUtilUUID}, OperationKind::browse);
    } catch (const std::exception &refusal) {
        qCWarning(lcCards).noquote()
            << "Eject of" << card.mountPath << "refused:" << QString::fromUtf8(refusal.what());
        promise.finish(std::optional<QString>(
            QStringLiteral("Cannot eject while another operation is running.")));
        return promise.future();
    }
    // The empty token never requests a stop, so this eject ends early only with the registry. The
    // lease is released before the promise finishes, so whoever continues from the future does not
    // meet this eject's own lease.
    eject(card, {}, [this, lease, promise](std::optional<QString> result) {
        m_lock->release(lease);
        promise.finish(result);
    });
    return promise.future();
}

// Unlike ejectCard() this takes no lease, and it can be stopped through the caller's token. An
// absent text means success here too.
QFuture<std::optional<QString>> CardRegistry::performEject(const SDCard &card, std::stop_token stop)
{
    const SharedPromise<std::optional<QString>> promise;
    eject(card, std::move(stop),
          [promise](std::optional<QString> result) { promise.finish(result); });
    return promise.future();
}

void CardRegistry::eject(const SDCard &card, std::stop_token stop, EjectDone done)
{
    // Sent once per eject, before the first attempt and not again for a retry.
    Q_EMIT cardWillEject(card);
    ejectAttempt(card, 0, std::move(stop), std::move(done));
}

void CardRegistry::ejectAttempt(const SDCard &card, int attempt, std::stop_token stop,
                                EjectDone done)
{
    const auto tryOnce = [this, card, attempt, stop, done] {
        VolumeEjector *ejector = m_services.ejector ? m_services.ejector : &VolumeEjector::system();
        // A new check for each attempt, so nothing confirmed before a wait is carried over:
        // another card may have been mounted at the same path by then.
        const ConfirmIdentity identity = identityCheck();
        // The attempt stops with the caller's token and with the registry's shutdown.
        const std::stop_source attemptStop;
        m_workers.runToEnd(
            attemptStop,
            [ejector, identity, card, stop,
             attemptStop](std::stop_token token) -> std::optional<QString> {
                // Passes the caller's stop on to this attempt. If the stop came earlier, the
                // callback runs at once, right here; when the task returns, the callback is
                // unregistered. The copied source shares its state with attemptStop.
                const std::stop_callback follow(
                    stop, [source = attemptStop]() mutable { source.request_stop(); });
                // Turns each error into text, so the handler below alone decides between retry and
                // final failure.
                try {
                    throwIfStopped(token);
                    identity(card, token);
                    ejector->unmountAndEject(card.mountPath, token);
                } catch (...) {
                    return describeException(std::current_exception());
                }
                return std::nullopt;
            },
            [this, card, attempt, stop, done](const std::optional<QString> &failure) {
                if (!failure) {
                    // With three waits the attempts are 0, 1 and 2. A failure of attempt 1 gives 2
                    // >= 3, which is false, so attempt 2 follows; its failure gives 3 >= 3 and is
                    // reported. This check also keeps the index into kEjectWaits in range.
                    done(std::nullopt);
                } else if (attempt + 1 >= int(std::size(kEjectWaits))) {
                    qCWarning(lcCards).noquote()
                        << "Eject of" << card.mountPath << "failed:" << *failure;
                    done(QStringLiteral("Failed to eject: ") + *failure);
                } else {
                    qCDebug(lcCards).noquote() << "Eject of" << card.mountPath << "attempt"
                                               << attempt + 1 << "failed:" << *failure;
                    ejectAttempt(card, attempt + 1, stop, done);
                }
            });
    };
    // The wait comes before its attempt. An entry below one millisecond starts the attempt
    // directly, without going through the clock.
    const auto wait = kEjectWaits[attempt];
    if (wait < std::chrono::milliseconds(1))
        tryOnce();
    else
        m_clock->callAfter(wait, this, tryOnce);
}

} // namespace quillo
