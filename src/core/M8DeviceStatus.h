#pragma once

namespace quillo {

// The state of a card or device operation, as a status badge shows it.
enum class M8DeviceStatus {
    idle,
    pending,
    scanning,
    copying,
    verifying,
    done,
    error,
    disconnected
};

} // namespace quillo
