#pragma once

#include "core/MountStamp.h"
#include "core/SDCard.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

class QSettings;

namespace quillo {

class VolumeScanner;

// Returns while `card` is still the card that was confirmed; throws otherwise. Blocking.
using ConfirmIdentity = std::function<void(const SDCard &card, std::stop_token stop)>;

// The card identity check of one run (a backup, a restore, an apply). The first call confirms
// the card through a probe and notes the mount at the card's path (MountStamp); a later call
// passes without a probe while that mount is there unchanged and its block device is present.
// A mount that changed is probed again or refused, as the run's policy says; a device that is
// gone is refused. Where the kernel gives no mount ID that is never reused, the same stamp after
// anything was mounted or unmounted meanwhile is probed again. A card path that is no mount
// point is probed every time. Calls may come from several threads at once.
class CardIdentityCheck
{
public:
    // What a later call does when the mount at the card's path is not the one noted.
    enum class OnRemount {
        probeAgain, // probe the card again; the mount it passes on is noted
        refuse,     // throw: a remount mid-run stops the run
    };

    struct Seams {
        // The mount at a card's path; MountStamp::of when empty.
        std::function<std::optional<MountStamp>(const QString &mountPath)> mountAt;
        // The folder that holds an entry "MAJ:MIN" for each block device.
        QString blockDevices = QStringLiteral("/sys/dev/block");
    };

    // A new check for one run over `probe`. Refusals throw UserFacingError with kChangedText;
    // the probe's errors pass through, Cancelled when `stop` was requested.
    static ConfirmIdentity forRun(ConfirmIdentity probe, OnRemount onRemount);
    static ConfirmIdentity forRun(ConfirmIdentity probe, OnRemount onRemount, Seams seams);

    // Whether `a` and `b` are the same card: the same volume UUID (none never is) at the same
    // mount path.
    static bool sameCard(const SDCard &a, const SDCard &b);
    // Re-probes `card` (lsblk, blkid) through `scanner`; throws UserFacingError with
    // kChangedText when it is no longer the same card at the same mount path, Cancelled when
    // `stop` was requested. Blocking.
    static void confirm(const VolumeScanner &scanner, const SDCard &card, std::stop_token stop);
    // confirm() with a fresh scanner over `settings`, the application's store, which must outlive
    // the probe.
    static ConfirmIdentity probe(const QSettings &settings);
    // confirm() through `scanner`.
    static ConfirmIdentity probe(std::shared_ptr<const VolumeScanner> scanner);

    static inline const QString kChangedText = QStringLiteral(
        "Volume identity or mount path changed. Reconnect the card and select it again.");
};

} // namespace quillo
