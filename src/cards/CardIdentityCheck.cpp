/*
 * Confirms that a card is still the one a run started with, by probing it or by comparing its
 * mount with the one noted at the last passed probe. forRun() wraps a probe in that cheaper
 * comparison, while the probe() functions build the probe itself on confirm(), which scans the
 * card again and compares it through sameCard(). The wrapped check keeps its state behind a mutex,
 * shared by all copies of the returned function.
 */
#include "cards/CardIdentityCheck.h"

#include "core/Cancellation.h"
#include "core/UserFacingError.h"
#include "core/VolumeScanner.h"

#include <QDir>
#include <QFileInfo>

#include <sys/sysmacros.h>

#include <memory>
#include <mutex>

namespace quillo {

ConfirmIdentity CardIdentityCheck::forRun(ConfirmIdentity probe, OnRemount onRemount)
{
    return forRun(std::move(probe), onRemount, Seams());
}

ConfirmIdentity CardIdentityCheck::forRun(ConfirmIdentity probe, OnRemount onRemount, Seams seams)
{
    struct State {
        ConfirmIdentity probe;
        OnRemount onRemount;
        Seams seams;
        std::mutex mutex;
        MountTableChanges changes;
        std::optional<MountStamp> confirmed; // the mount seen when the last probe passed
    };
    const auto state = std::make_shared<State>();
    state->probe = std::move(probe);
    state->onRemount = onRemount;
    state->seams = std::move(seams);
    if (!state->seams.mountAt)
        state->seams.mountAt = [](const QString &mountPath) { return MountStamp::of(mountPath); };

    return [state](const SDCard &card, std::stop_token stop) {
        throwIfStopped(stop);
        // Held through the probe as well: threads that arrive together wait for one probe and can
        // then pass on the mount it noted. The probe must not call this same check, since the
        // mutex is not recursive.
        const std::lock_guard guard(state->mutex);
        // Looked at before the stamp, so that a change after it shows next time.
        const bool tableChanged = state->changes.changedSinceLastLook();
        const std::optional<MountStamp> now = state->seams.mountAt(card.mountPath);
        if (state->confirmed) {
            if (now != state->confirmed) {
                if (state->onRemount == OnRemount::refuse)
                    throw UserFacingError(kChangedText);
            } else {
                // Major number 0 belongs to mounts without a block device, so there is no entry to
                // look for. A device 8:17 must still have /sys/dev/block/8:17 with the default
                // folder.
                const unsigned deviceMajor = ::major(now->device);
                if (deviceMajor != 0 && !QFileInfo::exists(state->seams.blockDevices + u'/' +
                                                           QString::number(deviceMajor) + u':' +
                                                           QString::number(::minor(now->device))))
                    throw UserFacingError(kChangedText);
                if (now->uniqueMountID != 0 || !tableChanged)
                    return;
            }
        }
        // Cleared first so that a probe that throws leaves nothing confirmed. The stamp noted
        // afterwards was read before the probe, so a remount during it shows as a difference at
        // the next call.
        state->confirmed.reset();
        state->probe(card, stop);
        state->confirmed = now;
    };
}

bool CardIdentityCheck::sameCard(const SDCard &a, const SDCard &b)
{
    return !a.diskUtilUUID.isEmpty() && a.diskUtilUUID == b.diskUtilUUID &&
           QDir::cleanPath(a.mountPath) == QDir::cleanPath(b.mountPath);
}

void CardIdentityCheck::confirm(const VolumeScanner &scanner, const SDCard &card,
                                std::stop_token stop)
{
    throwIfStopped(stop);
    const std::optional<SDCard> now = scanner.reprobeCard(card, stop);
    // A stop requested during the probe must end as Cancelled, not as a changed card.
    throwIfStopped(stop);
    if (!now || !sameCard(card, *now))
        throw UserFacingError(kChangedText);
}

ConfirmIdentity CardIdentityCheck::probe(const QSettings &settings)
{
    return [&settings](const SDCard &card, std::stop_token stop) {
        throwIfStopped(stop);
        confirm(VolumeScanner(settings), card, std::move(stop));
    };
}

ConfirmIdentity CardIdentityCheck::probe(std::shared_ptr<const VolumeScanner> scanner)
{
    return [scanner = std::move(scanner)](const SDCard &card, std::stop_token stop) {
        confirm(*scanner, card, std::move(stop));
    };
}

} // namespace quillo
