/*
 * Tests AddToCardViewModel from construction to the end of a run. Most tests script the services
 * through the fixture, call prepare(), wait for the ready phase, and then change the folder or
 * start the run. Work is done in tasks whose results arrive later, so the tests wait for a phase,
 * or let the work settle before claiming that something did not happen. Gates hold a run in place
 * where cancelling has to come first. The last test uses the standard services on real sound files
 * and reads the result back from the manifest.
 */
#include "browse/AddToCardViewModel.h"

#include "browse/AddToCardRig.h"
#include "core/ModelWorkers.h"
#include "support/SoundFiles.h"
#include "support/Wait.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

namespace quillo {
namespace {

using Kind = MacAddService::Handling::Kind;
using Phase = AddToCardViewModel::Phase;
using test::ScriptedAddService;
using test::waitUntil;

// The reserve that has to stay free beyond the staged size.
constexpr qint64 kMiB = 1'048'576;

// GoogleTest builds a new object for each test, so every test starts with its own temporary tree,
// store, script and folder id.
class AddToCardViewModelTest : public ::testing::Test, protected test::AddToCardFixture
{
protected:
    // A prepared model with `items` found.
    std::unique_ptr<AddToCardViewModel> ready(const QList<MacAddService::ProbedItem> &items,
                                              bool withVersion = true)
    {
        // The items have to be set before prepare(), because the scan may read them at once.
        service.find(items);
        auto vm = model(true, withVersion);
        vm->prepare();
        // An ASSERT cannot be used in a function that returns a value, so a timeout is reported
        // here and the model is returned all the same.
        EXPECT_TRUE(waitUntil([&] { return vm->phase() == Phase::ready; }));
        return vm;
    }

    // Lets every task end and hand back its result: a scan or plan not begun by then never was.
    static void settleWork()
    {
        // Results reach the model through the event loop, so having no pending task is not enough;
        // the events are processed afterwards. The ASSERT leaves just this function, which is why
        // callers wrap it in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(waitUntil([] { return ModelWorkers::pendingInProcess() == 0; }));
        QCoreApplication::processEvents();
    }

    // In row order; a refused row would appear as an empty string.
    static QStringList targets(const AddToCardViewModel &vm)
    {
        QStringList paths;
        for (const MacAddService::File &file : vm.files())
            paths.append(file.target);
        return paths;
    }
};

TEST_F(AddToCardViewModelTest, StartsWithTheFolderNameUnderSamplesAndReadsNothing)
{
    // A trailing slash does not hide the folder name, and characters unfit for a file name are
    // replaced: in "what: now?." the colon and the question mark become "_" and the last dot is
    // dropped.
    const struct {
        QString macFolder;
        QString baseFolder;
    } cases[] = {
        {"/mac/My Drums", "/Samples/My Drums"},
        {"/mac/Drums/", "/Samples/Drums"},
        {"/mac/what: now?.", "/Samples/what_ now_"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.macFolder.toStdString());
        AddToCardRequest request = this->request();
        request.selection.folder.path = c.macFolder;
        AddToCardViewModel vm(request, store, false, service.services());
        EXPECT_EQ(vm.phase(), Phase::preparing);
        EXPECT_EQ(vm.baseFolder(), c.baseFolder);
        // The suggested folder itself joins this list during preparation, not before.
        EXPECT_EQ(vm.cardFolders(), QStringList{"/Samples"});
        EXPECT_TRUE(vm.files().isEmpty());
        EXPECT_EQ(vm.itemCount(), 0);
        EXPECT_FALSE(vm.availableBytes());
        EXPECT_EQ(vm.done(), 0);
        EXPECT_FALSE(vm.outcome());
        EXPECT_FALSE(vm.problem());
        EXPECT_FALSE(vm.dither());
    }
    // Without this wait, a scan that had been queued but not yet begun would go unnoticed by the
    // check below.
    ASSERT_NO_FATAL_FAILURE(settleWork());
    EXPECT_EQ(service.scans, 0);
}

TEST_F(AddToCardViewModelTest, PrepareReadsOnceAndPlansUnderTheFolder)
{
    service.listed = {"/Samples", "/Samples/Kits", "/Drums"};
    service.available = 5'000'000'000;
    service.find({ScriptedAddService::item("kick.wav"), ScriptedAddService::item("Hats/hat.aif")});
    auto vm = model(false);
    QSignalSpy phases(vm.get(), &AddToCardViewModel::phaseChanged);
    // The second call comes while the first is under way and the third after it has ended. Neither
    // may scan again, so there is one scan and one phase change.
    vm->prepare();
    vm->prepare();
    ASSERT_TRUE(waitUntil([&] { return vm->phase() == Phase::ready; }));
    vm->prepare();
    ASSERT_NO_FATAL_FAILURE(settleWork());
    EXPECT_EQ(service.scans, 1);
    EXPECT_EQ(phases.size(), 1);

    const ScriptedAddService::Asked asked = service.asked();
    EXPECT_EQ(asked.urls, QStringList{"/mac/My Drums/kick.wav"});
    EXPECT_EQ(asked.root, "/mac/My Drums");
    EXPECT_EQ(asked.listedVersion, store.baseURL() + "/M8_ABCD/backup-2026-01-02-030405");
    ASSERT_TRUE(asked.takenContext);
    EXPECT_EQ(asked.takenContext->store, &store);
    EXPECT_EQ(asked.takenContext->backupRootName, "M8_ABCD");
    EXPECT_EQ(asked.takenContext->folderID, folderID);
    EXPECT_EQ(asked.takenContext->newestVersion, asked.listedVersion);
    EXPECT_FALSE(asked.takenContext->dither);
    // Files are staged in the backup base, so the free space is asked for there.
    EXPECT_EQ(asked.capacityPath, store.baseURL());

    EXPECT_EQ(vm->itemCount(), 2);
    // "/Drums" is left out because it is not under "/Samples", and the suggested folder is added
    // although the service did not list it.
    EXPECT_EQ(vm->cardFolders(), (QStringList{"/Samples", "/Samples/Kits", "/Samples/My Drums"}));
    EXPECT_EQ(vm->availableBytes(), 5'000'000'000);
    // Subfolders are kept below the base folder, and the target ends in .wav whatever the source
    // was: "Hats/hat.aif" becomes "Hats/hat.wav".
    EXPECT_EQ(targets(*vm),
              (QStringList{"/Samples/My Drums/kick.wav", "/Samples/My Drums/Hats/hat.wav"}));
    EXPECT_FALSE(vm->problem());
    EXPECT_TRUE(vm->canStart());
}

TEST_F(AddToCardViewModelTest, ASetWithoutVersionsListsOnlySamples)
{
    auto vm = ready({ScriptedAddService::item("kick.wav")}, false);
    const ScriptedAddService::Asked asked = service.asked();
    // With no version the folder service is not asked at all, and "/Samples" comes from the model
    // itself.
    EXPECT_FALSE(asked.listedVersion);
    ASSERT_TRUE(asked.takenContext);
    EXPECT_FALSE(asked.takenContext->newestVersion);
    EXPECT_EQ(vm->cardFolders(), (QStringList{"/Samples", "/Samples/My Drums"}));
}

TEST_F(AddToCardViewModelTest, ReplansOnlyForANewFolder)
{
    // Has to be set before the preparation, which takes a copy of it for the taken test.
    service.taken = {"/Samples/Kits/kick.wav"};
    auto vm = ready({ScriptedAddService::item("kick.wav")});
    EXPECT_EQ(service.plans, 1);
    // Setting the folder it already has must not cost another plan.
    vm->setBaseFolder(vm->baseFolder());
    ASSERT_NO_FATAL_FAILURE(settleWork());
    EXPECT_EQ(service.plans, 1);

    vm->setBaseFolder("/Samples/Kits");
    // True as soon as the setter returns. Until the new plan arrives the start stays blocked, so a
    // run cannot use rows planned for another folder.
    EXPECT_TRUE(vm->isPlanning());
    EXPECT_FALSE(vm->canStart());
    ASSERT_TRUE(waitUntil([&] { return !vm->isPlanning(); }));
    EXPECT_EQ(service.plans, 2);
    // The taken test of the preparation is the one every plan asks.
    EXPECT_EQ(targets(*vm), QStringList{"/Samples/Kits/kick_2.wav"});
    EXPECT_TRUE(vm->canStart());
}

TEST_F(AddToCardViewModelTest, ProblemsAreShownAndBlockTheStart)
{
    service.takenFailure = "MANIFEST COULD NOT BE READ";
    auto unreadable = ready({ScriptedAddService::item("kick.wav")});
    EXPECT_EQ(unreadable->problem(), "MANIFEST COULD NOT BE READ");
    // The row is still listed when the taken paths cannot be read; the problem alone blocks the
    // start.
    EXPECT_EQ(unreadable->files().size(), 1);
    EXPECT_FALSE(unreadable->canStart());
    // Cleared so that the next model meets the plan failure and nothing else.
    service.takenFailure.reset();

    service.planFailure = "NO FREE NAME FOR kick.wav";
    auto unplanned = ready({ScriptedAddService::item("kick.wav")});
    EXPECT_EQ(unplanned->problem(), "NO FREE NAME FOR kick.wav");
    EXPECT_TRUE(unplanned->files().isEmpty());
    EXPECT_FALSE(unplanned->canStart());
    // A later plan that works clears its own problem.
    service.planFailure.reset();
    unplanned->setBaseFolder("/Samples/Other");
    ASSERT_TRUE(waitUntil([&] { return !unplanned->isPlanning(); }));
    EXPECT_FALSE(unplanned->problem());
    EXPECT_TRUE(unplanned->canStart());
}

TEST_F(AddToCardViewModelTest, CountsAcceptedFilesAndChecksTheSpace)
{
    // Sums cover the accepted rows: 1000 + 2000 = 3000 source bytes and 1100 + 2200 = 3300 staged
    // bytes. The 5000 bytes of the refused file count in neither.
    auto vm = ready({ScriptedAddService::item("a.wav", Kind::copy, 1000, 1100),
                     ScriptedAddService::item("b.flac", Kind::convert, 2000, 2200),
                     ScriptedAddService::item("c.m4a", Kind::refuse, 5000)});
    EXPECT_EQ(vm->acceptedFiles().size(), 2);
    EXPECT_EQ(vm->sourceBytes(), 3000);
    EXPECT_EQ(vm->stagedBytes(), 3300);
    EXPECT_EQ(vm->copiedCount(), 1);
    EXPECT_EQ(vm->convertedCount(), 1);
    EXPECT_TRUE(vm->fitsOnBackupDrive());
}

TEST_F(AddToCardViewModelTest, FreeSpaceMustExceedTheStagedSizeByMoreThanOneMiB)
{
    // One accepted item stages 1100 bytes, so 1100 + 1,048,576 = 1,049,676 free bytes are not
    // enough and 1,049,677 are. Unknown space does not block. With nothing accepted the reserve
    // still applies, so exactly 1 MiB free does not fit.
    const struct {
        const char *name;
        QList<MacAddService::ProbedItem> items;
        std::optional<qint64> available;
        bool fits;
    } cases[] = {
        {"unknown", {ScriptedAddService::item("a.wav")}, std::nullopt, true},
        {"exactly staged + 1 MiB", {ScriptedAddService::item("a.wav")}, 1100 + kMiB, false},
        {"one byte more", {ScriptedAddService::item("a.wav")}, 1100 + kMiB + 1, true},
        {"nothing accepted, 1 MiB free",
         {ScriptedAddService::item("c.m4a", Kind::refuse)},
         kMiB,
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        service.available = c.available;
        auto vm = ready(c.items);
        EXPECT_EQ(vm->fitsOnBackupDrive(), c.fits);
        // Enough space alone does not allow a start; at least one accepted file is needed too.
        EXPECT_EQ(vm->canStart(), c.fits && !vm->acceptedFiles().isEmpty());
    }
}

TEST_F(AddToCardViewModelTest, MoreThanTheLimitIsNeverStarted)
{
    QList<MacAddService::ProbedItem> items;
    for (int i = 0; i < 201; ++i)
        items.append(ScriptedAddService::item(QStringLiteral("s%1.wav").arg(i)));
    // 200 is the largest count that may start, and 201 the first that may not.
    auto at = ready(items.mid(0, 200));
    EXPECT_EQ(at->itemCount(), 200);
    EXPECT_TRUE(at->canStart());
    auto over = ready(items);
    // The full count is kept although no rows are, so it can still be shown how many were found.
    EXPECT_EQ(over->itemCount(), 201);
    EXPECT_TRUE(over->files().isEmpty());
    EXPECT_FALSE(over->canStart());
    // start() checks for itself and does nothing here, so a caller that skips canStart() cannot
    // begin a run.
    over->start();
    EXPECT_EQ(over->phase(), Phase::ready);
}

TEST_F(AddToCardViewModelTest, HandlingNoteSaysWhatHappensToAFile)
{
    // Sets no more than the fields the note depends on; the item and target stay empty.
    const auto file = [](Kind kind, bool pingPong, bool clips) {
        MacAddService::File made;
        made.handling.kind = kind;
        made.handling.pingPongLoop = pingPong;
        made.handling.refusal = kind == Kind::refuse ? "6 CHANNELS — THE M8 TAKES 1 OR 2" : "";
        made.clipsOverFullScale = clips;
        return made;
    };
    // Extra remarks follow "CONVERTED" in a fixed order, the loop before the peaks. A refused file
    // shows its refusal text and nothing else.
    const struct {
        MacAddService::File file;
        QString note;
    } cases[] = {
        {file(Kind::copy, false, false), "COPIED AS IT IS"},
        {file(Kind::convert, false, false), "CONVERTED"},
        {file(Kind::convert, true, false), "CONVERTED · PING-PONG LOOP PLAYS FORWARD"},
        {file(Kind::convert, false, true), "CONVERTED · PEAKS OVER 0 dBFS CLIPPED"},
        {file(Kind::convert, true, true),
         "CONVERTED · PING-PONG LOOP PLAYS FORWARD · PEAKS OVER 0 dBFS CLIPPED"},
        {file(Kind::refuse, false, false), "6 CHANNELS — THE M8 TAKES 1 OR 2"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AddToCardViewModel::handlingNote(c.file), c.note);
}

TEST_F(AddToCardViewModelTest, RunAddsEveryRowWithProgressAndEndsFinished)
{
    // Of the three rows, a.wav is added, b.wav fails during the run and c.m4a was refused before
    // it: 1 added and 2 failures, in row order.
    service.runFailures = {{"b.wav", "NO SPACE LEFT ON DEVICE"}};
    auto vm = ready({ScriptedAddService::item("a.wav"), ScriptedAddService::item("b.wav"),
                     ScriptedAddService::item("c.m4a", Kind::refuse)});
    QSignalSpy done(vm.get(), &AddToCardViewModel::doneChanged);
    vm->start();
    // The phase changes inside start(), which also blocks a second start at once.
    EXPECT_EQ(vm->phase(), Phase::running);
    EXPECT_FALSE(vm->canStart());
    ASSERT_TRUE(waitUntil([&] { return vm->phase() == Phase::finished; }));
    // Counts rows handled, not rows added, so the failed and the refused row are included.
    EXPECT_EQ(vm->done(), 3);
    // Just a lower bound: the test does not demand a signal for each of the three rows.
    EXPECT_GE(done.size(), 2);

    const ScriptedAddService::Asked asked = service.asked();
    // The refused row is passed on as well; the service turns it into a failure of the outcome.
    EXPECT_EQ(asked.addedRows, vm->files());
    ASSERT_TRUE(asked.addContext);
    EXPECT_EQ(asked.addContext->backupRootName, "M8_ABCD");
    EXPECT_EQ(asked.addContext->folderID, folderID);
    EXPECT_TRUE(asked.addContext->dither);
    ASSERT_TRUE(vm->outcome());
    EXPECT_EQ(vm->outcome()->added, 1);
    EXPECT_EQ(vm->outcome()->failures,
              (QList<MacAddService::Failure>{{"b.wav", "NO SPACE LEFT ON DEVICE"},
                                             {"c.m4a", "UNSUPPORTED FORMAT"}}));
    EXPECT_FALSE(vm->outcome()->cancelled);
    // A finished model does not run again.
    vm->start();
    EXPECT_EQ(vm->phase(), Phase::finished);
}

TEST_F(AddToCardViewModelTest, CancelStopsBeforeTheNextFile)
{
    auto vm = ready({ScriptedAddService::item("a.wav"), ScriptedAddService::item("b.wav"),
                     ScriptedAddService::item("c.wav")});
    // Closed before the start, so the run cannot get past its first file before the cancel is
    // requested.
    service.runGate.close();
    vm->start();
    vm->requestCancel();
    EXPECT_TRUE(vm->cancelRequested());
    service.runGate.open();
    ASSERT_TRUE(waitUntil([&] { return vm->phase() == Phase::finished; }));
    ASSERT_TRUE(vm->outcome());
    EXPECT_TRUE(vm->outcome()->cancelled);
    EXPECT_EQ(vm->outcome()->added, 0);
    // The held run wakes, asks once, gets a yes and stops before a.wav, so nothing is added and no
    // second question follows.
    EXPECT_EQ(service.asked().cancelQuestions, 1);
}

TEST_F(AddToCardViewModelTest, AModelThatGoesStopsItsRun)
{
    // The run's question "cancelled?", kept for the thread that opens the gate.
    std::mutex kept;
    std::function<bool()> runCancelled;
    AddToCardViewModel::Services services = service.services();
    // The wrapper keeps a copy of the scripted function, taken before the assignment replaces it,
    // and hands the call on to it. The scripted gate and counters therefore still apply.
    services.add = [&, add = services.add](const QList<MacAddService::File> &rows,
                                           const MacAddService::Context &context,
                                           const std::function<bool()> &cancelled,
                                           const std::function<void(int)> &progress) {
        {
            const std::lock_guard lock(kept);
            // Written on the thread of the run and read by the opener, hence the lock.
            runCancelled = cancelled;
        }
        return add(rows, context, cancelled, progress);
    };
    service.find({ScriptedAddService::item("a.wav"), ScriptedAddService::item("b.wav")});
    auto vm = std::make_unique<AddToCardViewModel>(request(), store, true, services);
    vm->prepare();
    ASSERT_TRUE(waitUntil([&] { return vm->phase() == Phase::ready; }));
    // The run has to be held before its first file, or it could end before the model goes.
    service.runGate.close();
    vm->start();
    // The test programs' models wait for their tasks when they go: the gate opens once the
    // going model has cancelled the run, which waits at the gate before its first file.
    std::thread opener([&] {
        const auto cancelledNow = [&] {
            const std::lock_guard lock(kept);
            // Empty until the run has begun, and calling an empty std::function throws, so that is
            // checked first.
            return runCancelled && runCancelled();
        };
        // The time limit turns a model that does not cancel into a failed check instead of a test
        // that hangs: the gate opens anyway and the run asks once for each of its two files.
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(test::kEventWaitMs);
        while (!cancelledNow() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        service.runGate.open();
    });
    // Destroys the model while its run is held; this can return once the opener has let the run go
    // on.
    vm.reset();
    // The opener uses locals of this test, and destroying a thread that was not joined ends the
    // program.
    opener.join();
    // The opener's own questions go straight to the kept function and are not counted, so 1 is the
    // single question of the run.
    EXPECT_EQ(service.asked().cancelQuestions, 1);
}

TEST_F(AddToCardViewModelTest, RealFilesAreStagedAsPendingEditsOfTheSet)
{
    const QString mac = tree.mkdir("mac/My Drums");
    tree.mkdir("mac/My Drums/Hats");
    // The three files cover the three kinds of handling: 16-bit at 44100 Hz is copied, 48000 Hz is
    // converted, and text with a .wav name is refused because its content cannot be read as sound.
    ASSERT_TRUE(test::writeSoundFile(mac + "/kick.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
                                     test::toneFrames(2, 44100, 4410)));
    ASSERT_TRUE(test::writeSoundFile(mac + "/Hats/hat.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000,
                                     1, test::toneFrames(1, 48000, 4800)));
    tree.writeFile("mac/My Drums/notes.wav", "not audio");
    // Makes the version folder and "/Samples/Kits" in one go, then cuts off the last two parts of
    // the path to get back to the version folder.
    const QString version =
        tree.mkdir("Backups/M8_ABCD/backup-2026-01-02-030405/Samples/Kits").section(u'/', 0, -3);

    AddToCardRequest request = this->request();
    // The request names the folder and not its files, so the scan has to find them, also in
    // "Hats".
    request.urls = {mac};
    request.selection.folder.path = mac;
    request.selection.url = mac;
    // Relies on request() adding a version by default; first() needs a list that is not empty.
    request.selection.backupSet.versions.first().url = version;
    AddToCardViewModel vm(request, store, true, AddToCardViewModel::Services::standard());
    vm.prepare();
    ASSERT_TRUE(waitUntil([&] { return vm.phase() == Phase::ready; }));
    EXPECT_EQ(vm.itemCount(), 3);
    // "/Samples/Kits" is read from the version folder on disk, while "/Samples/My Drums" is the
    // suggested folder and does not exist there.
    EXPECT_EQ(vm.cardFolders(), (QStringList{"/Samples", "/Samples/Kits", "/Samples/My Drums"}));
    EXPECT_TRUE(vm.availableBytes());
    // Keyed by relative path, so the check does not depend on the order in which the scan finds
    // the files.
    QHash<QString, Kind> kinds;
    for (const MacAddService::File &file : vm.files())
        kinds.insert(file.item.relativePath, file.handling.kind);
    EXPECT_EQ(kinds, (QHash<QString, Kind>{{"kick.wav", Kind::copy},
                                           {"Hats/hat.wav", Kind::convert},
                                           {"notes.wav", Kind::refuse}}));
    // Prints the model's problem if the start is blocked, which gives the reason for a failure
    // here.
    ASSERT_TRUE(vm.canStart()) << vm.problem().value_or("").toStdString();

    vm.start();
    ASSERT_TRUE(waitUntil([&] { return vm.phase() == Phase::finished; }));
    ASSERT_TRUE(vm.outcome());
    EXPECT_EQ(vm.outcome()->added, 2);
    ASSERT_EQ(vm.outcome()->failures.size(), 1);
    EXPECT_EQ(vm.outcome()->failures.first().name, "notes.wav");
    EXPECT_EQ(vm.done(), 3);
    QStringList pending;
    // Read back from the stored manifest rather than from the model, which proves that the edits
    // were saved for the set. The refused file leaves no entry.
    for (const EditEntry &edit : store.loadManifest("M8_ABCD").edits)
        pending.append(edit.targetRelativePath);
    // Sorted so that the order of adding does not matter; capitals come before small letters, so
    // "Hats" precedes "kick".
    pending.sort();
    EXPECT_EQ(pending,
              (QStringList{"/Samples/My Drums/Hats/hat.wav", "/Samples/My Drums/kick.wav"}));
}

} // namespace
} // namespace quillo
