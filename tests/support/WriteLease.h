#pragma once

#include "support/PollUntil.h"

#include <QFile>
#include <QString>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string>
#include <unistd.h>

namespace quillo::test {

// A write lease on a file of ours: the first other process that opens it waits in the kernel
// until the lease ends (or the system's lease-break time has passed, 45 s by default). A test
// holds a program that way at the point where it opens the file, on any machine.
class WriteLease
{
public:
    explicit WriteLease(const QString &path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC))
    {
        if (m_fd < 0 || ::fcntl(m_fd, F_SETLEASE, F_WRLCK) != 0) {
            m_error = std::strerror(errno);
            return;
        }
        // The break notice goes to the owner, SIGIO by default, which would end this process.
        if (::fcntl(m_fd, F_SETOWN, 0) != 0 || ::fcntl(m_fd, F_GETOWN) != 0)
            m_error = "the lease's owner stayed set";
    }
    ~WriteLease() { release(); }
    WriteLease(const WriteLease &) = delete;
    WriteLease &operator=(const WriteLease &) = delete;

    bool isHeld() const { return m_error.empty() && ::fcntl(m_fd, F_GETLEASE) == F_WRLCK; }
    // Why the lease could not be taken.
    const std::string &error() const { return m_error; }
    // True once another process's open waits for the lease (it then reports the lease it is to
    // become), and after the release.
    bool isBroken() const { return m_fd < 0 || ::fcntl(m_fd, F_GETLEASE) != F_WRLCK; }
    // Looks until the lease is broken (true), `timeoutMs` have passed or `giveUp` holds.
    bool waitForBreak(int timeoutMs, const std::function<bool()> &giveUp = {}) const
    {
        pollUntil([&] { return isBroken() || (giveUp && giveUp()); }, timeoutMs,
                  std::chrono::milliseconds(1));
        return isBroken();
    }
    // Ends the lease: a waiting open goes on.
    void release()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
    std::string m_error;
};

} // namespace quillo::test
