/*
 * Checks how a starting copy of the program finds other running copies, decides which one stays,
 * and asks that one to show its window. The first tests call the guard's static functions with
 * made-up environments, instances and a fake proc tree, so no second process is needed. The
 * QuilloProcesses fixture then starts the real binary in a private home and judges it from
 * outside, by its socket file, exit code and standard error. The last test runs the receiving end
 * of the request inside the test process.
 */
#include "app/SingleInstanceGuard.h"

#include "support/TestTree.h"
#include "support/Wait.h"

#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <optional>
#include <unistd.h>

namespace quillo {
namespace {

using SingleInstanceGuard::Instance;
using test::waitUntil;

// The same second as the btime line that FakeProc writes, so a launch date in the fake tree is
// kEarly plus the process's start ticks.
const QDateTime kEarly = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
const QDateTime kLate = kEarly.addSecs(3);

TEST(SingleInstanceGuardTest, OnlyExactlyOneLetsCopiesRunSideBySide)
{
    // The value is compared as text: "01" and " 1" would pass if it were read as a number or
    // trimmed, and "true" is no synonym for "1".
    const std::pair<std::optional<QString>, bool> cases[] = {
        {"1", true}, {"true", false}, {"0", false},          {"01", false},
        {"", false}, {" 1", false},   {std::nullopt, false},
    };
    for (const auto &[value, skips] : cases) {
        SCOPED_TRACE(value.value_or("unset").toStdString());
        QProcessEnvironment environment;
        environment.insert("HOME", "/home/someone");
        // An unset variable is left out rather than inserted empty, which keeps the nullopt row
        // apart from the "" row.
        if (value)
            environment.insert(SingleInstanceGuard::kAllowMultipleVariable, *value);
        EXPECT_EQ(SingleInstanceGuard::shouldSkip(environment), skips);
    }
}

TEST(SingleInstanceGuardTest, TheOlderCopyWinsAndAKnownDateBeatsAMissingOne)
{
    struct Case {
        const char *name;
        Instance other;
        Instance self;
        bool selfGivesWay;
    };
    // Each row lists the other copy first and this one second. The pids are chosen to work against
    // the date where both differ: in "other later" the other copy has the lower pid, 10 against
    // 50, yet its later date loses. Pids decide only when the dates are equal or both missing. In
    // the last row -5 is below 7 as a signed number; read as unsigned it would be the larger one.
    const Case cases[] = {
        {"other dated, self not", {50, kLate}, {10, std::nullopt}, true},
        {"self dated, other not", {10, std::nullopt}, {50, kLate}, false},
        {"no dates, other lower pid", {10, std::nullopt}, {50, std::nullopt}, true},
        {"no dates, other higher pid", {50, std::nullopt}, {10, std::nullopt}, false},
        {"same date, other lower pid", {10, kEarly}, {50, kEarly}, true},
        {"same date, other higher pid", {50, kEarly}, {10, kEarly}, false},
        {"other earlier", {50, kEarly}, {10, kLate}, true},
        {"other later", {10, kLate}, {50, kEarly}, false},
        {"pids compare signed", {-5, kEarly}, {7, kEarly}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SingleInstanceGuard::givesWayTo(c.other, c.self), c.selfGivesWay);
        // Of two copies exactly one gives way, so one always runs.
        EXPECT_NE(SingleInstanceGuard::givesWayTo(c.self, c.other), c.selfGivesWay);
    }

    // With no other copies there is nobody to give way to. In the second list pid 50 started a
    // second later and pid 60 at the same time but with a higher pid than 40, so neither wins. In
    // the third list a single older copy is enough.
    const Instance self{40, kLate};
    EXPECT_FALSE(SingleInstanceGuard::shouldGiveWay(self, {}));
    EXPECT_FALSE(SingleInstanceGuard::shouldGiveWay(self, {{50, kLate.addSecs(1)}, {60, kLate}}));
    EXPECT_TRUE(SingleInstanceGuard::shouldGiveWay(self, {{50, kLate.addSecs(1)}, {60, kEarly}}));
}

// A proc tree as the kernel lays it out, for the fields the reader uses.
class FakeProc
{
public:
    // The two programs are separate files and so have different inodes, which lets the reader tell
    // them apart. The btime line is what turns start ticks into dates.
    FakeProc()
    {
        tree.writeFile("bin/quillo", "program");
        tree.writeFile("bin/other", "another program");
        tree.writeFile("proc/stat", "cpu  1 2 3\nbtime 1700000000\nprocesses 99\n");
    }

    // Writes the three entries for one process: stat, status and the exe link. The pid, the name
    // in parentheses and the state are stat fields 1 to 3, the loop fills 4 to 21 with zeros, and
    // the start time lands in field 22, counted in clock ticks since boot.
    void addProcess(int pid, const QString &comm, char state, uid_t uid, const QString &exe,
                    qulonglong startTicks)
    {
        const QString dir = "proc/" + QString::number(pid);
        QString stat = QString("%1 (%2) %3").arg(pid).arg(comm).arg(state);
        for (int field = 4; field <= 21; ++field)
            stat += " 0";
        stat += " " + QString::number(startTicks) + " 0 0 0\n";
        tree.writeFile(dir + "/stat", stat.toUtf8());
        // The kernel lists four ids here: real, effective, saved and file system. All four get the
        // same value.
        tree.writeFile(dir + "/status", QString("Name:\tquillo\nState:\t%1\nUid:\t%2\t%2\t%2\t%2\n")
                                            .arg(state)
                                            .arg(uid)
                                            .toUtf8());
        tree.symlink(tree.path("bin/" + exe), dir + "/exe");
    }

    // Names the program by device and inode of its file, not by its path, together with the user
    // running the test.
    SingleInstanceGuard::ProcessIdentity identity() const
    {
        struct stat info {
        };
        ::stat(QFile::encodeName(tree.path("bin/quillo")).constData(), &info);
        return {::getuid(), info.st_dev, info.st_ino};
    }

    QString root() const { return tree.path("proc"); }

    // Public so that a test can add entries that addProcess does not make, such as a process
    // folder with nothing in it.
    test::TestTree tree;
};

TEST(SingleInstanceGuardTest, TheProcReaderFindsLiveCopiesOfThisUsersProgram)
{
    FakeProc proc;
    const uid_t me = ::getuid();
    // Added first and started before 104, yet expected after it: the list comes back in ascending
    // pid order.
    proc.addProcess(300, "quillo", 'S', me, "quillo", 250);
    proc.addProcess(101, "quillo", 'Z', me, "quillo", 100);     // zombie
    proc.addProcess(102, "quillo", 'S', me + 1, "quillo", 100); // another user
    proc.addProcess(103, "quillo", 'R', me, "other", 100);      // another program
    // The name itself holds ") (", so the fields after it can be counted only from the last
    // closing parenthesis. Cutting at the first one would shift the state and the start time.
    proc.addProcess(104, "qu) (illo", 'R', me, "quillo", 500);  // odd name
    proc.addProcess(105, "quillo", 'S', me, "quillo", 50);      // this copy
    proc.tree.mkdir("proc/106");                                // ended while listed
    proc.tree.writeFile("proc/self/stat", "105 (quillo) S");
    proc.tree.mkdir("proc/sys");

    const long tick = ::sysconf(_SC_CLK_TCK);
    // At 100 ticks a second, 250 ticks make 2500 ms after kEarly. Multiplying before dividing
    // keeps the fraction of a second.
    const auto date = [&](qint64 ticks) { return kEarly.addMSecs(ticks * 1000 / tick); };
    const QList<Instance> copies =
        SingleInstanceGuard::otherCopies(proc.root(), proc.identity(), 105);
    EXPECT_EQ(copies, QList<Instance>({{104, date(500)}, {300, date(250)}}));
    EXPECT_EQ(SingleInstanceGuard::launchDate(proc.root(), 105), date(50));
    // The folder for 106 has no stat file, so there is no start time to read.
    EXPECT_EQ(SingleInstanceGuard::launchDate(proc.root(), 106), std::nullopt);

    // Without the boot time no date is known.
    proc.tree.writeFile("proc/stat", "cpu  1 2 3\n");
    // The copies are still found; only their dates are lost, which leaves the choice to the pids.
    EXPECT_EQ(SingleInstanceGuard::otherCopies(proc.root(), proc.identity(), 105),
              QList<Instance>({{104, std::nullopt}, {300, std::nullopt}}));
}

// The real program, started offscreen in its own temporary home. It runs from a copy of its
// own: copies are told apart by their executable file, so Quillo running elsewhere on this
// machine (the user's, another test's) is not one of its copies.
class QuilloProcesses : public ::testing::Test
{
protected:
    QuilloProcesses()
    {
        binary = tree.path("quillo");
        EXPECT_TRUE(QFile::copy(QUILLO_BINARY, binary));
        ::chmod(QFile::encodeName(tree.mkdir("run")).constData(), 0700);
        // The caller's environment is the base, and whatever could tie a copy to the user's
        // session or files is then removed or pointed into the tree.
        environment = QProcessEnvironment::systemEnvironment();
        environment.remove("DBUS_SESSION_BUS_ADDRESS");
        environment.remove("QUILLO_TEST_RUN");
        // If the caller had this set to "1", the second copy would skip the guard and never hand
        // over.
        environment.remove(SingleInstanceGuard::kAllowMultipleVariable);
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("HOME", tree.mkdir("home"));
        environment.insert("XDG_CONFIG_HOME", tree.mkdir("config"));
        environment.insert("XDG_DATA_HOME", tree.mkdir("data"));
        environment.insert("XDG_STATE_HOME", tree.mkdir("state"));
        environment.insert("XDG_CACHE_HOME", tree.mkdir("cache"));
        // This folder was made above with access for its owner alone. listens() looks for the
        // socket below it.
        environment.insert("XDG_RUNTIME_DIR", tree.path("run"));
        environment.insert("QT_LOGGING_RULES", "quillo.app.*.info=true");
    }

    // Ends what a failed assertion left running. The body runs before the members are destroyed,
    // so the processes are gone before their home is.
    ~QuilloProcesses() override
    {
        for (auto &process : processes) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(test::kEventWaitMs);
            }
        }
    }

    QProcess &start(const QProcessEnvironment &env, const QStringList &arguments = {})
    {
        // Held by pointer so that the returned reference stays valid when the vector grows with a
        // later start.
        auto &process = *processes.emplace_back(std::make_unique<QProcess>());
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(binary, arguments);
        EXPECT_TRUE(process.waitForStarted(test::kEventWaitMs));
        return process;
    }

    // Running and listening for other copies.
    bool listens(QProcess &process)
    {
        // The socket name carries the pid, so one copy's socket is not taken for another's. The
        // state is checked afterwards because a copy may have ended since.
        const QString socket = tree.path("run/quillo/main-") + QString::number(process.processId());
        return waitUntil([&] { return QFileInfo(socket).exists(); }) &&
               process.state() == QProcess::Running;
    }

    // Ends a copy as the desktop does at log-out; it quits through its quit flow.
    static void terminate(QProcess &process)
    {
        ::kill(pid_t(process.processId()), SIGTERM);
        // ASSERT macros need a function that returns void, and a failure here leaves only this
        // helper, not the calling test.
        ASSERT_TRUE(process.waitForFinished(test::kEventWaitMs));
        // A process that SIGTERM kills outright would report CrashExit, so a normal exit shows
        // that the signal was handled.
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    }

    // Declared first and therefore destroyed last, after the process objects.
    test::TestTree tree;
    QString binary;
    QProcessEnvironment environment;
    std::vector<std::unique_ptr<QProcess>> processes;
};

TEST_F(QuilloProcesses, ASecondCopyHandsOverToTheFirstAndEndsAtOnce)
{
    // A log older than 30 days goes when a copy starts; one that gives way prunes nothing.
    const auto oldLog = [&](const QString &name) {
        const QString path = tree.writeFile("state/Quillo/logs/" + name, "x");
        tree.setModified("state/Quillo/logs/" + name, QDateTime::currentDateTimeUtc().addDays(-40));
        return path;
    };
    const QString prunedByFirst = oldLog("rsync-20190101-000000-000.log");
    QProcess &first = start(environment);
    ASSERT_TRUE(listens(first));
    // The first copy must be done pruning before the next old log is written; otherwise it could
    // delete that one too and the check on the second copy would mean nothing.
    ASSERT_TRUE(waitUntil([&] { return !QFileInfo::exists(prunedByFirst); }));

    const QString keptBySecond = oldLog("rsync-20200101-000000-000.log");
    QProcess &second = start(environment);
    ASSERT_TRUE(second.waitForFinished(test::kEventWaitMs));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(QFileInfo::exists(keptBySecond));

    QByteArray firstLog;
    // Each read empties the channel and a line may arrive in pieces, so the output is collected
    // until the whole message is there.
    EXPECT_TRUE(waitUntil([&] {
        firstLog += first.readAllStandardError();
        return firstLog.contains("Another copy asked for the main window");
    })) << firstLog.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);

    // Same home and runtime folder as the first copy, so the variable alone makes the difference.
    QProcessEnvironment sideBySide = environment;
    sideBySide.insert(SingleInstanceGuard::kAllowMultipleVariable, "1");
    QProcess &third = start(sideBySide);
    ASSERT_TRUE(listens(third));
    EXPECT_EQ(first.state(), QProcess::Running);

    terminate(third);
    terminate(first);
}

// Debug output (every child's command line, with paths in the home and card labels) is off
// unless asked for: --verbose turns Quillo's own on, and QT_LOGGING_RULES wins over both.
// Information still shows. A fresh start logs where it found rsync, at debug level, before it
// reads the SIGTERM that ends it.
TEST_F(QuilloProcesses, DebugOutputIsOffUnlessAskedFor)
{
    struct Case {
        const char *name;
        QStringList arguments;
        std::optional<QString> rules;
        bool debug;
    };
    const Case cases[] = {
        {"by default", {}, std::nullopt, false},
        {"--verbose", {"--verbose"}, std::nullopt, true},
        {"rules ask for it", {}, "quillo.core.debug=true", true},
        {"rules refuse it", {"--verbose"}, "quillo.*.debug=false", false},
    };
    int run = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QProcessEnvironment env = environment;
        // A config folder for each run, so that settings saved by one cannot affect the log of the
        // next.
        env.insert("XDG_CONFIG_HOME", tree.mkdir(QStringLiteral("config-%1").arg(++run)));
        env.insert("QT_MESSAGE_PATTERN", "%{type} %{category}: %{message}");
        // The fixture's own rules would otherwise apply in the rows that are meant to run without
        // any.
        env.remove("QT_LOGGING_RULES");
        if (c.rules)
            env.insert("QT_LOGGING_RULES", *c.rules);
        QProcess &app = start(env, c.arguments);
        ASSERT_TRUE(listens(app));
        // Waits for the process to end, so the log read next is complete.
        terminate(app);
        const QString log = QString::fromUtf8(app.readAllStandardError());
        EXPECT_EQ(log.contains("debug quillo.core: rsync path"), c.debug) << qPrintable(log);
        // The type is the first word of a line in the pattern set above, so only "debug " at the
        // start of a line counts, not the word inside a message.
        if (!c.debug) {
            EXPECT_FALSE(log.startsWith("debug ") || log.contains("\ndebug ")) << qPrintable(log);
        }
        EXPECT_TRUE(log.contains("info quillo.app.delegate: Quitting")) << qPrintable(log);
    }
}

TEST(ActivationListenerTest, ActsOnlyOnTheExactLine)
{
    QTemporaryDir folder;
    ActivationListener listener(folder.path());
    ASSERT_TRUE(listener.isListening());
    // Masks out the owner's bits; nobody else may have read or write access to the socket.
    EXPECT_EQ(QFileInfo(listener.path()).permissions() &
                  (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());
    int requests = 0;
    QObject::connect(&listener, &ActivationListener::activationRequested, [&] { ++requests; });

    // One letter short, one character too many before the line end, one too many in front, and 200
    // bytes without a line end. The last must be dropped as well, although its line never
    // finishes.
    for (const QByteArray &line :
         {QByteArray("quillo.main.activat\n"), QByteArray("quillo.main.activate.\n"),
          QByteArray("xquillo.main.activate\n"), QByteArray(200, 'q')}) {
        QLocalSocket socket;
        socket.connectToServer(listener.path());
        ASSERT_TRUE(socket.waitForConnected(test::kEventWaitMs));
        socket.write(line);
        socket.flush();
        // The listener closes the connection itself. Waiting for that means each line has been
        // dealt with before the requests are counted.
        ASSERT_TRUE(waitUntil([&] { return socket.state() == QLocalSocket::UnconnectedState; }));
    }
    EXPECT_EQ(requests, 0);

    // The listener lives in this process, so the test's own pid leads the sender to its socket.
    // The launch date is not needed for that.
    SingleInstanceGuard::sendActivation(folder.path(), {{qint32(::getpid()), std::nullopt}});
    EXPECT_TRUE(waitUntil([&] { return requests == 1; }));
}

} // namespace
} // namespace quillo
