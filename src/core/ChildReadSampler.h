#pragma once

#include <QtGlobal>

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

namespace quillo {

// The bytes process `pid` has read so far through read calls, from the page cache or not
// ("rchar" of /proc/<pid>/io); nothing when that cannot be read.
std::optional<qint64> processReadBytes(pid_t pid);

// While it lives, looks every `interval`, on a thread of its own, at how much the child that
// ProcessRunner::shared() runs for the thread that made it has read (processReadBytes), and
// calls `onRead` there with each count above the last one it gave. Made and destroyed on one
// thread; destruction waits for a call under way.
class ChildReadSampler
{
public:
    using ReadHandler = std::function<void(qint64 bytes)>;

    ChildReadSampler(std::chrono::milliseconds interval, ReadHandler onRead);
    ChildReadSampler(const ChildReadSampler &) = delete;
    ChildReadSampler &operator=(const ChildReadSampler &) = delete;

private:
    std::jthread m_thread;
};

} // namespace quillo
