/*
 * Checks how a browse session lists the backup sets of the chosen folder and what it keeps on
 * screen when they are read again. The fixture joins the model to real folders in a test tree, to
 * a clock moved by hand and to a listing that can be held before it returns. Tests change a
 * setting or call reloadSets, wait for the publications and the end of loading, then compare the
 * model with the folders. The publication count runs on until it is cleared, so the number awaited
 * grows through a test.
 */
#include "browse/BrowseSessionViewModel.h"

#include "backup/BackupRepository.h"
#include "core/AppNotifications.h"
#include "core/AppSettings.h"
#include "support/BrowseCards.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QDir>
#include <QSettings>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace quillo {
namespace {

using namespace std::chrono_literals;
using test::TestTree;
using test::waitUntil;

// The backup repository's listing, of which one call can be held after it listed, so that a
// newer load overtakes it.
class ListingGate
{
public:
    QList<BackupSet> list(const QString &root)
    {
        // Read before the hold is looked at, so a held call keeps what the folder had at that
        // moment: with only M8_A there it returns one set, even if M8_B is made meanwhile.
        QList<BackupSet> sets = BackupRepository(root).listBackupSets();
        std::unique_lock lock(m_mutex);
        // Taking the flag down here limits the hold to one call; the next finds false and returns
        // at once.
        if (std::exchange(m_holdNext, false)) {
            m_holding = true;
            m_changed.notify_all();
            // Waiting gives the mutex back, so isHolding, release and a newer list call can still
            // take it.
            m_changed.wait(lock, [&] { return !m_holding; });
        }
        return sets;
    }
    void holdNext()
    {
        const std::lock_guard lock(m_mutex);
        m_holdNext = true;
    }
    // Once this is true the held call has its listing, so a test may change the folder without
    // changing that result.
    bool isHolding()
    {
        const std::lock_guard lock(m_mutex);
        return m_holding;
    }
    // Clears an armed hold as well as a running one, so it can be called when nothing is held.
    void release()
    {
        const std::lock_guard lock(m_mutex);
        m_holdNext = false;
        m_holding = false;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_holdNext = false;
    bool m_holding = false;
};

// The order of the members matters. dependencies() runs while the model is being built and hands
// out pointers to the store, the clock and the gate, so they stand above the model and are
// destroyed after it.
class BrowseSessionViewModelTest : public ::testing::Test
{
protected:
    TestTree tree;
    // An ini file inside the tree keeps the tests away from the settings of the user who runs
    // them.
    QSettings defaults{tree.path(QStringLiteral("Quillo.conf")), QSettings::IniFormat};
    AppSettings settings{defaults};
    test::BrowseCards browseCards{settings};
    MacFolderStore macFolders;
    ManualClock clock;
    ListingGate gate;
    BrowseSessionViewModel model{settings, browseCards.access(), dependencies()};
    QSignalSpy published{&model, &BrowseSessionViewModel::availableSetsChanged};

    // A test that fails during a hold leaves a worker blocked in the gate; opening it before the
    // members are destroyed lets that worker end.
    void TearDown() override { gate.release(); }

    BrowseSessionViewModel::Dependencies dependencies()
    {
        BrowseSessionViewModel::Dependencies made;
        made.macFolders = &macFolders;
        made.clock = &clock;
        made.listSets = [this](const QString &root) { return gate.list(root); };
        return made;
    }

    QStringList setNames() const
    {
        QStringList names;
        for (const BackupSet &set : model.availableSets())
            names.append(set.folderName);
        return names;
    }

    // Needs both signs, the publications since the spy was last cleared and no load under way,
    // because a publication may come while a newer load still runs.
    void waitForListing(qsizetype count)
    {
        ASSERT_TRUE(waitUntil([&] { return published.size() >= count && !model.isLoadingSets(); }));
    }

    // Lets the workers of the whole process finish, then runs the events waiting for this thread.
    // Use it before checking that something did not happen, as there is no signal to wait for.
    static void settle()
    {
        ASSERT_TRUE(waitUntil([] { return ModelWorkers::pendingInProcess() == 0; }));
        QCoreApplication::processEvents();
    }

    QString version(const QString &set, const QString &folder)
    {
        return tree.mkdir(QStringLiteral("Backups/%1/%2").arg(set, folder));
    }
};

TEST_F(BrowseSessionViewModelTest, AFreshSessionShowsNothing)
{
    EXPECT_TRUE(model.availableSets().isEmpty());
    EXPECT_FALSE(model.selection() || model.macSelection() || model.browser());
    EXPECT_TRUE(model.path().isEmpty());
    EXPECT_EQ(model.search().searchScope(), BrowseSearchScope::wholeBackup);
    EXPECT_EQ(model.search().searchFilter(), BrowseSearchFilter::all);
    EXPECT_EQ(model.sets().setSort(), BrowseSetSort::name);
    EXPECT_FALSE(model.audition().isAuditionOn() || model.audition().isLoopOn() ||
                 model.isLoadingSets());
    EXPECT_FALSE(model.sets().setToast() || model.audition().playingURL() || model.cursorID());
    EXPECT_FALSE(model.rowMarks().cursorID() || model.rowMarks().playingURL());
}

// notes.txt is no folder and must be left out, while alpha_99999999 counts without a version. An
// order that ignored case would put alpha first and fail here.
TEST_F(BrowseSessionViewModelTest, ListsTheSetsOfTheBackupFolder)
{
    tree.mkdir(QStringLiteral("Backups/M8_1234ABCD/backup-2024-01-02-100000"));
    tree.mkdir(QStringLiteral("Backups/M8_1234ABCD/backup-2024-01-03-090000"));
    tree.mkdir(QStringLiteral("Backups/alpha_99999999"));
    tree.writeFile(QStringLiteral("Backups/notes.txt"), "not a set");
    settings.setBackupBaseDirPath(tree.path(QStringLiteral("Backups")));
    waitForListing(1);
    // Without this, the first listing would already satisfy the next wait for one publication.
    published.clear();

    // Listing again publishes the same sets again.
    model.reloadSets();
    waitForListing(1);
    EXPECT_EQ(setNames(),
              QStringList({QStringLiteral("M8_1234ABCD"), QStringLiteral("alpha_99999999")}));
    EXPECT_EQ(model.availableSets()[0].versions.size(), 2);
    EXPECT_FALSE(model.loadError());
}

TEST_F(BrowseSessionViewModelTest, FollowsTheBackupFolderSetting)
{
    tree.mkdir(QStringLiteral("One/first_11111111"));
    tree.mkdir(QStringLiteral("Two/second_22222222"));
    settings.setBackupBaseDirPath(tree.path(QStringLiteral("One")));
    waitForListing(1);
    EXPECT_EQ(setNames(), QStringList{QStringLiteral("first_11111111")});

    settings.setBackupBaseDirPath(tree.path(QStringLiteral("Two")));
    waitForListing(2);
    EXPECT_EQ(setNames(), QStringList{QStringLiteral("second_22222222")});

    // A folder that does not exist holds no sets.
    settings.setBackupBaseDirPath(tree.path(QStringLiteral("Missing")));
    waitForListing(3);
    EXPECT_TRUE(model.availableSets().isEmpty());
    EXPECT_FALSE(model.loadError());
}

// Sets once read are read again as the backups change, whether a BROWSE tab is there or not;
// sets never read wait for the tab.
TEST_F(BrowseSessionViewModelTest, ReadSetsAreReadAgainAsTheBackupsChange)
{
    const QString backups = tree.mkdir(QStringLiteral("Backups"));
    version(QStringLiteral("M8_1234ABCD"), QStringLiteral("backup-2024-01-02-100000"));
    // The session has read no sets yet, so this notice must not start a load.
    AppNotifications::postBackupsDidChange(backups);
    settle();
    EXPECT_TRUE(published.isEmpty()) << "never read";
    EXPECT_FALSE(model.isLoadingSets());

    settings.setBackupBaseDirPath(backups);
    waitForListing(1);
    version(QStringLiteral("M8_1234ABCD"), QStringLiteral("backup-2024-01-03-090000"));
    AppNotifications::postBackupsDidChange(backups);
    waitForListing(2);
    ASSERT_EQ(model.availableSets().size(), 1);
    EXPECT_EQ(model.availableSets()[0].versions.size(), 2);
}

// No events run between the two changes, so the first listing is out of date before its result can
// be taken. A count of one after all workers are done proves that it was dropped and not merely
// late.
TEST_F(BrowseSessionViewModelTest, OnlyTheNewestOfOverlappingListingsPublishes)
{
    tree.mkdir(QStringLiteral("One/first_11111111"));
    tree.mkdir(QStringLiteral("Two/second_22222222"));
    settings.setBackupBaseDirPath(tree.path(QStringLiteral("One")));
    settings.setBackupBaseDirPath(tree.path(QStringLiteral("Two")));
    waitForListing(1);
    ASSERT_TRUE(waitUntil([&] { return ModelWorkers::pendingInProcess() == 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(published.size(), 1);
    EXPECT_EQ(setNames(), QStringList{QStringLiteral("second_22222222")});
}

TEST_F(BrowseSessionViewModelTest, AnOvertakenLoadPublishesNothing)
{
    version(QStringLiteral("M8_A"), QStringLiteral("backup-2024-01-02-100000"));
    tree.mkdir(QStringLiteral("Two/second_22222222"));

    // Same folder: the held load listed one set, the newer one two.
    gate.holdNext();
    settings.setBackupBaseDirPath(tree.path(QStringLiteral("Backups")));
    ASSERT_TRUE(waitUntil([&] { return gate.isHolding(); }));
    version(QStringLiteral("M8_B"), QStringLiteral("backup-2024-01-02-100000"));
    model.reloadSets();
    // The newer load has to publish while the old one is still held.
    waitForListing(1);
    gate.release();
    settle();
    EXPECT_EQ(setNames(), QStringList({QStringLiteral("M8_A"), QStringLiteral("M8_B")}));
    EXPECT_EQ(published.size(), 1);

    // The base folder changed while a load ran.
    published.clear();
    gate.holdNext();
    model.reloadSets();
    ASSERT_TRUE(waitUntil([&] { return gate.isHolding(); }));
    settings.setBackupBaseDirPath(tree.path(QStringLiteral("Two")));
    // The loading flag follows the newest load and goes down although the old one is still held.
    ASSERT_TRUE(waitUntil([&] { return !model.isLoadingSets(); }));
    gate.release();
    settle();
    EXPECT_EQ(setNames(), QStringList{QStringLiteral("second_22222222")});
    EXPECT_FALSE(model.isLoadingSets());
}

// Only the newest version decides. System/STARTUP.m8s marks an M8 card, and so do Songs and
// Instruments together, but not Songs alone. CAM_OLDM8 has the marker only in its older version,
// so it counts as another card; EMPTY_SET has no version to judge and is not named.
TEST_F(BrowseSessionViewModelTest, TheNewestVersionTellsOtherCardsApart)
{
    const QString newest = QStringLiteral("backup-2024-02-01-000000");
    const QString older = QStringLiteral("backup-2024-01-01-000000");
    tree.writeFile(QStringLiteral("Backups/M8_MARKER/%1/System/STARTUP.m8s").arg(newest));
    tree.mkdir(QStringLiteral("Backups/M8_TREE/%1/Songs").arg(newest));
    tree.mkdir(QStringLiteral("Backups/M8_TREE/%1/Instruments").arg(newest));
    tree.mkdir(QStringLiteral("Backups/CAM_OLDM8/%1/DCIM").arg(newest));
    tree.writeFile(QStringLiteral("Backups/CAM_OLDM8/%1/System/STARTUP.m8s").arg(older));
    tree.mkdir(QStringLiteral("Backups/HALF_TREE/%1/Songs").arg(newest));
    tree.mkdir(QStringLiteral("Backups/EMPTY_SET"));
    settings.setBackupBaseDirPath(tree.path(QStringLiteral("Backups")));
    waitForListing(1);
    EXPECT_EQ(model.otherCardSetNames(),
              QSet<QString>({QStringLiteral("CAM_OLDM8"), QStringLiteral("HALF_TREE")}));
}

TEST_F(BrowseSessionViewModelTest, AReloadKeepsRebuildsOrClearsTheShownLocation)
{
    const QString folder = QStringLiteral("backup-2024-01-02-100000");
    tree.mkdir(QStringLiteral("Backups/M8_A/%1/Songs/Drums").arg(folder));
    tree.writeFile(QStringLiteral("Backups/M8_A/%1/Songs/a.m8s").arg(folder));
    tree.mkdir(QStringLiteral("Backups/M8_B/%1").arg(folder));
    const QString outside = tree.mkdir(QStringLiteral("Folder"));
    settings.setRsyncPath(QStringLiteral("/usr/bin/rsync"));
    settings.setBackupBaseDirPath(tree.path(QStringLiteral("Backups")));
    waitForListing(1);
    model.selectVersion(model.availableSets()[0].versions[0], model.availableSets()[0]);
    ASSERT_TRUE(waitUntil([&] { return model.browser()->isTreeComplete(); }));
    // Songs is the only entry at the top of this version, so opening the first node gives a path
    // of one.
    model.openNode(model.currentNodes().first());
    ASSERT_EQ(model.path().size(), 1);
    BackupBrowserViewModel *shown = model.browser();

    // Same folder, same rsync: everything stays, on the fresh values.
    model.reloadSets();
    waitForListing(2);
    ASSERT_TRUE(model.selection());
    EXPECT_EQ(model.browser(), shown);
    EXPECT_EQ(model.path().size(), 1);
    EXPECT_EQ(model.selectedVersionID(), tree.path(QStringLiteral("Backups/M8_A/") + folder));

    // Another rsync program: a new reader from the top.
    settings.setRsyncPath(QStringLiteral("/usr/local/bin/rsync"));
    model.reloadSets();
    waitForListing(3);
    ASSERT_TRUE(model.selection());
    EXPECT_NE(model.browser(), nullptr);
    EXPECT_NE(model.browser(), shown);
    EXPECT_EQ(model.browser()->rsyncPath(), QStringLiteral("/usr/local/bin/rsync"));
    EXPECT_EQ(model.selection()->rsyncPath, QStringLiteral("/usr/local/bin/rsync"));
    EXPECT_TRUE(model.path().isEmpty());
    EXPECT_FALSE(model.selectedNode());

    // The shown version went to the Trash: nothing is shown.
    ASSERT_TRUE(QDir().rename(tree.path(QStringLiteral("Backups/M8_A/") + folder),
                              tree.path(QStringLiteral("Trashed"))));
    model.reloadSets();
    waitForListing(4);
    EXPECT_FALSE(model.selection() || model.browser() || model.selectedVersionID());

    // A folder of this computer follows its set, and goes with it.
    macFolders.append(MacFolder{QUuid::createUuid(), outside, {}});
    settle();
    // M8_A is still there as a folder without versions, so M8_B keeps index 1.
    model.openMacFolder(macFolders.folders().first(), model.availableSets()[1]);
    model.reloadSets();
    waitForListing(5);
    ASSERT_TRUE(model.macSelection());
    EXPECT_EQ(model.macSelection()->backupSet, model.availableSets()[1]);
    ASSERT_TRUE(QDir(tree.path(QStringLiteral("Backups/M8_B"))).removeRecursively());
    model.reloadSets();
    waitForListing(6);
    EXPECT_FALSE(model.macSelection() || model.browser());
}

// A file at the path makes the listing fail, unlike a missing folder, which gives an empty list
// and no error.
TEST_F(BrowseSessionViewModelTest, AFailedListingKeepsTheSetsShown)
{
    version(QStringLiteral("M8_A"), QStringLiteral("backup-2024-01-02-100000"));
    settings.setBackupBaseDirPath(tree.path(QStringLiteral("Backups")));
    waitForListing(1);
    ASSERT_TRUE(QDir(tree.path(QStringLiteral("Backups"))).removeRecursively());
    tree.writeFile(QStringLiteral("Backups"), "a file where the folder was");
    QSignalSpy failed(&model, &BrowseSessionViewModel::loadErrorChanged);
    model.reloadSets();
    ASSERT_TRUE(waitUntil([&] { return !failed.isEmpty() && !model.isLoadingSets(); }));
    EXPECT_TRUE(model.loadError());
    EXPECT_EQ(setNames(), QStringList{QStringLiteral("M8_A")});
}

// Both browsers read the same card folder, so the root kind alone must make the difference.
TEST_F(BrowseSessionViewModelTest, AFolderOfThisComputerIsNeverAnM8Version)
{
    TestTree card;
    card.makeM8Card();
    const auto folder =
        model.makeBrowser(card.root(), {}, BackupBrowserViewModel::RootKind::macFolder);
    EXPECT_FALSE(folder->isM8Version());
    const auto version =
        model.makeBrowser(card.root(), {}, BackupBrowserViewModel::RootKind::backupVersion);
    EXPECT_TRUE(version->isM8Version());
}

// The second toast starts at 2 s. At 4 s the first one's three seconds are over, yet the new text
// must still show; at 5 s its own time ends. A pending count of zero means no timer is left
// behind.
TEST_F(BrowseSessionViewModelTest, AToastLastsThreeSecondsFromItsOwnStart)
{
    model.sets().showSetToast(QStringLiteral("ADDED TO KICKS"));
    clock.advance(2s);
    model.sets().showSetToast(QStringLiteral("REMOVED FROM KICKS"));
    clock.advance(2s);
    EXPECT_EQ(model.sets().setToast(), QStringLiteral("REMOVED FROM KICKS"))
        << "the first never clears";
    clock.advance(1s);
    EXPECT_FALSE(model.sets().setToast());
    EXPECT_FALSE(model.sets().lastSetRemoval());
    EXPECT_EQ(clock.pendingCount(), 0u);
}

} // namespace
} // namespace quillo
