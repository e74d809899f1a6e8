/*
 * Walks one card through the main window by clicking its buttons, with each step building on what
 * the one before left behind. The fixture joins a private message bus, a fake disk service, the
 * ejector and the shell's services, then puts the window on top of them. Work finishes in later
 * events, so nearly every click is followed by a wait for the state that the next click needs.
 * Screens are looked up again after a tab change, while the backup view model, the restore view
 * model and the fake service's call list serve as evidence of what happened.
 */
#include "app/ContentView.h"
#include "app/MainWindow.h"
#include "backup/ui/BackupCardPanel.h"
#include "backup/ui/BackupView.h"
#include "backup/ui/ChangesWindow.h"
#include "backup/ui/NextBackupBox.h"
#include "cardui/BackupTimelineView.h"
#include "cardui/ComparisonView.h"
#include "cardui/ComparisonViewModel.h"
#include "cardui/MoveVersionToTrashSheet.h"
#include "core/RsyncLocations.h"
#include "design/components/M8DangerButton.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8IconButton.h"
#include "design/components/M8PrimaryButton.h"
#include "design/components/M8SelectCard.h"
#include "design/components/M8TextButton.h"
#include "design/windows/MainWindowPresenter.h"
#include "platform/UDisks2Ejector.h"
#include "restore/ui/RestoreView.h"
#include "restore/ui/StepSet.h"
#include "restore/ui/StepTarget.h"
#include "restore/ui/StepVersion.h"
#include "support/FakeUDisks2.h"
#include "support/PrivateDBus.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTest>

#include "Clicks.h"
#include "ShellServices.h"
#include <gtest/gtest.h>

#include <memory>

namespace quillo {
namespace {

using Kind = RestoreViewModel::Step::Kind;
using test::click;
using test::shownButton;
using test::waitUntil;

// The backup screens' road in one run, in the real main window over the shell's services and
// the system's rsync: no card, the card appears, two backups with a change between them and
// its window, a comparison of the two versions, the older moved to the Trash, then Eject
// through the disk service (a fake UDisks2 on a private bus; this machine has no card reader).
class BackupRoadTest : public ::testing::Test
{
protected:
    // Order matters: the fake service is made before the ejector, and the shell takes the
    // ejector's raw pointer. A skip returns before anything but `bus` has been assigned; TearDown
    // still runs then, which works because resetting an empty unique_ptr does nothing.
    void SetUp() override
    {
        QString whyNot;
        bus = test::PrivateDBus::start(&whyNot);
        if (!bus)
            GTEST_SKIP() << "No private message bus: " << whyNot.toStdString();
        disks = std::make_unique<test::FakeUDisks2>(bus->connect());
        ejector = std::make_unique<UDisks2Ejector>(bus->connect());
        shell = std::make_unique<test::ShellServices>(ejector.get());
        shell->settings.setRsyncPath(QString::fromLatin1(kSystemRsyncPath));
        shell->backup->backupLocationAvailable = [](const QString &) { return true; };
        shell->settings.setMainTab(MainTab::backup);
        MainWindowPresenter::setMainWindow(nullptr);
        window = std::make_unique<MainWindow>(*shell->services);
    }
    void TearDown() override
    {
        // The changes window belongs to a shared controller, not to this fixture, so it is closed
        // here while the shell it shows data from still exists.
        if (QWidget *changes = ChangesWindowController::shared().window())
            changes->close();
        // The window was built on the shell's services and has to go before them.
        window.reset();
        MainWindowPresenter::setMainWindow(nullptr);
        shell.reset();
    }

    // Null while another tab is showing or the backup view has no card panel, so a wait must test
    // the result before using it.
    BackupCardPanel *panel() const
    {
        auto *view = qobject_cast<BackupView *>(window->contentView()->currentScreen());
        return view ? view->cardPanel() : nullptr;
    }
    RestoreView *restoreTab() const
    {
        return qobject_cast<RestoreView *>(window->contentView()->currentScreen());
    }

    // Asks for a backup with the start button (its title says whether the card has one yet),
    // confirms, and waits for the version.
    void backUp(const SDCard &card, const QString &start, int versions)
    {
        // The panel is dereferenced without a check: callers first wait until it shows `card`. The
        // same panel is then used through to the end of the backup.
        BackupCardPanel &p = *panel();
        click(shownButton<M8TextButton>(*p.stateArea(), start));
        ASSERT_TRUE(waitUntil(
            [&] { return shell->backup->selection().hasBackupSelection(card.diskUtilUUID); }));
        click(shownButton<M8TextButton>(*p.stateArea(), "Confirm"));
        ASSERT_TRUE(waitUntil([&] {
            return shell->backup->cardState(card.diskUtilUUID).kind == CardState::Kind::success;
        }));
        // `versions` is the total expected afterwards, not the number added: 1 for the first
        // backup, 2 for the second. The list gets its own wait, as success on the card doesn't by
        // itself prove that the panel has listed the new version.
        ASSERT_TRUE(waitUntil([&] { return p.recentVersions().size() == versions; }));
        click(shownButton<M8TextButton>(*p.stateArea(), "Close"));
    }

    // Members are destroyed in reverse order, so the ejector and the fake service go before the
    // bus they are connected to. TearDown has already released the window and the shell by then.
    std::unique_ptr<test::PrivateDBus> bus;
    std::unique_ptr<test::FakeUDisks2> disks;
    std::unique_ptr<UDisks2Ejector> ejector;
    std::unique_ptr<test::ShellServices> shell;
    std::unique_ptr<MainWindow> window;
};

TEST_F(BackupRoadTest, FromNoCardThroughTwoBackupsComparisonAndTrashToEject)
{
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Without this wait a missing panel could just mean that the scan hasn't finished.
    ASSERT_TRUE(waitUntil([&] { return !shell->cards->isScanning(); }));
    EXPECT_EQ(panel(), nullptr) << "no card, no card panel";

    shell->tree.writeFile("M8/Songs/a.m8s", "song a");
    shell->tree.writeFile("M8/Samples/kick.wav", "kick");
    const SDCard card = shell->mountCard("M8", "AAAA-0003");
    disks->addDrive("sdb", true, true);
    // The mount path ties the fake's sdb1 to the card on screen; the Eject step at the end relies
    // on that match.
    disks->addFileSystem("sdb1", "sdb", {card.mountPath});
    ASSERT_TRUE(waitUntil([&] { return panel() && panel()->cardID() == card.diskUtilUUID; }));
    backUp(card, "Start Backup", 1);

    // A change, its window, and a second backup.
    shell->tree.writeFile("M8/Songs/b.m8s", "song b");
    ASSERT_TRUE(
        waitUntil([&] { return panel()->nextBackupBox()->showChangesButton() != nullptr; }));
    click(panel()->nextBackupBox()->showChangesButton());
    QWidget *changes = ChangesWindowController::shared().window();
    ASSERT_NE(changes, nullptr);
    EXPECT_EQ(changes->windowTitle(), shell->backup->run().displayName(card) + " — CHANGES");
    changes->close();
    backUp(card, "Run Backup", 2);
    const QList<BackupVersion> versions = panel()->recentVersions();
    ASSERT_EQ(versions.size(), 2);

    // The two versions in the RESTORE tab's timeline: compared, then the older to the Trash.
    shell->settings.setMainTab(MainTab::restore);
    ASSERT_TRUE(waitUntil([&] {
        return restoreTab() && restoreTab()->stepTarget() &&
               !restoreTab()->stepTarget()->cards().isEmpty() &&
               !shell->restore->isLoadingTargets();
    }));
    click(restoreTab()->stepTarget()->cards().first());
    // Choosing the target may move straight to the next step or merely enable the Next button.
    // Both are accepted, and Next is clicked just when the step is still selectTarget.
    ASSERT_TRUE(waitUntil([&] {
        return shell->restore->step().kind != Kind::selectTarget || restoreTab()->canGoNext();
    }));
    if (shell->restore->step().kind == Kind::selectTarget)
        click(restoreTab()->nextButton());
    ASSERT_TRUE(waitUntil([&] {
        return restoreTab()->stepSet() && !restoreTab()->stepSet()->rows().isEmpty() &&
               !shell->restore->isLoadingSets();
    }));
    click(restoreTab()->stepSet()->rows().first().card);
    StepVersion *step = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        step = restoreTab()->stepVersion();
        return step && step->timeline() && step->timeline()->rows().size() == 2;
    }));

    click(step->compareButton());
    ASSERT_TRUE(waitUntil([&] { return step->comparison() != nullptr; }));
    // A QPointer turns null if the view is deleted, whereas `diffs` below refers into the view's
    // model and is read before the view closes.
    QPointer<ComparisonView> comparison = step->comparison();
    click(comparison->compareButton());
    ASSERT_TRUE(
        waitUntil([&] { return comparison->stateCase() == ComparisonView::StateCase::results; }));
    const std::optional<QList<FileDiff>> &diffs = comparison->model().diffResult();
    ASSERT_TRUE(diffs.has_value());
    // The first backup held a.m8s and kick.wav and the second adds b.m8s, so exactly one
    // difference is expected, of kind added.
    ASSERT_EQ(diffs->size(), 1);
    EXPECT_EQ(diffs->first().path, "Songs/b.m8s");
    EXPECT_EQ(diffs->first().kind, FileDiff::Kind::added);
    comparison->close();

    BackupTimelineRow *older = nullptr;
    // Rows are matched by folder name, so the timeline's own order doesn't matter.
    for (BackupTimelineRow *row : step->timeline()->rows())
        if (row->version().folderName == versions.last().folderName)
            older = row;
    ASSERT_NE(older, nullptr);
    click(older->trashButton());
    ASSERT_TRUE(waitUntil([&] { return step->trashSheet() != nullptr; }));
    click(step->trashSheet()->moveButton());
    ASSERT_TRUE(waitUntil([&] { return !QFileInfo::exists(versions.last().url); }));
    // The step is fetched again because the screen may be rebuilt once a version has gone; an
    // earlier pointer is not relied on.
    ASSERT_TRUE(waitUntil([&] {
        step = restoreTab()->stepVersion();
        return step && step->timeline() && step->timeline()->rows().size() == 1;
    }));
    EXPECT_EQ(step->timeline()->rows().first()->version().folderName, versions.first().folderName);
    if (step->trashSheet())
        step->trashSheet()->close();

    // Eject from the card panel: the disk service unmounts the file system, then the drive goes.
    shell->settings.setMainTab(MainTab::backup);
    ASSERT_TRUE(waitUntil([&] { return panel() && panel()->cardID() == card.diskUtilUUID; }));
    click(shownButton<M8GhostButton>(*panel(), "Eject"));
    // Two calls are awaited, since the unmount has to be followed by a call on the drive. For the
    // second, either Eject or PowerOff will do.
    ASSERT_TRUE(waitUntil([&] { return disks->calls().size() >= 2; }));
    EXPECT_EQ(disks->calls().first(), "Unmount sdb1");
    EXPECT_TRUE(disks->calls().at(1) == "Eject sdb" || disks->calls().at(1) == "PowerOff sdb")
        << disks->calls().join(", ").toStdString();
}

} // namespace
} // namespace quillo
