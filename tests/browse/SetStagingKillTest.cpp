/*
 * Kills a staging run at chosen steps and checks what it leaves on disk. The parent writes the
 * sources and starts this same binary as a child, which plans and stages members over the parent's
 * tree until it sends itself SIGKILL. The parent then compares each saved edit's staged file with
 * a fresh render and runs the clean-up. Both sides build their members with the same helpers, so
 * the parent can work out what the child planned.
 */
#include "browse/SetStagingService.h"
#include "core/ProcessRunner.h"
#include "edits/StagingWorkFolder.h"
#include "support/ChildKill.h"
#include "support/ScopedEnv.h"

#include "SetStagingFixture.h"

#include <csignal>
#include <unistd.h>

namespace quillo {
namespace {

const char *const kKillRootVariable = "QUILLO_SET_STAGING_KILL_ROOT";
const char *const kKillStepVariable = "QUILLO_SET_STAGING_KILL_STEP";
// More than the 50 edits that are saved at progress:50, so that run dies with ten members still to
// do.
constexpr int kKillMembers = 60;

// Four sources, a card-format copy and three that are converted, each used by many members.
QStringList killSources(const QString &root)
{
    return {root + "/mac/copy.wav", root + "/mac/float.wav", root + "/mac/stereo.aiff",
            root + "/mac/slow.wav"};
}

class SetStagingKillFixture : public test::SetStagingFixture
{
protected:
    void writeSources()
    {
        wav("mac/copy.wav", 2000);
        wav("mac/float.wav", 2000, 44100, 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        wav("mac/stereo.aiff", 2000, 44100, 2, SF_FORMAT_AIFF | SF_FORMAT_PCM_24);
        wav("mac/slow.wav", 2000, 22050);
    }

    // The root is a parameter because the child has a fixture tree of its own but has to work on
    // the parent's.
    QList<SetStagingService::Item> killMembers(const QString &root)
    {
        const QStringList sources = killSources(root);
        QList<SetStagingService::Item> members;
        // Members take the four sources in turn, 15 each: m0 and m4 use copy.wav, m5 uses
        // float.wav. Ids are new on each call, so only names match between parent and child.
        for (int i = 0; i < kKillMembers; ++i)
            members << macMember("m" + QString::number(i) + ".wav", sources[i % sources.size()]);
        return members;
    }
};

} // namespace

// The child: plans and stages the members over the parent's tree and kills itself with SIGKILL
// once the given step is reached. Runs only when the kill test starts it.
class SetStagingKillChild : public SetStagingKillFixture
{
};

TEST_F(SetStagingKillChild, Run)
{
    if (!qEnvironmentVariableIsSet(kKillRootVariable))
        GTEST_SKIP() << "runs only as the kill test's child";
    const QString root = qEnvironmentVariable(kKillRootVariable);
    // Splits "progress:3" into a name and a number. The number is read only for progress.
    const QStringList step = qEnvironmentVariable(kKillStepVariable).split(u':');
    ASSERT_EQ(step.size(), 2);
    EditManifestStore parents(root + "/Backups", [&] {
        // Nothing can catch SIGKILL, so no destructor or clean-up runs, just as in a sudden end of
        // the program.
        if (step[0] == u"beforeManifestWrite")
            ::kill(::getpid(), SIGKILL);
    });
    // Built by hand because context() would point at the child's own tree and store.
    SetStagingService::Context there{
        &parents, test::kStagingSet, folderID,
        root + "/Backups/" + test::kStagingSet + u'/' + test::kStagingVersion, false};
    const QList<SetStagingService::Row> rows =
        SetStagingService::plan(killMembers(root), "/Samples/Kill", there, {});
    SetStagingService::stage(rows, false, there,
                             [&](int done) {
                                 if (step[0] == u"progress" && done == step[1].toInt())
                                     ::kill(::getpid(), SIGKILL);
                             },
                             {});
    ADD_FAILURE() << "the step was never reached";
}

namespace {

class SetStagingKillTest : public SetStagingKillFixture,
                           public ::testing::WithParamInterface<const char *>
{
};

// After a row was staged (its batch not saved), while the first batch is saved, and after it
// was saved.
INSTANTIATE_TEST_SUITE_P(
    Steps, SetStagingKillTest,
    ::testing::Values("progress:3", "beforeManifestWrite:1", "progress:50"), [](const auto &step) {
        // Test names may hold only letters, digits and underscores, so "progress:3" becomes
        // "progress_3".
        return QString::fromLatin1(step.param).replace(u':', u'_').toStdString();
    });

TEST_P(SetStagingKillTest, AKilledRunLeavesLoadableEditsWithTheirRendersAndNoWorkFolder)
{
    writeSources();
    const QStringList sources = killSources(tree.root());
    QList<QByteArray> before;
    for (const QString &source : sources)
        before << bytesOf(source);

    int status = -1;
    {
        test::ScopedEnv root(kKillRootVariable, QFile::encodeName(tree.root()));
        const test::ChildTemp temp(tree.root());
        test::ScopedEnv step(kKillStepVariable, QByteArray(GetParam()));
        status = ProcessRunner::shared()
                     .run(QFile::symLinkTarget("/proc/self/exe"),
                          {"--gtest_filter=SetStagingKillChild.Run"})
                     .status;
    }
    ASSERT_EQ(status, SIGKILL);

    // What a run with the same plan would have written, for each member's name.
    QHash<QString, QByteArray> renders;
    const QList<SetStagingService::Row> rows =
        SetStagingService::plan(killMembers(tree.root()), "/Samples/Kill", context(), {});
    const bool saved = QString::fromLatin1(GetParam()) == u"progress:50";
    const QList<EditEntry> edits = store.pendingEdits(test::kStagingSet);
    // Only progress:50 comes after a save. At the other two steps files may be staged, but no edit
    // refers to them yet.
    EXPECT_EQ(edits.size(), saved ? 50 : 0);
    for (const EditEntry &edit : edits) {
        // Takes the last part of the path: "/Samples/Kill/m7.wav" gives "m7.wav".
        const QString name = edit.targetRelativePath.section(u'/', -1);
        const auto row = std::find_if(rows.cbegin(), rows.cend(), [&](const auto &candidate) {
            return candidate.item.name == name;
        });
        ASSERT_NE(row, rows.cend()) << name.toStdString();
        const QString expected = tree.mkdir("expected") + u'/' + name;
        // Renders the member again from its source with the handling the plan chose, so the bytes
        // can be compared exactly.
        MacAddService::stageFile(
            MacAddService::Item{*row->item.url, QFileInfo(*row->item.url).fileName(), 0},
            *row->handling, false, expected);
        EXPECT_EQ(bytesOf(store.stagedFileURL(edit, test::kStagingSet)), bytesOf(expected))
            << name.toStdString();
    }

    // The next launch's clean-up, as if it started a while later.
    EXPECT_EQ(workFolders().size(), 1);
    StagingWorkFolder::removeOrphans(setEditsFolder());
    EXPECT_TRUE(workFolders().isEmpty());
    store.cleanupOrphanedStagedFiles(test::kStagingSet,
                                     QDateTime::currentDateTimeUtc().addSecs(10));
    const QStringList staged = QDir(setEditsFolder() + "/staged").entryList(QDir::Files);
    // Files without a saved edit are gone, and those with one stay: none are left after the first
    // two steps, 50 after progress:50.
    EXPECT_EQ(staged.size(), edits.size()) << staged.join(", ").toStdString();
    // Neither the killed run nor the clean-up may touch the user's own files.
    for (qsizetype i = 0; i < sources.size(); ++i)
        EXPECT_EQ(bytesOf(sources[i]), before[i]) << sources[i].toStdString();
}

} // namespace
} // namespace quillo
