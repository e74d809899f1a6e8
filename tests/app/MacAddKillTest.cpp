/*
 * Checks that adding files to a backup set survives the process being killed at any of several
 * points. The parameterised test builds a file tree and runs its own executable again as a child,
 * passing the root and the kill step through two environment variables. The child adds the files
 * and sends itself SIGKILL at that step. The parent then opens the manifest from disk with a new
 * store, compares staged files with fresh renders, runs the launch clean-up and looks for
 * leftovers. Folder layout and set name must agree between the two processes.
 */
#include "app/EditManifestStoreBox.h"
#include "app/LaunchCleanup.h"
#include "browse/MacAddFixture.h"
#include "browse/MacAddService.h"
#include "core/AppSettings.h"
#include "core/ProcessRunner.h"
#include "support/ChildKill.h"
#include "support/ScopedEnv.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>

#include <gtest/gtest.h>
#include <sys/inotify.h>

#include <csignal>
#include <thread>
#include <unistd.h>

namespace quillo {
namespace {

const char *const kRootVariable = "QUILLO_ADD_KILL_ROOT";
const char *const kStepVariable = "QUILLO_ADD_KILL_STEP";
// More than one batch: the cases below expect 50 edits from the first and 60 once the other 10 are
// saved, so a kill can fall before, between and after the saves.
constexpr int kFiles = 60;

MacAddService::Context contextFor(EditManifestStore &store)
{
    MacAddService::Context context;
    context.store = &store;
    context.backupRootName = test::kSet;
    context.folderID = QUuid::fromString(QStringLiteral("{7B0C3A9E-5D21-4F8B-9E6A-1C2D3E4F5A6B}"));
    // The parent compares staged files by hash with a second render, so rendering has to give the
    // same bytes each time.
    context.dither = false;
    return context;
}

// A file that can't be opened gives an empty array, which differs from any real hash, even that of
// an empty file.
QByteArray fileHash(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Kills this process at the first file moved into `folder`.
void killAtFirstMoveInto(const QString &folder)
{
    const int fd = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(fd, 0);
    // The watch needs an existing folder, so the parent makes it beforehand. Adding it before the
    // thread starts means an early move waits in the queue instead of being missed.
    ASSERT_GE(::inotify_add_watch(fd, QFile::encodeName(folder).constData(), IN_MOVED_TO), 0);
    // The read blocks until a move is reported. The thread is detached because the add goes on
    // meanwhile, and it takes fd by value because this function returns first.
    std::thread([fd] {
        char buffer[4096];
        if (::read(fd, buffer, sizeof buffer) > 0)
            ::kill(::getpid(), SIGKILL);
    }).detach();
}

} // namespace

// The child: scans, plans and adds the files under the given root and kills itself with
// SIGKILL at the given occurrence of a step. Runs only when the kill test starts it.
TEST(MacAddKillChild, Run)
{
    if (!qEnvironmentVariableIsSet(kRootVariable))
        GTEST_SKIP() << "runs only as the kill test's child";
    const QString root = qEnvironmentVariable(kRootVariable);
    // "handled:10" becomes the name "handled" and the count 10.
    const QStringList target = qEnvironmentVariable(kStepVariable).split(u':');
    ASSERT_EQ(target.size(), 2);
    QHash<QString, int> seen;
    const auto reached = [&](const QString &name) {
        // Occurrences count from 1, and only calls with the target's name are counted:
        // "handled:10" kills inside the tenth "handled" call.
        if (name == target[0] && ++seen[name] == target[1].toInt())
            ::kill(::getpid(), SIGKILL);
    };
    const bool betweenMoves = target[0] == "betweenMoves";
    EditManifestStore store(root + "/Backups", [&] {
        reached("beforeManifestWrite");
        // The first batch is not saved before the watcher's kill, however late that comes.
        if (betweenMoves)
            test::waitToBeKilled();
    });
    if (betweenMoves)
        killAtFirstMoveInto(root + "/Backups/.edits/" + test::kSet + "/staged");
    const QList<MacAddService::File> rows = test::planFolder(root + "/Music", "/Samples");
    ASSERT_EQ(rows.size(), kFiles);
    MacAddService::add(
        rows, contextFor(store),
        [&] {
            reached("workFolderMade");
            return false;
        },
        [&](int) { reached("handled"); });
    // Comes after add has returned, so the parent expects all 60 edits here.
    reached("end");
    ADD_FAILURE() << "the step was never reached";
}

// 60 files added by a process killed at each step: the manifest loads with the edits of the
// batches saved before, each holding its render; the launch clean-up leaves no work folder
// and no orphan; the source files are as they were.
class MacAddKillTest : public ::testing::TestWithParam<std::tuple<const char *, int, int>>
{
};

// Each tuple holds the step, its occurrence and the edits expected in the manifest. The second
// manifest write is killed before it happens, so the 50 of the first remain. The 0 of betweenMoves
// is not compared, as that case has its own check.
INSTANTIATE_TEST_SUITE_P(
    Steps, MacAddKillTest,
    ::testing::Values(std::tuple("workFolderMade", 1, 0), std::tuple("handled", 10, 0),
                      std::tuple("betweenMoves", 1, 0), std::tuple("beforeManifestWrite", 1, 0),
                      std::tuple("beforeManifestWrite", 2, 50), std::tuple("handled", 50, 50),
                      std::tuple("end", 1, kFiles)),
    [](const auto &test) {
        // The occurrence is part of the name because steps repeat, and gtest needs unique names:
        // handled10 and handled50.
        return std::string(std::get<0>(test.param)) + std::to_string(std::get<1>(test.param));
    });

TEST_P(MacAddKillTest, AKilledRunLosesAndHalfWritesNothing)
{
    const auto [step, occurrence, saved] = GetParam();
    test::TestTree tree;
    QHash<QString, QByteArray> sources;
    for (const QString &path : test::writeMusic(tree, kFiles, 4800))
        sources.insert(path, fileHash(path));
    ASSERT_EQ(sources.size(), kFiles);
    QSettings defaults(tree.path("Quillo.conf"), QSettings::IniFormat);
    AppSettings settings(defaults);
    settings.setBackupBaseDirPath(tree.mkdir("Backups"));
    tree.mkdir(QStringLiteral("Backups/") + test::kSet);
    tree.mkdir(QStringLiteral("Backups/.edits/") + test::kSet + "/staged");

    int status = -1;
    {
        test::ScopedEnv rootAt(kRootVariable, QFile::encodeName(tree.root()));
        const test::ChildTemp temp(tree.root());
        test::ScopedEnv stepAt(kStepVariable,
                               QByteArray(step) + ':' + QByteArray::number(occurrence));
        status =
            ProcessRunner::shared()
                .run(QFile::symLinkTarget("/proc/self/exe"), {"--gtest_filter=MacAddKillChild.Run"})
                .status;
    }
    // A child that skips exits with 0 and one with a failed check exits with 1, so this passes
    // only if the kill really happened.
    ASSERT_EQ(status, SIGKILL);

    const auto store = std::make_shared<EditManifestStore>(settings.backupBaseURL());
    ASSERT_NO_THROW(store->loadManifest(test::kSet));
    const QList<EditEntry> pending = store->pendingEdits(test::kSet);
    if (QByteArray(step) == "betweenMoves")
        EXPECT_TRUE(pending.isEmpty() || pending.size() == 50) << pending.size();
    else
        EXPECT_EQ(pending.size(), saved);

    // Each staged file is what staging its source gives now.
    QSet<QString> stagedNames;
    for (const EditEntry &entry : pending) {
        stagedNames.insert(entry.stagedFileName);
        MacAddService::Item item{entry.sourceOrigin->macPath, {}, 0};
        // Written outside Backups, so these renders don't show up in the staged folder listed
        // below.
        const QString fresh = tree.path("fresh-" + entry.stagedFileName);
        MacAddService::stageFile(item, {MacAddService::Handling::Kind::convert, false, {}}, false,
                                 fresh);
        EXPECT_EQ(fileHash(store->stagedFileURL(entry, test::kSet)), fileHash(fresh))
            << entry.targetRelativePath.toStdString();
    }

    EditManifestStoreBox box(store);
    LaunchCleanup cleanup(settings, box);
    // Made before the start so that the signal can't be missed.
    QSignalSpy finished(&cleanup, &LaunchCleanup::finished);
    testing::internal::CaptureStdout();
    // A time one minute ahead, so everything the child left is older than it.
    cleanup.startAsOf(QDateTime::currentDateTimeUtc().addSecs(60));
    EXPECT_TRUE(test::waitUntil([&] { return !finished.isEmpty(); }));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    const QString setEdits = settings.backupBaseURL() + "/.edits/" + test::kSet;
    // QDir leaves out names that begin with a dot unless Hidden is given; without it this would
    // pass with work folders still there.
    EXPECT_TRUE(QDir(setEdits).entryList({".work-*"}, QDir::Dirs | QDir::Hidden).isEmpty());
    const QStringList staged =
        QDir(setEdits + "/staged").entryList(QDir::Files | QDir::Hidden | QDir::System);
    // Equality covers both directions: a file without an edit is an orphan, and an edit without a
    // file has lost its render.
    EXPECT_EQ(QSet<QString>(staged.begin(), staged.end()), stagedNames);
    for (auto source = sources.cbegin(); source != sources.cend(); ++source)
        EXPECT_EQ(fileHash(source.key()), source.value()) << source.key().toStdString();
}

} // namespace quillo
