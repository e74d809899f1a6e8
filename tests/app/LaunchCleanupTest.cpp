/*
 * Runs the launch clean-up over files in a test tree and judges it by what stays on disk and what
 * it prints. The fixture points the settings and the store box at one base folder; run() drives a
 * single clean-up to its finished signal with standard output captured. Settings and box can be
 * moved apart, which shows which of them the run reads at each stage. The last test checks on its
 * own when a rebase replaces the box's store.
 */
#include "app/LaunchCleanup.h"

#include "app/EditManifestStoreBox.h"
#include "core/AppSettings.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace quillo {
namespace {

using test::waitUntil;

QByteArray emptyManifest(const QString &set)
{
    return QJsonDocument(
               QJsonObject{{"schemaVersion", 2}, {"backupRootName", set}, {"edits", QJsonArray()}})
        .toJson();
}

// Backup folders whose sets each hold one orphaned staged file.
class LaunchCleanupTest : public ::testing::Test
{
protected:
    // The box was built from the folder the settings named before this body ran, so it has to be
    // rebased once the path is set.
    LaunchCleanupTest()
    {
        settings.setBackupBaseDirPath(tree.mkdir("Backups"));
        box.rebase(settings.backupBaseURL());
    }

    // The manifest is written as given, so a test can pass one that does not decode.
    void addSet(const QString &base, const QString &set, const QByteArray &manifest)
    {
        tree.mkdir(base + "/" + set + "/backup-2025-01-01-000000");
        tree.writeFile(base + "/.edits/" + set + "/manifest.json", manifest);
        tree.writeFile(base + "/.edits/" + set + "/staged/orphan.wav", "wave");
    }

    bool orphanLeft(const QString &base, const QString &set) const
    {
        return tree.exists(base + "/.edits/" + set + "/staged/orphan.wav");
    }

    // Runs a clean-up that starts well after the files were written, to its end; gives what
    // it printed.
    std::string run(const std::function<void()> &whileRunning = {})
    {
        testing::internal::CaptureStdout();
        // The spy has to exist before the start, or an early finish would be missed.
        QSignalSpy finished(&cleanup, &LaunchCleanup::finished);
        cleanup.startAsOf(QDateTime::currentDateTimeUtc().addSecs(60));
        if (whileRunning)
            whileRunning();
        const bool ended = waitUntil([&] { return !finished.isEmpty(); });
        // Capture ends before the expectations, so it is also closed when the wait times out.
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(ended);
        EXPECT_EQ(finished.size(), 1);
        EXPECT_FALSE(cleanup.isRunning());
        return out;
    }

    // Declaration order matters: each member below is built from earlier ones, and destruction
    // runs in reverse.
    test::TestTree tree;
    QSettings defaults{tree.path("Quillo.conf"), QSettings::IniFormat};
    AppSettings settings{defaults};
    EditManifestStoreBox box{std::make_shared<EditManifestStore>(settings.backupBaseURL())};
    LaunchCleanup cleanup{settings, box};
};

TEST_F(LaunchCleanupTest, CleansEverySetAndReportsOnlyTheOneThatFails)
{
    EXPECT_EQ(run(), ""); // no sets

    addSet("Backups", "M8_AAAA1111", emptyManifest("M8_AAAA1111"));
    // By name this set lies between two good ones; both must still be cleaned.
    addSet("Backups", "M8_BBBB2222", "{ broken");
    addSet("Backups", "M8_CCCC3333", emptyManifest("M8_CCCC3333"));
    const std::string out = run();

    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_TRUE(QString::fromStdString(out).startsWith(
        "[QuilloApp] Launch cleanup failed for M8_BBBB2222: Failed to decode manifest: "))
        << out;
    EXPECT_FALSE(orphanLeft("Backups", "M8_AAAA1111"));
    EXPECT_TRUE(orphanLeft("Backups", "M8_BBBB2222"));
    EXPECT_FALSE(orphanLeft("Backups", "M8_CCCC3333"));
}

TEST_F(LaunchCleanupTest, ABaseFolderThatCannotBeListedEndsItWithOneLine)
{
    // Only the settings move here; the box stays on Backups, so the failed listing is that of the
    // settings' folder.
    settings.setBackupBaseDirPath(tree.writeFile("NotAFolder", "x"));
    const QString out = QString::fromStdString(run());
    EXPECT_TRUE(out.startsWith("[QuilloApp] Launch cleanup: could not list BackupSets: "))
        << out.toStdString();
    EXPECT_EQ(out.count('\n'), 1);
}

// The sets come from the folder of the run's start; each set uses the store the box holds
// when its turn comes (here: the folder changes while the sets are being listed).
TEST_F(LaunchCleanupTest, AFolderChangeMidRunReachesTheRemainingSets)
{
    addSet("Backups", "M8_AAAA1111", emptyManifest("M8_AAAA1111"));
    addSet("Backups", "M8_BBBB2222", emptyManifest("M8_BBBB2222"));
    addSet("Other", "M8_BBBB2222", emptyManifest("M8_BBBB2222"));
    // The settings still name Backups, so both sets are listed there, but their stores come from
    // Other.
    const std::string out = run([&] { box.rebase(tree.path("Other")); });

    // M8_AAAA1111 has nothing under Other, and that is not reported as a failure.
    EXPECT_EQ(out, "");
    EXPECT_TRUE(orphanLeft("Backups", "M8_AAAA1111"));
    EXPECT_TRUE(orphanLeft("Backups", "M8_BBBB2222"));
    EXPECT_FALSE(orphanLeft("Other", "M8_BBBB2222"));
}

TEST(EditManifestStoreBoxTest, RebaseKeepsTheStoreForTheSameFolderWrittenDifferently)
{
    auto first = std::make_shared<EditManifestStore>("/x");
    EditManifestStoreBox box(first);
    QSignalSpy changed(&box, &EditManifestStoreBox::storeChanged);
    for (const char *same : {"/x/", "/x/.", "/x/./", "/y/../x"}) {
        box.rebase(same);
        // Compares pointers: a new store for the same folder would fail.
        EXPECT_EQ(box.store(), first) << same;
    }
    EXPECT_TRUE(changed.isEmpty());
    // This path comes down to /z, not /x, so the store is replaced and the signal sent once.
    box.rebase("/y/../z/");
    EXPECT_NE(box.store(), first);
    EXPECT_EQ(box.store()->baseURL(), "/y/../z/"); // kept as given
    EXPECT_EQ(changed.size(), 1);
}

} // namespace
} // namespace quillo
