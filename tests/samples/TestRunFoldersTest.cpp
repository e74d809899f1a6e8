#include "core/ProcessRunner.h"
#include "samples/WaveformPeakCache.h"
#include "support/ScopedEnv.h"
#include "support/TestTree.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>

namespace quillo {
namespace {

// Run by the test below in a child process: leaves what a test that fails before its own
// cleanup leaves, and fills the shared waveform cache of the run.
TEST(TestRunFoldersChild, DISABLED_LeavesFoldersBehind)
{
    QTemporaryDir folder;
    folder.setAutoRemove(false);
    QTemporaryFile file;
    file.setAutoRemove(false);
    ASSERT_TRUE(folder.isValid() && file.open());
    WaveformPeakCache::shared().store({0.5f}, {}, {}, QStringLiteral("child.peaks"), 1);
    std::printf("left:%s\n", qPrintable(folder.path()));
}

// What a test program's tests make in the temporary and runtime folders goes with the run,
// also what they leave behind.
TEST(TestRunFoldersTest, ATestProgramLeavesNothingInTheTemporaryAndRuntimeFolders)
{
    test::TestTree tree;
    const QString temporary = tree.mkdir(QStringLiteral("tmp"));
    const QString runtime = tree.mkdir(QStringLiteral("run"));
    ASSERT_EQ(::chmod(QFile::encodeName(runtime).constData(), 0700), 0);
    ProcessRunner::Result child;
    {
        const test::ScopedEnv tmp("TMPDIR", QFile::encodeName(temporary));
        const test::ScopedEnv run("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        child = ProcessRunner::shared().run(
            QFile::symLinkTarget(QStringLiteral("/proc/self/exe")),
            {QStringLiteral("--gtest_also_run_disabled_tests"),
             QStringLiteral("--gtest_filter=TestRunFoldersChild.DISABLED_LeavesFoldersBehind")});
    }
    ASSERT_EQ(child.status, 0) << child.output.toStdString();
    const qsizetype at = child.output.indexOf(QStringLiteral("left:"));
    ASSERT_GE(at, 0) << child.output.toStdString();
    EXPECT_TRUE(child.output.mid(at + 5).startsWith(temporary + QLatin1Char('/')))
        << child.output.toStdString();
    EXPECT_EQ(test::entriesOf(temporary), QStringList());
    EXPECT_EQ(test::entriesOf(runtime), QStringList());
}

} // namespace
} // namespace quillo
