#pragma once

#include <sys/poll.h>
#include <sys/syscall.h>
#include <sys/types.h>

#include <cerrno>
#include <unistd.h>

namespace quillo::test {

// True when the process `pid` (any process, not only a child of ours) has ended or ends
// within `timeoutMs`.
inline bool endsWithin(pid_t pid, int timeoutMs)
{
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0)
        return errno == ESRCH;
    pollfd polled{pidfd, POLLIN, 0};
    const bool ended = ::poll(&polled, 1, timeoutMs) == 1;
    ::close(pidfd);
    return ended;
}

} // namespace quillo::test
