// The preview and the run with the real rsync on real trees.
#include "backup/BackupVersionsInUse.h"
#include "backup/TransferError.h"
#include "cards/AccessProblem.h"
#include "core/Cancellation.h"
#include "core/ErrorText.h"
#include "core/FileOps.h"
#include "core/ModelWorkers.h"
#include "core/ProcessRunner.h"
#include "support/MountedCardImage.h"
#include "support/PulledRsync.h"

#include <QFileInfo>
#include <QScopeGuard>

#include "RestoreFixture.h"
#include <sys/stat.h>

#include <condition_variable>
#include <iostream>
#include <semaphore>
#include <unistd.h>

namespace quillo::test {
namespace {

using Kind = RestoreViewModel::Step::Kind;
using Mode = RestoreViewModel::RestoreMode;

// Dates are relative to now, so they can be placed before files the test has just written. For
// example, 5 hours gives -18,000 seconds; the LL factor keeps the product in 64 bits.
QDateTime hoursAgo(int hours)
{
    return QDateTime::currentDateTime().addSecs(-3600LL * hours);
}

// These tests drive whole restores from a prepared version onto a card folder and compare the
// files on both sides by name and content. Most go through the view model, replacing one service
// where a cancel, a pulled card or a refusal has to come at a chosen moment. After a run they also
// check that the card's lease and the version's in-use mark were given back.
class RestoreRunTest : public RestoreFixture
{
protected:
    void SetUp() override { makeM8Version(); }

    // Selects the top-level folder of that name (and leaves the others as they are).
    void setFolder(const QString &name, bool selected)
    {
        model().selection().setFolderAndChildren(name, selected);
    }

    // Toggling needs an id, while the tests know folders by name.
    QUuid folderID(const QString &name)
    {
        for (const FolderSelection &folder : model().selection().availableFolders())
            if (folder.name == name)
                return folder.id;
        // The ASSERT macros return without a value and cannot be used here. The failure is
        // recorded and the caller goes on with a null id.
        ADD_FAILURE() << "no folder " << name.toStdString();
        return {};
    }

    // Files on the card whose content differs from `before`, or that are new.
    static QStringList changedFiles(const Files &before, const Files &after)
    {
        // The result follows the iteration order of `after`, which the comparison with the
        // preview's list relies on. Files that have vanished from the card are not reported.
        QStringList changed;
        for (auto it = after.begin(); it != after.end(); ++it)
            if (!before.contains(it.key()) || before.value(it.key()) != it.value())
                changed.append(it.key());
        return changed;
    }
};

TEST_F(RestoreRunTest, FullRestoreCopiesTheVersionAndReportsSuccess)
{
    // This file has no counterpart in the version, so it shows what a restore does with files it
    // does not know.
    writeCardFile("Songs/extra.m8s", "only on the card");
    chooseVersion();
    RestoreViewModel &vm = model();
    restore();

    EXPECT_TRUE(vm.step().outcome->succeeded()) << outcomeText().toStdString();
    Files expected = versionFiles();
    expected.insert("Songs/extra.m8s", "only on the card"); // a restore never deletes
    EXPECT_EQ(filesIn(card.mountPath), expected);
    EXPECT_TRUE(vm.run().keptNewerOnCard().isEmpty());
    EXPECT_FALSE(vm.run().restoredNothing());
    EXPECT_FALSE(vm.run().runningSince().has_value());
    // The lease on the card and the mark on the version are separate holds, and both must be gone
    // once the run has ended.
    EXPECT_TRUE(lock.activeVolumeUUIDs().isEmpty());
    EXPECT_TRUE(BackupVersionsInUse::shared().snapshot().isEmpty());
    EXPECT_EQ(identityChecks, 2); // before and after copying
    // rsync's file lines reached the log; its progress lines did not.
    EXPECT_TRUE(vm.run().logLines().contains(">f+++++++++\tSamples/kick.wav"))
        << vm.run().logLines().join('\n').toStdString();
    // rsync's progress lines carry a percentage, so a percent sign in the log would give away one
    // that slipped through.
    for (const QString &line : vm.run().logLines())
        EXPECT_FALSE(line.contains("%")) << line.toStdString();
}

TEST_F(RestoreRunTest, ChosenFoldersAndSubPathsOnly)
{
    chooseVersion();
    RestoreViewModel &vm = model();
    vm.selection().setRestoreMode(Mode::folders);
    // Switching "all folders" off leaves nothing selected, so the scope below holds just what the
    // test adds.
    vm.selection().setAllFolders(false);
    setFolder("Instruments", true);
    vm.selection().toggleFolder(folderID("Samples")); // on, then off again: its children are listed
    vm.selection().toggleFolder(folderID("Samples"));
    // The children are listed in the background after the toggle and are not there when it
    // returns.
    ASSERT_TRUE(waitUntil([&] { return vm.selection().folderChildren().contains("Samples"); }));
    // Directories first: drums, then kick.wav, unused.wav.
    const QList<RestoreSubpathSelection> children =
        vm.selection().folderChildren().value("Samples");
    ASSERT_EQ(children.size(), 3);
    EXPECT_EQ(children[0].relativePath, "Samples/drums");
    // A path chosen inside a folder that is itself off adds just that path. The scope becomes the
    // whole of Instruments plus one file of Samples.
    vm.selection().toggleSubpath("Samples", children[1].id); // kick.wav
    EXPECT_EQ(vm.selection().restoreScopePaths(), (QStringList{"Instruments", "Samples/kick.wav"}));
    restore();

    EXPECT_TRUE(vm.step().outcome->succeeded()) << outcomeText().toStdString();
    // The drums folder and unused.wav lie beside kick.wav in the version and must not come along.
    EXPECT_EQ(filesIn(card.mountPath),
              (Files{{"Instruments/bass.m8i", "bass"}, {"Samples/kick.wav", "kick"}}));
}

TEST_F(RestoreRunTest, ChosenSongsComeWithExactlyTheirSamples)
{
    chooseVersion();
    RestoreViewModel &vm = model();
    // The count is asserted first because the test picks the second song by its index.
    ASSERT_EQ(vm.selection().availableSongs().size(), 2);
    vm.selection().setRestoreMode(Mode::folders);
    vm.selection().setAllFolders(false);
    vm.selection().setSongsRestoreMode(RestoreViewModel::SongsRestoreMode::individual);
    vm.selection().setAllSongs(false);
    vm.selection().toggleSong(vm.selection().availableSongs()[1].id); // beta: snare and kick
    ASSERT_TRUE(vm.selection().canProceedFromFolders());
    // The scope names single files and no folder: the song, and the samples it refers to. A sample
    // that no chosen song uses therefore stays behind.
    EXPECT_EQ(vm.selection().restoreScopePaths(),
              (QStringList{"Samples/drums/snare.wav", "Samples/kick.wav", "Songs/beta.m8s"}));
    restore();

    EXPECT_TRUE(vm.step().outcome->succeeded()) << outcomeText().toStdString();
    const Files files = filesIn(card.mountPath);
    EXPECT_EQ(files.keys(),
              (QStringList{"Samples/drums/snare.wav", "Samples/kick.wav", "Songs/beta.m8s"}));
    // The counts add up to the three scope paths, one song and two samples.
    EXPECT_EQ(vm.run().logLines().value(0), "Restoring 1 song(s) + 2 referenced sample(s)…");
}

TEST_F(RestoreRunTest, HostileSampleReferencesAreLeftOutAndTheOtherSongsRestore)
{
    M8SongFixture hostile;
    // One song holds all three kinds of reference: one that climbs with "..", one with a "."
    // component, and a good one with a leading slash. The good one shows that refusing a reference
    // does not cost the song its others.
    hostile.setSampler(0, "ESCAPE", "/../../etc/passwd");
    hostile.setSampler(1, "DOT", "Samples/./kick.wav");
    hostile.setSampler(2, "GOOD", "/Samples/unused.wav");
    // The inner call creates the file with empty content and gives its path, which the song is
    // then written to.
    ASSERT_TRUE(hostile.writeSong(writeVersionFile("Songs/gamma.m8s", {})));
    chooseVersion();
    RestoreViewModel &vm = model();
    vm.selection().setRestoreMode(Mode::folders);
    vm.selection().setAllFolders(false);
    // Samples is not selected, so any sample that arrives on the card comes through a song's
    // references.
    setFolder("Songs", true);

    // The good reference appears without its leading slash, as a path relative to the card. The
    // two refused ones are missing from the list and do not empty it.
    EXPECT_EQ(vm.selection().referencedSamplePaths(),
              (QStringList{"Samples/drums/snare.wav", "Samples/kick.wav", "Samples/unused.wav"}));
    restore();
    EXPECT_TRUE(vm.step().outcome->succeeded()) << outcomeText().toStdString();
    // The song with the refused references is itself restored, next to the other two.
    EXPECT_EQ(filesIn(card.mountPath).keys(),
              (QStringList{"Samples/drums/snare.wav", "Samples/kick.wav", "Samples/unused.wav",
                           "Songs/alpha.m8s", "Songs/beta.m8s", "Songs/gamma.m8s"}));
    EXPECT_FALSE(QFileInfo::exists(tree.path("etc/passwd")));
    EXPECT_TRUE(
        vm.run().logLines().contains("Skipped 2 unsafe sample reference(s) that could lead "
                                     "outside the card: /../../etc/passwd, Samples/./kick.wav"))
        << vm.run().logLines().join('\n').toStdString();
}

TEST_F(RestoreRunTest, NewerCardFilesAreKeptAndListed)
{
    // Same bytes but newer: not listed. Other bytes and newer: kept and listed.
    writeCardFile("Samples/kick.wav", "kick");
    writeCardFile("Songs/alpha.m8s", "edited on the device");
    for (const QString &path :
         {QStringLiteral("Samples/kick.wav"), QStringLiteral("Songs/alpha.m8s")}) {
        // Moving the version's files five hours back makes the card files written just now the
        // newer ones. setModified takes a path relative to the tree's root, hence the conversion.
        tree.setModified(QDir(tree.root()).relativeFilePath(versionFolder) + u'/' + path,
                         hoursAgo(5));
    }
    chooseVersion();
    RestoreViewModel &vm = model();
    preview();
    EXPECT_EQ(vm.preview().previewKeptNewer(), QStringList{"Songs/alpha.m8s"});
    EXPECT_EQ(RestorePreview::willKeepNewerText(vm.preview().previewKeptNewer().size()),
              "1 file will be kept because it is newer on the card");

    restore();
    EXPECT_TRUE(vm.step().outcome->succeeded()) << outcomeText().toStdString();
    // The run must come to the same list as the preview did, with nothing changed in between.
    EXPECT_EQ(vm.run().keptNewerOnCard(), QStringList{"Songs/alpha.m8s"});
    EXPECT_EQ(tree.read("card/Songs/alpha.m8s"), "edited on the device");
    EXPECT_FALSE(vm.run().restoredNothing());
}

TEST_F(RestoreRunTest, EverySelectedFileNewerOnTheCardRestoresNothing)
{
    // This is the one file in the chosen scope, so keeping it leaves the run with nothing to copy.
    writeCardFile("Instruments/bass.m8i", "a newer bass");
    tree.setModified(QDir(tree.root()).relativeFilePath(versionFolder) + "/Instruments/bass.m8i",
                     hoursAgo(3));
    chooseVersion();
    RestoreViewModel &vm = model();
    vm.selection().setRestoreMode(Mode::folders);
    vm.selection().setAllFolders(false);
    setFolder("Instruments", true);
    restore();

    EXPECT_TRUE(vm.step().outcome->succeeded()) << outcomeText().toStdString();
    EXPECT_EQ(vm.run().keptNewerOnCard(), QStringList{"Instruments/bass.m8i"});
    // Such a run still counts as a success; this flag is what sets it apart from one that copied
    // files.
    EXPECT_TRUE(vm.run().restoredNothing());
    EXPECT_EQ(RestoreRun::keptNewerText(1), "1 file kept because it is newer on the card");
}

TEST_F(RestoreRunTest, PreviewShowsExactlyWhatTheRunDoes)
{
    // The card gets one file of each kind: older with other content (replaced), newer with other
    // content (kept) and identical (left alone). The version's remaining files are missing from
    // the card and are copied.
    writeCardFile("Samples/kick.wav", "an older kick");
    tree.setModified("card/Samples/kick.wav", hoursAgo(10));
    writeCardFile("Songs/beta.m8s", "edited on the device"); // differs, newer: kept
    tree.setModified(QDir(tree.root()).relativeFilePath(versionFolder) + "/Songs/beta.m8s",
                     hoursAgo(5));
    writeCardFile("Instruments/bass.m8i", "bass"); // identical
    chooseVersion();
    RestoreViewModel &vm = model();
    vm.selection().setRestoreMode(Mode::folders);
    // The other folders stay selected, so System is the one part of the version left out.
    setFolder("System", false);

    preview();
    ASSERT_TRUE(vm.preview().diffResult().has_value()) << outcomeText().toStdString();
    QStringList previewed;
    for (const FileDiff &diff : *vm.preview().diffResult()) {
        // A restore does not delete, so a deletion in the preview would announce something the run
        // will not do.
        EXPECT_NE(diff.kind, FileDiff::Kind::deleted);
        previewed.append(diff.path);
    }
    EXPECT_EQ(vm.preview().previewKeptNewer(), QStringList{"Songs/beta.m8s"});

    // The snapshot is taken after the preview. A dry run that had already written to the card
    // would leave fewer changes for the restore, and the comparison below would fail.
    const Files before = filesIn(card.mountPath);
    restore();
    ASSERT_TRUE(vm.step().outcome->succeeded()) << outcomeText().toStdString();
    // Both lists must agree in order as well as in content.
    EXPECT_EQ(changedFiles(before, filesIn(card.mountPath)), previewed);
    EXPECT_EQ(previewed, (QStringList{"Samples/drums/snare.wav", "Samples/kick.wav",
                                      "Samples/unused.wav", "Songs/alpha.m8s"}));
    EXPECT_EQ(vm.run().keptNewerOnCard(), vm.preview().previewKeptNewer());

    // Afterwards nothing is left to do.
    vm.setStep(RestoreViewModel::Step::at(Kind::previewDiff));
    preview();
    ASSERT_TRUE(vm.preview().diffResult().has_value());
    // Songs/beta.m8s still differs from the version at this point, but a kept file belongs to the
    // kept list and does not count as a difference.
    EXPECT_TRUE(vm.preview().diffResult()->isEmpty());
}

TEST_F(RestoreRunTest, EmptyFolderSelectionPreviewsNothingAndRefusesToRun)
{
    chooseVersion();
    RestoreViewModel &vm = model();
    vm.selection().setRestoreMode(Mode::folders);
    vm.selection().setAllFolders(false);
    // The wizard would not let the user go on from here. The test previews and restores all the
    // same, so the model has to cope without that barrier.
    EXPECT_FALSE(vm.selection().canProceedFromFolders());
    preview();
    // An empty result is a finished preview with nothing to do, unlike no value, which is what a
    // failed one leaves.
    ASSERT_TRUE(vm.preview().diffResult().has_value());
    EXPECT_TRUE(vm.preview().diffResult()->isEmpty());

    restore();
    // An empty scope must not be taken for "everything": the run is refused and the card stays
    // empty.
    EXPECT_EQ(outcomeText(), "Nothing selected to restore.");
    EXPECT_TRUE(filesIn(card.mountPath).isEmpty());
}

// Runs rsync for real, but stops at its first output line until `onFirstLine` has acted.
class PausingRunner
{
public:
    // It must be set before a run prints its first line, because calling an empty std::function
    // throws.
    std::function<void()> onFirstLine;

    BackupOperation::RunProcess runProcess()
    {
        // The returned function keeps a pointer to this object, so the runner has to outlive every
        // run that uses it.
        return [this](const QString &rsync, const QStringList &arguments,
                      const BackupOperation::LineHandler &onLine, std::stop_token stop) {
            // The flag belongs to one call, so each process started through the runner has a first
            // line of its own.
            bool first = true;
            return BackupOperation::runProcessWithSharedRunner(
                rsync, arguments,
                [&](const QString &line) {
                    onLine(line);
                    // The exchange gives true once, for the first line, and false afterwards. The
                    // "--version" query passes without a pause, as otherwise the run would stand
                    // still before any copy had begun.
                    if (!std::exchange(first, false) || arguments.contains("--version"))
                        return;
                    onFirstLine();
                    // Wait for the cancellation the test asked for: no sleeping.
                    std::mutex mutex;
                    std::condition_variable_any stopped;
                    std::unique_lock lock(mutex);
                    // Nothing notifies this condition and its predicate stays false, so a stop
                    // request is the one way out.
                    stopped.wait(lock, stop, [] { return false; });
                },
                stop);
        };
    }
};

TEST_F(RestoreRunTest, CancellingMidCopyEndsCancelledAndReleasesEverything)
{
    // 8 << 20 is 8,388,608 bytes. At the limit of 1000 KB/s set below, that takes about eight
    // seconds, long enough to be caught half copied.
    writeVersionFile("Samples/big.wav", QByteArray(8 << 20, 'b'));
    const QStringList before = rsyncTemporariesBelow(card.mountPath);
    // The runner is built before the model exists, so it captures this pointer by reference. The
    // pointer is filled in before the restore starts the first process.
    RestoreViewModel *cancelling = nullptr;
    RestoreViewModel::Services s = services();
    s.runProcess = [&](const QString &rsync, QStringList arguments,
                       const BackupOperation::LineHandler &onLine, std::stop_token stop) {
        // The version query is neither slowed nor cancelled, since the cancel has to hit the copy
        // itself.
        if (arguments.contains("--version"))
            return BackupOperation::runProcessWithSharedRunner(rsync, arguments, onLine, stop);
        // Slowed, so that the copy still writes when the test looks.
        arguments.insert(1, "--bwlimit=1000");
        // The flag starts as false and the exchange returns its old value, so the first line asks
        // for the cancel and later lines are just passed on.
        bool asked = false;
        return BackupOperation::runProcessWithSharedRunner(
            rsync, arguments,
            [&](const QString &line) {
                onLine(line);
                if (std::exchange(asked, true))
                    return;
                // While rsync stands still with part of a file written: the user's cancel, and
                // the stop it gives the run.
                test::pullMidCopyOfOwnRsync(card.mountPath, before, [&] {
                    // The line handler need not run on the model's thread. A queued call carries
                    // the cancel to the thread the model lives on, where the user's click would
                    // also arrive.
                    QMetaObject::invokeMethod(
                        cancelling, [vm = cancelling] { vm->run().cancelRestore(); },
                        Qt::QueuedConnection);
                    // Returning before the stop has reached the run would let rsync go on copying
                    // as if nobody had cancelled.
                    std::mutex mutex;
                    std::condition_variable_any stopped;
                    std::unique_lock held(mutex);
                    stopped.wait(held, stop, [] { return false; });
                    return stop.stop_requested();
                });
            },
            stop);
    };
    makeModel(s);
    RestoreViewModel &vm = model();
    cancelling = &vm;
    chooseVersion();
    restore();

    EXPECT_EQ(outcomeText(), "Restore was cancelled — the target may be partially restored");
    EXPECT_EQ(vm.run().logLines().last(), "Restore cancelled by user.");
    EXPECT_TRUE(lock.activeVolumeUUIDs().isEmpty());
    EXPECT_TRUE(BackupVersionsInUse::shared().snapshot().isEmpty());
    EXPECT_FALSE(vm.run().runningSince().has_value());
    // The process must be gone too, not just the run that started it.
    EXPECT_EQ(ProcessRunner::shared().runningCount(), 0u);
    // No half-written file: whatever is on the card is a whole copy.
    const Files version = versionFiles();
    const Files onCard = filesIn(card.mountPath);
    // The loop goes over the card and not the version: files the copy did not reach may be
    // missing, but a partly written one would differ from its original.
    for (auto it = onCard.begin(); it != onCard.end(); ++it)
        EXPECT_EQ(it.value(), version.value(it.key())) << it.key().toStdString();
}

// A slow copy of one big file: the restore's progress moves with the bytes while the file is
// copied, never backwards, and is gone when the run ends.
TEST_F(RestoreRunTest, ProgressFollowsTheBytesOfASlowCopy)
{
    writeVersionFile("Samples/long.wav", QByteArray(3'000'000, 'l'));
    RestoreViewModel::Services s = services();
    s.runProcess = [](const QString &rsync, QStringList arguments,
                      const BackupOperation::LineHandler &onLine, std::stop_token stop) {
        // The limit goes to the copying call and not to the version query.
        if (!arguments.contains("--version"))
            arguments.insert(1, "--bwlimit=750"); // KB/s: about four seconds
        return BackupOperation::runProcessWithSharedRunner(rsync, arguments, onLine, stop);
    };
    makeModel(s);
    QList<double> progress;
    QObject::connect(&model().run(), &RestoreRun::restoreProgressChanged, [&] {
        // The progress has no value when no run is under way, and the signal can announce that
        // too. Such calls are passed over, because reading an empty optional is undefined.
        if (model().run().restoreProgress())
            progress.append(*model().run().restoreProgress());
    });
    chooseVersion();
    restore();

    EXPECT_EQ(outcomeText(), "");
    // Equal neighbours count as sorted, so a repeated value is allowed and a step back is not.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    // The start at 0 and the last stretch from 0.9 are left out, because progress that jumped from
    // one end to the other would show those as well. At least three values in between prove that
    // it moved during the copy.
    const qsizetype moving =
        std::count_if(progress.begin(), progress.end(), [](double f) { return f > 0 && f < 0.9; });
    EXPECT_GE(moving, 3) << ::testing::PrintToString(
        std::vector<double>(progress.begin(), progress.end()));
    EXPECT_FALSE(model().run().restoreProgress().has_value());
}

// A card pulled mid-copy leaves rsync's temporary file only in the run's own folder, which goes
// with the run; the folder an earlier run left goes with the next one; look-alikes stay.
TEST_F(RestoreRunTest, APulledCopyLeavesNoTemporaryFileOnTheCard)
{
    writeVersionFile("Samples/long.wav", QByteArray(2'000'000, 'l'));
    // This file lies in a folder with the run's own prefix and must go. The next one has the form
    // of an rsync temporary file but lies in the user's Samples folder, so its name alone must not
    // condemn it.
    writeCardFile(".quillo-tmp-EARLIER/.old.wav.Qw3Rt5", "earlier run");
    writeCardFile("Samples/.x.wav.AbC123", "the user's");
    RestoreViewModel::Services s = services();
    s.runProcess = [this](const QString &rsync, const QStringList &arguments,
                          const BackupOperation::LineHandler &onLine, std::stop_token stop) {
        // The query gets its real answer, so that the run gets as far as copying.
        if (arguments.contains("--version"))
            return BackupOperation::runProcessWithSharedRunner(rsync, arguments, onLine, stop);
        return test::runRsyncUntilPulled(rsync, arguments, card.mountPath);
    };
    makeModel(s);
    chooseVersion();
    restore();

    // Just the presence of an outcome is checked; how the failure is worded is left open here.
    EXPECT_NE(outcomeText(), "<no outcome>");
    EXPECT_EQ(rsyncTemporariesBelow(card.mountPath),
              QStringList{card.mountPath + "/Samples/.x.wav.AbC123"});
    // The folder's name begins with a dot. Without the Hidden filter the list would be empty even
    // if the folder were still there.
    EXPECT_EQ(QDir(card.mountPath).entryList({".quillo-tmp-*"}, QDir::AllEntries | QDir::Hidden),
              QStringList());
}

TEST_F(RestoreRunTest, ModelGoingAwayMidRunStopsRsyncAndHandsEverythingBack)
{
    PausingRunner runner;
    // The flag is set from the line handler and read by the test's waiting loop, possibly on
    // different threads, so it is atomic.
    std::atomic_bool paused = false;
    runner.onFirstLine = [&paused] { paused = true; };
    RestoreViewModel::Services s = services();
    s.runProcess = runner.runProcess();
    makeModel(s);
    chooseVersion();
    // The restore is started directly because the test has to carry on while the copy stands
    // still.
    model().startRestore();
    ASSERT_TRUE(waitUntil([&] { return paused.load(); }));
    // This proves that the lease was really taken; otherwise finding it gone below would mean
    // nothing.
    EXPECT_FALSE(lock.activeVolumeUUIDs().isEmpty());

    destroyModel();
    // These checks do not wait: here the model's destruction returns only after its tasks have
    // ended, a behaviour the next test switches off.
    EXPECT_TRUE(lock.activeVolumeUUIDs().isEmpty());
    EXPECT_TRUE(BackupVersionsInUse::shared().snapshot().isEmpty());
    EXPECT_EQ(ProcessRunner::shared().runningCount(), 0u);
}

TEST_F(RestoreRunTest, ModelGoingAwayReturnsAtOnceAndTheRunHandsBackWhatItHeldWhenItEnds)
{
    // As in the application: a dying model does not wait for its tasks.
    ModelWorkers::setWaitOnDestructionForTests(false);
    // The switch is static and would carry over into later tests. The guard turns it back even
    // when an ASSERT leaves this test early.
    const auto restoreWaiting =
        qScopeGuard([] { ModelWorkers::setWaitOnDestructionForTests(true); });
    std::atomic_bool paused = false;
    std::atomic_bool sawStop = false;
    // The count starts at zero, so the run's acquire blocks until the test releases it.
    std::binary_semaphore goOn{0};
    RestoreViewModel::Services s = services();
    // No process is started. This function stands in for rsync and ends as a cancelled call does,
    // by throwing Cancelled.
    s.runProcess = [&](const QString &, const QStringList &, const BackupOperation::LineHandler &,
                       std::stop_token stop) -> qint32 {
        paused = true;
        std::mutex mutex;
        std::condition_variable_any stopped;
        std::unique_lock held(mutex);
        stopped.wait(held, stop, [] { return false; });
        // This is set after the wait, so it shows that the stop arrived, where `paused` shows just
        // that the run had begun.
        sawStop = true;
        goOn.acquire(); // the run outlives the model until the test lets it end
        throw Cancelled();
    };
    makeModel(s);
    chooseVersion();
    model().startRestore();
    ASSERT_TRUE(waitUntil([&] { return paused.load(); }));

    // The run cannot end before goOn is released further down, so a destructor that waited for it
    // would hang here.
    destroyModel();
    ASSERT_TRUE(waitUntil([&] { return sawStop.load(); }));
    // The run still holds the card and the version.
    EXPECT_TRUE(lock.activeVolumeUUIDs().contains(VolumeUUID{kUUID}));
    EXPECT_FALSE(BackupVersionsInUse::shared().snapshot().isEmpty());

    goOn.release();
    // The model can no longer be asked, so the wait is for the workers of the whole process. It
    // also keeps the flags and the semaphore alive until the run, which uses them by reference, is
    // done with them.
    ASSERT_TRUE(ModelWorkers::waitForProcessIdle(std::chrono::milliseconds(test::kEventWaitMs)));
    EXPECT_TRUE(BackupVersionsInUse::shared().snapshot().isEmpty());
    // The lease goes back on the lock's thread.
    ASSERT_TRUE(waitUntil([&] { return lock.activeVolumeUUIDs().isEmpty(); }));
    // Handed back once: a lease taken since stays.
    const Lease next = lock.acquire(VolumeUUID{kUUID}, OperationKind::backup);
    // A second release, if one were still queued for this thread, would run now and be caught by
    // the check that follows.
    QCoreApplication::processEvents();
    EXPECT_TRUE(lock.activeVolumeUUIDs().contains(VolumeUUID{kUUID}));
    lock.release(next);
}

TEST_F(RestoreRunTest, TargetDisappearingMidRunEndsWithTheIdentityError)
{
    RestoreViewModel::Services s = services();
    // The card is pulled out once the first sample has been copied. rsync may make the emptied
    // mount folder again, so the identity probe is told, as a real re-probe would find no card.
    std::atomic<bool> pulled = false;
    // The real probe is copied before the service is replaced. Calling s.confirmIdentity from
    // inside the new function would lead back to that function itself.
    const auto probe = s.confirmIdentity;
    s.confirmIdentity = [&pulled, probe](const SDCard &target, std::stop_token stop) {
        if (pulled)
            throw BackupOperationError::message(QStringLiteral(
                "Volume identity or mount path changed. Reconnect the card and select it again."));
        probe(target, stop);
    };
    s.runProcess = [&](const QString &rsync, const QStringList &arguments,
                       const BackupOperation::LineHandler &onLine, std::stop_token stop) {
        bool first = true;
        return BackupOperation::runProcessWithSharedRunner(
            rsync, arguments,
            [&](const QString &line) {
                onLine(line);
                // The order of the conditions matters: `first` is used up by the first line that
                // names a sample, and lines before it leave it untouched. The card is thus removed
                // once.
                if (line.contains("Samples/") && std::exchange(first, false)) {
                    QDir(card.mountPath).removeRecursively();
                    pulled = true;
                }
            },
            stop);
    };
    makeModel(s);
    chooseVersion();
    restore();

    // The user is told about the vanished card, whatever rsync itself made of the missing folder.
    EXPECT_EQ(outcomeText(),
              "Volume identity or mount path changed. Reconnect the card and select it again.");
    EXPECT_TRUE(lock.activeVolumeUUIDs().isEmpty());
    EXPECT_FALSE(model().run().runningSince().has_value());
}

TEST_F(RestoreRunTest, VersionDeletedUnderTheWizardIsReportedAndTouchesNothing)
{
    writeCardFile("Songs/alpha.m8s", "card copy");
    chooseVersion();
    RestoreViewModel &vm = model();
    vm.setStep(RestoreViewModel::Step::at(Kind::confirm));
    // The folder goes away on disk while the model still has the version selected, as when another
    // program deletes it.
    ASSERT_TRUE(QDir(versionFolder).removeRecursively());

    restore();
    EXPECT_EQ(outcomeText(), "Backup source no longer exists on disk.");
    // The card's own copy is unchanged, so the run was refused before it wrote anything.
    EXPECT_EQ(filesIn(card.mountPath), (Files{{"Songs/alpha.m8s", "card copy"}}));

    // The next set listing notices and goes back to the version step.
    vm.setStep(RestoreViewModel::Step::at(Kind::confirm));
    vm.loadSets();
    ASSERT_TRUE(waitUntil([&] { return !vm.isLoadingSets(); }));
    EXPECT_EQ(vm.step().kind, Kind::selectVersion);
    EXPECT_FALSE(vm.selection().selectedVersion().has_value());
}

TEST_F(RestoreRunTest, VersionFolderWithoutTheVersionPrefixIsRefused)
{
    chooseVersion();
    RestoreViewModel &vm = model();
    const QString other = QFileInfo(versionFolder).path() + "/manual-copy";
    // The contents stay the same and just the folder's name changes, so the refusal can rest on
    // nothing but the name. The text is the same as for a folder that is gone.
    ASSERT_TRUE(QDir().rename(versionFolder, other));
    vm.selectVersion(BackupVersion(other, false));
    restore();
    EXPECT_EQ(outcomeText(), "Backup source no longer exists on disk.");
}

TEST_F(RestoreRunTest, UnreadableBackupFileIsAnAccessProblemAndLeavesNoPartialFile)
{
    // Changing a file's owner and starting a program as another user both need root.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run rsync as another user";
    // rsync runs as "nobody", who may write the card but not read one backup file.
    ASSERT_EQ(::chmod(QFile::encodeName(tree.root()).constData(), 0755), 0);
    const QString secret = writeVersionFile("Samples/secret.wav", QByteArray(100000, 's'));
    // Mode 0 takes away every permission, but root can read the file regardless. That is why rsync
    // has to run as someone else below.
    ASSERT_EQ(::chmod(QFile::encodeName(secret).constData(), 0), 0);
    // The card belongs to the user rsync runs as, so writing there works and the unreadable backup
    // file is the one obstacle.
    ASSERT_EQ(::chown(QFile::encodeName(card.mountPath).constData(), 65534, 65534), 0);
    RestoreViewModel::Services s = services();
    s.runProcess = [](const QString &rsync, const QStringList &arguments,
                      const BackupOperation::LineHandler &onLine, std::stop_token stop) {
        // setpriv changes the user and group, drops the extra groups and then runs the rest of its
        // arguments, here rsync with its own.
        const QStringList asNobody = {"--reuid=65534", "--regid=65534", "--clear-groups", rsync};
        // The run's temporary folder on the card is made by this process: nobody's too.
        for (const QString &argument : arguments) {
            // "--temp-dir=" is 11 characters long, so mid(11) leaves the bare path. The folder
            // changes hands before rsync starts, as rsync could not write its temporary files
            // there otherwise.
            if (argument.startsWith("--temp-dir=")) {
                EXPECT_EQ(::chown(QFile::encodeName(argument.mid(11)).constData(), 65534, 65534),
                          0);
            }
        }
        return BackupOperation::runProcessWithSharedRunner("/usr/bin/setpriv", asNobody + arguments,
                                                           onLine, stop);
    };
    makeModel(s);
    chooseVersion();
    restore();

    // The text blames the backup folder and not the card, although both take part in the copy.
    EXPECT_EQ(outcomeText(), AccessDeniedError(AccessProblem::backupFolder).text());
    EXPECT_FALSE(QFileInfo::exists(card.mountPath + "/Samples/secret.wav"));
    // Everything else arrived whole; no temporary file of rsync's is left behind.
    Files expected = versionFiles();
    // One unreadable file does not stop the others from being copied, so just this one is missing.
    expected.remove("Samples/secret.wav");
    EXPECT_EQ(filesIn(card.mountPath), expected);
}

TEST_F(RestoreRunTest, CardWithoutUUIDAndBusyCardAreRefusedBeforeRunning)
{
    chooseVersion();
    RestoreViewModel &vm = model();
    SDCard noUUID = card;
    noUUID.diskUtilUUID.clear();
    // The version is copied before another target is selected, because that starts a new listing
    // of sets and the version has to be chosen again afterwards.
    const BackupVersion version = *vm.selection().selectedVersion();
    vm.selectTarget(noUUID);
    ASSERT_TRUE(waitUntil([&] { return !vm.isLoadingSets(); }));
    vm.selectVersion(version);
    restore();
    EXPECT_EQ(outcomeText(), "Missing volume UUID — reconnect card and retry.");

    vm.selectTarget(card);
    ASSERT_TRUE(waitUntil([&] { return !vm.isLoadingSets(); }));
    vm.selectVersion(version);
    // The test takes the card's lease itself and so plays the other operation.
    const Lease backup = lock.acquire(VolumeUUID{card.diskUtilUUID}, OperationKind::backup);
    // Recording starts after the preparations, so the list holds just the steps of the refused
    // restore.
    QList<Kind> steps;
    QObject::connect(&vm, &RestoreViewModel::stepChanged, &vm,
                     [&] { steps.append(vm.step().kind); });
    restore();
    EXPECT_EQ(outcomeText(), "Another operation is already running for this card.");
    EXPECT_EQ(steps, QList<Kind>{Kind::done}); // never running
    EXPECT_FALSE(vm.run().runningSince().has_value());
    lock.release(backup);
    // Neither of the two refused restores wrote a file.
    EXPECT_TRUE(filesIn(card.mountPath).isEmpty());
}

TEST_F(RestoreRunTest, CardRootDateThatCannotBeSetDoesNotFailACompleteRestore)
{
    RestoreViewModel::Services s = services();
    int touches = 0;
    // The function counts its call before it throws, which shows that the date was really tried
    // and the error was overlooked, not that the step was left out.
    s.touchRoot = [&touches](const QString &) {
        ++touches;
        throw std::system_error(EPERM, std::generic_category(), "refused");
    };
    makeModel(s);
    chooseVersion();
    restore();
    // One attempt is made, and a refusal does not lead to another.
    EXPECT_EQ(touches, 1);
    EXPECT_TRUE(model().step().outcome->succeeded()) << outcomeText().toStdString();
    EXPECT_EQ(filesIn(card.mountPath), versionFiles());
}

TEST_F(RestoreRunTest, RealRootTouchMovesTheCardRootsDate)
{
    const QString root = card.mountPath;
    // The date is moved two days back so that the new one stands out. The check then asks for
    // "within the last hour", which does not depend on the exact moment of the touch.
    tree.setModified("card", hoursAgo(48));
    RestoreOperation::touchModificationTime(root);
    EXPECT_GT(QFileInfo(root).lastModified(), hoursAgo(1));
    // A path that does not exist gives the same exception type that the test above throws in place
    // of a refusal.
    EXPECT_THROW(RestoreOperation::touchModificationTime(tree.path("missing")), std::system_error);
}

TEST_F(RestoreRunTest, LogIsFlushedInBatchesByTheClock)
{
    RestoreViewModel &vm = model();
    // The lines are handed over without a process. The second is a progress line and does not
    // count for the log, so three lines in make two lines out.
    vm.run().handleRsyncLine("sending incremental file list");
    vm.run().handleRsyncLine("          4,096 100%    3.91MB/s    0:00:00 (xfr#1, to-chk=3/5)");
    vm.run().handleRsyncLine("Songs/a.m8s is newer");
    EXPECT_TRUE(vm.run().logLines().isEmpty());
    // The lines share one timer; a timer for each of them would show up as a higher count.
    EXPECT_EQ(clock.pendingCount(), 1u);
    // The batch is due 250 ms after it began: at 249 ms the log is still empty, and one more
    // millisecond brings both lines at once.
    clock.advance(std::chrono::milliseconds(249));
    EXPECT_TRUE(vm.run().logLines().isEmpty());
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(vm.run().logLines(),
              (QStringList{"sending incremental file list", "Songs/a.m8s is newer"}));
    vm.run().handleRsyncLine("Number of regular files transferred: 0");
    // Flushing by hand delivers the waiting line at once and also removes its timer, so nothing is
    // left to fire later.
    vm.run().flushPendingLog();
    EXPECT_EQ(vm.run().logLines().size(), 3);
    EXPECT_EQ(clock.pendingCount(), 0u);
}

// The run on its own: one restore at a time, framed by started and finished, the lease held
// from start until right after the end.
TEST_F(RestoreRunTest, RunsOnceAtATimeAndHoldsTheLeaseUntilItsEnd)
{
    // The run gets a registry of its own in place of the shared one, which shows that it marks the
    // version in the one it was given.
    BackupVersionsInUse versions;
    RestoreRun run(lock, versions, clock);
    int started = 0;
    QList<bool> leaseHeldAtEnd;
    QObject::connect(&run, &RestoreRun::started, &run, [&] { ++started; });
    // The lock is read inside the signal, because the lease is given back right after it and a
    // later look would come too late.
    QObject::connect(
        &run, &RestoreRun::finished, &run, [&](const RestoreOperation::Outcome &outcome) {
            EXPECT_TRUE(outcome.succeeded()) << describeException(outcome.error).toStdString();
            leaseHeldAtEnd.append(lock.activeVolumeUUIDs().contains(VolumeUUID{card.diskUtilUUID}));
        });
    RestoreOperation::Request request;
    request.target = card;
    request.version = BackupVersion(versionFolder, true);
    request.rsyncPath = appSettings.rsyncPath();
    // The volume is looked for only after a failure.
    const RestoreOperation::Services services{
        &BackupOperation::runProcessWithSharedRunner, identityCheck(), [](const QString &) {}, {}};

    // A null result means that the start was not refused.
    EXPECT_EQ(run.start(request, services), nullptr);
    EXPECT_TRUE(run.isRestoreTaskRunning());
    EXPECT_EQ(versions.snapshot().size(), 1) << "the version is marked in the given registry";
    EXPECT_EQ(run.start(request, services), nullptr); // already running: ignored
    ASSERT_TRUE(waitUntil([&] { return !run.isRestoreTaskRunning(); }));
    // The second start changed nothing: the run was announced once and, as the next check shows,
    // finished once.
    EXPECT_EQ(started, 1);
    EXPECT_EQ(leaseHeldAtEnd, QList<bool>{true});
    EXPECT_TRUE(lock.activeVolumeUUIDs().isEmpty());
    EXPECT_TRUE(versions.snapshot().isEmpty());
    EXPECT_FALSE(run.runningSince().has_value());
    EXPECT_EQ(filesIn(card.mountPath), versionFiles());
}

TEST_F(RestoreRunTest, EjectHoldsTheLeaseAndReportsRefusalsAndFailures)
{
    RestoreViewModel &vm = model();
    // Each eject adds one entry: no value for a success, a text for a refusal or a failure.
    std::vector<std::optional<QString>> messages;
    QObject::connect(&vm, &RestoreViewModel::ejectFinished, &vm,
                     [&](const std::optional<QString> &message) { messages.push_back(message); });
    vm.ejectTarget();
    // Refusals are reported before ejectTarget returns, so the first two messages are checked
    // without waiting.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "No target selected.");

    vm.selectTarget(card);
    const Lease busy = lock.acquire(VolumeUUID{card.diskUtilUUID}, OperationKind::backup);
    vm.ejectTarget();
    EXPECT_EQ(messages.at(1), "Cannot eject while another operation is running.");
    lock.release(busy);
    // Both refusals came before the ejector was asked.
    EXPECT_TRUE(ejector.ejected.isEmpty());

    vm.ejectTarget();
    // The lease is already held when ejectTarget returns, while the eject itself is still to
    // finish. No restore or backup can slip in between.
    EXPECT_TRUE(lock.activeVolumeUUIDs().contains(VolumeUUID{card.diskUtilUUID}));
    ASSERT_TRUE(waitUntil([&] { return messages.size() == 3; }));
    EXPECT_EQ(messages[2], std::nullopt);
    EXPECT_EQ(ejector.ejected, QStringList{card.mountPath});
    EXPECT_TRUE(lock.activeVolumeUUIDs().isEmpty());

    // The ejector's own text reaches the user behind a fixed beginning.
    ejector.failure = "Device is busy";
    vm.ejectTarget();
    ASSERT_TRUE(waitUntil([&] { return messages.size() == 4; }));
    EXPECT_EQ(messages[3], "Failed to eject: Device is busy");
}

TEST(MountedCardRestoreTest, RestoreOntoAnExfatCardThenNothingLeftToPreview)
{
    // Mounting an image is not possible on every machine. The reason is printed as well as given
    // to the skip, so that it shows in the plain output.
    if (const QString reason = MountedCardImage::unavailableReason(); !reason.isEmpty()) {
        std::cout << "Cannot mount a card image here: " << reason.toStdString() << '\n';
        GTEST_SKIP() << reason.toStdString();
    }
    TestTree tree;
    QSettings settings(tree.path("settings.ini"), QSettings::IniFormat);
    AppSettings appSettings(settings);
    appSettings.setBackupBaseDirPath(tree.path("Backups"));
    appSettings.setRsyncPath(QString::fromLatin1(kSystemRsyncPath));
    const QString version = tree.mkdir("Backups/M8RST_X/backup-2024-05-06-070809");
    // The length of 10 takes in the zero byte after the nine characters of "M8VERSION", so the
    // restore also has to carry a zero byte across unharmed.
    for (const auto &[path, content] :
         {std::pair<QString, QByteArray>{"System/STARTUP.m8s", QByteArray("M8VERSION", 10)},
          {"Songs/a.m8s", "song"},
          {"Samples/Drums/Kick.wav", QByteArray(300'000, 'k')},
          {"Instruments/bass.m8i", "bass"}})
        tree.writeFile("Backups/M8RST_X/backup-2024-05-06-070809/" + path, content);

    MountedCardImage image(tree.path("card.img"), "M8RST");
    ASSERT_TRUE(image.ok());
    const SDCard card{image.mountPoint(), "M8RST", image.uuid(), SDCard::Kind::m8};
    ManualClock clock;
    OperationLock lock;
    RestoreViewModel::Services services;
    services.clock = &clock;
    services.operationLock = &lock;
    RestoreViewModel vm(appSettings, services); // the real identity check, scanner and runner

    vm.selectTarget(card);
    ASSERT_TRUE(waitUntil([&] { return !vm.isLoadingSets(); }));
    ASSERT_EQ(vm.availableSets().size(), 1);
    vm.selectSet(vm.availableSets().first());
    vm.selectVersion(vm.selection().selectedSet()->versions.first());
    vm.startRestore();
    // A copy onto a really mounted card gets up to 60,000 ms, more than the short waits elsewhere
    // in these tests.
    ASSERT_TRUE(waitUntil([&] { return !vm.run().isRestoreTaskRunning(); }, 60000));
    ASSERT_TRUE(vm.step().outcome && vm.step().outcome->succeeded())
        << vm.step().outcome->errorText().toStdString();
    Files expected = filesIn(version);
    // This file in the version folder is not part of what a restore brings to the card. Removing a
    // name that is not in the list does nothing.
    expected.remove(".m8backup-sizes.json");
    EXPECT_EQ(filesIn(card.mountPath), expected);
    EXPECT_TRUE(vm.run().keptNewerOnCard().isEmpty());

    vm.setStep(RestoreViewModel::Step::at(Kind::previewDiff));
    vm.loadPreview();
    ASSERT_TRUE(waitUntil([&] { return !vm.preview().isLoadingDiff(); }, 60000));
    ASSERT_TRUE(vm.preview().diffResult().has_value())
        << vm.step().outcome->errorText().toStdString();
    // Together the two empty lists show that the dates, as exFAT stores them, make the copied
    // files look neither changed nor newer than the backup.
    EXPECT_TRUE(vm.preview().diffResult()->isEmpty());
    EXPECT_TRUE(vm.preview().previewKeptNewer().isEmpty());
}

} // namespace
} // namespace quillo::test
