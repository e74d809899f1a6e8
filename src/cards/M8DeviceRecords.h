#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace quillo {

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

} // namespace quillo
