/*
 * Runs small shell scripts as helpers and checks what the caller is told for each way a run can
 * end: the output, or a failure with a fixed message or the helper's own last error line. Script
 * writing and the folding of result and failure into one string are shared, so most cases are rows
 * of a table. Other tests read the log for the reason behind a failure and check that a missing
 * helper is noticed first. The last two work as a pair: one starts this test program again to run
 * the other, then kills it.
 */
#include "chip/ChipTuneService.h"
#include "core/ProcessRunner.h"
#include "support/LogCapture.h"
#include "support/ProcessWait.h"
#include "support/ScopedEnv.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

namespace quillo {
namespace {

using namespace std::chrono_literals;

// A `#!/bin/sh` helper with `body`; the environment is empty, so programs go by full path.
QString helperRunnerStub(test::TestTree &tree, const QString &name, const QByteArray &body)
{
    // A name used again replaces the earlier script, which lets a table of cases share one path.
    const QString path = tree.writeFile(name, "#!/bin/sh\n" + body + "\n");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// The pid a stub wrote with `echo $$ > pid`, once it is there; 0 when it is not within
// kEventWaitMs.
pid_t helperRunnerPid(const QString &path)
{
    pid_t pid = 0;
    test::waitUntil([&] {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray text = file.readAll();
            // The file can be seen before its text is complete. The line break comes last, so
            // without it the number may be cut short and the wait goes on.
            if (text.endsWith('\n'))
                pid = pid_t(text.trimmed().toInt());
        }
        return pid > 0;
    });
    return pid;
}

QString helperRunnerOutcome(const QString &executable, qsizetype cap, double timeout)
{
    try {
        // The prefix keeps output apart from failures: a helper that prints "THE HELPER FAILED"
        // and exits with 0 would otherwise look like a failed one. Exceptions other than Failure
        // pass through to the test.
        return QStringLiteral("output ") +
               QString::fromUtf8(ChipTuneService::runHelper(executable, {}, cap, timeout));
    } catch (const ChipTuneService::Failure &failure) {
        return failure.message();
    }
}

TEST(ChipHelperRunnerTest, JudgesEachEndOfARun)
{
    test::TestTree tree;
    // The cap is inclusive: 8 bytes pass, and a ninth fails the run even with exit 0 or with an
    // error line to show. Otherwise the last line of error output that is not blank is the
    // message, its spaces kept. In "no input", `read` returns 1 because it meets the end of input
    // at once instead of waiting.
    const struct {
        const char *name;
        QByteArray body;
        qsizetype cap;
        QString outcome;
    } cases[] = {
        {"exactly the cap", "printf 12345678", 8, QStringLiteral("output 12345678")},
        {"one byte more, then exit 0", "printf 123456789; exit 0", 8,
         QStringLiteral("TOO MUCH OUTPUT")},
        {"overflow before a failure", "printf 123456789; echo bad >&2; exit 1", 8,
         QStringLiteral("TOO MUCH OUTPUT")},
        {"last error line", "printf 'warning\\n\\nbad file\\n' >&2; exit 3", 8,
         QStringLiteral("bad file")},
        {"CR LF endings", "printf 'warning\\r\\n\\r\\nbad file\\r\\n' >&2; exit 3", 8,
         QStringLiteral("bad file")},
        {"other breaks, spaces kept", "printf ' spaced \\n\\f\\v\\342\\200\\250' >&2; exit 2", 8,
         QStringLiteral(" spaced ")},
        {"invalid UTF-8", "printf 'bad \\377 byte\\n' >&2; exit 1", 8,
         QStringLiteral("bad \uFFFD byte")},
        {"silent failure", "printf 'ok'; exit 1", 8, QStringLiteral("THE HELPER FAILED")},
        {"killed by a signal", "kill -KILL $$", 8, QStringLiteral("THE HELPER FAILED")},
        {"no input", "read line; echo \"read $?\"", 64, QStringLiteral("output read 1\n")},
        {"empty environment", "/usr/bin/wc -c < /proc/$$/environ", 64,
         QStringLiteral("output 0\n")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString helper = helperRunnerStub(tree, QStringLiteral("helper"), c.body);
        EXPECT_EQ(helperRunnerOutcome(helper, c.cap, 30), c.outcome);
    }
    // The same kind of script without execute permission never starts, which has its own message,
    // apart from a helper that ran and failed.
    const QString notExecutable = tree.writeFile(QStringLiteral("plain"), "#!/bin/sh\n");
    EXPECT_EQ(helperRunnerOutcome(notExecutable, 8, 30),
              QStringLiteral("COULD NOT START THE HELPER"));
}

TEST(ChipHelperRunnerTest, EachFailureIsLoggedWithTheHelperAndWhy)
{
    test::TestTree tree;
    // Besides these pieces, the log must name the script: "helper" in "helper failed" is its file
    // name, as "slow failed" in the time-out test shows.
    const struct {
        const char *name;
        QByteArray body;
        QStringList logged;
    } cases[] = {
        {"too much output", "printf 123456789", {QStringLiteral("too much output")}},
        {"last error line",
         "echo 'bad file' >&2; exit 3",
         {QStringLiteral("status 3"), QStringLiteral("bad file")}},
        {"silent failure", "exit 1", {QStringLiteral("status 1")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString helper = helperRunnerStub(tree, QStringLiteral("helper"), c.body);
        // A new capture for each case, made before the run, so lines from an earlier case cannot
        // satisfy this one.
        const test::LogCapture log("quillo.chip");
        helperRunnerOutcome(helper, 8, 30);
        EXPECT_TRUE(log.has(QStringList{QStringLiteral("helper failed")} + c.logged))
            << log.lines().join(u'\n').toStdString();
    }
    const test::LogCapture log("quillo.chip");
    helperRunnerOutcome(helperRunnerStub(tree, QStringLiteral("quiet"), "printf ok"), 8, 30);
    EXPECT_TRUE(log.lines().isEmpty()) << "a run that worked";
}

// How the runner stops a helper out of time is the capped run's own test; here, what it tells.
TEST(ChipHelperRunnerTest, AHelperThatTakesTooLongTookTooLong)
{
    test::TestTree tree;
    // `exec` puts sleep in the shell's place under the same pid, so no child is left behind when
    // that process is stopped. An ignored signal stays ignored across `exec`, so in the second row
    // sleep ignores SIGTERM as well. That row also goes over the cap of 8, yet the time-out is
    // what gets reported.
    const struct {
        const char *name;
        QByteArray body;
    } cases[] = {
        {"sleeps", "exec /bin/sleep 60"},
        // Killed after the grace, or ended at once when the time-out came before its trap.
        {"overflows, then ignores SIGTERM", "trap '' TERM; printf 123456789; exec /bin/sleep 60"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const test::LogCapture log("quillo.chip");
        const QString helper = helperRunnerStub(tree, QStringLiteral("slow"), c.body);
        EXPECT_EQ(helperRunnerOutcome(helper, 8, 0.2), QStringLiteral("TOOK TOO LONG"));
        EXPECT_TRUE(log.has({QStringLiteral("slow failed"), QStringLiteral("timed out")}))
            << log.lines().join(u'\n').toStdString();
    }
}

TEST(ChipHelperRunnerTest, MissingHelpersFailBeforeAnythingRuns)
{
    test::TestTree tree;
    // The tree is still empty, so neither helper can be found in the only folder given.
    const ChipTuneService service({tree.root()});
    bool prepared = false;
    const struct {
        const char *message;
        std::function<void()> call;
    } cases[] = {
        {"QUILLO-RENDER IS MISSING FROM THE APP",
         [&] { service.runRenderHelper({QStringLiteral("info")}, 64, 1); }},
        {"QUILLO-TFMX IS MISSING FROM THE APP",
         [&] {
             // The callback prepares the arguments. It must not be called when the helper is
             // missing, or work would be done for a run that cannot happen.
             service.runTFMXHelper(
                 [&] {
                     prepared = true;
                     return QStringList();
                 },
                 1);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        try {
            c.call();
            ADD_FAILURE() << "ran";
        } catch (const ChipTuneService::Failure &failure) {
            EXPECT_EQ(failure.message(), QString::fromLatin1(c.message));
        }
    }
    EXPECT_FALSE(prepared);
}

// Run by HelperDiesWithTheProgramThatRanIt in a program of its own, which it then kills.
TEST(ChipHelperRunnerTest, DISABLED_RunsALongHelper)
{
    // The path comes through the environment because the test that sets it is in another process.
    // The time-out is as long as the helper's sleep, so it does not end the run while the other
    // test is watching.
    ChipTuneService::runHelper(qEnvironmentVariable("QUILLO_TEST_LONG_HELPER"), {}, 64, 600);
}

TEST(ChipHelperRunnerTest, HelperDiesWithTheProgramThatRanIt)
{
    test::TestTree tree;
    // "$0.pid" is the script's own path with ".pid" added, the file waited for below. `exec` keeps
    // the pid, so the number written is also that of the long sleep.
    const QString helper =
        helperRunnerStub(tree, QStringLiteral("long"), "echo $$ > \"$0.pid\"; exec /bin/sleep 600");
    // Set before the thread starts, since the new program reads it from the environment it
    // inherits.
    const test::ScopedEnv variable("QUILLO_TEST_LONG_HELPER", QFile::encodeName(helper));
    // run() returns only when the program ends, so it gets a thread of its own while this one
    // waits and kills.
    std::thread runner([] {
        ProcessRunner::shared().run(QCoreApplication::applicationFilePath(),
                                    {QStringLiteral("--gtest_also_run_disabled_tests"),
                                     QStringLiteral("--gtest_filter=*.DISABLED_RunsALongHelper")});
    });
    // The thread must be joined on each way out: destroying a std::thread that is still joinable
    // ends the whole test program. The program is stopped first, or the join would wait for the
    // long helper.
    const auto stopRunner = [&] {
        ProcessRunner::shared().terminateAll();
        runner.join();
    };
    // Once the pid is there, the whole chain is up: the runner's thread, the second test program
    // and its helper. The child of the thread is that program, not the helper.
    const pid_t helperPid = helperRunnerPid(helper + QStringLiteral(".pid"));
    const std::optional<pid_t> program = ProcessRunner::shared().childOf(runner.get_id());
    if (helperPid <= 0 || !program) {
        stopRunner();
        FAIL() << "the helper did not start";
    }
    // SIGKILL cannot be caught, so the program has no chance to stop its helper on the way out;
    // the helper has to end without its help.
    ASSERT_EQ(::kill(*program, SIGKILL), 0);
    runner.join();
    const bool ended = test::endsWithin(helperPid, test::kEventWaitMs);
    // Clears away a helper that lived on, which would otherwise sleep for up to 600 seconds after
    // the test. The result was taken before this, so the kill cannot hide a failure.
    if (!ended)
        ::kill(helperPid, SIGKILL);
    EXPECT_TRUE(ended) << "the helper outlived the program that ran it";
}

} // namespace
} // namespace quillo
