#pragma once

#include "support/Wait.h"

#include <chrono>
#include <functional>
#include <thread>

namespace quillo::test {

// For a thread without an event loop: looks at `condition` every `interval` until it holds
// (true) or `timeoutMs` have passed (false).
inline bool pollUntil(const std::function<bool()> &condition, int timeoutMs = kEventWaitMs,
                      std::chrono::milliseconds interval = std::chrono::milliseconds(5))
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(interval);
    }
    return true;
}

} // namespace quillo::test
