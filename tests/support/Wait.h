#pragma once

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTest>

#include <functional>
#include <poll.h>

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

// Runs the event loop until nothing waits to be read on `notifier`'s descriptor, then delivers
// the events posted meanwhile; true when it emptied. Whatever reached the descriptor before the
// call has then been handled, so a check that it caused nothing more can look at once.
inline bool waitUntilRead(const QSocketNotifier &notifier, int timeoutMs = kEventWaitMs)
{
    pollfd descriptor{int(notifier.socket()), POLLIN, 0};
    const bool emptied =
        waitUntil([&descriptor] { return ::poll(&descriptor, 1, 0) == 0; }, timeoutMs);
    QCoreApplication::sendPostedEvents();
    return emptied;
}

} // namespace quillo::test
