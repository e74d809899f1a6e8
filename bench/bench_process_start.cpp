// Start-up of the real program: from spawning the built `quillo` (a fresh home and XDG folders,
// set up, with a card in a volume list and a message bus of its own) to its first window mapped
// on a private Xvfb, beside a bare QMainWindow program started alike. Counters: the shared
// libraries the process has mapped and its minor page faults, when the window maps.
#include "support/PrivateDBus.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QSet>
#include <QTemporaryDir>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <benchmark/benchmark.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// Bounds one wait for a window. The wait checks it between polls of up to a second each, so it can
// run over by about that much.
constexpr auto kStartLimit = std::chrono::seconds(60);

// Because spawn makes the process the leader of a new group, pid is also the group's id. Both
// members are -1 when nothing is running, and killGroup puts them back to that.
struct Spawned {
    pid_t pid = -1;
    // Turns readable when the process ends, so one poll can watch it beside the X connection. It
    // stays -1 if the kernel gives no descriptor; poll skips negative ones, and then only the time
    // limit ends a wait for a dead process.
    int pidfd = -1;
};

// `argv` started in a process group of its own, with exactly `environment`.
std::optional<Spawned> spawn(const std::vector<QByteArray> &argv,
                             const std::vector<QByteArray> &environment)
{
    // These pointers borrow the bytes of `argv`, which must stay unchanged until posix_spawn
    // returns. The list ends with the null pointer that exec expects, hence the one extra slot.
    std::vector<char *> args;
    args.reserve(argv.size() + 1);
    for (const QByteArray &arg : argv)
        args.push_back(const_cast<char *>(arg.constData()));
    args.push_back(nullptr);
    std::vector<char *> env;
    env.reserve(environment.size() + 1);
    for (const QByteArray &entry : environment)
        env.push_back(const_cast<char *>(entry.constData()));
    env.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 means the child's own pid becomes the group id, which killGroup relies on when it
    // signals -pid.
    posix_spawnattr_setpgroup(&attributes, 0);
    // The programs' logs stay out of the benchmark's report.
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    Spawned child;
    // No PATH search is done, so args[0] must be a path to the program. The error comes back as
    // the return value, not in errno.
    const int error =
        posix_spawn(&child.pid, args[0], &files, &attributes, args.data(), env.data());
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    if (error != 0)
        return std::nullopt;
    // The pid cannot have passed to another process yet, even if the child has already ended,
    // because it is not reaped before killGroup.
    child.pidfd = static_cast<int>(::syscall(SYS_pidfd_open, child.pid, 0));
    return child;
}

// Signals the whole group, so helpers still in it die too, then reaps the leader. The check on pid
// matters: an unset -1 would signal process 1, and 0 would signal the benchmark's own group. The
// reset at the end makes a second call do nothing.
void killGroup(Spawned &child)
{
    if (child.pid <= 0)
        return;
    ::kill(-child.pid, SIGKILL);
    ::waitpid(child.pid, nullptr, 0);
    if (child.pidfd >= 0)
        ::close(child.pidfd);
    child = {};
}

// Xlib's default handler ends the process on any protocol error. A window can vanish between its
// MapNotify and the property request that follows; with this handler the request merely fails and
// windowPid gives -1.
int ignoreXErrors(Display *, XErrorEvent *)
{
    return 0;
}

// An Xvfb of our own, watched for top-level windows being mapped.
class PrivateX
{
public:
    static std::unique_ptr<PrivateX> start(QString *whyNot)
    {
        int pipeFds[2];
        // Both ends close on exec, but the F_DUPFD copy made below does not, so that copy is all
        // of the pipe that Xvfb inherits. Asking for a number from 10 up keeps it clear of the
        // standard streams, which spawn redirects in the child.
        if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
            *whyNot = QStringLiteral("no pipe");
            return nullptr;
        }
        // Xvfb writes the display it chose to the pipe's write end once it accepts clients.
        const int writeEnd = ::fcntl(pipeFds[1], F_DUPFD, 10);
        ::close(pipeFds[1]);
        std::unique_ptr<PrivateX> x(new PrivateX);
        const std::vector<QByteArray> argv = {
            "/usr/bin/Xvfb", "-displayfd", QByteArray::number(writeEnd),
            "-screen",       "0",          "1600x1000x24",
            "-nolisten",     "tcp"};
        std::vector<QByteArray> environment;
        for (const QString &entry : QProcessEnvironment::systemEnvironment().toStringList())
            environment.push_back(entry.toLocal8Bit());
        std::optional<Spawned> server = spawn(argv, environment);
        ::close(writeEnd);
        if (!server) {
            ::close(pipeFds[0]);
            *whyNot = QStringLiteral("Xvfb does not start");
            return nullptr;
        }
        // Handed over at once, so that each early return below ends the server through the
        // destructor.
        x->m_server = *server;
        QByteArray number;
        char c = 0;
        // Reads up to the newline, so "99\n" becomes display ":99". The parent has to close its
        // own write end first: only then does an Xvfb that dies silently cause an end of file here
        // instead of a read that never returns.
        while (::read(pipeFds[0], &c, 1) == 1 && c != '\n')
            number.append(c);
        ::close(pipeFds[0]);
        if (number.isEmpty()) {
            *whyNot = QStringLiteral("Xvfb gave no display");
            return nullptr;
        }
        x->m_name = ':' + number;
        x->m_display = XOpenDisplay(x->m_name.constData());
        if (!x->m_display) {
            *whyNot = QStringLiteral("cannot open the private display");
            return nullptr;
        }
        XSetErrorHandler(ignoreXErrors);
        XSelectInput(x->m_display, DefaultRootWindow(x->m_display), SubstructureNotifyMask);
        x->m_pidAtom = XInternAtom(x->m_display, "_NET_WM_PID", False);
        // The round trip makes sure the server has taken the event selection before start returns;
        // otherwise a program spawned right afterwards could map its window unnoticed.
        XSync(x->m_display, False);
        return x;
    }

    // The connection closes while the server still runs. Closing talks to the server, and Xlib
    // ends the process when a connection is lost.
    ~PrivateX()
    {
        if (m_display)
            XCloseDisplay(m_display);
        killGroup(m_server);
    }

    const QByteArray &name() const { return m_name; }

    // Waits until `child` maps a top-level window; false when it ends first or takes too long.
    bool waitForMappedWindow(const Spawned &child)
    {
        const Clock::time_point limit = Clock::now() + kStartLimit;
        while (Clock::now() < limit) {
            // Xlib may already have moved events from the socket into its own queue, where poll
            // cannot see them, so the queue is emptied before each sleep.
            while (XPending(m_display) > 0) {
                XEvent event;
                XNextEvent(m_display, &event);
                // Windows of other processes, including ones the child starts itself, are passed
                // over.
                if (event.type == MapNotify && windowPid(event.xmap.window) == child.pid)
                    return true;
            }
            pollfd fds[2] = {{ConnectionNumber(m_display), POLLIN, 0}, {child.pidfd, POLLIN, 0}};
            if (::poll(fds, 2, 1000) < 0)
                return false;
            if (fds[1].revents != 0)
                return false;
        }
        return false;
    }

private:
    PrivateX() = default;

    pid_t windowPid(Window window)
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char *data = nullptr;
        pid_t pid = -1;
        // Xlib hands over 32-bit items as an array of unsigned long, whatever the width of long,
        // hence the cast. A missing property or one of another shape leaves pid at -1, which
        // matches no running child.
        if (XGetWindowProperty(m_display, window, m_pidAtom, 0, 1, False, XA_CARDINAL, &type,
                               &format, &count, &after, &data) == Success &&
            data && count == 1 && format == 32)
            pid = static_cast<pid_t>(*reinterpret_cast<unsigned long *>(data));
        if (data)
            XFree(data);
        return pid;
    }

    Spawned m_server;
    QByteArray m_name;
    Display *m_display = nullptr;
    Atom m_pidAtom = None;
};

// Borrowed from the owners in main, which sets them before the benchmarks run. Either stays null
// if its server did not start.
PrivateX *privateX = nullptr;
quillo::test::PrivateDBus *privateBus = nullptr;

// A fresh home for one start: XDG folders, settings of a finished setup with a backup folder,
// and an M8 card (a folder) listed as the only volume.
class FreshHome
{
public:
    // The folders come first because write does not create them. mkpath makes the parents too, so
    // "config/Quillo" also yields "config".
    FreshHome()
    {
        const QDir root(m_dir.path());
        for (const char *name : {"home", "config/Quillo", "data", "state", "cache", "run",
                                 "backups", "card/System", "card/Songs", "card/Samples"})
            root.mkpath(QLatin1String(name));
        // The XDG runtime folder has to be accessible to its owner alone.
        QFile::setPermissions(root.filePath(QStringLiteral("run")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        write(QStringLiteral("config/Quillo/Quillo.conf"),
              "[General]\nonboardingCompleted=true\nbackupBaseDirPath=" +
                  QFile::encodeName(root.filePath(QStringLiteral("backups"))) + '\n');
        // The array carries its length, so the zero bytes are written as well: 9 + 64 = 73 bytes.
        write(QStringLiteral("card/System/STARTUP.m8s"), "M8VERSION" + QByteArray(64, '\0'));
        write(QStringLiteral("volumes.json"),
              "[{\"mountPath\": \"" + QFile::encodeName(root.filePath(QStringLiteral("card"))) +
                  "\", \"device\": \"/dev/sdz1\", \"uuid\": \"AAAA-BBBB\", \"label\": \"M8\","
                  " \"fileSystem\": \"msdos\", \"removable\": true}]");
    }

    // Starts from the benchmark's own environment and replaces entries by name, so no variable
    // appears twice. Needs both privateX and privateBus. The paths point into this home, which
    // must therefore outlive the program started with them.
    std::vector<QByteArray> environment() const
    {
        const QDir root(m_dir.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QUILLO_TEST_RUN"));
        env.remove(QStringLiteral("SESSION_MANAGER"));
        // The platform is forced to xcb because a value inherited from the caller, such as
        // offscreen, would never map a window on the private display.
        const std::pair<const char *, QString> values[] = {
            {"HOME", root.filePath(QStringLiteral("home"))},
            {"XDG_CONFIG_HOME", root.filePath(QStringLiteral("config"))},
            {"XDG_DATA_HOME", root.filePath(QStringLiteral("data"))},
            {"XDG_STATE_HOME", root.filePath(QStringLiteral("state"))},
            {"XDG_CACHE_HOME", root.filePath(QStringLiteral("cache"))},
            {"XDG_RUNTIME_DIR", root.filePath(QStringLiteral("run"))},
            {"QUILLO_VOLUMES_FILE", root.filePath(QStringLiteral("volumes.json"))},
            {"QT_QPA_PLATFORM", QStringLiteral("xcb")},
            {"DISPLAY", QString::fromLatin1(privateX->name())},
            {"DBUS_SESSION_BUS_ADDRESS", privateBus->address()}};
        for (const auto &[name, value] : values)
            env.insert(QLatin1String(name), value);
        std::vector<QByteArray> entries;
        for (const QString &entry : env.toStringList())
            entries.push_back(entry.toLocal8Bit());
        return entries;
    }

private:
    // A failure or short write is only reported on stderr, and the run goes on.
    void write(const QString &relative, const QByteArray &bytes)
    {
        QFile file(QDir(m_dir.path()).filePath(relative));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
    }

    QTemporaryDir m_dir;
};

// The shared objects `pid` has mapped.
int sharedLibraries(pid_t pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return -1;
    // A library has one line per mapped segment, so a set is needed to count it once.
    QSet<QByteArray> paths;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        // The columns before the path hold no slash; anonymous memory and entries such as [heap]
        // have none at all and are skipped.
        const qsizetype slash = line.indexOf('/');
        if (slash < 0)
            continue;
        const QByteArray path = line.mid(slash);
        if (path.endsWith(".so") || path.contains(".so."))
            paths.insert(path);
    }
    return static_cast<int>(paths.size());
}

// Minor page faults of `pid` so far (the tenth field of its stat line).
long minorFaults(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The fields after the command name, which ends with the last ')'.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    // The list starts at the third field, the state, so the tenth field is at index 10 - 3 = 7.
    // Cutting at the last ')' keeps a command name with spaces or brackets from shifting the
    // count.
    return fields.size() > 7 ? fields[7].toLong() : -1;
}

// Only the span from just before the spawn to the mapped window is timed; making the home, reading
// the counters and killing the program fall outside it.
void startToFirstWindow(benchmark::State &state, const char *program)
{
    if (!privateX || !privateBus) {
        state.SkipWithError("no private X server or message bus");
        return;
    }
    double libraries = 0;
    double faults = 0;
    for (auto _ : state) {
        // Made anew for each start, so nothing the previous one cached or saved can speed this one
        // up. It is removed at the end of the iteration, after the program has been killed.
        FreshHome home;
        const std::vector<QByteArray> environment = home.environment();
        const Clock::time_point begin = Clock::now();
        std::optional<Spawned> child = spawn({program}, environment);
        if (!child) {
            state.SkipWithError("the program does not start");
            return;
        }
        const bool mapped = privateX->waitForMappedWindow(*child);
        const Clock::time_point end = Clock::now();
        // Read before killGroup, because the /proc entries disappear once the process is reaped.
        libraries = sharedLibraries(child->pid);
        faults = static_cast<double>(minorFaults(child->pid));
        killGroup(*child);
        // Checked only after the kill, so a failed start leaves no process behind. SkipWithError
        // does not leave the loop by itself, hence the return.
        if (!mapped) {
            state.SkipWithError("no window mapped");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
    }
    // Each iteration overwrites these values, so the report shows the last start, not an average.
    state.counters["libraries"] = libraries;
    state.counters["minor_faults"] = faults;
}

void BM_QuilloToFirstMappedWindow(benchmark::State &state)
{
    startToFirstWindow(state, QUILLO_PROGRAM);
}
// Manual time makes the report use the span passed to SetIterationTime instead of the whole loop
// body.
BENCHMARK(BM_QuilloToFirstMappedWindow)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(8);

void BM_BareMainWindowToFirstMappedWindow(benchmark::State &state)
{
    startToFirstWindow(state, QUILLO_BARE_WINDOW_PROGRAM);
}
BENCHMARK(BM_BareMainWindowToFirstMappedWindow)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(8);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QString whyNot;
    // The bus is tried only once the X server is up, so whyNot holds the reason for the first
    // failure.
    std::unique_ptr<PrivateX> x = PrivateX::start(&whyNot);
    std::unique_ptr<quillo::test::PrivateDBus> bus;
    if (x)
        bus = quillo::test::PrivateDBus::start(&whyNot);
    if (!x || !bus)
        std::fprintf(stderr, "%s\n", qPrintable(whyNot));
    // After a failure the benchmarks still run, and each reports itself as skipped.
    privateX = x.get();
    privateBus = bus.get();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
