#include "core/ProcessRunner.h"

#include "core/Cancellation.h"
#include "core/Log.h"

#include <QFile>

#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <future>
#include <limits>
#include <poll.h>
#include <pthread.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

extern char **environ;

namespace quillo {

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

// A streamed child's standard output pipe holds this much (as far as the system allows), so a
// child that writes while its output waits to be read seldom blocks.
constexpr int kStreamPipeSize = 1024 * 1024;

// After reading a streamed child's output, run() waits this long, or until the child exits,
// before it reads again. rsync writes each file name and each progress step on its own; waking
// for every one of them took the core from rsync on a single core. Lines arrive at most this
// much later, whole and in order.
constexpr std::chrono::milliseconds kStreamGatherDelay{10};

// An owned file descriptor, closed when it goes away.
class FileDescriptor
{
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(FileDescriptor &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    FileDescriptor &operator=(FileDescriptor &&other) noexcept
    {
        if (this != &other) {
            reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }

    int get() const { return m_fd; }
    bool isValid() const { return m_fd >= 0; }
    void reset()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
};

// Runs `action` when the scope is left, however it is left.
template <typename Action> class ScopeExit
{
public:
    explicit ScopeExit(Action action) : m_action(std::move(action)) {}
    ~ScopeExit() { m_action(); }
    ScopeExit(const ScopeExit &) = delete;
    ScopeExit &operator=(const ScopeExit &) = delete;

private:
    Action m_action;
};

QString errorText(int error)
{
    return QString::fromStdString(std::generic_category().message(error));
}

// Decodes UTF-8, replacing each maximal ill-formed subsequence with one U+FFFD
// (so a character cut short counts once, not once per byte).
QString decodeUtf8(const char *data, qsizetype size)
{
    if (QByteArrayView(data, size).isValidUtf8())
        return QString::fromUtf8(data, size);
    const auto *bytes = reinterpret_cast<const unsigned char *>(data);
    QString text;
    text.reserve(size);
    qsizetype i = 0;
    while (i < size) {
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            text.append(QChar(char16_t(lead)));
            ++i;
            continue;
        }
        int length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        }
        if (length == 0) {
            text.append(QChar::ReplacementCharacter);
            ++i;
            continue;
        }
        char32_t codePoint = lead & (0xFF >> (length + 1));
        qsizetype next = i + 1;
        for (int k = 1; k < length && next < size; ++k) {
            const unsigned char byte = bytes[next];
            if (byte < low || byte > high)
                break;
            codePoint = (codePoint << 6) | (byte & 0x3F);
            low = 0x80;
            high = 0xBF;
            ++next;
        }
        if (next - i == length) {
            text.append(QString::fromUcs4(&codePoint, 1));
        } else {
            text.append(QChar::ReplacementCharacter);
        }
        i = next;
    }
    return text;
}

QString decodeUtf8(const QByteArray &bytes)
{
    return decodeUtf8(bytes.constData(), bytes.size());
}

// Takes every complete line off the front of `buffer`: LF and CR each end a
// line, empty lines are dropped, the unfinished tail stays. Bytes before
// `scanFrom` are known to hold no line ending.
QStringList takeLines(QByteArray &buffer, qsizetype scanFrom)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = scanFrom; i < buffer.size(); ++i) {
        const char byte = buffer.at(i);
        if (byte != '\n' && byte != '\r')
            continue;
        if (i > start)
            lines.append(decodeUtf8(buffer.constData() + start, i - start));
        start = i + 1;
    }
    buffer.remove(0, start);
    return lines;
}

// The caller's environment with LC_ALL=C.UTF-8 and without LANGUAGE.
std::vector<QByteArray> childEnvironment()
{
    std::vector<QByteArray> entries;
    for (char **entry = environ; entry && *entry; ++entry) {
        const QByteArray text(*entry);
        if (text.startsWith("LC_ALL=") || text.startsWith("LANGUAGE="))
            continue;
        entries.push_back(text);
    }
    entries.push_back(QByteArrayLiteral("LC_ALL=C.UTF-8"));
    return entries;
}

std::vector<char *> pointerList(std::vector<QByteArray> &strings)
{
    std::vector<char *> pointers;
    pointers.reserve(strings.size() + 1);
    for (QByteArray &string : strings)
        pointers.push_back(string.data());
    pointers.push_back(nullptr);
    return pointers;
}

// A child's program, argument and environment strings with their pointer lists. Built before
// the fork: the child only reads them. Not copied, so the pointers stay valid.
struct ChildCommand {
    ChildCommand(const QString &executablePath, const QStringList &arguments, bool emptyEnvironment)
        : program(QFile::encodeName(executablePath))
    {
        strings.push_back(program);
        for (const QString &argument : arguments)
            strings.push_back(QFile::encodeName(argument));
        argv = pointerList(strings);
        if (!emptyEnvironment)
            environment = childEnvironment();
        envp = pointerList(environment);
    }
    ChildCommand(const ChildCommand &) = delete;
    ChildCommand &operator=(const ChildCommand &) = delete;

    QByteArray program;
    std::vector<QByteArray> strings;
    std::vector<char *> argv;
    std::vector<QByteArray> environment;
    std::vector<char *> envp;
};

// A pipe whose both ends close on exec; the read end does not block.
std::pair<FileDescriptor, FileDescriptor> makePipe()
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        throw std::system_error(errno, std::generic_category());
    FileDescriptor readEnd(ends[0]);
    FileDescriptor writeEnd(ends[1]);
    ::fcntl(readEnd.get(), F_SETFL, ::fcntl(readEnd.get(), F_GETFL) | O_NONBLOCK);
    return {std::move(readEnd), std::move(writeEnd)};
}

// A descriptor for the child numbered 3 or above, so that placing it as standard input,
// output or error never overwrites another one of them. Stays close-on-exec.
void keepAboveStandardStreams(FileDescriptor &fd)
{
    if (fd.get() > STDERR_FILENO)
        return;
    FileDescriptor moved(::fcntl(fd.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
    if (!moved.isValid())
        throw std::system_error(errno, std::generic_category());
    fd = std::move(moved);
}

// Everything the child needs between fork and exec, prepared by the parent: the child
// itself may only make async-signal-safe calls.
struct ChildSetup {
    pid_t parent = -1;
    int input = -1;        // /dev/null
    int output = -1;       // write end of the standard output pipe
    int errors = -1;       // write end of the standard error pipe
    int launchReport = -1; // write end of the pipe that carries an errno when the launch fails
    const char *program = nullptr;
    char *const *argv = nullptr;
    char *const *envp = nullptr;
};

// Reports errno to the parent through `launchReport` and ends the child.
[[noreturn]] void failChild(int launchReport) noexcept
{
    const int error = errno;
    [[maybe_unused]] const ssize_t written = ::write(launchReport, &error, sizeof error);
    ::_exit(127);
}

// The child's side of the launch. It dies with the thread that started it, gets its own
// process group, /dev/null as standard input, the pipes as standard output and error,
// default signal dispositions and an empty signal mask, then runs the program. Every
// descriptor given is 3 or above and closes on exec; an error goes to the parent as the
// errno value through `launchReport`.
[[noreturn]] void runChild(const ChildSetup &setup) noexcept
{
    if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0)
        failChild(setup.launchReport);
    // The parent died before the request took effect: nobody waits for this child.
    if (::getppid() != setup.parent)
        ::_exit(127);
    if (::setpgid(0, 0) != 0 || ::dup2(setup.input, STDIN_FILENO) < 0 ||
        ::dup2(setup.output, STDOUT_FILENO) < 0 || ::dup2(setup.errors, STDERR_FILENO) < 0)
        failChild(setup.launchReport);
    // Every signal was blocked across the fork, so no handler of the parent runs here.
    struct sigaction defaultAction = {};
    defaultAction.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) {
        if (signal != SIGKILL && signal != SIGSTOP)
            ::sigaction(signal, &defaultAction, nullptr);
    }
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(setup.program, setup.argv, setup.envp);
    failChild(setup.launchReport);
}

// Starts the child; answers its pid, or throws std::system_error with the reason it could
// not start. Returns once the program runs (exec succeeded).
pid_t launch(ChildSetup setup)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        throw std::system_error(errno, std::generic_category());
    FileDescriptor reportRead(ends[0]);
    FileDescriptor reportWrite(ends[1]);
    keepAboveStandardStreams(reportWrite);
    setup.launchReport = reportWrite.get();
    setup.parent = ::getpid();

    sigset_t all;
    sigset_t previous;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer's runtime takes its own locks around fork() only; after a bare _Fork the
    // child can wait forever on one of them that another thread held.
    const pid_t child = ::fork();
#else
    const pid_t child = ::_Fork();
#endif
    if (child == 0)
        runChild(setup);
    const int forkError = errno;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (child < 0)
        throw std::system_error(forkError, std::generic_category());

    // End of file once exec has closed the child's copy of the write end.
    reportWrite.reset();
    int launchError = 0;
    ssize_t count;
    do {
        count = ::read(reportRead.get(), &launchError, sizeof launchError);
    } while (count < 0 && errno == EINTR);
    if (count == 0)
        return child;
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    throw std::system_error(count == static_cast<ssize_t>(sizeof launchError) ? launchError : EIO,
                            std::generic_category());
}

// Called directly: glibc 2.36's <sys/pidfd.h> lacks C linkage for C++.
int openPidfd(pid_t pid)
{
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

// Launches the child and opens its pidfd; throws std::system_error, reaping a child it cannot
// watch.
std::pair<pid_t, FileDescriptor> launchWatched(const ChildSetup &setup)
{
    const pid_t child = launch(setup);
    FileDescriptor pidfd(openPidfd(child));
    if (!pidfd.isValid()) {
        const int openError = errno;
        ::kill(-child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        throw std::system_error(openError, std::generic_category(), "pidfd_open");
    }
    return {child, std::move(pidfd)};
}

int waitForExit(int pidfd, int options)
{
    siginfo_t info{};
    while (::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd), &info,
                    WEXITED | options) != 0) {
        if (errno != EINTR) {
            qCWarning(lcCore) << "waitid failed:" << errorText(errno);
            return -1;
        }
    }
    // The exit code, or the number of the signal that ended the child.
    return info.si_status;
}

} // namespace

// One child process from launch to reaping. `mutex` orders a cancellation
// against the launch and against the reaping, so a signal only ever reaches our
// own, not yet reaped child (its process group cannot be reused before that).
struct ProcessRunner::Execution {
    const std::thread::id caller = std::this_thread::get_id();
    std::mutex mutex;
    bool cancelled = false; // guarded by mutex; stays true once set
    pid_t pid = -1;         // guarded by mutex; set from launch until reaped
    FileDescriptor pidfd;

    // Any thread. Prevents the launch, or sends SIGTERM to the child's group.
    void terminate()
    {
        std::lock_guard lock(mutex);
        cancelled = true;
        if (pid > 0)
            ::kill(-pid, SIGTERM);
    }

    // Any thread. Sends signal `number` to the child's group while it is not reaped.
    void signal(int number)
    {
        std::lock_guard lock(mutex);
        if (pid > 0)
            ::kill(-pid, number);
    }

    // The thread of run(). Collects the status of the exited child.
    int reap()
    {
        std::lock_guard lock(mutex);
        const int status = waitForExit(pidfd.get(), 0);
        pid = -1;
        return status;
    }

    // Starts the child with /dev/null as input and a pipe for each of its output streams,
    // whose read ends go to `readEnds`.
    void startPiped(const QString &executablePath, const QStringList &arguments,
                    bool emptyEnvironment, std::array<FileDescriptor, 2> &readEnds);
    Result execute(const QString &executablePath, const QStringList &arguments,
                   const LineHandler &onLine);
    CappedResult executeCapped(const QString &executablePath, const QStringList &arguments,
                               const CappedOptions &options);
};

ProcessRunner::ExitError::ExitError(int status, const QString &output)
    : std::runtime_error((QStringLiteral("Process exited with status ") + QString::number(status) +
                          QStringLiteral(": ") + output.trimmed())
                             .toStdString()),
      m_status(status), m_output(output)
{}

ProcessRunner &ProcessRunner::shared()
{
    static ProcessRunner runner;
    return runner;
}

ProcessRunner::Result ProcessRunner::run(const QString &executablePath,
                                         const QStringList &arguments, std::stop_token stop,
                                         const LineHandler &onLine)
{
    throwIfStopped(stop);

    auto execution = std::make_shared<Execution>();
    {
        std::lock_guard lock(m_registryMutex);
        m_running.insert(execution);
    }
    const ScopeExit unregister([this, &execution] {
        std::lock_guard lock(m_registryMutex);
        m_running.erase(execution);
    });

    Result result;
    {
        // Runs at once when the stop came after the check above.
        const std::stop_callback onStop(stop, [&execution] { execution->terminate(); });
        result = execution->execute(executablePath, arguments, onLine);
    }
    throwIfStopped(stop);
    return result;
}

void ProcessRunner::Execution::startPiped(const QString &executablePath,
                                          const QStringList &arguments, bool emptyEnvironment,
                                          std::array<FileDescriptor, 2> &readEnds)
{
    const ChildCommand command(executablePath, arguments, emptyEnvironment);
    const QByteArray &program = command.program;

    FileDescriptor stdoutWrite;
    FileDescriptor stderrWrite;
    FileDescriptor nullInput(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    try {
        if (!nullInput.isValid())
            throw std::system_error(errno, std::generic_category(), "/dev/null");
        std::tie(readEnds[0], stdoutWrite) = makePipe();
        std::tie(readEnds[1], stderrWrite) = makePipe();
        keepAboveStandardStreams(nullInput);
        keepAboveStandardStreams(stdoutWrite);
        keepAboveStandardStreams(stderrWrite);
    } catch (const std::system_error &error) {
        throw LaunchError("Could not start " + program.toStdString() + ": " + error.what());
    }
    ChildSetup setup;
    setup.input = nullInput.get();
    setup.output = stdoutWrite.get();
    setup.errors = stderrWrite.get();
    setup.program = program.constData();
    setup.argv = command.argv.data();
    setup.envp = command.envp.data();

    std::lock_guard lock(mutex);
    if (cancelled)
        throw Cancelled();
    pid_t child = -1;
    try {
        std::tie(child, pidfd) = launchWatched(setup);
    } catch (const std::system_error &error) {
        qCDebug(lcCore) << "could not start" << executablePath << error.what();
        throw LaunchError("Could not start " + program.toStdString() + ": " +
                              errorText(error.code().value()).toStdString(),
                          error.code().value());
    }
    pid = child;
    qCDebug(lcCore) << "started" << executablePath << arguments << "pid" << child;
    // The write ends close here, so end of file arrives when the child and
    // its heirs close theirs.
}

ProcessRunner::Result ProcessRunner::Execution::execute(const QString &executablePath,
                                                        const QStringList &arguments,
                                                        const LineHandler &onLine)
{
    std::array<FileDescriptor, 2> readEnds;
    startPiped(executablePath, arguments, false, readEnds);
    // Best effort: a pipe keeps its size when the system refuses a bigger one.
    ::fcntl(readEnds[0].get(), F_SETPIPE_SZ, kStreamPipeSize);

    std::array<pollfd, 3> polled{{
        {readEnds[0].get(), POLLIN, 0},
        {readEnds[1].get(), POLLIN, 0},
        {pidfd.get(), POLLIN, 0},
    }};
    std::array<QByteArray, 2> partial;
    QByteArray everything;
    std::vector<char> chunk(kReadChunk);

    try {
        while (polled[0].fd >= 0 || polled[1].fd >= 0 || polled[2].fd >= 0) {
            if (::poll(polled.data(), polled.size(), -1) < 0) {
                if (errno == EINTR)
                    continue;
                throw std::system_error(errno, std::generic_category(), "poll");
            }
            bool gathered = false;
            for (std::size_t index = 0; index < 2; ++index) {
                if (polled[index].fd < 0 || polled[index].revents == 0)
                    continue;
                // Everything the pipe holds: a full chunk may have left more behind.
                for (;;) {
                    const ssize_t count = ::read(polled[index].fd, chunk.data(), chunk.size());
                    if (count < 0 && (errno == EAGAIN || errno == EINTR))
                        break;
                    if (count <= 0) {
                        if (count < 0)
                            qCWarning(lcCore) << "reading child output failed:" << errorText(errno);
                        readEnds[index].reset();
                        polled[index].fd = -1;
                        break;
                    }
                    gathered = true;
                    if (!onLine) {
                        everything.append(chunk.data(), count);
                    } else {
                        QByteArray &buffer = partial[index];
                        const qsizetype scanFrom = buffer.size();
                        buffer.append(chunk.data(), count);
                        for (const QString &line : takeLines(buffer, scanFrom))
                            onLine(line);
                    }
                    if (static_cast<std::size_t>(count) < chunk.size())
                        break;
                }
            }
            // Readable once the child has exited; it stays unreaped until both
            // pipes are at end of file, keeping its process group ours to signal.
            if (polled[2].fd >= 0 && polled[2].revents != 0)
                polled[2].fd = -1;
            if (gathered && polled[2].fd >= 0) {
                // Lets the running child write a batch; its exit (a cancellation's too) ends
                // the wait at once.
                pollfd exitWatch{pidfd.get(), POLLIN, 0};
                ::poll(&exitWatch, 1, int(kStreamGatherDelay.count()));
            }
        }
    } catch (...) {
        // Leave no child behind: close our ends, end it and reap it.
        readEnds[0].reset();
        readEnds[1].reset();
        terminate();
        waitForExit(pidfd.get(), WNOWAIT);
        reap();
        throw;
    }

    Result result;
    result.status = reap();
    qCDebug(lcCore) << executablePath << "ended with status" << result.status;
    if (onLine) {
        for (const QByteArray &rest : partial) {
            if (!rest.isEmpty())
                onLine(decodeUtf8(rest));
        }
    } else {
        result.output = decodeUtf8(everything);
    }
    return result;
}

// MARK: capped runs

ProcessRunner::CappedResult ProcessRunner::runCapped(const QString &executablePath,
                                                     const QStringList &arguments,
                                                     const CappedOptions &options)
{
    auto execution = std::make_shared<Execution>();
    {
        std::lock_guard lock(m_registryMutex);
        m_running.insert(execution);
    }
    const ScopeExit unregister([this, &execution] {
        std::lock_guard lock(m_registryMutex);
        m_running.erase(execution);
    });
    return execution->executeCapped(executablePath, arguments, options);
}

ProcessRunner::CappedResult ProcessRunner::Execution::executeCapped(const QString &executablePath,
                                                                    const QStringList &arguments,
                                                                    const CappedOptions &options)
{
    constexpr std::chrono::seconds kGrace{2};
    const auto now = [&options] {
        return options.clock ? options.clock() : std::chrono::steady_clock::now();
    };

    std::array<FileDescriptor, 2> readEnds;
    startPiped(executablePath, arguments, options.emptyEnvironment, readEnds);
    const std::chrono::steady_clock::time_point deadline = now() + options.timeout;
    std::optional<std::chrono::steady_clock::time_point> killAt;

    CappedResult result;
    bool exited = false;
    std::vector<char> chunk(kReadChunk);
    // The time-out and the SIGKILL after it hold until both pipes end, also once the child has
    // exited: a process of its group that keeps a pipe open is still the run's (the unreaped
    // child keeps the group ours to signal).
    constexpr auto kNever = std::chrono::steady_clock::time_point::max();
    for (;;) {
        if (exited && !readEnds[0].isValid() && !readEnds[1].isValid())
            break;
        const std::chrono::steady_clock::time_point next = killAt ? *killAt : deadline;
        int wait = -1;
        if (next != kNever) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(next - now());
            wait = int(std::clamp<long long>(left.count(), 0, std::numeric_limits<int>::max()));
        }
        std::array<pollfd, 3> polled{{
            {readEnds[0].get(), POLLIN, 0},
            {readEnds[1].get(), POLLIN, 0},
            {exited ? -1 : pidfd.get(), POLLIN, 0},
        }};
        const int ready = ::poll(polled.data(), polled.size(), wait);
        if (ready < 0 && errno != EINTR) {
            qCWarning(lcCore) << "watching a child failed:" << errorText(errno);
            signal(SIGKILL);
            waitForExit(pidfd.get(), WNOWAIT);
            break;
        }
        if (next != kNever && now() >= next) {
            if (!killAt) {
                // Time is up: SIGTERM, then SIGKILL after a grace period.
                result.end = CappedResult::End::timedOut;
                signal(SIGTERM);
                killAt = now() + kGrace;
            } else {
                signal(SIGKILL);
                killAt = kNever;
            }
        }
        for (std::size_t index = 0; index < 2; ++index) {
            if (polled[index].fd < 0 || polled[index].revents == 0)
                continue;
            const ssize_t count = ::read(polled[index].fd, chunk.data(), chunk.size());
            if (count < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            if (count <= 0) {
                readEnds[index].reset();
                continue;
            }
            if (index == 1) {
                // Whole chunks while below the limit.
                if (result.errors.size() < options.errorLimit)
                    result.errors.append(chunk.data(), count);
            } else if (result.end == CappedResult::End::exited) {
                if (result.output.size() + count <= options.outputCap) {
                    result.output.append(chunk.data(), count);
                } else {
                    result.end = CappedResult::End::overflowed;
                    result.output.clear();
                    signal(SIGTERM);
                }
            }
        }
        // The child stays unreaped until both pipes end, keeping its group ours to signal.
        if (!exited && polled[2].revents != 0)
            exited = true;
    }
    result.status = reap();
    qCDebug(lcCore) << executablePath << "ended with status" << result.status;
    return result;
}

// MARK: interactive children

namespace {

constexpr std::chrono::seconds kTerminateWait{2};
constexpr std::chrono::seconds kKillWait{5};

} // namespace

// What a handle and its watcher share. The watcher starts the child, gathers standard error,
// notes the exit and reaps the child once its standard error has ended (or the handle has
// woken it), so its process group stays ours to signal until then.
struct ProcessRunner::Interactive::State {
    ProcessRunner *runner = nullptr;
    std::shared_ptr<Execution> execution = std::make_shared<Execution>();
    pid_t pid = -1;
    FileDescriptor output;
    FileDescriptor errors;
    FileDescriptor wake;
    std::thread watcher;

    std::mutex inputMutex;
    FileDescriptor input; // guarded by inputMutex

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    qsizetype errorLimit = 4096;
    QByteArray errorBytes;    // guarded by mutex
    bool errorsEnded = false; // guarded by mutex
    bool exited = false;      // guarded by mutex

    // The watcher's thread, once the child runs.
    void watch();
    void takeErrors(bool &ended);
};

void ProcessRunner::Interactive::State::takeErrors(bool &ended)
{
    char chunk[4096];
    for (;;) {
        const ssize_t count = ::read(errors.get(), chunk, sizeof chunk);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && errno == EAGAIN)
            return;
        const std::lock_guard lock(mutex);
        if (count <= 0) {
            ended = true;
            errorsEnded = true;
            changed.notify_all();
            return;
        }
        errorBytes.append(chunk, count);
        if (errorBytes.size() > errorLimit)
            errorBytes.remove(0, errorBytes.size() - errorLimit);
    }
}

void ProcessRunner::Interactive::State::watch()
{
    bool errorsDone = false;
    bool hasExited = false;
    bool woken = false;
    while (!woken && !(hasExited && errorsDone)) {
        std::array<pollfd, 3> polled{{
            {errorsDone ? -1 : errors.get(), POLLIN, 0},
            {hasExited ? -1 : execution->pidfd.get(), POLLIN, 0},
            {wake.get(), POLLIN, 0},
        }};
        if (::poll(polled.data(), polled.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            qCWarning(lcCore) << "watching a child failed:" << errorText(errno);
            break;
        }
        if (polled[0].revents != 0)
            takeErrors(errorsDone);
        if (polled[1].revents != 0) {
            hasExited = true;
            const std::lock_guard lock(mutex);
            exited = true;
            changed.notify_all();
        }
        if (polled[2].revents != 0)
            woken = true;
    }
    // Once woken, only what is already there is taken.
    if (!errorsDone)
        takeErrors(errorsDone);
    if (hasExited)
        execution->reap();
}

ProcessRunner::Interactive::Interactive(std::unique_ptr<State> state) : m_state(std::move(state))
{}

ProcessRunner::Interactive::~Interactive()
{
    end(std::chrono::milliseconds(0));
    const uint64_t one = 1;
    while (::write(m_state->wake.get(), &one, sizeof one) < 0 && errno == EINTR) {
    }
    m_state->watcher.join();
    const std::lock_guard lock(m_state->runner->m_registryMutex);
    m_state->runner->m_running.erase(m_state->execution);
}

pid_t ProcessRunner::Interactive::processId() const
{
    return m_state->pid;
}

int ProcessRunner::Interactive::pidfd() const
{
    return m_state->execution->pidfd.get();
}

bool ProcessRunner::Interactive::write(QByteArrayView bytes)
{
    const std::lock_guard lock(m_state->inputMutex);
    if (!m_state->input.isValid())
        return false;
    for (;;) {
        const ssize_t written = ::write(m_state->input.get(), bytes.data(), size_t(bytes.size()));
        if (written >= 0)
            return written == bytes.size();
        if (errno != EINTR)
            return false;
    }
}

void ProcessRunner::Interactive::closeInput()
{
    const std::lock_guard lock(m_state->inputMutex);
    m_state->input.reset();
}

qsizetype ProcessRunner::Interactive::read(char *into, qsizetype capacity)
{
    for (;;) {
        pollfd polled{m_state->output.get(), POLLIN, 0};
        if (::poll(&polled, 1, -1) < 0) {
            if (errno == EINTR)
                continue;
            return 0;
        }
        const ssize_t count = ::read(m_state->output.get(), into, size_t(capacity));
        if (count >= 0)
            return count;
        if (errno != EAGAIN && errno != EINTR)
            return 0;
    }
}

QByteArray ProcessRunner::Interactive::standardError() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->errorBytes;
}

bool ProcessRunner::Interactive::waitForStandardErrorEnd(std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_state->mutex);
    return m_state->changed.wait_for(lock, timeout, [this] { return m_state->errorsEnded; });
}

bool ProcessRunner::Interactive::waitForExit(std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_state->mutex);
    return m_state->changed.wait_for(lock, timeout, [this] { return m_state->exited; });
}

void ProcessRunner::Interactive::terminate()
{
    m_state->execution->signal(SIGTERM);
}

void ProcessRunner::Interactive::end(std::chrono::milliseconds grace)
{
    closeInput();
    if (waitForExit(grace))
        return;
    terminate();
    if (waitForExit(kTerminateWait))
        return;
    m_state->execution->signal(SIGKILL);
    if (!waitForExit(kKillWait))
        qCWarning(lcCore) << "child" << m_state->pid << "did not end after SIGKILL";
}

std::unique_ptr<ProcessRunner::Interactive> ProcessRunner::start(const QString &executablePath,
                                                                 const QStringList &arguments,
                                                                 const InteractiveOptions &options)
{
    const ChildCommand command(executablePath, arguments, options.emptyEnvironment);
    const QByteArray &program = command.program;

    auto state = std::make_unique<Interactive::State>();
    state->runner = this;
    state->errorLimit = options.errorLimit;
    // The child's ends close when this scope is left, after the launch.
    FileDescriptor inputRead;
    FileDescriptor outputWrite;
    FileDescriptor errorsWrite;
    try {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            throw std::system_error(errno, std::generic_category());
        inputRead = FileDescriptor(ends[0]);
        state->input = FileDescriptor(ends[1]);
        // Only our end: the child reads its input blocking.
        ::fcntl(state->input.get(), F_SETFL, ::fcntl(state->input.get(), F_GETFL) | O_NONBLOCK);
        std::tie(state->output, outputWrite) = makePipe();
        std::tie(state->errors, errorsWrite) = makePipe();
        state->wake = FileDescriptor(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
        if (!state->wake.isValid())
            throw std::system_error(errno, std::generic_category());
        keepAboveStandardStreams(inputRead);
        keepAboveStandardStreams(outputWrite);
        keepAboveStandardStreams(errorsWrite);
    } catch (const std::system_error &error) {
        throw LaunchError("Could not start " + program.toStdString() + ": " + error.what(),
                          error.code().value());
    }
    ChildSetup setup;
    setup.input = inputRead.get();
    setup.output = outputWrite.get();
    setup.errors = errorsWrite.get();
    setup.program = program.constData();
    setup.argv = command.argv.data();
    setup.envp = command.envp.data();

    {
        std::lock_guard lock(m_registryMutex);
        m_running.insert(state->execution);
    }
    // The child dies with the thread that started it: the watcher starts it.
    auto launched = std::make_shared<std::promise<void>>();
    std::future<void> answer = launched->get_future();
    Interactive::State *const shared = state.get();
    state->watcher = std::thread([shared, setup, launched] {
        Execution &execution = *shared->execution;
        {
            std::lock_guard lock(execution.mutex);
            try {
                std::tie(execution.pid, execution.pidfd) = launchWatched(setup);
                shared->pid = execution.pid;
            } catch (const std::system_error &) {
                launched->set_exception(std::current_exception());
                return;
            }
        }
        launched->set_value();
        shared->watch();
    });
    try {
        answer.get();
    } catch (const std::system_error &error) {
        state->watcher.join();
        {
            std::lock_guard lock(m_registryMutex);
            m_running.erase(state->execution);
        }
        qCDebug(lcCore) << "could not start" << executablePath << error.what();
        throw LaunchError("Could not start " + program.toStdString() + ": " +
                              errorText(error.code().value()).toStdString(),
                          error.code().value());
    }
    qCDebug(lcCore) << "started" << executablePath << arguments << "pid" << state->pid;
    return std::unique_ptr<Interactive>(new Interactive(std::move(state)));
}

void ProcessRunner::terminateAll()
{
    std::vector<std::shared_ptr<Execution>> executions;
    {
        std::lock_guard lock(m_registryMutex);
        executions.assign(m_running.begin(), m_running.end());
    }
    for (const auto &execution : executions)
        execution->terminate();
}

std::size_t ProcessRunner::runningCount() const
{
    std::lock_guard lock(m_registryMutex);
    return m_running.size();
}

std::optional<pid_t> ProcessRunner::childOf(std::thread::id caller) const
{
    std::vector<std::shared_ptr<Execution>> executions;
    {
        std::lock_guard lock(m_registryMutex);
        for (const auto &execution : m_running) {
            if (execution->caller == caller)
                executions.push_back(execution);
        }
    }
    for (const auto &execution : executions) {
        std::lock_guard lock(execution->mutex);
        if (execution->pid > 0)
            return execution->pid;
    }
    return std::nullopt;
}

} // namespace quillo
