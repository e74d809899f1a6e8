#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace quillo {

// Why a live link ended.
enum class M8LostReason { portVanished, timeout, readError };

// What the link to the M8 is doing. `detail` carries the disk-mode facts as text for now.
struct M8RemoteState {
    enum class Kind { diskMode, lost, noM8, ready, connecting, live, portBusy, portGone };
    Kind kind = Kind::noM8;
    M8LostReason lostReason = M8LostReason::portVanished; // with `lost`
    QString detail;                                       // with `diskMode`

    friend bool operator==(const M8RemoteState &, const M8RemoteState &) = default;
};

// Who the connected M8 is.
struct M8Identity {
    std::optional<QString> serialNumber;
    std::uint8_t hardwareID = 0;
    QString firmware;

    friend bool operator==(const M8Identity &, const M8Identity &) = default;
};

// The M8's card while it is mounted here.
struct M8MountedCard {
    QString cardID;
    QString volumeUUID;
    std::optional<QString> serialNumber;

    friend bool operator==(const M8MountedCard &, const M8MountedCard &) = default;
};

// The state of the M8's audio on this computer.
struct M8AudioStatus {
    enum class Kind { failed, off, starting, playing, micDenied, deviceNotFound, outputIsM8 };
    Kind kind = Kind::off;
    QString failureText; // with `failed`

    friend bool operator==(const M8AudioStatus &, const M8AudioStatus &) = default;
};

} // namespace quillo
