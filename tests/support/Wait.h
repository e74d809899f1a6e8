#pragma once

#include <QTest>

#include <functional>

namespace quillo::test {

// Runs the event loop until `condition` holds or `timeoutMs` pass; true when it held.
inline bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 5000)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

} // namespace quillo::test
