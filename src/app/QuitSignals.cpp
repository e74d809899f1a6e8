/*
 * Turns SIGTERM and SIGINT into the Qt signal received. The handler only writes the signal number
 * as one byte to a socket pair; the notifier on the other end wakes the event loop, and
 * readPending emits from there, outside signal context. The write end is shared by the process, so
 * one QuitSignals exists at a time.
 */
#include "app/QuitSignals.h"

#include <QLoggingCategory>
#include <QSocketNotifier>

#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace quillo {
namespace {

Q_LOGGING_CATEGORY(lcQuitSignals, "quillo.app.quit")

std::atomic<int> writeFd = -1;
struct sigaction previousTerm {
};
struct sigaction previousInt {
};

void handleSignal(int signalNumber)
{
    // write may change errno under the interrupted code, so it is put back.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    const int fd = writeFd.load();
    if (fd >= 0)
        (void)!::write(fd, &byte, 1);
    errno = saved;
}

} // namespace

QuitSignals::QuitSignals(QObject *parent) : QObject(parent)
{
    Q_ASSERT(writeFd.load() < 0);
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) != 0) {
        qCWarning(lcQuitSignals) << "No socket pair for SIGTERM and SIGINT:"
                                 << std::strerror(errno);
        return;
    }
    m_readFd = fds[0];
    // Set before the handlers are installed, so that they find a descriptor.
    writeFd = fds[1];
    m_notifier = new QSocketNotifier(m_readFd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::readPending);

    struct sigaction action {
    };
    action.sa_handler = handleSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, &previousTerm);
    ::sigaction(SIGINT, &action, &previousInt);
}

QuitSignals::~QuitSignals()
{
    if (m_readFd < 0)
        return;
    // The notifier goes before its descriptor is closed, and the old handlers are back before the
    // write end closes.
    delete m_notifier;
    ::sigaction(SIGTERM, &previousTerm, nullptr);
    ::sigaction(SIGINT, &previousInt, nullptr);
    ::close(writeFd.exchange(-1));
    ::close(m_readFd);
}

void QuitSignals::readPending()
{
    unsigned char bytes[16];
    ssize_t count = 0;
    // Reads until the non-blocking socket is empty, so bytes that piled up are each emitted.
    while ((count = ::read(m_readFd, bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < count; ++i)
            Q_EMIT received(bytes[i]);
    }
}

} // namespace quillo
