#include "core/ProcessRunner.h"

#include "core/Cancellation.h"
#include "support/ProcessWait.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QFile>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <future>
#include <optional>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace quillo {

namespace {

using namespace std::chrono_literals;

// Runs `script` with /bin/sh; `parameter` becomes $1.
ProcessRunner::Result runScript(const QString &script,
                                const ProcessRunner::LineHandler &onLine = {},
                                std::stop_token stop = {}, const QString &parameter = {})
{
    const QStringList arguments{QStringLiteral("-c"), script, QStringLiteral("sh"), parameter};
    return ProcessRunner::shared().run(QStringLiteral("/bin/sh"), arguments, std::move(stop),
                                       onLine);
}

// A FIFO that a child script waits on with `read _ < "$1"` until the test opens
// it, so a test decides when the child may go on.
class Gate
{
public:
    explicit Gate(const QString &path) : m_path(QFile::encodeName(path))
    {
        EXPECT_EQ(::mkfifo(m_path.constData(), 0600), 0);
    }
    QString path() const { return QFile::decodeName(m_path); }
    // Blocks until the child opens its end, then lets it read `message` and end of file.
    void open(const QByteArray &message = {}) const
    {
        const int fd = ::open(m_path.constData(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::write(fd, message.constData(), size_t(message.size())), message.size());
        ::close(fd);
    }

private:
    QByteArray m_path;
};

QString str(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace

TEST(ProcessRunnerTest, SplitsLinesOnLineFeedAndCarriageReturn)
{
    struct Case {
        const char *name;
        const char *script;
        QStringList expected;
    };
    const Case cases[] = {
        {"CR LF between lines", R"(printf 'a\r\nb\n')", {"a", "b"}},
        {"only line feeds", R"(printf '\n\n\n')", {}},
        {"progress updates", R"(printf ' 10%%\r 55%%\r100%%\r')", {" 10%", " 55%", "100%"}},
        {"blank lines between", R"(printf 'x\n\n\r\ny\n')", {"x", "y"}},
        {"both pipes", R"(printf 'out\n'; printf 'err\r' >&2)", {"out", "err"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList lines;
        const auto result = runScript(str(c.script), [&](const QString &l) { lines.append(l); });
        EXPECT_EQ(result.status, 0);
        EXPECT_TRUE(result.output.isEmpty());
        EXPECT_EQ(lines, c.expected);
    }
}

TEST(ProcessRunnerTest, JoinsLineSplitAcrossReads)
{
    struct Case {
        const char *name;
        const char *before; // written together with "go\n", before the child waits
        const char *after;
        const char *expected;
    };
    const Case cases[] = {
        {"ascii", "ab", "c\\n", "abc"},
        {"inside a euro sign", "price \\342\\202", "\\254\\n", "price \xE2\x82\xAC"},
        {"inside an emoji", "\\360\\237", "\\230\\200 end\\n", "\xF0\x9F\x98\x80 end"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        quillo::test::TestTree tree;
        const Gate gate(tree.path(QStringLiteral("gate")));
        // One printf is one write, so the partial line comes in the same read as "go".
        const QString script = QStringLiteral("printf 'go\\n%1'; read _ < \"$1\"; printf '%2'")
                                   .arg(str(c.before), str(c.after));
        QStringList lines;
        runScript(
            script,
            [&](const QString &line) {
                lines.append(line);
                if (line == QLatin1String("go"))
                    gate.open();
            },
            {}, gate.path());
        EXPECT_EQ(lines, QStringList({QStringLiteral("go"), str(c.expected)}));
    }
}

namespace {

// The bytes `seq count` writes.
qint64 seqBytes(qint64 count)
{
    qint64 bytes = 0;
    for (qint64 from = 1, digits = 1; from <= count; from *= 10, ++digits)
        bytes += (std::min(count, from * 10 - 1) - from + 1) * (digits + 1);
    return bytes;
}

// The size of the pipe that process `pid` writes its standard output to; 0 when unknown.
qint64 outputPipeSize(pid_t pid)
{
    const QByteArray path = "/proc/" + QByteArray::number(pid) + "/fd/1";
    const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return 0;
    const int size = ::fcntl(fd, F_GETPIPE_SZ);
    ::close(fd);
    return std::max(size, 0);
}

} // namespace

// The handler holds the reading thread until the child has written as much as its output pipe
// holds, more than a default pipe (64 KiB): a child is not held up by a reader busy with its
// lines, and what waited in the pipe comes in chunks whose lines, cut at any byte, all arrive
// in order. The child learns how many lines to write once the test has read the pipe's size.
TEST(ProcessRunnerTest, ChildWritesAheadOfABusyReaderAndEveryLineArrives)
{
    constexpr qint64 kDefaultPipeSize = 64 * 1024;
    quillo::test::TestTree tree;
    const Gate count(tree.path(QStringLiteral("count")));
    const QString written = tree.path(QStringLiteral("written"));
    qint64 pipeSize = 0;
    qint64 lineCount = 0;
    bool wroteAhead = false;
    QStringList lines;
    const auto result = ProcessRunner::shared().run(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"),
         QStringLiteral("echo ready; read count < \"$1\"; seq \"$count\"; : > \"$2\""),
         QStringLiteral("sh"), count.path(), written},
        {}, [&](const QString &line) {
            if (lines.isEmpty()) {
                const std::optional<pid_t> child =
                    ProcessRunner::shared().childOf(std::this_thread::get_id());
                pipeSize = child ? outputPipeSize(*child) : 0;
                // As many lines as fit, a page short of the whole pipe.
                while (seqBytes(lineCount + 1) <= pipeSize - 4096)
                    ++lineCount;
                count.open(QByteArray::number(lineCount) + '\n');
                wroteAhead = quillo::test::waitUntil([&] { return QFile::exists(written); });
            }
            lines.append(line);
        });
    EXPECT_EQ(result.status, 0);
    EXPECT_GT(seqBytes(lineCount), kDefaultPipeSize)
        << "the child's output pipe holds " << pipeSize << " bytes";
    EXPECT_TRUE(wroteAhead);
    ASSERT_EQ(lines.size(), lineCount + 1);
    EXPECT_EQ(lines.first(), QStringLiteral("ready"));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines[i] != QString::number(i)) {
            ADD_FAILURE() << "line " << i << " is " << lines[i].toStdString();
            break;
        }
    }
}

TEST(ProcessRunnerTest, DeliversUnfinishedLastLinesAfterExitStandardOutputFirst)
{
    QStringList lines;
    const auto result =
        runScript(QStringLiteral("printf 'whole\\nerr tail' >&2; printf 'out tail'; exit 4"),
                  [&](const QString &l) { lines.append(l); });
    EXPECT_EQ(result.status, 4);
    EXPECT_EQ(lines, QStringList({"whole", "out tail", "err tail"}));
}

TEST(ProcessRunnerTest, ReplacesEachIllFormedUtf8SequenceOnce)
{
    struct Case {
        const char *name;
        const char *printed;
        const char *expected;
    };
    const Case cases[] = {
        {"stray byte", R"(a\377b)", "a\uFFFDb"},
        {"cut-short character", R"(a\342\202z)", "a\uFFFDz"},
        {"encoded surrogate", R"(\355\240\200)", "\uFFFD\uFFFD\uFFFD"},
        {"overlong slash", R"(\300\257)", "\uFFFD\uFFFD"},
        {"valid text", R"(Sch\303\266n \342\202\254 \360\237\216\271)", "Schön € 🎹"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString script = QStringLiteral("printf '%1\\n'").arg(str(c.printed));
        QStringList lines;
        const auto withHandler = runScript(script, [&](const QString &l) { lines.append(l); });
        EXPECT_EQ(withHandler.status, 0);
        EXPECT_EQ(lines, QStringList(str(c.expected)));
        EXPECT_EQ(runScript(script).output, str(c.expected) + QLatin1Char('\n'));
    }
}

TEST(ProcessRunnerTest, CollectsBothPipesWithoutHandlerAndReturnsFailureStatus)
{
    const auto result = runScript(QStringLiteral(
        "printf 'o1\\n'; printf 'e1\\n' >&2; printf 'o2\\n'; printf 'e2\\n' >&2; exit 3"));
    EXPECT_EQ(result.status, 3);
    const QStringList lines = result.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << result.output.toStdString();
    EXPECT_LT(lines.indexOf("o1"), lines.indexOf("o2"));
    EXPECT_LT(lines.indexOf("e1"), lines.indexOf("e2"));
    EXPECT_TRUE(lines.contains("e1") && lines.contains("o1"));
}

TEST(ProcessRunnerTest, ThrowsLaunchErrorForProgramThatCannotStart)
{
    quillo::test::TestTree tree;
    const QString plainFile = tree.writeFile(QStringLiteral("not-a-program"), "#!/bin/sh\n");
    for (const QString &path : {tree.path(QStringLiteral("missing")), plainFile, tree.root()}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_THROW(ProcessRunner::shared().run(path, {}), ProcessRunner::LaunchError);
        EXPECT_EQ(ProcessRunner::shared().runningCount(), 0u);
    }
}

TEST(ProcessRunnerTest, CancellingSendsSigtermToTheChildsGroupAndThrows)
{
    // The background sleep holds the pipes open too: the run only ends if the
    // whole group gets the signal. The trap exits 0, yet the run is cancelled.
    const QString script =
        QStringLiteral("sleep 1000 & trap 'echo terminated; exit 0' TERM; echo started; wait");
    std::stop_source source;
    std::promise<void> started;
    QStringList lines;
    bool cancelled = false;
    std::thread worker([&] {
        try {
            runScript(
                script,
                [&](const QString &line) {
                    lines.append(line);
                    if (line == QLatin1String("started"))
                        started.set_value();
                },
                source.get_token());
        } catch (const Cancelled &) {
            cancelled = true;
        }
    });
    EXPECT_EQ(started.get_future().wait_for(std::chrono::milliseconds(test::kEventWaitMs)),
              std::future_status::ready);
    EXPECT_EQ(ProcessRunner::shared().runningCount(), 1u);
    source.request_stop();
    worker.join();

    EXPECT_TRUE(cancelled);
    EXPECT_EQ(lines, QStringList({"started", "terminated"}));
    EXPECT_EQ(ProcessRunner::shared().runningCount(), 0u);
}

TEST(ProcessRunnerTest, StoppedTokenCancelsBeforeStartAndAfterCleanExit)
{
    quillo::test::TestTree tree;
    const QString marker = tree.path(QStringLiteral("marker"));
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_THROW(runScript(QStringLiteral("touch \"$1\""), {}, stopped.get_token(), marker),
                 Cancelled);
    EXPECT_FALSE(QFile::exists(marker));
    EXPECT_EQ(ProcessRunner::shared().runningCount(), 0u);

    // The child ignores SIGTERM and ends with status 0 after the stop.
    std::stop_source source;
    EXPECT_THROW(runScript(
                     QStringLiteral("trap '' TERM; echo last"),
                     [&](const QString &) { source.request_stop(); }, source.get_token()),
                 Cancelled);
    EXPECT_EQ(ProcessRunner::shared().runningCount(), 0u);
}

TEST(ProcessRunnerTest, HandlerExceptionEndsChildAndPropagates)
{
    const auto throwing = [](const QString &) { throw std::runtime_error("unreadable line"); };
    EXPECT_THROW(runScript(QStringLiteral("echo first; exec sleep 1000"), throwing),
                 std::runtime_error);
    EXPECT_EQ(ProcessRunner::shared().runningCount(), 0u);
}

TEST(ProcessRunnerTest, TerminateAllEndsChildrenAndRunsReturnSignalNumber)
{
    ProcessRunner &runner = ProcessRunner::shared();
    runner.terminateAll(); // nothing running: nothing happens
    EXPECT_EQ(runner.runningCount(), 0u);

    std::size_t countWhileRunning = 0;
    const auto result =
        runScript(QStringLiteral("sleep 1000 & echo started; wait"), [&](const QString &) {
            countWhileRunning = runner.runningCount();
            runner.terminateAll();
        });
    EXPECT_EQ(countWhileRunning, 1u);
    EXPECT_EQ(result.status, 15);
    EXPECT_EQ(runner.runningCount(), 0u);

    EXPECT_EQ(runScript(QStringLiteral("echo fine")).output, QStringLiteral("fine\n"));
}

TEST(ProcessRunnerTest, ChildGetsPinnedLocaleNullInputOwnGroupAndNoneOfOurDescriptors)
{
    qputenv("LC_ALL", "de_DE.UTF-8");
    qputenv("LANGUAGE", "de:en");
    qputenv("QUILLO_PROBE", "kept");
    const auto result =
        runScript(QStringLiteral("echo \"$LC_ALL ${LANGUAGE-unset} $QUILLO_PROBE\"; cat; "
                                 "[ \"$(cut -d' ' -f5 /proc/$$/stat)\" = $$ ] && echo own-group"));
    qunsetenv("LC_ALL");
    qunsetenv("LANGUAGE");
    qunsetenv("QUILLO_PROBE");
    // cat returns at once: standard input is /dev/null.
    EXPECT_EQ(result.output, QStringLiteral("C.UTF-8 unset kept\nown-group\n"));

    // A child started while another run is going must not hold that run's
    // pipes or pidfd.
    QStringList outerPipes;
    QStringList innerDescriptors;
    runScript(QStringLiteral("readlink /proc/$$/fd/1; readlink /proc/$$/fd/2 >&2"),
              [&](const QString &line) {
                  outerPipes.append(line);
                  if (outerPipes.size() == 2) {
                      const QString listing =
                          QStringLiteral("for f in /proc/$$/fd/*; do readlink $f; done");
                      innerDescriptors = runScript(listing).output.split(QLatin1Char('\n'));
                  }
              });
    ASSERT_EQ(outerPipes.size(), 2);
    ASSERT_FALSE(innerDescriptors.isEmpty());
    for (const QString &pipe : outerPipes) {
        EXPECT_TRUE(pipe.startsWith(QLatin1String("pipe:"))) << pipe.toStdString();
        EXPECT_FALSE(innerDescriptors.contains(pipe)) << innerDescriptors.join(' ').toStdString();
    }
    EXPECT_FALSE(innerDescriptors.join(' ').contains(QLatin1String("pidfd")));
}

TEST(ProcessRunnerTest, ChildStartsWithDefaultSignalsAndNothingBlocked)
{
    // What this process ignores and this thread blocks must not reach the child.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous = {};
    ASSERT_EQ(::sigaction(SIGHUP, &ignore, &previous), 0);
    sigset_t blocked;
    sigset_t savedMask;
    ::sigemptyset(&blocked);
    ::sigaddset(&blocked, SIGUSR1);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &savedMask), 0);
    // grep reads its own status: a shell in between blocks signals around its own forks.
    const auto result = ProcessRunner::shared().run(
        QStringLiteral("/bin/grep"), {QStringLiteral("-E"), QStringLiteral("^Sig(Blk|Ign):"),
                                      QStringLiteral("/proc/self/status")});
    ::pthread_sigmask(SIG_SETMASK, &savedMask, nullptr);
    ::sigaction(SIGHUP, &previous, nullptr);

    // Signals 32 and 33 belong to the C library, which refuses to change them; whether they are
    // ignored comes from whoever started the tests.
    const QStringList lines = result.output.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << result.output.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("SigBlk:\t0000000000000000"));
    ASSERT_TRUE(lines[1].startsWith(QStringLiteral("SigIgn:\t")));
    bool ok = false;
    const quint64 ignored = lines[1].mid(8).toULongLong(&ok, 16);
    ASSERT_TRUE(ok) << result.output.toStdString();
    constexpr quint64 kLibrarySignals = (quint64(1) << 31) | (quint64(1) << 32);
    EXPECT_EQ(ignored & ~kLibrarySignals, 0u) << result.output.toStdString();
}

TEST(ProcessRunnerTest, ChildDiesWithTheProcessThatStartedIt)
{
    // The parent reports its own pid, then the child its own; the child then sleeps without a
    // word, so nothing but its parent's death can end it early. Log lines come in between.
    const QStringList child{QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                            QStringLiteral("echo child $$; exec sleep 1000")};
    const struct {
        const char *name;
        QStringList arguments;
    } cases[] = {
        {"run", child},
        {"started to talk to", QStringList{QStringLiteral("--interactive")} + child},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::promise<std::pair<pid_t, pid_t>> pids;
        pid_t reportedParent = 0;
        int parentStatus = -1;
        std::thread worker([&] {
            try {
                parentStatus =
                    ProcessRunner::shared()
                        .run(QStringLiteral(QUILLO_PROCESS_PARENT), c.arguments, {},
                             [&](const QString &line) {
                                 const QStringList words = line.split(u' ');
                                 if (words.size() != 2)
                                     return;
                                 if (words[0] == u"pid")
                                     reportedParent = words[1].toInt();
                                 else if (words[0] == u"child")
                                     pids.set_value({reportedParent, pid_t(words[1].toInt())});
                             })
                        .status;
            } catch (const std::exception &error) {
                ADD_FAILURE() << error.what();
            }
        });
        auto started = pids.get_future();
        if (started.wait_for(std::chrono::milliseconds(test::kEventWaitMs)) !=
            std::future_status::ready) {
            ProcessRunner::shared().terminateAll();
            worker.join();
            FAIL() << "the parent did not report its child";
        }
        const auto [parent, childPid] = started.get();
        if (parent <= 1 || childPid <= 1) {
            ProcessRunner::shared().terminateAll();
            worker.join();
            FAIL() << "unreadable pids " << parent << " " << childPid;
        }

        ASSERT_EQ(::kill(parent, SIGKILL), 0);
        worker.join();
        EXPECT_EQ(parentStatus, SIGKILL);
        const bool ended = test::endsWithin(childPid, test::kEventWaitMs);
        if (!ended)
            ::kill(childPid, SIGKILL);
        EXPECT_TRUE(ended) << "the child outlived its parent";
    }
}

// Reads the child's standard output until it holds `count` bytes or ends.
QByteArray readBytes(ProcessRunner::Interactive &child, qsizetype count)
{
    QByteArray bytes;
    char chunk[256];
    while (bytes.size() < count) {
        const qsizetype got =
            child.read(chunk, std::min<qsizetype>(sizeof chunk, count - bytes.size()));
        if (got == 0)
            break;
        bytes.append(chunk, got);
    }
    return bytes;
}

TEST(ProcessRunnerTest, InteractiveChildTalksBothWaysAndOutlivesTheThreadThatStartedIt)
{
    // cat echoes; then the script says its last words on standard error, more than is kept.
    ProcessRunner::InteractiveOptions options;
    options.errorLimit = 8;
    std::unique_ptr<ProcessRunner::Interactive> child;
    std::thread([&] {
        child = ProcessRunner::shared().start(
            QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"), QStringLiteral("cat; printf 'early, then late' >&2")}, options);
    }).join();
    ASSERT_TRUE(child);

    EXPECT_TRUE(child->write("hello\n"));
    EXPECT_EQ(readBytes(*child, 6), QByteArray("hello\n"));
    EXPECT_TRUE(child->write("again\n"));
    EXPECT_EQ(readBytes(*child, 6), QByteArray("again\n"));

    child->closeInput();
    EXPECT_FALSE(child->write("dropped\n"));
    char rest[16];
    EXPECT_EQ(child->read(rest, sizeof rest), 0);
    EXPECT_TRUE(child->waitForExit(std::chrono::milliseconds(test::kEventWaitMs)));
    EXPECT_TRUE(child->waitForStandardErrorEnd(std::chrono::milliseconds(test::kEventWaitMs)));
    EXPECT_EQ(child->standardError(), QByteArray("hen late"));
    pollfd exited{child->pidfd(), POLLIN, 0};
    EXPECT_EQ(::poll(&exited, 1, 0), 1);
}

TEST(ProcessRunnerTest, InteractiveChildIgnoringSigtermIsKilledWhenItsHandleEnds)
{
    ProcessRunner &runner = ProcessRunner::shared();
    auto child = runner.start(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("trap '' TERM; echo ready; exec sleep 1000")});
    ASSERT_EQ(readBytes(*child, 6), QByteArray("ready\n"));
    EXPECT_EQ(runner.runningCount(), 1u);
    const pid_t pid = child->processId();
    child.reset();
    EXPECT_TRUE(test::endsWithin(pid, 0));
    EXPECT_EQ(runner.runningCount(), 0u);
}

TEST(ProcessRunnerTest, InteractiveChildThatCannotStartGivesTheSystemsError)
{
    try {
        ProcessRunner::shared().start(QStringLiteral("/nonexistent/program"), {});
        ADD_FAILURE() << "started";
    } catch (const ProcessRunner::LaunchError &error) {
        EXPECT_EQ(error.code(), ENOENT) << error.what();
    }
    EXPECT_EQ(ProcessRunner::shared().runningCount(), 0u);
}

namespace {

// A capped run's clock that stands still until `ready` holds and runs from then on: the run's
// time-out counts from the moment its child is ready, however long the child took to start.
class ReadyClock
{
public:
    explicit ReadyClock(std::function<bool()> ready) : m_ready(std::move(ready)) {}

    std::chrono::steady_clock::time_point operator()()
    {
        if (!m_readyAt) {
            if (!m_ready())
                return m_start;
            m_readyAt = std::chrono::steady_clock::now();
        }
        return m_start + (std::chrono::steady_clock::now() - *m_readyAt);
    }
    std::optional<std::chrono::steady_clock::time_point> readyAt() const { return m_readyAt; }

private:
    std::function<bool()> m_ready;
    const std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    std::optional<std::chrono::steady_clock::time_point> m_readyAt;
};

// The number a script wrote with `echo $$ > file`, once the line is whole; 0 before.
pid_t writtenPid(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = file.readAll();
    return text.endsWith('\n') ? pid_t(text.trimmed().toInt()) : 0;
}

} // namespace

TEST(ProcessRunnerTest, ACappedRunOutOfTimeIsToldToEndAndKilledAfterTheGrace)
{
    test::TestTree tree;
    const QString base = tree.path(QStringLiteral("run"));
    // A witness in the child's group that ignores SIGTERM (started while the shell does, so from
    // its first instruction), holds no pipe and outlives every other sleep here: it is gone
    // after the run exactly when the run sent the group SIGKILL. The pid line comes last, once
    // the traps are set and every child has started: the clock starts there.
    const QByteArray witness = "trap '' TERM; (exec /bin/sleep 600 </dev/null >/dev/null 2>&1) & "
                               "echo $! > \"$0.witness\"; ";
    const struct {
        const char *name;
        QByteArray script;
        bool ignoresTerm;
        int status;
    } cases[] = {
        // The sleeping child ignores SIGTERM too: only SIGKILL ends the group.
        {"ignores SIGTERM", witness + "echo $$ > \"$0.pid\"; /bin/sleep 60", true, SIGKILL},
        {"exits 0 once told",
         witness + "trap 'exit 0' TERM; /bin/sleep 60 & echo $$ > \"$0.pid\"; wait", false, 0},
        // The child exits, but a process of its group keeps its output open: the run is not
        // over, and the grace still ends in SIGKILL.
        {"exits 0 once told, its output held by a child ignoring SIGTERM",
         witness + "(exec /bin/sleep 60) & trap 'exit 0' TERM; echo $$ > \"$0.pid\"; wait", true,
         0},
        {"overflows, then ignores SIGTERM",
         witness + "echo $$ > \"$0.pid\"; printf 123456789; /bin/sleep 60", true, SIGKILL},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(base + QStringLiteral(".pid"));
        QFile::remove(base + QStringLiteral(".witness"));
        ReadyClock clock([&] { return writtenPid(base + QStringLiteral(".pid")) > 0; });
        ProcessRunner::CappedOptions options;
        options.outputCap = 8;
        options.timeout = 50ms;
        options.clock = std::ref(clock);
        const ProcessRunner::CappedResult result = ProcessRunner::shared().runCapped(
            QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QString::fromUtf8(c.script), base},
            options);
        const auto returned = std::chrono::steady_clock::now();
        EXPECT_EQ(result.end, ProcessRunner::CappedResult::End::timedOut);
        EXPECT_EQ(result.status, c.status);
        EXPECT_TRUE(result.output.isEmpty());
        ASSERT_TRUE(clock.readyAt());
        const pid_t pid = writtenPid(base + QStringLiteral(".pid"));
        const pid_t witnessPid = writtenPid(base + QStringLiteral(".witness"));
        ASSERT_GT(witnessPid, 0);
        // Returns only once the child is gone.
        EXPECT_TRUE(test::endsWithin(pid, 0));
        if (c.ignoresTerm) {
            EXPECT_GE(returned - *clock.readyAt(), 50ms + 2s) << "the grace before SIGKILL";
            EXPECT_TRUE(test::endsWithin(witnessPid, test::kEventWaitMs)) << "killed";
        } else {
            // Ended by its own exit, without waiting out the grace for SIGKILL.
            EXPECT_FALSE(test::endsWithin(witnessPid, 0)) << "not killed";
        }
        if (!test::endsWithin(witnessPid, 0))
            ::kill(witnessPid, SIGKILL);
    }
}

TEST(ProcessRunnerTest, ExitErrorTextTrimsOutput)
{
    const ProcessRunner::ExitError error(23, QStringLiteral("  rsync: some files vanished\n"));
    EXPECT_STREQ(error.what(), "Process exited with status 23: rsync: some files vanished");
    EXPECT_EQ(error.status(), 23);
    EXPECT_EQ(error.output(), QStringLiteral("  rsync: some files vanished\n"));
    EXPECT_STREQ(ProcessRunner::ExitError(1, {}).what(), "Process exited with status 1: ");
}

} // namespace quillo
