#pragma once

#include "support/ScopedEnv.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QtGlobal>

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <thread>
#include <unistd.h>

// Kill points for the children of kill tests: places the child has reached, on any machine.
namespace quillo::test {

namespace child_kill_detail {
inline void killOnFileSizeSignal(int)
{
    ::kill(::getpid(), SIGKILL);
}
} // namespace child_kill_detail

// Kills this process with SIGKILL inside the first write that would take any regular file it
// writes beyond `bytes`: the file-size limit makes the kernel refuse that write with SIGXFSZ,
// whose handler sends the kill, so the file holds exactly its first `bytes` bytes. Smaller
// files and other writes go on as before.
inline void killInsideWriteBeyond(qint64 bytes)
{
    struct sigaction action {
    };
    action.sa_handler = child_kill_detail::killOnFileSizeSignal;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(::sigaction(SIGXFSZ, &action, nullptr), 0);
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    limit.rlim_cur = rlim_t(bytes);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
}

// Holds the calling thread for the SIGKILL that another thread of this process sends once it
// sees the point it waits for; fails the test when none comes within kEventWaitMs.
inline void waitToBeKilled()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(kEventWaitMs));
    ADD_FAILURE() << "the process was not killed";
}

// While it lives, children started get a temporary folder inside `parentFolder` (TMPDIR): a
// killed child cannot remove its own temporary folders, the parent's removal takes them along.
class ChildTemp
{
public:
    explicit ChildTemp(const QString &parentFolder)
        : m_env("TMPDIR", QFile::encodeName(made(parentFolder + QStringLiteral("/child-temp"))))
    {}

private:
    static QString made(const QString &folder)
    {
        QDir().mkpath(folder);
        return folder;
    }

    ScopedEnv m_env;
};

} // namespace quillo::test
