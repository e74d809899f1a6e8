#pragma once

// Opening a file for reading only when it is a regular file. Plain POSIX without Qt, so that the
// helper programs share the rule with the app.

#include <sys/stat.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace quillo::RegularFile {

// Opens `path` for reading (close-on-exec, `extraFlags` such as O_NOFOLLOW added) and returns
// the descriptor when it is a regular file. The open itself never blocks, so a FIFO named like
// a file is refused at once instead of waiting for a writer; the descriptor returned reads in
// the usual blocking way. Returns -1 with errno set: the open's or fstat's error, EISDIR for a
// folder, EINVAL for anything else that is no regular file (FIFO, device, socket). `status`
// gets what fstat said once the open succeeded (also for a refused file). Any thread.
inline int openForReading(const char *path, int extraFlags, struct stat &status)
{
    status = {};
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | extraFlags);
    if (fd < 0)
        return -1;
    int error = 0;
    if (::fstat(fd, &status) != 0)
        error = errno;
    else if (S_ISDIR(status.st_mode))
        error = EISDIR;
    else if (!S_ISREG(status.st_mode))
        error = EINVAL;
    else if (const int flags = ::fcntl(fd, F_GETFL);
             flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        error = errno;
    if (error != 0) {
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

inline int openForReading(const char *path, int extraFlags = 0)
{
    struct stat status {
    };
    return openForReading(path, extraFlags, status);
}

} // namespace quillo::RegularFile
