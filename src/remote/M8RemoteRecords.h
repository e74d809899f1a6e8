#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace quillo {

// Why a live link ended.
enum class M8LostReason { portVanished, timeout, readError };

// The M8 in USB disk mode. `cardID` is the backup side's card id, else the volume's UUID.
struct M8DiskMode {
    enum class Kind { mounted, busy, ejecting, mounting };
    Kind kind = Kind::mounting;
    QString cardID; // all but `mounting`
    QString status; // with `busy`: the text to show

    friend bool operator==(const M8DiskMode &, const M8DiskMode &) = default;
};

// What the link to the M8 is doing. `detail` is the disk-mode facts as text.
struct M8RemoteState {
    enum class Kind { diskMode, lost, noM8, ready, connecting, live, portBusy, portGone };
    Kind kind = Kind::noM8;
    M8LostReason lostReason = M8LostReason::portVanished; // with `lost`
    QString detail;                                       // with `diskMode`
    M8DiskMode diskMode;                                  // with `diskMode`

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

// A one-off message of REMOTE mode, shown until dismissed or outdated.
struct M8RemoteNotice {
    enum class Kind { ejectFailed, cardRemovedWithoutEject };
    Kind kind = Kind::ejectFailed;
    QString text; // with `ejectFailed`: what the failed eject said

    friend bool operator==(const M8RemoteNotice &, const M8RemoteNotice &) = default;
};

} // namespace quillo
