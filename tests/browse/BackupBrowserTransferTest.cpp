/*
 * Copies files out of a backup version onto a card and drags songs out of it, using real files in
 * a temporary tree and mostly the real rsync. The copy tests go either through the view model,
 * whose status text and busy flag they read, or straight through the copy operation with some of
 * its dependencies replaced. Work runs on workers and its results are posted back, so a test has
 * to turn the event loop before it can see an outcome. Copies hold a lease on the card's volume
 * UUID, by default in the shared operation lock, so a lease taken by a test must be released
 * before a later copy to that UUID can start. The drag tests let the model export a song with its
 * samples into a temporary folder and look at what the drag would carry.
 */
#include "browse/BackupBrowserTransfer.h"

#include "backup/BackupOperation.h"
#include "browse/BackupBrowserViewModel.h"
#include "browse/BrowseCopyOperation.h"
#include "cards/CardIdentityCheck.h"
#include "core/Clock.h"
#include "core/FileOps.h"
#include "core/OperationLock.h"
#include "core/UserFacingError.h"
#include "core/VolumeScanner.h"
#include "support/BrowseCards.h"
#include "support/InjectedVolumes.h"
#include "support/M8SongFixture.h"
#include "support/PollUntil.h"
#include "support/PulledRsync.h"
#include "support/ScopedEnv.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QMimeData>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

#include "BrowseCopyFixture.h"
#include "FileNodes.h"
#include <gtest/gtest.h>

namespace quillo {
namespace {

using test::entry;
using test::M8SongFixture;
using test::ScopedEnv;
using test::TestTree;
using test::waitUntil;
using Model = BackupBrowserViewModel;
using namespace std::chrono_literals;

// Gives each test a version with two samples, an empty card folder and a model wired to a manual
// clock. Tests that need another root kind, rsync program or lock call makeModel again, which
// replaces the model but keeps the tree and the collected statuses.
class CopyTest : public ::testing::Test
{
protected:
    // Declared first because the folders below are made in it by their own initializers, which run
    // in order of declaration.
    TestTree tree;
    QString version = tree.mkdir(QStringLiteral("v"));
    QString card = tree.mkdir(QStringLiteral("card"));
    QString rsync = QStandardPaths::findExecutable(QStringLiteral("rsync"));
    // Declared before the model, which is handed this clock and has to be destroyed first.
    ManualClock clock;
    std::unique_ptr<Model> model;
    // Grows by one with each copyChanged signal, so it keeps the short-lived progress texts that
    // copyStatus has replaced by the time a copy ends.
    QStringList statuses;

    void SetUp() override
    {
        // A fatal failure here also keeps the test body from running, so without rsync on the path
        // a test stops at this line instead of failing later in an unclear way.
        ASSERT_FALSE(rsync.isEmpty());
        tree.writeFile(QStringLiteral("v/Samples/Drums/kick.wav"), "kick bytes");
        tree.writeFile(QStringLiteral("v/Samples/Drums/snare.wav"), "snare bytes");
        makeModel(Model::RootKind::backupVersion, rsync);
    }
    // A plain folder stands for the card: nothing to probe.
    void makeModel(Model::RootKind kind, const QString &program,
                   OperationLock &lock = OperationLock::shared())
    {
        // The probe callback accepts whatever is at the path by returning without throwing; the
        // lock decides which leases can make a copy busy.
        model = std::make_unique<Model>(
            version, program, kind,
            BrowserCardAccess([](const SDCard &, std::stop_token) {}, lock));
        model->setClock(clock);
        // The slot keeps this plain pointer rather than reading the `model` member, because that
        // member is empty once a test has moved the model away while its copy still reports.
        Model *made = model.get();
        QObject::connect(made, &Model::copyChanged, [this, made] {
            // A cleared status is recorded as a visible marker, so it can be told from a status
            // with empty text.
            statuses << made->copyStatus().value_or(QStringLiteral("<none>"));
        });
    }
    // Whether the node is a folder is read from the disk, so the file or folder has to exist
    // before this is called.
    FileNode node(const QString &relative) const
    {
        const QString path = version + u'/' + relative;
        return entry(path, QFileInfo(path).isDir());
    }
    // True means only that no copy is running any more within the time waitUntil allows. A refused
    // request gives true as well, since it never starts, so callers check copyStatus to learn what
    // happened.
    bool copyEnds(const FileNode &what, const QString &uuid = QStringLiteral("UUID-1"))
    {
        model->copySelectionToVolume(what, card, uuid, QStringLiteral("BLANK"));
        return waitUntil([&] { return !model->isCopying(); });
    }
};

TEST_F(CopyTest, CopiesAFileAndClearsTheOutcomeAfterThreeSeconds)
{
    // Asserted, not expected: the checks below read the final status and the copied file, which
    // mean nothing while the copy still runs.
    ASSERT_TRUE(copyEnds(node(QStringLiteral("Samples/Drums/kick.wav"))));
    EXPECT_EQ(statuses.first(), QStringLiteral("Copying kick.wav…"));
    EXPECT_EQ(model->copyStatus(), QStringLiteral("Copied kick.wav to BLANK"));
    // While it runs, rsync's own lines become words: never its rates and counters.
    ASSERT_GE(statuses.size(), 2);
    // The last status is the outcome and is left out here; the ones before it have to be one of
    // the two progress forms.
    for (const QString &status : statuses.sliced(0, statuses.size() - 1))
        EXPECT_TRUE(status == u"Copying kick.wav…" || status == u"Copying kick.wav… 100 percent")
            << status.toStdString();
    EXPECT_EQ(tree.read(QStringLiteral("card/Samples/Drums/kick.wav")), "kick bytes");
    // The default lock is shared with the other tests, so the lease has to be gone before the next
    // copy to this UUID, here and elsewhere.
    EXPECT_TRUE(waitUntil(
        [] { return !OperationLock::shared().isBusy(VolumeUUID{QStringLiteral("UUID-1")}); }));
    // The manual clock puts the check right at the limit without real waiting: at 2999 ms the
    // outcome still shows, and one more millisecond makes 3000 and clears it.
    clock.advance(2999ms);
    EXPECT_TRUE(model->copyStatus().has_value());
    clock.advance(1ms);
    EXPECT_FALSE(model->copyStatus().has_value());

    // Copying the folder goes over the kick.wav already on the card. Only snare.wav is new, so its
    // arrival shows that the folder's contents were copied.
    ASSERT_TRUE(copyEnds(node(QStringLiteral("Samples"))));
    EXPECT_EQ(tree.read(QStringLiteral("card/Samples/Drums/snare.wav")), "snare bytes");
}

TEST(BackupBrowserTransferTest, RsyncsProgressLinesShowAsTheCopysOwnWords)
{
    // Only the percentage survives: "32,768  42%  1.23MB/s" becomes "42 percent". A line without
    // one, such as a bare file name or an empty line, falls back to the plain text.
    const struct {
        const char *line;
        const char *shown;
    } cases[] = {
        {"        107.97K 100%   71.71MB/s    0:00:00 (xfr#1, to-chk=0/1)",
         "Copying kick.wav… 100 percent"},
        {"         32,768  42%    1.23MB/s    0:00:05", "Copying kick.wav… 42 percent"},
        {"Samples/Drums/kick.wav", "Copying kick.wav…"},
        {"", "Copying kick.wav…"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BackupBrowserTransfer::copyProgressText(QStringLiteral("kick.wav"),
                                                          QString::fromUtf8(c.line)),
                  QString::fromUtf8(c.shown))
            << c.line;
}

TEST_F(CopyTest, ACopyTakesItsLeaseFromTheLockItIsGiven)
{
    // A lock apart from the shared one, so the two can hold different states for the same volume
    // UUID.
    OperationLock lock;
    makeModel(Model::RootKind::backupVersion, rsync, lock);
    const FileNode kick = node(QStringLiteral("Samples/Drums/kick.wav"));
    const VolumeUUID volume{QStringLiteral("UUID-1")};

    // The shared lock is busy for this very volume during the copy. Success therefore shows that
    // the model asked its own lock and not the shared one.
    const Lease elsewhere = OperationLock::shared().acquire(volume, OperationKind::backup);
    ASSERT_TRUE(copyEnds(kick));
    // Released before the checks, so that a failing one cannot leave the shared lock busy for
    // other tests.
    OperationLock::shared().release(elsewhere);
    EXPECT_EQ(model->copyStatus(), QStringLiteral("Copied kick.wav to BLANK"));
    EXPECT_TRUE(waitUntil([&] { return !lock.isBusy(volume); }));

    // The other half of the proof: the same kind of lease in the model's own lock does stop the
    // copy.
    const Lease held = lock.acquire(volume, OperationKind::backup);
    ASSERT_TRUE(copyEnds(kick));
    EXPECT_EQ(model->copyStatus(), QStringLiteral("Busy — backup in progress on this SD card"));
    lock.release(held);
}

TEST_F(CopyTest, RefusalsAndFailuresSayWhy)
{
    const FileNode kick = node(QStringLiteral("Samples/Drums/kick.wav"));

    // Without a UUID there is nothing to take a lease on, so the request is refused within the
    // call and no waiting is needed before the status is read.
    model->copySelectionToVolume(kick, card, std::nullopt, QStringLiteral("BLANK"));
    EXPECT_EQ(model->copyStatus(), QStringLiteral("Cannot copy — missing volume UUID"));
    EXPECT_FALSE(model->isCopying());

    // The refusal names the kind of operation that holds the lease, which is why the expected text
    // speaks of a backup.
    const Lease held = OperationLock::shared().acquire(VolumeUUID{QStringLiteral("UUID-1")},
                                                       OperationKind::backup);
    ASSERT_TRUE(copyEnds(kick));
    EXPECT_EQ(model->copyStatus(), QStringLiteral("Busy — backup in progress on this SD card"));
    OperationLock::shared().release(held);

    // A second request while one runs leaves the first running.
    model->copySelectionToVolume(kick, card, QStringLiteral("UUID-1"), QStringLiteral("BLANK"));
    // The event loop does not turn between the two calls, so the first copy's end cannot have been
    // delivered yet. The refusal takes over the status text for a moment, and the first copy's
    // outcome replaces it later.
    model->copySelectionToVolume(kick, card, QStringLiteral("UUID-1"), QStringLiteral("BLANK"));
    EXPECT_EQ(model->copyStatus(), QStringLiteral("A copy is already in progress."));
    EXPECT_TRUE(model->isCopying());
    ASSERT_TRUE(waitUntil([&] { return !model->isCopying(); }));
    EXPECT_EQ(model->copyStatus(), QStringLiteral("Copied kick.wav to BLANK"));

    tree.mkdir(QStringLiteral("elsewhere"));
    // The copy above left a real Samples folder on the card, which must go before a link can take
    // its name.
    FileOps::removeItemIgnoringErrors(card + QStringLiteral("/Samples"));
    tree.symlink(tree.path(QStringLiteral("elsewhere")), QStringLiteral("card/Samples"));
    ASSERT_TRUE(copyEnds(kick));
    EXPECT_EQ(model->copyStatus(),
              QStringLiteral("Copy failed: Destination path contains a symbolic link: Samples"));
    // A copy that followed the link would have made Drums in the link's target, outside the card
    // folder.
    EXPECT_FALSE(tree.exists(QStringLiteral("elsewhere/Drums")));

    // This program ignores its arguments and exits with 1, which stands for an rsync that starts
    // and then fails.
    makeModel(Model::RootKind::backupVersion, QStringLiteral("/bin/false"));
    // Takes the symbolic link away again; otherwise the copy would be refused for the link and the
    // program's exit code would never be seen.
    FileOps::removeItemIgnoringErrors(card + QStringLiteral("/Samples"));
    ASSERT_TRUE(copyEnds(kick));
    EXPECT_EQ(model->copyStatus(), QStringLiteral("Copy failed: Copy failed (rsync exit 1)."));

    // Here the root kind alone causes the refusal: rsync works and the card path is the same as in
    // the copies that succeeded.
    makeModel(Model::RootKind::macFolder, rsync);
    model->copySelectionToVolume(kick, card, QStringLiteral("UUID-1"), QStringLiteral("BLANK"));
    EXPECT_EQ(model->copyStatus(),
              QStringLiteral("Mac folders are never copied to the card this way"));
    EXPECT_FALSE(model->isCopying());
}

// The card is free once a copy tells its end, so that a copy asked for right then is not refused
// as busy: also when the end is told in the same turn as the progress lines posted before it.
TEST_F(CopyTest, TheCardIsFreeWhenACopyTellsItsEnd)
{
    OperationLock lock;
    BrowseCopyOperation::Dependencies deps =
        BrowseCopyOperation::Dependencies::standard([](const SDCard &, std::stop_token) {});
    // Has to come before the dependencies are handed to the operation, so that the lease is taken
    // in the lock this test watches.
    deps.takeLeasesFrom(lock);
    const VolumeUUID volume{QStringLiteral("UUID-4")};
    QObject owner;
    ModelWorkers workers(&owner);
    int lines = 0;
    // Empty until the end is told, then whether the card was free at that very moment. Asking the
    // lock after the wait would also pass if the lease were released a little later.
    std::optional<bool> freeAtTheEnd;
    // The operation is a temporary that is gone when this statement ends, while the copy goes on
    // in `workers`. The callbacks refer to locals of the test, so the test has to see the end
    // before it returns.
    BrowseCopyOperation(deps).run(
        node(QStringLiteral("Samples/Drums/kick.wav")).url, version,
        SDCard{card, "M8", volume.rawValue, SDCard::Kind::m8}, rsync, workers,
        [&](const QString &) { ++lines; },
        [&](const QString &, std::exception_ptr failure) {
            EXPECT_FALSE(failure);
            freeAtTheEnd = !lock.isBusy(volume);
        });
    // Nothing the copy posted runs before it has ended: its first progress line's turn comes
    // first and runs everything posted after it.
    ASSERT_TRUE(test::pollUntil([&] { return workers.pending() == 0; }));
    // Now the event loop turns, and the progress lines and the end that piled up are delivered
    // together.
    ASSERT_TRUE(waitUntil([&] { return freeAtTheEnd.has_value(); }));
    // Without a progress line before the end, the order of posts this test is about would not have
    // occurred.
    EXPECT_GT(lines, 0);
    EXPECT_TRUE(*freeAtTheEnd);
}

TEST_F(CopyTest, AReleasedModelFinishesItsCopyFirst)
{
    model->copySelectionToVolume(node(QStringLiteral("Samples/Drums/kick.wav")), card,
                                 QStringLiteral("UUID-2"), QStringLiteral("BLANK"));
    // Becomes null when the model is deleted, which is the only way to watch it once ownership has
    // been given away.
    QPointer<Model> kept = model.get();
    Model::releaseWhenCopyEnds(std::move(model));
    // The copy's end has not been delivered yet, so the model must outlive the call that released
    // it.
    ASSERT_TRUE(kept);
    ASSERT_TRUE(waitUntil([&] { return kept.isNull(); }));
    EXPECT_EQ(tree.read(QStringLiteral("card/Samples/Drums/kick.wav")), "kick bytes");
    // The slot connected in makeModel still records for the released model, so its final outcome
    // arrives here before it goes.
    EXPECT_EQ(statuses.last(), QStringLiteral("Copied kick.wav to BLANK"));
}

// A card pulled mid-copy leaves rsync's temporary file only in the run's own folder, which goes
// with the run; the folder an earlier run left goes with the next one; look-alikes stay.
TEST_F(CopyTest, APulledCopyLeavesNoTemporaryFileOnTheCard)
{
    // Two million bytes, against the ten of kick.wav, make a transfer that can be caught while it
    // is under way.
    tree.writeFileOfSize(QStringLiteral("v/Samples/Drums/long.wav"), 2'000'000);
    tree.writeFile(QStringLiteral("card/.quillo-tmp-EARLIER/.old.wav.Qw3Rt5"), "earlier run");
    // Its name has the form of an rsync temporary file, but it lies outside a `.quillo-tmp-`
    // folder, so no cleanup may touch it.
    tree.writeFile(QStringLiteral("card/Samples/Drums/.x.wav.AbC123"), "the user's");
    BrowseCopyOperation::Dependencies deps =
        BrowseCopyOperation::Dependencies::standard([](const SDCard &, std::stop_token) {});
    // Only the running of rsync is replaced; leases, checks and cleanup stay the standard ones.
    // The stop token and the line callback are not used.
    deps.run = [this](const QString &program, const QStringList &arguments, std::stop_token,
                      const std::function<void(const QString &)> &) {
        return test::runRsyncUntilPulled(program, arguments, card);
    };
    QObject owner;
    ModelWorkers workers(&owner);
    // Two levels on purpose: an empty optional means the copy has not ended, a null pointer inside
    // it means success, and a set pointer means failure.
    std::optional<std::exception_ptr> failure;
    BrowseCopyOperation(deps).run(
        node(QStringLiteral("Samples/Drums/long.wav")).url, version,
        SDCard{card, "M8", "UUID-3", SDCard::Kind::m8}, rsync, workers, [](const QString &) {},
        [&](const QString &, std::exception_ptr error) { failure = error; });
    ASSERT_TRUE(waitUntil([&] { return failure.has_value(); }));
    EXPECT_TRUE(*failure);
    // The look-alike must be the one entry left, so this fails both when a real temporary file
    // stays behind and when the user's file is removed.
    EXPECT_EQ(test::rsyncTemporariesBelow(card),
              QStringList{card + QStringLiteral("/Samples/Drums/.x.wav.AbC123")});
    // The Hidden filter matters: these names start with a dot, and without it the list would be
    // empty even with a folder left behind.
    EXPECT_EQ(
        QDir(card).entryList({QStringLiteral(".quillo-tmp-*")}, QDir::AllEntries | QDir::Hidden),
        QStringList());
}

// The card at the mount path is probed again before the copy writes and once more after it
// verified: another card found there fails the copy, which is then not reported done.
TEST_F(CopyTest, ACardSwappedAtItsMountPathFailsTheCopy)
{
    // The two swaps aim at the two probes: one makes the first probe fail, the other lets it pass
    // and leaves the change to the second.
    enum class Swap { never, beforeTheCopy, duringRsync };
    struct Case {
        const char *name;
        Swap swap;
    };
    for (const Case &c :
         {Case{"the same card", Swap::never}, Case{"swapped before the copy", Swap::beforeTheCopy},
          Case{"swapped while rsync ran", Swap::duringRsync}}) {
        SCOPED_TRACE(c.name);
        // Clears what the round before copied, so that the existence check at the end speaks of
        // this round alone.
        FileOps::removeItemIgnoringErrors(card + QStringLiteral("/Samples"));
        // Fresh for each round, so a swap made in one does not carry over to the next.
        test::InjectedVolumes volumes;
        volumes.mount(
            card, QStringLiteral("/dev/fake-card"),
            test::InjectedVolumes::fatCard(QStringLiteral("UUID-4"), QStringLiteral("M8")));
        // The new card has the same mount path and the same name, M8; only the UUID differs, so
        // the path or the name alone could not reveal the change.
        const auto swap = [&] {
            volumes.setDisk(card, test::InjectedVolumes::fatCard(QStringLiteral("UUID-5"),
                                                                 QStringLiteral("M8")));
        };
        // Kept in an ini file inside the tree, so the user's own settings neither affect the test
        // nor are changed by it.
        const QSettings settings(tree.path(QStringLiteral("Quillo.conf")), QSettings::IniFormat);
        BrowseCopyOperation::Dependencies deps =
            BrowseCopyOperation::Dependencies::standard(CardIdentityCheck::probe(
                std::make_shared<const VolumeScanner>(settings, volumes.scannerOptions())));
        // The init capture copies the standard runner before the assignment replaces it; calling
        // `deps.run` from inside the lambda would make it call itself.
        deps.run = [&, run = deps.run](const QString &program, const QStringList &arguments,
                                       std::stop_token stop,
                                       const std::function<void(const QString &)> &onLine) {
            const int status = run(program, arguments, stop, onLine);
            // rsync has ended by now and its file is on the card, so only the probe that follows
            // the copy can still notice the change.
            if (c.swap == Swap::duringRsync)
                swap();
            return status;
        };
        if (c.swap == Swap::beforeTheCopy)
            swap();

        QObject owner;
        ModelWorkers workers(&owner);
        // Holds the destination path on success and the error's text on failure, so a single
        // comparison covers both endings.
        std::optional<QString> outcome;
        BrowseCopyOperation(deps).run(
            node(QStringLiteral("Samples/Drums/kick.wav")).url, version,
            SDCard{card, "M8", "UUID-4", SDCard::Kind::m8}, rsync, workers, [](const QString &) {},
            [&](const QString &destination, std::exception_ptr failure) {
                outcome = failure ? test::CopyOutcome{{}, failure}.text() : destination;
            });
        ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
        const QString copied = card + QStringLiteral("/Samples/Drums/kick.wav");
        // When the swap comes during rsync, the outcome is a failure although the file exists,
        // because the bytes were written before the change was noticed. A swap before the copy
        // must leave no file at all.
        EXPECT_EQ(*outcome, c.swap == Swap::never ? copied : CardIdentityCheck::kChangedText);
        // Nothing is written onto a card that is not the one chosen.
        EXPECT_EQ(QFileInfo::exists(copied), c.swap != Swap::beforeTheCopy);
        // The next round copies to the same UUID through the shared lock and would be refused as
        // busy if this round's lease were still held.
        EXPECT_TRUE(waitUntil(
            [] { return !OperationLock::shared().isBusy(VolumeUUID{QStringLiteral("UUID-4")}); }));
    }
}

// Sets up a version and a private runtime folder. The songs written into it decide whether a drag
// carries an exported folder or just the item itself.
class DragTest : public ::testing::Test
{
protected:
    TestTree tree;
    QString version = tree.mkdir(QStringLiteral("v"));
    QString runtime = tree.mkdir(QStringLiteral("runtime"));
    // Needs `runtime` to exist already, hence the order of the members. It is set before a test
    // makes its model, so runtime files land in the tree and not in the user's session folder.
    ScopedEnv env{"XDG_RUNTIME_DIR", QFile::encodeName(runtime)};

    // Puts the given sample paths into sampler slots from 0 upwards; an empty list makes a song
    // without samples. The path is fixed, so a second call in the same test overwrites the first
    // song.
    QString song(const QList<QByteArray> &samples)
    {
        M8SongFixture fixture;
        for (int slot = 0; slot < samples.size(); ++slot)
            fixture.setSampler(slot, "S", samples[slot]);
        tree.mkdir(QStringLiteral("v/Songs/Live"));
        const QString path = version + QStringLiteral("/Songs/Live/Set1.m8s");
        // An ASSERT cannot be used in a function that returns a value, so a failed write is
        // recorded here and the test goes on.
        EXPECT_TRUE(fixture.writeSong(path));
        return path;
    }
    // Lists the export folders that exist right now, which shows whether an export was made or
    // cleaned up.
    QStringList dragFolders() const
    {
        return QDir(FileOps::privateTemporaryFolder())
            .entryList({QStringLiteral("m8drag-*")}, QDir::Dirs);
    }
    // The data a drag of `node` gets once the model's work and posts are done; nothing when
    // none came. `taken`: whether a drag takes it.
    static std::unique_ptr<QMimeData> dragData(Model &model, const FileNode &node,
                                               bool taken = true)
    {
        std::unique_ptr<QMimeData> data;
        // The callback takes ownership of the data whatever it answers. It refers to the local
        // `data`, so the waiting below has to be finished before this function returns.
        model.dragItemProvider(node, [&data, taken](QMimeData *given) {
            data.reset(given);
            return taken;
        });
        // One round waits for the workers and then delivers what they posted. The second covers
        // work that such a delivery starts and the posts that come from it.
        for (int round = 0; round < 2; ++round) {
            EXPECT_TRUE(
                ModelWorkers::waitForProcessIdle(std::chrono::milliseconds(test::kEventWaitMs)));
            QCoreApplication::processEvents();
        }
        return data;
    }
};

TEST_F(DragTest, ASongArrivesAsAFolderWithItsSamples)
{
    // Two names differ only in case. Code points order them K, S, k, so KICK.wav is taken first
    // and kick.wav, which would collide with it where case is ignored, is left out: three samples
    // in the song give two in the folder.
    tree.writeFile(QStringLiteral("v/Samples/Drums/kick.wav"), "k");
    tree.writeFile(QStringLiteral("v/Samples/Drums/Snare.wav"), "s");
    tree.writeFile(QStringLiteral("v/Samples/Drums/KICK.wav"), "K");
    const QString set =
        song({"/Samples/Drums/kick.wav", "/Samples/Drums/Snare.wav", "/Samples/Drums/KICK.wav"});
    test::BrowseCards cards;
    Model model(version, QStringLiteral("rsync"), Model::RootKind::backupVersion, cards.access());
    std::unique_ptr<QMimeData> data;
    // Done by hand instead of through dragData, because the checks need the moment between the
    // worker's end and the delivery on the GUI thread.
    model.dragItemProvider(entry(set), [&data](QMimeData *given) {
        data.reset(given);
        return true;
    });
    // The GUI thread's loop does not run while this waits: the export is a worker's. (Whether
    // the folder exists before the wait is a race with that worker, so it is not checked.)
    ASSERT_TRUE(ModelWorkers::waitForProcessIdle(std::chrono::milliseconds(test::kEventWaitMs)));
    EXPECT_EQ(dragFolders().size(), 1);
    EXPECT_FALSE(data) << "handed over on the GUI thread";
    QCoreApplication::processEvents();
    ASSERT_TRUE(data);

    const QList<QUrl> urls = data->urls();
    ASSERT_EQ(urls.size(), 1);
    const QString dropped = urls.first().toLocalFile();
    EXPECT_EQ(QFileInfo(dropped).fileName(), QStringLiteral("Set1"));
    EXPECT_TRUE(QFileInfo(dropped).dir().dirName().startsWith(QStringLiteral("m8drag-")));
    QStringList files;
    QDirIterator it(dropped, QDir::Files, QDirIterator::Subdirectories);
    // Drops the folder's path and the slash after it, leaving paths relative to the dragged
    // folder.
    while (it.hasNext())
        files << it.next().mid(dropped.size() + 1);
    // The directory iterator gives no fixed order, so the list is sorted before it is compared.
    files.sort();
    // The song lists its paths in code-point order, so KICK.wav comes before kick.wav.
    EXPECT_EQ(files, (QStringList{"Samples/Drums/KICK.wav", "Samples/Drums/Snare.wav",
                                  "Songs/Live/Set1.m8s"}));

    // Folders, other files and songs without samples travel as themselves.
    const QString plainSong = song({});
    // Here the drag must point at the original path in the version and not at an exported copy.
    for (const FileNode &node :
         {entry(version + QStringLiteral("/Samples"), true), entry(plainSong)}) {
        std::unique_ptr<QMimeData> plain = dragData(model, node);
        ASSERT_TRUE(plain);
        EXPECT_EQ(plain->urls(), QList<QUrl>{QUrl::fromLocalFile(node.url)});
    }

    // An export no drag took (the button was let go first) is removed.
    EXPECT_TRUE(dragData(model, entry(set), false));
    EXPECT_EQ(dragFolders().size(), 1);
}

TEST_F(DragTest, SamplesSpelledOtherwiseArriveAsTheVersionHoldsThem)
{
    const QString argerlich = QString::fromUtf8("Samples/drums/\xC3\x84rgerLich_005.wav");
    tree.writeFile("v/" + argerlich, "a");
    tree.writeFile(QStringLiteral("v/Samples/synth/hat_002.wav"), "h");
    // Both references differ from the files in case. The first also spells its umlaut as an A with
    // a combining mark, where the file name has the single character, and it lacks the leading
    // slash the second has. Both must still be found.
    const QString set =
        song({"SAMPLES/DRUMS/A\xCC\x88RGERLICH_005.WAV", "/SAMPLES/SYNTH/HAT_002.WAV"});
    test::BrowseCards cards;
    Model model(version, QStringLiteral("rsync"), Model::RootKind::backupVersion, cards.access());
    std::unique_ptr<QMimeData> data = dragData(model, entry(set));
    // An export that fails leaves its reason in the copy status, so that text is printed when no
    // data came.
    ASSERT_TRUE(data) << model.copyStatus().value_or(QString()).toStdString();

    const QList<QUrl> urls = data->urls();
    ASSERT_EQ(urls.size(), 1) << model.copyStatus().value_or(QString()).toStdString();
    const QString dropped = urls.first().toLocalFile();
    QStringList files;
    QDirIterator it(dropped, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next().mid(dropped.size() + 1);
    files.sort();
    // The exported names follow the spelling on disk, not the upper-case one stored in the song.
    EXPECT_EQ(files, (QStringList{argerlich, "Samples/synth/hat_002.wav", "Songs/Live/Set1.m8s"}));
}

TEST_F(DragTest, AMissingSampleLeavesNoFolderAndShowsItsText)
{
    // No such file is written to the version, so the export fails on its only sample.
    const QString set = song({"/Samples/gone.wav"});
    test::BrowseCards cards;
    Model model(version, QStringLiteral("rsync"), Model::RootKind::backupVersion, cards.access());
    std::unique_ptr<QMimeData> data = dragData(model, entry(set));
    EXPECT_FALSE(data) << "no drag starts";
    // The failed export must not leave a half-filled folder behind.
    EXPECT_TRUE(dragFolders().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return model.copyStatus().has_value(); }));
    EXPECT_EQ(*model.copyStatus(),
              QStringLiteral("Referenced sample is missing: /Samples/gone.wav"));
}

TEST_F(DragTest, TheSweepRemovesOnlyOldDragFolders)
{
    const QString folder = tree.mkdir(QStringLiteral("tmp"));
    tree.mkdir(QStringLiteral("tmp/m8drag-A"));
    // Gives the folder nested contents, so the sweep has to remove a whole tree and not just an
    // empty folder.
    tree.writeFile(QStringLiteral("tmp/m8drag-A/Songs/x.m8s"));
    // As old as the drag folder but without the `m8drag-` prefix, so the name alone must save it.
    tree.mkdir(QStringLiteral("tmp/other"));
    // Read after the folders were made. The time is passed to the sweep, so they age without
    // waiting.
    const QDateTime made = QDateTime::currentDateTimeUtc();

    // The limit lies between the two calls: at 299 seconds the folder stays, at 301 it goes. The
    // second to spare on either side of 300 absorbs the time it took to make the folders.
    Model::removeStaleDragFolders(folder, made.addSecs(299));
    EXPECT_TRUE(tree.exists(QStringLiteral("tmp/m8drag-A")));
    Model::removeStaleDragFolders(folder, made.addSecs(301));
    EXPECT_FALSE(tree.exists(QStringLiteral("tmp/m8drag-A")));
    EXPECT_TRUE(tree.exists(QStringLiteral("tmp/other")));
}

} // namespace
} // namespace quillo
