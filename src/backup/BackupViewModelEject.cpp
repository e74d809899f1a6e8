// Ejecting a card: the card's work is stopped, then up to three unmount attempts.
#include "backup/BackupViewModel.h"
#include "backup/BackupViewModelPrivate.h"
#include "backup/CardSession.h"
#include "core/Cancellation.h"
#include "core/ErrorText.h"
#include "core/OperationLock.h"
#include "platform/VolumeEjector.h"

namespace quillo {

// The future yields no value on success and an error text on failure. The lease is held through
// all attempts and the waits between them, and is released before the promise finishes, so a
// caller that reacts to the result can start another operation on the card.
QFuture<std::optional<QString>> BackupViewModel::ejectCard(const SDCard &card)
{
    const SharedPromise<std::optional<QString>> promise;
    Lease lease;
    try {
        lease = m_lock->acquire(VolumeUUID{card.diskUtilUUID}, OperationKind::browse);
    } catch (const std::exception &) {
        promise.finish(std::optional<QString>(
            QStringLiteral("Cannot eject while another operation is running.")));
        return promise.future();
    }
    ejectWithRetries(card, {}, [this, lease, promise](std::optional<QString> result) {
        m_lock->release(lease);
        promise.finish(result);
    });
    return promise.future();
}

// Takes no lease, unlike ejectCard, and lets the caller stop the attempts through its token.
QFuture<std::optional<QString>> BackupViewModel::performEject(const SDCard &card,
                                                              std::stop_token stop)
{
    const SharedPromise<std::optional<QString>> promise;
    ejectWithRetries(card, std::move(stop),
                     [promise](std::optional<QString> result) { promise.finish(result); });
    return promise.future();
}

void BackupViewModel::stopCardWork(const SDCard &card)
{
    const QString &id = card.diskUtilUUID;
    stopContentScan(id);
    CardSession &entry = editSession(id);
    stopTask(entry.countdownTask);
    stopTask(entry.folderTask);
    stopTask(entry.sizeTask);
    if (const auto watcher = std::exchange(entry.watcher, nullptr))
        watcher->stop();
    // If the eject fails and the card stays, this lets the next refresh scan it again. The
    // manifest goes too, in resetFreshness.
    entry.contentScanFinishedAt.reset();
    setContentScanProgress(id, std::nullopt);
    resetFreshness(id);
    stopSongLoad(id);
    // The countdown task was stopped above, so its state would otherwise stay forever. Other
    // states, such as a success, are kept.
    if (cardState(id).kind == CardState::Kind::autoBackupCountdown)
        setState(id, CardState::idle());
}

void BackupViewModel::ejectWithRetries(const SDCard &card, std::stop_token stop, EjectDone done)
{
    stopCardWork(card);
    ejectAttempt(card, 0, std::move(stop), std::move(done));
}

// The attempt number is a zero-based index into kEjectWaits, which sets both the pause before each
// try and the number of tries.
void BackupViewModel::ejectAttempt(const SDCard &card, int attempt, std::stop_token stop,
                                   EjectDone done)
{
    const auto tryOnce = [this, card, attempt, stop, done] {
        VolumeEjector *ejector = m_services.ejector ? m_services.ejector : &VolumeEjector::system();
        const BackupOperation::ConfirmIdentity identity = identityCheck();
        const ModelWorkers::Poster post = m_workers.poster();
        // The attempt stops with the caller's token and with the model's shutdown.
        const std::stop_source attemptStop;
        m_workers.run(attemptStop, [this, post, ejector, identity, card, attempt, stop, done,
                                    attemptStop](std::stop_token token) {
            // A stop callback runs at once if the stop was already requested, so an early stop is
            // seen before anything is unmounted.
            const std::stop_callback follow(
                stop, [source = attemptStop]() mutable { source.request_stop(); });
            std::optional<QString> failure;
            try {
                throwIfStopped(token);
                // Checked again on each attempt, because another card may have taken the mount
                // path during the wait.
                identity(card, token);
                ejector->unmountAndEject(card.mountPath, token);
            } catch (...) {
                failure = describeException(std::current_exception());
            }
            post([this, card, attempt, stop, done, failure] {
                // With three waits, a failure at attempt 2 gives 2 + 1 >= 3 and is reported;
                // attempts 0 and 1 go on to the next try.
                if (!failure)
                    done(std::nullopt);
                else if (attempt + 1 >= int(std::size(kEjectWaits)))
                    done(QStringLiteral("Failed to eject: ") + *failure);
                else
                    ejectAttempt(card, attempt + 1, stop, done);
            });
        });
    };
    const auto wait = kEjectWaits[attempt];
    if (wait < std::chrono::milliseconds(1))
        tryOnce();
    else
        m_clock->callAfter(wait, this, tryOnce);
}

} // namespace quillo
