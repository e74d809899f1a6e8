#pragma once

#include <QtGlobal>

#include <cerrno>
#include <fcntl.h>
#include <pty.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace quillo::test {

// How many bytes a raw pseudo-terminal takes from its slave side while nobody reads the
// master: written until the kernel refuses with EAGAIN.
inline qsizetype rawPtyCapacity()
{
    termios raw{};
    ::cfmakeraw(&raw);
    raw.c_cflag |= CLOCAL | CREAD;
    int master = -1;
    int slave = -1;
    if (::openpty(&master, &slave, nullptr, &raw, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    ::fcntl(slave, F_SETFL, ::fcntl(slave, F_GETFL) | O_NONBLOCK);
    const std::vector<char> chunk(4096, 'x');
    qsizetype held = 0;
    for (;;) {
        const ssize_t written = ::write(slave, chunk.data(), chunk.size());
        if (written > 0) {
            held += written;
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        break;
    }
    const int error = errno;
    ::close(slave);
    ::close(master);
    if (error != EAGAIN && error != EWOULDBLOCK)
        throw std::runtime_error(
            "the pseudo-terminal refused a write with something other than EAGAIN");
    return held;
}

} // namespace quillo::test
