#pragma once

#include "cards/M8DeviceRecords.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace quillo {

// Why a link, or an attempt to make one, failed.
//   portVanished: the port ended (end of file, EIO, ENXIO, ENODEV), was not found when opening,
//                 left the device list while in use, or a liveness write failed
//   timeout:      the M8 did not answer the display request twice in a row
//   readError:    any other read error, or any other failure to open the port
enum class M8LostReason { portVanished, timeout, readError };

// The M8 in USB disk mode. `cardID` is the backup side's card id, else the volume's UUID.
//   mounted:  the card is mounted and idle
//   busy:     the card is mounted and an operation or a backup state holds it; `status` says which
//   ejecting: an eject of the card runs, or its volume went while the M8 is still in disk mode
//   mounting: no volume of the M8 is mounted yet
struct M8DiskMode {
    enum class Kind { mounted, busy, ejecting, mounting };
    Kind kind = Kind::mounting;
    QString cardID; // all but `mounting`
    QString status; // with `busy`: the text to show

    static M8DiskMode mounted(QString cardID) { return {Kind::mounted, std::move(cardID), {}}; }
    static M8DiskMode busy(QString cardID, QString status)
    {
        return {Kind::busy, std::move(cardID), std::move(status)};
    }
    static M8DiskMode ejecting(QString cardID) { return {Kind::ejecting, std::move(cardID), {}}; }
    static M8DiskMode mounting() { return {}; }

    friend bool operator==(const M8DiskMode &, const M8DiskMode &) = default;
};

// What REMOTE mode is doing.
//   diskMode:   the M8 is in USB disk mode; no serial link
//   lost:       a link or an attempt to make one failed; waits for the user or the M8
//   noM8:       no M8 serial port is present (the initial state)
//   ready:      an M8 serial port is present and no connection is open (a probe may run)
//   connecting: the link is open and "E" was sent; waiting for the M8 to draw its screen
//   live:       the M8 drew its background; its screen is mirrored and keys go to it
//   portBusy:   another program holds the M8's port
//   portGone:   the M8 went away or its link failed; a grace period runs before `lost`
struct M8RemoteState {
    enum class Kind { diskMode, lost, noM8, ready, connecting, live, portBusy, portGone };
    Kind kind = Kind::noM8;
    M8LostReason lostReason = M8LostReason::portVanished; // with `lost`
    M8DiskMode diskMode;                                  // with `diskMode`

    static M8RemoteState of(Kind kind) { return {kind, M8LostReason::portVanished, {}}; }
    static M8RemoteState lost(M8LostReason reason) { return {Kind::lost, reason, {}}; }
    static M8RemoteState disk(M8DiskMode mode)
    {
        return {Kind::diskMode, M8LostReason::portVanished, std::move(mode)};
    }

    friend bool operator==(const M8RemoteState &, const M8RemoteState &) = default;
};

enum class M8Model { headless, beta, model01, model02 };

// What the M8 reported in its system-info frame.
struct M8DeviceInfo {
    M8Model model = M8Model::model01;
    QString firmware; // "major.minor.patch"
    int width = 320;
    int height = 240;
    int fontMode = 0;
    std::uint8_t hardwareID = 0;

    friend bool operator==(const M8DeviceInfo &, const M8DeviceInfo &) = default;
};

// The key machine's keyjazz state.
struct M8KeyjazzStatus {
    bool isOn = false;
    int octave = 2;              // 0 to 8
    std::uint8_t velocity = 127; // 0 to 127

    friend bool operator==(const M8KeyjazzStatus &, const M8KeyjazzStatus &) = default;
};

// The state of the M8's audio on this computer.
struct M8AudioStatus {
    enum class Kind { failed, off, starting, playing, micDenied, deviceNotFound, outputIsM8 };
    Kind kind = Kind::off;
    QString failureText; // with `failed`

    friend bool operator==(const M8AudioStatus &, const M8AudioStatus &) = default;
};

// A one-off message of REMOTE mode, shown until dismissed or outdated.
struct M8RemoteNotice {
    enum class Kind { ejectFailed, cardRemovedWithoutEject };
    Kind kind = Kind::ejectFailed;
    QString text; // with `ejectFailed`: what the failed eject said

    friend bool operator==(const M8RemoteNotice &, const M8RemoteNotice &) = default;
};

} // namespace quillo
