#include "core/ProcessRunner.h"
#include "edits/StagingWorkFolder.h"
#include "edits/staging/EditStagingService.h"
#include "support/ChildKill.h"
#include "support/ScopedEnv.h"
#include "support/Wait.h"

#include <QDateTime>

#include "EditStagingFixture.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <thread>
#include <unistd.h>

namespace quillo {
namespace {

const char *const kStagingKillRoot = "QUILLO_EDIT_STAGING_KILL_ROOT";
const char *const kStagingKillStep = "QUILLO_EDIT_STAGING_KILL_STEP";
const char *const kStagingKillEdit = "QUILLO_EDIT_STAGING_KILL_EDIT";
// Less than the render's 20 s of 16-bit stereo at 48 kHz.
constexpr qint64 kRenderKillBytes = 1024 * 1024;

// The parent's tree as the child sees it: the long sample of the backup replaced by a full
// render, or the pending trim of it reworked.
struct KillTree {
    QString root;
    QString base() const { return root + "/Backups"; }
    QString version() const { return base() + u'/' + test::kEditSet + u'/' + test::kEditVersion; }
    QString longSample() const { return version() + "/Samples/long.wav"; }
    QString setEditsFolder() const { return base() + "/.edits/" + test::kEditSet; }

    EditStagingService::Request overwrite() const
    {
        EditStagingService::Request r;
        r.source = longSample();
        r.range = {0, 20};
        r.originalDuration = 20;
        r.mode = EditMode::overwrite;
        r.sourceVersionFolder = test::kEditVersion;
        r.sourceRelativePath = QStringLiteral("/Samples/long.wav");
        r.targetRelativePath = r.sourceRelativePath;
        r.backupRootName = test::kEditSet;
        r.affectedSongs = {QStringLiteral("/Songs/A.m8s")};
        r.dither = false;
        r.newestVersionURL = version();
        return r;
    }

    EditStagingService::Request trim(const QUuid &replacing = {}) const
    {
        EditStagingService::Request r = overwrite();
        r.mode = EditMode::saveAsNew;
        r.affectedSongs.clear();
        r.targetRelativePath = QStringLiteral("/Samples/long_trim.wav");
        if (!replacing.isNull()) {
            r.replacingEditID = replacing;
        } else {
            r.range = {0, 0.5};
        }
        return r;
    }

    QStringList workFiles() const
    {
        QStringList files;
        QDirIterator it(setEditsFolder(), {QStringLiteral(".work-*")}, QDir::Dirs | QDir::Hidden);
        while (it.hasNext())
            files << QDir(it.next()).entryList(QDir::Files | QDir::Hidden);
        return files;
    }
};

} // namespace

// The child: stages over the parent's tree and kills itself with SIGKILL at the given step.
// Runs only when the kill test starts it.
class EditStagingKillChild : public test::EditStagingFixture
{
};

TEST_F(EditStagingKillChild, Run)
{
    if (!qEnvironmentVariableIsSet(kStagingKillRoot))
        GTEST_SKIP() << "runs only as the kill test's child";
    const KillTree there{qEnvironmentVariable(kStagingKillRoot)};
    const QString step = qEnvironmentVariable(kStagingKillStep);
    EditManifestStore parents(there.base(), [&] {
        if (step.endsWith(u"Write"))
            ::kill(::getpid(), SIGKILL);
    });
    // In the render: its output is the only file this child writes beyond a mebibyte.
    if (step == u"render")
        test::killInsideWriteBeyond(kRenderKillBytes);
    // Rendered: another store of this process holds the set's lock (all stores of a process
    // share it) in a write of its own, so the staging stops at the store's first step with its
    // finished render in the work folder until the kill.
    std::atomic<bool> holding = false;
    std::jthread holder;
    if (step == u"rendered") {
        holder = std::jthread([&] {
            const EditManifestStore lockHolder(there.base(), [&] {
                holding = true;
                ASSERT_TRUE(test::waitUntil([&] {
                    const QStringList files = there.workFiles();
                    return std::any_of(files.cbegin(), files.cend(), [](const QString &file) {
                        return file.startsWith(u"m8-edit-");
                    });
                })) << "no finished render in the work folder";
                ::kill(::getpid(), SIGKILL);
            });
            EXPECT_NO_THROW(lockHolder.saveManifest(lockHolder.loadManifest(test::kEditSet)));
        });
        ASSERT_TRUE(test::waitUntil([&] { return holding.load(); }));
    }
    try {
        EditStagingService::stage(
            step == u"replaceWrite"
                ? there.trim(QUuid::fromString(qEnvironmentVariable(kStagingKillEdit)))
                : there.overwrite(),
            parents);
    } catch (const std::exception &error) {
        ADD_FAILURE() << error.what();
    }
    if (step == u"saved")
        ::kill(::getpid(), SIGKILL);
    ADD_FAILURE() << "the step was never reached";
}

namespace {

class EditStagingKillTest : public test::EditStagingFixture,
                            public ::testing::WithParamInterface<const char *>
{
};

INSTANTIATE_TEST_SUITE_P(Steps, EditStagingKillTest,
                         ::testing::Values("render", "rendered", "beforeManifestWrite",
                                           "replaceWrite", "saved"),
                         [](const auto &step) { return std::string(step.param); });

TEST_P(EditStagingKillTest, AKilledStagingLeavesALoadableManifestWithAFileForEachEdit)
{
    const KillTree here{tree.root()};
    wav(here.longSample(), 48000 * 20, 48000, 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    const QString firstStaged = EditStagingService::stage(here.trim(), store);
    const EditEntry first = store.pendingEdits(test::kEditSet).at(0);
    const QString step = QString::fromLatin1(GetParam());

    int status = -1;
    {
        test::ScopedEnv root(kStagingKillRoot, QFile::encodeName(tree.root()));
        const test::ChildTemp temp(tree.root());
        test::ScopedEnv stepName(kStagingKillStep, step.toUtf8());
        test::ScopedEnv edit(kStagingKillEdit, first.id.toString().toUtf8());
        status = ProcessRunner::shared()
                     .run(QFile::symLinkTarget("/proc/self/exe"),
                          {"--gtest_filter=EditStagingKillChild.Run"})
                     .status;
    }
    ASSERT_EQ(status, SIGKILL);

    // The next launch's clean-up, as if it started a while later.
    StagingWorkFolder::removeOrphans(here.setEditsFolder());
    store.cleanupOrphanedStagedFiles(test::kEditSet, QDateTime::currentDateTimeUtc().addSecs(10));

    const QList<EditEntry> edits = store.pendingEdits(test::kEditSet);
    QStringList named;
    for (const EditEntry &edit : edits) {
        named << edit.stagedFileName;
        EXPECT_TRUE(QFileInfo::exists(store.stagedFileURL(edit, test::kEditSet)))
            << edit.stagedFileName.toStdString();
    }
    named.sort();
    QStringList staged = stagedFiles();
    staged.sort();
    EXPECT_EQ(staged, named);
    EXPECT_TRUE(strayFiles().isEmpty()) << strayFiles().join(", ").toStdString();

    const bool saved = step == u"saved";
    if (step == u"replaceWrite") {
        // The rework is the old edit or the new one, never both or neither.
        ASSERT_EQ(edits.size(), 1);
        EXPECT_EQ(edits[0].targetRelativePath, "/Samples/long_trim.wav");
        if (edits[0].id == first.id) {
            EXPECT_TRUE(QFileInfo::exists(firstStaged));
        }
    } else {
        ASSERT_EQ(edits.size(), saved ? 2 : 1);
        EXPECT_EQ(edits[0].id, first.id);
        if (saved) {
            EXPECT_EQ(edits[1].mode, EditMode::overwrite);
        }
    }
}

} // namespace
} // namespace quillo
