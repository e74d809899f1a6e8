#include "audio/ChipHelperTransport.h"

#include <QFile>
#include <QRegularExpression>

#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <unistd.h>
#include <vector>

namespace quillo {

namespace {

void closeDescriptor(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Pipes not yet handed over; closed when construction fails half-way.
struct PipePair {
    int read = -1;
    int write = -1;
    ~PipePair()
    {
        closeDescriptor(read);
        closeDescriptor(write);
    }
    void open()
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            throw ChipHelperLaunchError(systemError(errno));
        read = fds[0];
        write = fds[1];
    }
    int takeRead() { return std::exchange(read, -1); }
    int takeWrite() { return std::exchange(write, -1); }
};

} // namespace

ChipHelperTransport::ChipHelperTransport(const QString &executable, const QStringList &arguments)
{
    PipePair input, output, errors, wake;
    input.open();
    output.open();
    errors.open();
    wake.open();

    std::vector<QByteArray> storage;
    storage.push_back(QFile::encodeName(executable));
    for (const QString &argument : arguments)
        storage.push_back(argument.toUtf8());
    std::vector<char *> argv;
    for (QByteArray &bytes : storage)
        argv.push_back(bytes.data());
    argv.push_back(nullptr);
    char *emptyEnvironment[] = {nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input.read, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output.write, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errors.write, STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // This process ignores SIGPIPE; the helper gets the default back and no blocked signals.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    sigset_t noMask;
    sigemptyset(&noMask);
    posix_spawnattr_setsigmask(&attributes, &noMask);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    const int error =
        ::posix_spawn(&m_pid, argv.front(), &actions, &attributes, argv.data(), emptyEnvironment);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0)
        throw ChipHelperLaunchError(systemError(error));

    m_input = input.takeWrite();
    m_output = output.takeRead();
    m_errors = errors.takeRead();
    m_wakeRead = wake.takeRead();
    m_wakeWrite = wake.takeWrite();
    // Lines are shorter than PIPE_BUF, so a write is whole or refused: a helper that stops
    // reading never blocks the caller.
    ::fcntl(m_input, F_SETFL, ::fcntl(m_input, F_GETFL) | O_NONBLOCK);
    m_errorThread = std::thread([this] { gatherStandardError(); });
}

ChipHelperTransport::~ChipHelperTransport()
{
    shutdown();
    if (m_errorThread.joinable())
        m_errorThread.join();
    closeDescriptor(m_input);
    closeDescriptor(m_output);
    closeDescriptor(m_errors);
    closeDescriptor(m_wakeRead);
    closeDescriptor(m_wakeWrite);
}

void ChipHelperTransport::send(const QByteArray &line)
{
    const std::lock_guard lock(m_lock);
    if (m_closed)
        return;
    while (::write(m_input, line.constData(), size_t(line.size())) < 0 && errno == EINTR) {
    }
}

qsizetype ChipHelperTransport::read(char *into, qsizetype capacity)
{
    for (;;) {
        const ssize_t got = ::read(m_output, into, size_t(capacity));
        if (got >= 0)
            return got;
        if (errno != EINTR)
            return 0;
    }
}

void ChipHelperTransport::gatherStandardError()
{
    char chunk[4096];
    bool woken = false;
    for (;;) {
        pollfd polled[2] = {{m_errors, POLLIN, 0}, {m_wakeRead, POLLIN, 0}};
        // Once woken, only what is already there is taken.
        const int ready = ::poll(polled, woken ? 1 : 2, woken ? 0 : -1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        if (polled[0].revents != 0) {
            const ssize_t got = ::read(m_errors, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            const std::lock_guard lock(m_lock);
            m_stderr.append(chunk, got);
            if (m_stderr.size() > kStderrLimit)
                m_stderr.remove(0, m_stderr.size() - kStderrLimit);
            continue;
        }
        woken = true;
    }
    {
        const std::lock_guard lock(m_lock);
        m_errorsDone = true;
    }
    m_errorsEnded.notify_all();
}

void ChipHelperTransport::settleStandardError()
{
    std::unique_lock lock(m_lock);
    m_errorsEnded.wait_for(lock, std::chrono::milliseconds(500), [this] { return m_errorsDone; });
}

std::optional<QString> ChipHelperTransport::stderrText() const
{
    QByteArray bytes;
    {
        const std::lock_guard lock(m_lock);
        bytes = m_stderr;
    }
    static const QRegularExpression breaks(
        QStringLiteral("[\\n\\v\\f\\r\\x{0085}\\x{2028}\\x{2029}]"));
    const QStringList lines = QString::fromUtf8(bytes).split(breaks, Qt::SkipEmptyParts);
    if (lines.isEmpty())
        return std::nullopt;
    return lines.last();
}

void ChipHelperTransport::shutdown()
{
    {
        const std::lock_guard lock(m_lock);
        if (m_closed)
            return;
        static constexpr char kQuit[] = "quit\n";
        while (::write(m_input, kQuit, sizeof kQuit - 1) < 0 && errno == EINTR) {
        }
        closeDescriptor(m_input);
        m_closed = true;
    }

    using namespace std::chrono;
    const auto deadline = steady_clock::now() + milliseconds(500);
    int status = 0;
    pid_t ended = 0;
    while ((ended = ::waitpid(m_pid, &status, WNOHANG)) == 0 && steady_clock::now() < deadline)
        ::usleep(10'000);
    if (ended == 0) {
        ::kill(m_pid, SIGTERM);
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
    }

    const char wake = 1;
    while (::write(m_wakeWrite, &wake, 1) < 0 && errno == EINTR) {
    }
    if (m_errorThread.joinable())
        m_errorThread.join();
}

} // namespace quillo
