#include "support/ChildKill.h"
#include "support/ScopedEnv.h"
#include "support/SmallExt4Drive.h"

#include <QDirIterator>

#include "ApplyFixture.h"

#include <csignal>
#include <unistd.h>

namespace quillo {
namespace {

using test::ApplyFixture;
using test::kSet;
using test::pattern;

constexpr qint64 kBig = 64 * 1024 * 1024;
const char *const kRootVariable = "QUILLO_APPLY_KILL_ROOT";
const char *const kStepVariable = "QUILLO_APPLY_KILL_STEP";
const QString kBeforeManifestWrite = QStringLiteral("beforeManifestWrite");
// A point that is no step: the first write of a file beyond the given size.
const QString kWriteBeyond = QStringLiteral("writeBeyond");

const QByteArray &bigOld()
{
    static const QByteArray bytes = pattern(kBig, 'a');
    return bytes;
}

const QByteArray &bigNew()
{
    static const QByteArray bytes = pattern(kBig, 'b');
    return bytes;
}

// The three pending edits, applied over the tree at `root` with the standard checks.
void applyAll(ApplyFixture &fixture)
{
    const QList<EditEntry> edits = fixture.store->pendingEdits(kSet);
    EditApplier::Request request = fixture.request(edits);
    for (const EditEntry &edit : edits)
        request.decisions.insert(edit.id, OverwriteDecision::keepCopyAndReplace);
    fixture.apply(request);
}

} // namespace

// The child: applies the pending edits under the given root and kills itself with SIGKILL at
// the given occurrence of a step. Runs only when the kill test starts it.
TEST(EditApplierKillChild, Run)
{
    if (!qEnvironmentVariableIsSet(kRootVariable))
        GTEST_SKIP() << "runs only as the kill test's child";
    const QString root = qEnvironmentVariable(kRootVariable);
    const QStringList target = qEnvironmentVariable(kStepVariable).split(u':');
    ASSERT_EQ(target.size(), 2);
    int seen = 0;
    const auto reached = [&](const QString &name) {
        if (name == target[0] && ++seen == target[1].toInt())
            ::kill(::getpid(), SIGKILL);
    };
    if (target[0] == kWriteBeyond)
        test::killInsideWriteBeyond(target[1].toLongLong());
    ApplyFixture fixture([&] { reached(kBeforeManifestWrite); });
    // The fixture made its own tree; this run works on the parent's.
    fixture.store = std::make_shared<EditManifestStore>(root + "/Backups",
                                                        [&] { reached(kBeforeManifestWrite); });
    fixture.card = root + "/card";
    fixture.setFolderURL = root + "/Backups/" + kSet;
    const QList<EditEntry> edits = fixture.store->pendingEdits(kSet);
    EditApplier::Request request = fixture.request(edits);
    for (const EditEntry &edit : edits)
        request.decisions.insert(edit.id, OverwriteDecision::keepCopyAndReplace);
    request.afterStep = [&](EditApplier::Step step) { reached(test::stepName(step)); };
    // A kill inside a write reaches the rsync that writes too; the run dies with it.
    request.dependencies.run = [run = request.dependencies.run, &target](
                                   const QString &program, const QStringList &arguments,
                                   const EditApplier::LineHandler &onLine, std::stop_token stop) {
        const qint32 status = run(program, arguments, onLine, std::move(stop));
        if (status != 0 && target[0] == kWriteBeyond)
            ::kill(::getpid(), SIGKILL);
        return status;
    };
    fixture.apply(request);
    ADD_FAILURE() << "the step was never reached";
}

// A save-as-new, an overwrite and a kept-copy overwrite of 64 MiB, the applying process
// killed at each step of each edit: every card file holds its old or its new bytes, the
// manifest loads, and a fresh run applies everything once and leaves no marker.
// Each step with the number of edits that pass it; one test per step, so they can run side by
// side.
class EditApplierKillTest : public ::testing::TestWithParam<std::pair<const char *, int>>
{
};

INSTANTIATE_TEST_SUITE_P(Steps, EditApplierKillTest,
                         ::testing::Values(std::pair("markerWritten", 1),
                                           std::pair("keptFolderMade", 1),
                                           std::pair("rsyncProgress", 3), std::pair("rsyncDone", 3),
                                           std::pair("beforeManifestWrite", 3),
                                           std::pair("verified", 3), std::pair("markedApplied", 3)),
                         [](const auto &test) { return std::string(test.param.first); });

TEST_P(EditApplierKillTest, AKillAtTheStepLeavesOldOrNewBytesAndTheNextRunFinishes)
{
    const QString step = QString::fromLatin1(GetParam().first);
    const int count = GetParam().second;
    {
        for (int occurrence = 1; occurrence <= count; ++occurrence) {
            const QString where = step + u':' + QString::number(occurrence);
            SCOPED_TRACE(where.toStdString());
            ApplyFixture fixture;
            test::stageKillScene(fixture, bigOld(), bigNew());
            ASSERT_EQ(test::runKilledChild(fixture, kRootVariable, kStepVariable, where,
                                           "EditApplierKillChild.Run"),
                      SIGKILL);
            test::expectOldOrNew(fixture, bigOld(), bigNew());
            applyAll(fixture);
            test::expectAppliedOnce(fixture, bigOld(), bigNew());
        }
    }
}

} // namespace quillo

namespace quillo {

// The applying process killed inside the write of a kept copy (16 MiB of the card's file, cut
// at 8 MiB) onto a backup drive of its own: no kept file holds part of the card's bytes, and
// the next run leaves one whole kept copy and nothing of the cut one.
TEST(EditApplierKeptCopyKillTest, AKeptCopyIsWholeOrAbsentAndTheNextRunLeavesOne)
{
    if (const QString reason = test::SmallExt4Drive::unavailableReason(); !reason.isEmpty())
        GTEST_SKIP() << reason.toStdString();
    const QByteArray bigOld = pattern(16 * 1024 * 1024, 'k');
    const QByteArray bigNew = pattern(1024 * 1024, 'n');
    ApplyFixture fixture;
    const test::SmallExt4Drive drive(fixture.tree.path("backups.img"), fixture.tree.path("Backups"),
                                     128 * 1024 * 1024);
    ASSERT_TRUE(drive.ok());
    fixture.store = std::make_shared<EditManifestStore>(fixture.tree.path("Backups"));
    ASSERT_TRUE(QDir().mkpath(fixture.setFolderURL));
    test::stageKillScene(fixture, bigOld, bigNew);
    ASSERT_EQ(test::runKilledChild(fixture, kRootVariable, kStepVariable,
                                   kWriteBeyond + QStringLiteral(":8388608"),
                                   "EditApplierKillChild.Run"),
              SIGKILL);
    test::expectOldOrNew(fixture, bigOld, bigNew);
    QDirIterator files(fixture.setFolderURL + "/Replaced", QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile kept(files.next());
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_TRUE(kept.readAll() == bigOld) << kept.fileName().toStdString() << " holds part";
    }

    applyAll(fixture);
    test::expectAppliedOnce(fixture, bigOld, bigNew);
}

} // namespace quillo

namespace quillo {

// An edit whose kept copy was cut off by a kill (as above) and which is then discarded: the
// next apply of the set, of another edit, leaves nothing of the cut copy in Replaced/.
TEST(EditApplierKeptCopyKillTest, TheNextApplyOfTheSetClearsADiscardedEditsCutOffCopy)
{
    if (const QString reason = test::SmallExt4Drive::unavailableReason(); !reason.isEmpty())
        GTEST_SKIP() << reason.toStdString();
    const QByteArray bigOld = pattern(16 * 1024 * 1024, 'k');
    ApplyFixture fixture;
    const test::SmallExt4Drive drive(fixture.tree.path("backups.img"), fixture.tree.path("Backups"),
                                     128 * 1024 * 1024);
    ASSERT_TRUE(drive.ok());
    fixture.store = std::make_shared<EditManifestStore>(fixture.tree.path("Backups"));
    ASSERT_TRUE(QDir().mkpath(fixture.setFolderURL));
    test::stageKillScene(fixture, bigOld, pattern(1024 * 1024, 'n'));
    ASSERT_EQ(test::runKilledChild(fixture, kRootVariable, kStepVariable,
                                   kWriteBeyond + QStringLiteral(":8388608"),
                                   "EditApplierKillChild.Run"),
              SIGKILL);
    const auto filesInReplaced = [&] {
        QStringList files;
        QDirIterator it(fixture.setFolderURL + "/Replaced", QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        return files;
    };
    ASSERT_FALSE(filesInReplaced().isEmpty()) << "the kill came before the kept copy";

    fixture.store->discardEdit(QUuid(test::kThird), kSet);
    const EditEntry other = fixture.saveAsNew(
        QStringLiteral("44444444-4444-4444-4444-444444444444"), "/Samples/other.wav", "other file");
    const test::ApplyFixture::Reports reports = fixture.apply(fixture.request({other}));
    ASSERT_FALSE(reports.isEmpty());
    EXPECT_EQ(reports.last().second.kind, ApplyProgress::Kind::done);
    EXPECT_EQ(filesInReplaced(), QStringList());
    EXPECT_TRUE(fixture.tree.read("card/Samples/big.wav") == bigOld);
}

} // namespace quillo
