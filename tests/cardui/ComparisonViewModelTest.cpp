/*
 * Compares pairs of backup folders through the real rsync, or a small shell script in its place,
 * and checks what the view model reports. The fixture builds the folders; a test hands the model a
 * newest-first list, calls compare(), waits for isComparing() to drop and reads diffResult() or
 * errorMessage(). Refused pairs are answered inside compare() itself, so those checks need no
 * wait. The environment, ModelWorkers and ProcessRunner are shared by the whole process, so
 * changes to them are scoped and the fixture waits for idle workers before it goes.
 */
#include "cardui/ComparisonViewModel.h"

#include "core/ModelWorkers.h"
#include "core/ProcessRunner.h"
#include "core/RsyncLocations.h"
#include "support/ScopedEnv.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <memory>

namespace quillo {
namespace {

using test::ScopedEnv;
using test::TestTree;
using test::waitUntil;

using Change = std::pair<QString, FileDiff::Kind>;

class ComparisonViewModelTest : public ::testing::Test
{
protected:
    // Points the state folder into the tree, so the diagnostic logs that some runs write do not
    // land in the user's own.
    ComparisonViewModelTest() : state("XDG_STATE_HOME", tree.path("state").toUtf8()) {}

    // The wait runs in the destructor body, before the members go: a run still at work could
    // otherwise lose its folders and its environment. It is an EXPECT because gtest's fatal
    // assertions cannot be used in a destructor.
    ~ComparisonViewModelTest() override
    {
        EXPECT_TRUE(
            ModelWorkers::waitForProcessIdle(std::chrono::milliseconds(test::kEventWaitMs)));
    }

    // Makes the folder too, so the version exists on disk. A test that needs a version without a
    // folder takes its path from tree.path() instead.
    BackupVersion version(const QString &name)
    {
        return BackupVersion(tree.mkdir("set/" + name), false);
    }

    // Two versions: the older one (A) is what the newer one (B) should become.
    void makeTwoVersions()
    {
        older = version("backup-2026-01-01-100000");
        newer = version("backup-2026-01-02-100000");
        // Times are set after the writes, since writing a file renews its time. Equal contents are
        // put 60 seconds apart, 10:00:00 in A and 10:01:00 in B, while different contents share
        // one time. Going by size and time would therefore get both Songs pairs wrong; the bytes
        // have to be compared.
        const QDateTime when(QDate(2026, 1, 1), QTime(10, 0), Qt::UTC);
        const auto both = [&](const QString &path, const QByteArray &a, const QByteArray &b) {
            tree.writeFile("set/backup-2026-01-01-100000/" + path, a);
            tree.writeFile("set/backup-2026-01-02-100000/" + path, b);
            tree.setModified("set/backup-2026-01-01-100000/" + path, when);
            tree.setModified("set/backup-2026-01-02-100000/" + path, when.addSecs(b == a ? 60 : 0));
        };
        both("Songs/same.m8s", "same", "same");    // only its time differs: not listed
        both("Songs/changed.m8s", "aaaa", "bbbb"); // same size and time, other bytes
        tree.writeFile("set/backup-2026-01-01-100000/Songs/Ünïcode ñame.m8s", "x");
        tree.writeFile("set/backup-2026-01-01-100000/Samples/kick.wav", "k"); // a new folder
        tree.writeFile("set/backup-2026-01-02-100000/Songs/fresh.m8s", "y");
        tree.mkdir("set/backup-2026-01-02-100000/Empty"); // a folder B alone holds
        // The per-version files are never compared.
        both(".m8backup-note", "old note", "a newer note");
        // This pair differs in size as well, 2 bytes against 11, so a comparison that did not
        // leave it out would list it as modified and break the exact lists expected below.
        both(".m8backup-sizes.json", "{}", R"({"Songs":1})");
    }

    // Keeps the order and drops all but path and kind, so one EXPECT_EQ checks contents and
    // sequence together.
    static std::vector<Change> changes(const QList<FileDiff> &diffs)
    {
        std::vector<Change> out;
        for (const FileDiff &diff : diffs)
            out.emplace_back(diff.path, diff.kind);
        return out;
    }

    // On a timeout ASSERT_TRUE fails the test but returns from this helper alone. The caller runs
    // on, so it still has to check an optional before dereferencing it.
    static void waitForEnd(const ComparisonViewModel &model)
    {
        ASSERT_TRUE(waitUntil([&] { return !model.isComparing(); }));
    }

    // A wrapper that answers "--version" with `versionScript` and runs the real rsync otherwise.
    QString wrappedRsync(const QString &name, const QByteArray &versionScript)
    {
        // versionScript has to exit by itself, or the shell would go on past "fi" and pass
        // --version to the real rsync. The exec replaces the shell, so the exit status and any
        // signal are rsync's own.
        const QString path =
            tree.writeFile(name, "#!/bin/sh\nif [ \"$1\" = --version ]; then\n" + versionScript +
                                     "\nfi\nexec " + QByteArray(kSystemRsyncPath) + " \"$@\"\n");
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
        return path;
    }

    // Declared ahead of state, which takes its path from here: members are built in this order and
    // destroyed in reverse.
    TestTree tree;
    ScopedEnv state;
    BackupVersion older;
    BackupVersion newer;
};

TEST_F(ComparisonViewModelTest, PicksThePreviousAndTheNewestVersionAndRefusesIncompletePairs)
{
    const BackupVersion v1 = version("backup-2026-01-01-100000");
    const BackupVersion v2 = version("backup-2026-01-02-100000");
    const BackupVersion v3 = version("backup-2026-01-03-100000");

    // With three entries, newest first, the second is preselected as A and the first as B. The
    // single entry further down leaves both sides empty, not just one.
    ComparisonViewModel three({v3, v2, v1}, kSystemRsyncPath);
    EXPECT_EQ(three.versionA(), v2);
    EXPECT_EQ(three.versionB(), v3);
    EXPECT_FALSE(three.diffResult());
    EXPECT_FALSE(three.errorMessage());
    EXPECT_FALSE(three.isComparing());

    ComparisonViewModel one({v1}, kSystemRsyncPath);
    EXPECT_FALSE(one.versionA());
    EXPECT_FALSE(one.versionB());
    one.compare();
    EXPECT_EQ(one.errorMessage(), "Select two versions to compare.");
    EXPECT_FALSE(one.isComparing());

    // A cleared picker refuses the same way; the same folder twice, even spelled with a
    // trailing "/", is refused as well. Neither starts rsync.
    three.setVersionB(std::nullopt);
    three.compare();
    EXPECT_EQ(three.errorMessage(), "Select two versions to compare.");
    // A is still v2, so B now names the same folder through a different string; a plain comparison
    // of the strings would let the pair pass.
    three.setVersionB(BackupVersion(v2.url + "/", false));
    three.compare();
    EXPECT_EQ(three.errorMessage(), "Select two different versions.");
    EXPECT_FALSE(three.isComparing());
    EXPECT_FALSE(three.diffResult());
}

TEST_F(ComparisonViewModelTest, ListsWhatTheComparedVersionAddsChangesAndDropsInRsyncOrder)
{
    makeTwoVersions();
    ComparisonViewModel model({newer, older}, kSystemRsyncPath);
    ASSERT_EQ(model.versionA(), older);

    model.compare();
    // Already true when compare() returns, so waitForEnd() cannot take a run that has not begun
    // for one that has ended.
    EXPECT_TRUE(model.isComparing());
    waitForEnd(model);
    ASSERT_TRUE(model.diffResult()) << model.errorMessage().value_or("").toStdString();
    EXPECT_FALSE(model.errorMessage());
    // Deleted means held by A alone, added means held by B alone. same.m8s is absent although its
    // times differ, and no folder is listed for itself, neither Samples nor Empty.
    EXPECT_EQ(changes(*model.diffResult()), (std::vector<Change>{
                                                {"Samples/kick.wav", FileDiff::Kind::deleted},
                                                {"Songs/Ünïcode ñame.m8s", FileDiff::Kind::deleted},
                                                {"Songs/changed.m8s", FileDiff::Kind::modified},
                                                {"Songs/fresh.m8s", FileDiff::Kind::added},
                                            }));

    // Swapped, additions and deletions trade places.
    model.setVersionA(newer);
    model.setVersionB(older);
    model.compare();
    waitForEnd(model);
    ASSERT_TRUE(model.diffResult());
    // The sequence counts here too: changed.m8s comes before Ünïcode ñame.m8s because the UTF-8
    // form of Ü begins with a byte above the ASCII letters.
    EXPECT_EQ(changes(*model.diffResult()), (std::vector<Change>{
                                                {"Songs/fresh.m8s", FileDiff::Kind::deleted},
                                                {"Samples/kick.wav", FileDiff::Kind::added},
                                                {"Songs/changed.m8s", FileDiff::Kind::modified},
                                                {"Songs/Ünïcode ñame.m8s", FileDiff::Kind::added},
                                            }));

    // A refusal leaves the earlier result in place.
    model.setVersionB(newer);
    // A still holds newer from the swap, so both sides now name one folder.
    model.compare();
    EXPECT_EQ(model.errorMessage(), "Select two different versions.");
    // A message and a result can thus be set at the same time, and the result alone does not tell
    // that the last compare() went through.
    EXPECT_TRUE(model.diffResult());
}

TEST_F(ComparisonViewModelTest, EqualVersionsGiveAnEmptyList)
{
    const BackupVersion a = version("backup-2026-01-01-100000");
    const BackupVersion b = version("backup-2026-01-02-100000");
    tree.writeFile("set/backup-2026-01-01-100000/Songs/a.m8s", "same");
    tree.writeFile("set/backup-2026-01-02-100000/Songs/a.m8s", "same");

    ComparisonViewModel model({b, a}, kSystemRsyncPath);
    model.compare();
    waitForEnd(model);
    ASSERT_TRUE(model.diffResult());
    // Set but empty is an answer of its own: the run ended and found nothing. An unset result
    // means that no run has delivered one.
    EXPECT_TRUE(model.diffResult()->isEmpty());
}

TEST_F(ComparisonViewModelTest, AFailedRunReportsItsStatusAndANewRunClearsTheMessage)
{
    makeTwoVersions();
    // Version A's folder vanished after the pickers were filled.
    const BackupVersion missing(tree.path("set/backup-2025-12-31-100000"), false);
    ComparisonViewModel model({newer, missing}, kSystemRsyncPath);

    QStringList order;
    QObject::connect(&model, &ComparisonViewModel::errorMessageChanged, [&] { order << "error"; });
    QObject::connect(&model, &ComparisonViewModel::diffResultChanged, [&] { order << "result"; });
    QObject::connect(&model, &ComparisonViewModel::isComparingChanged,
                     [&] { order << "comparing"; });

    model.compare();
    waitForEnd(model);
    EXPECT_EQ(model.errorMessage(), "Backup source no longer exists on disk.");
    EXPECT_FALSE(model.diffResult());
    // The message is set before isComparing drops, so a listener to the last signal already finds
    // the outcome. "result" is missing because the result was unset before and stayed so.
    EXPECT_EQ(order, QStringList({"comparing", "error", "comparing"}));

    // Starting again clears the message at once; the pickers stay usable meanwhile and the
    // run keeps the versions it started with.
    model.setVersionA(older);
    model.compare();
    EXPECT_TRUE(model.isComparing());
    EXPECT_FALSE(model.errorMessage());
    // Had the run read the picker again, it would have ended with the message for a missing
    // folder. The four files that differ between older and newer show that it kept older.
    model.setVersionA(missing);
    waitForEnd(model);
    ASSERT_TRUE(model.diffResult());
    EXPECT_EQ(model.diffResult()->size(), 4);
}

TEST_F(ComparisonViewModelTest, ANonZeroStatusIsReportedWithItsCode)
{
    makeTwoVersions();
    // Ends with 12 whatever its arguments are. Both folders still exist, so there is no cause to
    // name and the message gives the code.
    const QString failing = tree.writeFile("failing-rsync", "#!/bin/sh\nexit 12\n");
    QFile::setPermissions(failing, QFile::permissions(failing) | QFile::ExeOwner);
    ComparisonViewModel model({newer, older}, failing);
    model.compare();
    waitForEnd(model);
    EXPECT_EQ(model.errorMessage(), "rsync failed with exit code 12");
    EXPECT_FALSE(model.diffResult());
}

// The compared version goes (its drive unplugged, the folder moved) as rsync starts: the
// failure says so, with rsync's status and last line as its detail.
TEST_F(ComparisonViewModelTest, AVersionGoneDuringTheRunIsSaidByItsCause)
{
    makeTwoVersions();
    // Moves B away, then runs the real rsync on a path that no longer exists. The folder is still
    // there when compare() is called, so a check made before the start would not notice. The
    // single quotes keep a path with spaces in one piece.
    const QString vanishing =
        tree.writeFile("vanishing-rsync", "#!/bin/sh\nmv '" + QFile::encodeName(newer.url) + "' '" +
                                              QFile::encodeName(tree.path("moved")) + "'\nexec " +
                                              QByteArray(kSystemRsyncPath) + " \"$@\"\n");
    QFile::setPermissions(vanishing, QFile::permissions(vanishing) | QFile::ExeOwner);
    ComparisonViewModel model({newer, older}, vanishing);
    model.compare();
    waitForEnd(model);
    ASSERT_TRUE(model.errorMessage());
    EXPECT_TRUE(model.errorMessage()->startsWith(
        "The backup was removed or its drive disconnected. Reconnect the drive and try again. "
        "(rsync exit "))
        << model.errorMessage()->toStdString();
    EXPECT_FALSE(model.diffResult());
}

TEST_F(ComparisonViewModelTest, AProgramThatCannotStartEndsWithItsError)
{
    makeTwoVersions();
    // Nothing is written at this path, so no process comes up. The run must end all the same, with
    // isComparing() dropping and the message naming the program.
    ComparisonViewModel model({newer, older}, tree.path("no-such-rsync"));
    model.compare();
    waitForEnd(model);
    ASSERT_TRUE(model.errorMessage());
    EXPECT_TRUE(model.errorMessage()->contains("no-such-rsync"))
        << model.errorMessage()->toStdString();
    EXPECT_FALSE(model.diffResult());
}

TEST_F(ComparisonViewModelTest, AnUnreadableRsyncKeepsItsRawOutputInALog)
{
    makeTwoVersions();
    struct Case {
        const char *name;
        QByteArray versionScript;
    };
    // Both wrappers pass the comparison on to the real rsync. What differs is the answer to
    // --version: one announces 4.0.0, the other prints nothing and exits with 1.
    const Case cases[] = {
        {"unsupported", "echo 'rsync  version 4.0.0  protocol version 40'; exit 0"},
        {"undetected", "exit 1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString logs = tree.path(QString("state-%1").arg(c.name));
        // Covers the fixture's setting for one pass of the loop. With a folder shared by both
        // cases, the second pass could find two logs where exactly one is expected.
        ScopedEnv where("XDG_STATE_HOME", logs.toUtf8());
        ComparisonViewModel model({newer, older}, wrappedRsync(c.name, c.versionScript));
        model.compare();
        waitForEnd(model);
        EXPECT_FALSE(model.diffResult());

        const QStringList written =
            QDir(logs + "/Quillo/logs").entryList({"rsync-*.log"}, QDir::Files);
        ASSERT_EQ(written.size(), 1);
        const QString path = logs + "/Quillo/logs/" + written.first();
        EXPECT_EQ(model.errorMessage(), "rsync output parse failed — raw log saved to " + path);
        // The whole dry run ran first; its lines are joined without a final line feed.
        QFile log(path);
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(log.readAll());
        // The log keeps rsync's own change codes, then a tab and the path. fresh.m8s would be
        // created in A and Ünïcode ñame.m8s deleted from it, which matches added and deleted in a
        // parsed list.
        EXPECT_TRUE(text.contains(">f+++++++++\tSongs/fresh.m8s"));
        EXPECT_TRUE(text.contains("*deleting  \tSongs/Ünïcode ñame.m8s"));
        EXPECT_FALSE(text.endsWith('\n'));
    }

    // A log folder that cannot be made: below a plain file.
    tree.writeFile("blocked", "a file");
    ScopedEnv blocked("XDG_STATE_HOME", tree.path("blocked").toUtf8());
    ComparisonViewModel model({newer, older}, wrappedRsync("odd", "exit 1"));
    model.compare();
    waitForEnd(model);
    EXPECT_EQ(model.errorMessage(), "rsync output parse failed — could not save diagnostic log");
    EXPECT_FALSE(model.diffResult());
}

TEST_F(ComparisonViewModelTest, AModelGoneBeforeTheEndDropsTheOutcome)
{
    makeTwoVersions();
    auto model = std::make_unique<ComparisonViewModel>(QList{newer, older}, kSystemRsyncPath);
    model->compare();
    model.reset();
    // The worker has to finish first; the event loop then handles whatever it queued, which is
    // when an outcome could reach the deleted model. In the other order the events might be
    // handled before there were any.
    ASSERT_TRUE(ModelWorkers::waitForProcessIdle(std::chrono::milliseconds(test::kEventWaitMs)));
    QCoreApplication::processEvents();
    // Nothing to observe but the absence of a crash (the sanitizers watch the rest).
    SUCCEED();
}

TEST_F(ComparisonViewModelTest, AModelGoneMidRunStopsRsyncWithoutWaitingForIt)
{
    // As in the application: a dying model does not wait for its tasks.
    ModelWorkers::setWaitOnDestructionForTests(false);
    // Restores the setting on each way out, a failed ASSERT included. It is declared before model,
    // so on such an early return the model is destroyed while waiting is still off and does not
    // block on the endless program.
    const auto restoreWaiting =
        qScopeGuard([] { ModelWorkers::setWaitOnDestructionForTests(true); });
    makeTwoVersions();
    // An rsync that never ends on its own.
    const QString endless = tree.writeFile("endless", "#!/bin/sh\nexec tail -f /dev/null\n");
    QFile::setPermissions(endless, QFile::permissions(endless) | QFile::ExeOwner);
    auto model = std::make_unique<ComparisonViewModel>(QList{newer, older}, endless);
    model->compare();
    // Without this the model could go before the process is up, and the test would not show that a
    // running one is stopped.
    ASSERT_TRUE(waitUntil([] { return ProcessRunner::shared().runningCount() == 1; }));

    model.reset();
    // The program does not end by itself, so getting idle within the time limit means that
    // destroying the model stopped it.
    EXPECT_TRUE(ModelWorkers::waitForProcessIdle(std::chrono::milliseconds(test::kEventWaitMs)));
    EXPECT_EQ(ProcessRunner::shared().runningCount(), 0u);
}

} // namespace
} // namespace quillo
