#pragma once

#include <QTest>

#include <functional>

namespace quillo::test {

// How long a wait for an event may take before the test fails. Generous: an event that comes
// ends the wait at once, and a loaded machine (sanitizers, other builds beside) may take many
// times as long as a quiet one.
inline constexpr int kEventWaitMs = 60000;

// Runs the event loop until `condition` holds or `timeoutMs` pass; true when it held.
inline bool waitUntil(const std::function<bool()> &condition, int timeoutMs = kEventWaitMs)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

} // namespace quillo::test
