#pragma once

#include <QCoreApplication>
#include <QTimer>

#include <chrono>

namespace quillo::bench {

// Runs the event loop until `done`, asleep between events (a 5 ms tick wakes it at the latest)
// rather than spinning: a waiter that spins takes half of the one pinned core from the workers
// it waits for, while the anchors beside it run alone. False when it took over `limit`.
template <typename Done>
bool waitForEvents(Done done, std::chrono::steady_clock::duration limit = std::chrono::seconds(30))
{
    const std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() + limit;
    QTimer tick;
    tick.start(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

} // namespace quillo::bench
