#include "edits/apply/EditQueueViewModel.h"
#include "support/ScopedEnv.h"

#include <QDirIterator>
#include <QRegularExpression>

#include "ApplyFixture.h"
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace quillo {
namespace {

using test::ApplyFixture;
using test::kSet;
using test::kVolume;
using test::pattern;
using test::waitUntil;

constexpr qint64 kQueueBig = 8 * 1024 * 1024;
const char *const kQueueRootVariable = "QUILLO_QUEUE_KILL_ROOT";
const char *const kQueueStepVariable = "QUILLO_QUEUE_KILL_STEP";
// Points of a run that are no applier step.
const QString kReloadPoint = QStringLiteral("reload");
const QString kDiscardPoint = QStringLiteral("discard");

const QByteArray &queueBigOld()
{
    static const QByteArray bytes = pattern(kQueueBig, 'c');
    return bytes;
}

const QByteArray &queueBigNew()
{
    static const QByteArray bytes = pattern(kQueueBig, 'd');
    return bytes;
}

// A queue over the fixture's tree with its lock and real services.
std::unique_ptr<EditQueueViewModel> queueOver(ApplyFixture &fixture,
                                              EditQueueViewModel::Options options = {})
{
    options.dependencies = fixture.dependencies();
    options.lock = &fixture.lock;
    return std::make_unique<EditQueueViewModel>(
        fixture.store.get(), kSet,
        SDCard{fixture.card, QStringLiteral("M8"), kVolume, SDCard::Kind::m8}, fixture.card,
        QString::fromLatin1(kSystemRsyncPath), std::move(options));
}

bool reloadQueue(EditQueueViewModel &vm)
{
    bool done = false;
    vm.reload(true, [&done] { done = true; });
    return waitUntil([&done] { return done; }, 60000);
}

// Reloads, decides every changed file for a kept copy and applies the whole queue.
void applyQueue(EditQueueViewModel &vm)
{
    ASSERT_TRUE(reloadQueue(vm));
    for (const EditEntry &edit : vm.edits()) {
        if (vm.changedOnCardIDs().contains(edit.id))
            vm.keepCopyAndReplace(edit);
    }
    vm.apply();
    ASSERT_TRUE(waitUntil([&vm] { return !vm.isApplying(); }, 120000));
}

} // namespace

// The child: applies (or discards) the queue under the given root through the model and
// kills itself with SIGKILL at the given occurrence of a point. Runs only when the kill test
// starts it.
TEST(EditQueueKillChild, Run)
{
    if (!qEnvironmentVariableIsSet(kQueueRootVariable))
        GTEST_SKIP() << "runs only as the kill test's child";
    const QString root = qEnvironmentVariable(kQueueRootVariable);
    const QStringList target = qEnvironmentVariable(kQueueStepVariable).split(u':');
    ASSERT_EQ(target.size(), 2);
    int seen = 0;
    const auto reached = [&](const QString &name) {
        if (name == target[0] && ++seen == target[1].toInt())
            ::kill(::getpid(), SIGKILL);
    };
    ApplyFixture fixture;
    fixture.store = std::make_shared<EditManifestStore>(root + "/Backups");
    fixture.card = root + "/card";
    fixture.setFolderURL = root + "/Backups/" + kSet;
    EditQueueViewModel::Options options;
    options.afterStep = [&](EditApplier::Step step) { reached(test::stepName(step)); };
    options.accessDenied = [&](const QString &) {
        reached(kReloadPoint);
        return false;
    };
    options.afterDiscard = [&] { reached(kDiscardPoint); };
    auto vm = queueOver(fixture, std::move(options));
    if (target[0] == kDiscardPoint) {
        ASSERT_TRUE(reloadQueue(*vm));
        bool done = false;
        vm->discardAll([&] { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }, 60000));
    } else {
        applyQueue(*vm);
    }
    ADD_FAILURE() << "the point was never reached";
}

// An overwrite, a kept-copy overwrite and a save-as-new applied through the queue model, the
// process killed at each applier step of each edit, in the run's closing reload and between
// two discards: every card file holds its old or new bytes, rsync leaves no partial beside a
// target, the manifest loads, a new queue marks a finished copy for a retry, and one more run
// finishes every edit once.
class EditQueueKillTest : public ::testing::TestWithParam<std::pair<const char *, int>>
{
};

// Reloads: the first selects, the second opens the run, the third closes it.
INSTANTIATE_TEST_SUITE_P(Points, EditQueueKillTest,
                         ::testing::Values(std::pair("markerWritten", 1),
                                           std::pair("keptFolderMade", 1),
                                           std::pair("rsyncProgress", 3), std::pair("rsyncDone", 3),
                                           std::pair("verified", 3), std::pair("markedApplied", 3),
                                           std::pair("reload", 3), std::pair("discard", 1)),
                         [](const auto &test) { return std::string(test.param.first); });

TEST_P(EditQueueKillTest, AKillLeavesOldOrNewBytesAndOneMoreRunFinishesEachEditOnce)
{
    const QString point = QString::fromLatin1(GetParam().first);
    const int count = GetParam().second;
    const int first = point == kReloadPoint ? 3 : 1;
    for (int occurrence = first; occurrence <= count; ++occurrence) {
        const QString where = point + u':' + QString::number(occurrence);
        SCOPED_TRACE(where.toStdString());
        ApplyFixture fixture;
        test::stageKillScene(fixture, queueBigOld(), queueBigNew());
        ASSERT_EQ(test::runKilledChild(fixture, kQueueRootVariable, kQueueStepVariable, where,
                                       "EditQueueKillChild.Run"),
                  SIGKILL);
        test::expectOldOrNew(fixture, queueBigOld(), queueBigNew());
        const QRegularExpression partial(QStringLiteral("^\\..+\\.[A-Za-z0-9]{6}$"));
        for (const QString &name :
             QDir(fixture.card + "/Samples").entryList(QDir::Files | QDir::Hidden))
            EXPECT_FALSE(partial.match(name).hasMatch()) << name.toStdString();

        auto vm = queueOver(fixture);
        ASSERT_TRUE(reloadQueue(*vm));
        EXPECT_FALSE(vm->loadError());
        // A copy on the card whose status was not saved is offered for a retry.
        for (const QUuid &id : vm->recoverableCommitIDs())
            EXPECT_EQ(vm->perEditProgress().value(id),
                      ApplyProgress::failed(EditQueueViewModel::kRecoverableText));
        if (point == kDiscardPoint) {
            EXPECT_EQ(vm->edits().size(), 2);
            bool done = false;
            vm->discardAll([&] { done = true; });
            ASSERT_TRUE(waitUntil([&] { return done; }, 60000));
            EXPECT_TRUE(fixture.store->pendingEdits(kSet).isEmpty());
            continue;
        }

        applyQueue(*vm);
        EXPECT_TRUE(vm->edits().isEmpty());
        test::expectAppliedOnce(fixture, queueBigOld(), queueBigNew());
    }
}

} // namespace quillo
