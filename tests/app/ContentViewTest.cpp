/*
 * Tests ContentView at three levels: its static rules over plain values, the pending counts with
 * their workers, and the whole content built on test services. The larger tests change a setting,
 * a mounted card, a card session or the edit store, then check that title bar, current screen and
 * strip follow. Marks and tabs follow settings and sessions within the call, while scans and
 * counts end on workers and have to be waited for. A test that waits for a recount therefore notes
 * the published generation before its change and waits for a higher one.
 */
#include "app/ContentView.h"

#include "app/BugReportSheet.h"
#include "app/MainWindow.h"
#include "app/PendingCounts.h"
#include "app/onboarding/OnboardingView.h"
#include "app/settings/SettingsView.h"
#include "backup/ui/BackupView.h"
#include "backup/ui/CompactProgressView.h"
#include "browse/ui/BrowseView.h"
#include "core/AppNotifications.h"
#include "core/CountText.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/LineText.h"
#include "design/components/M8TabBar.h"
#include "design/components/M8TitleBar.h"
#include "design/windows/MainWindowPresenter.h"
#include "edits/EditFixtures.h"
#include "edits/EditManifestStore.h"
#include "edits/PendingEdits.h"
#include "platform/RtAudioStream.h"
#include "remote/ui/RemoteView.h"
#include "support/AnnouncedLines.h"
#include "support/ScopedEnv.h"
#include "support/ToldFocus.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include "ShellServices.h"
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <thread>

namespace quillo::content_view {
namespace {

using Kind = BackupFreshness::Kind;

// Volume name and UUID together give the set's folder name the tests rely on: "M8" with
// "ABCD-12345678" belongs to the set M8_12345678.
SDCard card(const QString &volume, const QString &uuid)
{
    return SDCard{QStringLiteral("/media/") + volume, volume, uuid, SDCard::Kind::m8};
}

// ---- rules over plain values -----------------------------------------------------------------

TEST(ContentRulesTest, DisconnectedPendingSortsCaseInsensitivelyAndLeavesConnectedSetsOut)
{
    // QMap orders its keys by character code, which puts Bravo and M8 ahead of alpha. The expected
    // order differs from that, so a list passed through unsorted would fail.
    const QMap<QString, int> counts{
        {"charlie_00000003", 1}, {"Bravo_00000002", 4}, {"alpha_00000001", 2}, {"M8_12345678", 7}};
    using Set = RestoreView::PendingSet;
    // No card: every set, alpha before Bravo before charlie.
    EXPECT_EQ(ContentView::disconnectedPending(counts, {}), (QList<Set>{{"alpha_00000001", 2},
                                                                        {"Bravo_00000002", 4},
                                                                        {"charlie_00000003", 1},
                                                                        {"M8_12345678", 7}}));
    // The set of a detected card leaves the list whatever its count.
    EXPECT_EQ(ContentView::disconnectedPending(counts, {card("M8", "ABCD-12345678")}),
              (QList<Set>{{"alpha_00000001", 2}, {"Bravo_00000002", 4}, {"charlie_00000003", 1}}));
    // Names equal but for case keep the map's order.
    EXPECT_EQ(ContentView::disconnectedPending({{"SET", 1}, {"set", 2}}, {}),
              (QList<Set>{{"SET", 1}, {"set", 2}}));
}

// RESTORE is badged by pending edits of a set, BACKUP by a detected card whose freshness is "no
// backup" or has at least one change. A freshness still being worked out badges nothing.
TEST(ContentRulesTest, BadgesComeFromPendingEditsAndFromCardsThatNeedABackup)
{
    const SDCard a = card("A", "1111-AAAA");
    const SDCard b = card("B", "2222-BBBB");
    struct Case {
        const char *name;
        QMap<QString, int> counts;
        QHash<QString, BackupFreshness> freshness;
        std::set<MainTab> badged;
    };
    // The "card gone" entry holds the same value as "no backup", but its UUID is neither a's nor
    // b's, so it must not badge a tab.
    const Case cases[] = {
        {"nothing", {}, {}, {}},
        {"pending edits", {{"X_00000001", 1}}, {}, {MainTab::restore}},
        {"checking", {}, {{a.diskUtilUUID, BackupFreshness{}}}, {}},
        {"up to date", {}, {{a.diskUtilUUID, BackupFreshness::upToDate()}}, {}},
        {"changes of nothing", {}, {{a.diskUtilUUID, BackupFreshness::changes(0, 0, 0)}}, {}},
        {"one deletion",
         {},
         {{a.diskUtilUUID, BackupFreshness::changes(0, 0, 1)}},
         {MainTab::backup}},
        {"no backup", {}, {{b.diskUtilUUID, BackupFreshness::noBackup()}}, {MainTab::backup}},
        {"card gone", {}, {{"9999-GONE", BackupFreshness::noBackup()}}, {}},
        {"both",
         {{"X_00000001", 3}},
         {{a.diskUtilUUID, BackupFreshness::changes(2, 0, 0)}},
         {MainTab::backup, MainTab::restore}},
    };
    // The name is printed on failure, as the loop would otherwise not tell which row broke.
    for (const Case &c : cases)
        EXPECT_EQ(ContentView::badgedTabs(c.counts, {a, b}, c.freshness), c.badged) << c.name;
}

TEST(ContentRulesTest, RunningBackupsRestoreNameAndRunningTabs)
{
    const SDCard a = card("A", "1111-AAAAAAAA");
    const SDCard b = card("B", "2222-BBBBBBBB");
    const SDCard c = card("C", "3333-CCCCCCCC");
    // b only asks for confirmation, so it must be missing from the running backups although it has
    // a state.
    const QHash<QString, CardState> states{{a.diskUtilUUID, CardState::running()},
                                           {b.diskUtilUUID, CardState::confirming()},
                                           {c.diskUtilUUID, CardState::running()}};
    // An empty label falls back to the volume name.
    const QMap<QString, QString> labels{{a.setFolderName(), "Live set"}, {c.setFolderName(), ""}};
    EXPECT_EQ(
        ContentView::runningBackups({a, b, c}, states, labels),
        (QList<std::pair<QString, QString>>{{a.diskUtilUUID, "Live set"}, {c.diskUtilUUID, "C"}}));

    using Step = RestoreViewModel::Step;
    // A restore has a name only once it runs; at the confirm step the result is empty even with a
    // card and a label at hand.
    EXPECT_EQ(ContentView::restoringCardName(Step::at(Step::Kind::confirm), a, labels),
              std::nullopt);
    // Running without a known card still needs something to show, hence the general name.
    EXPECT_EQ(ContentView::restoringCardName(Step::at(Step::Kind::running), std::nullopt, labels),
              QStringLiteral("SD card"));
    EXPECT_EQ(ContentView::restoringCardName(Step::at(Step::Kind::running), a, labels),
              QStringLiteral("Live set"));
    // c's label is present but empty, which counts as no label: the volume name "C" is used.
    EXPECT_EQ(ContentView::restoringCardName(Step::at(Step::Kind::running), c, labels),
              QStringLiteral("C"));

    const OperationLock::ActiveKinds apply{{VolumeUUID(), OperationKind::apply}};
    const OperationLock::ActiveKinds browse{{VolumeUUID(), OperationKind::browse}};
    EXPECT_EQ(ContentView::runningTabs(false, false, {}), std::set<MainTab>{});
    // The browse operation is passed along with a running backup and adds no tab of its own.
    EXPECT_EQ(ContentView::runningTabs(true, false, browse), std::set<MainTab>{MainTab::backup});
    EXPECT_EQ(ContentView::runningTabs(false, true, {}), std::set<MainTab>{MainTab::restore});
    // Applying edits marks RESTORE even without a restore.
    EXPECT_EQ(ContentView::runningTabs(false, false, apply), std::set<MainTab>{MainTab::restore});
}

// ---- pending counts ----------------------------------------------------------------------------

TEST(PendingCountsTest, CountsSetsWithEditsAndSkipsUnreadableOnes)
{
    test::TestTree tree;
    const QString base = tree.mkdir("Backups");
    // The set has a manifest that exists but cannot be parsed, unlike EMPTY_00000000, which has
    // none at all.
    tree.writeFile("Backups/.edits/BROKEN_00000001/manifest.json", "{ not json");
    auto store = std::make_shared<EditManifestStore>(base);
    PendingCounts counts;
    int published = 0;
    QObject::connect(&counts, &PendingCounts::published, [&] { ++published; });

    // Real store: no manifest counts nothing, a broken one is skipped, the refresh publishes.
    counts.refresh({"EMPTY_00000000", "BROKEN_00000001"}, store);
    ASSERT_TRUE(test::waitUntil([&] { return published == 1; }));
    // Sets without edits get no entry, not an entry of zero, so "nothing pending" can be tested
    // with isEmpty().
    EXPECT_TRUE(counts.counts().isEmpty());

    // Replaces reading from disk with answers chosen by the name's prefix: FAIL throws, TWO gives
    // two edits, other names give none.
    counts.setReader([](const EditManifestStore &, const QString &name) {
        if (name.startsWith(QLatin1String("FAIL")))
            throw EditManifestStore::Error(EditManifestStore::Error::Kind::ioFailed, "unreadable");
        return QList<EditEntry>(name.startsWith(QLatin1String("TWO")) ? 2 : 0);
    });
    // TWO_1 is asked for twice and must still count 2, not 4. FAIL_2 throws between the others and
    // must not stop the rest from being counted.
    counts.refresh({"TWO_1", "FAIL_2", "NONE_3", "TWO_1"}, store);
    ASSERT_TRUE(test::waitUntil([&] { return published == 2; }));
    EXPECT_EQ(counts.counts(), (QMap<QString, int>{{"TWO_1", 2}}));
}

// Forces two refreshes to overlap and to end in the wrong order. The reader holds the older one
// until the newer one has published, then lets it finish; only the newer generation may ever be
// published.
TEST(PendingCountsTest, AnOlderRefreshThatEndsLastDoesNotOverwriteTheNewest)
{
    auto store = std::make_shared<EditManifestStore>(QDir::tempPath());
    PendingCounts counts;
    std::mutex mutex;
    std::condition_variable wake;
    bool release = false;
    // Raised on a worker and polled by the test's thread, hence atomic.
    std::atomic<int> oldReads = 0;
    counts.setReader([&](const EditManifestStore &, const QString &name) {
        if (name == QLatin1String("OLD")) {
            ++oldReads;
            // Holds this worker inside its read until the test sets release, so the older refresh
            // cannot end early.
            std::unique_lock lock(mutex);
            wake.wait(lock, [&] { return release; });
            return QList<EditEntry>(5);
        }
        return QList<EditEntry>(1);
    });
    QList<quint64> published;
    QObject::connect(&counts, &PendingCounts::published,
                     [&](quint64 generation) { published.append(generation); });

    const quint64 older = counts.refresh({"OLD"}, store);
    // The older read must really have begun before the newer refresh starts, or the two might not
    // overlap and the test would prove nothing.
    ASSERT_TRUE(test::waitUntil([&] { return oldReads == 1; }));
    const quint64 newer = counts.refresh({"NEW"}, store);
    ASSERT_TRUE(test::waitUntil([&] { return !published.isEmpty(); }));
    EXPECT_EQ(published, QList<quint64>{newer});
    EXPECT_EQ(counts.counts(), (QMap<QString, int>{{"NEW", 1}}));

    {
        // The flag changes under the mutex, so the worker cannot check it, miss the wake-up and
        // then sleep for good.
        const std::lock_guard lock(mutex);
        release = true;
    }
    wake.notify_all();
    // The older refresh ends now; its result is dropped.
    ASSERT_TRUE(ModelWorkers::waitForProcessIdle(std::chrono::milliseconds(test::kEventWaitMs)));
    // A finished worker may have left its result queued for this thread. Delivering it here gives
    // a wrongly accepted result the chance to show up in the checks below.
    QCoreApplication::processEvents();
    // Generations grow with each refresh; that order is what tells a late result from the newest.
    EXPECT_LT(older, newer);
    EXPECT_EQ(published, QList<quint64>{newer});
    EXPECT_EQ(counts.counts(), (QMap<QString, int>{{"NEW", 1}}));
}

// ---- the content in a main window ---------------------------------------------------------------

class ContentViewTest : public ::testing::Test
{
protected:
    ContentViewTest()
    {
        // The presenter's window is process-wide, so one left by an earlier test is dropped before
        // this one is built.
        MainWindowPresenter::setMainWindow(nullptr);
        window = std::make_unique<MainWindow>(*shell.services);
        content = window->contentView();
    }
    ~ContentViewTest() override
    {
        // The window goes while the services it was built on still live; the presenter is cleared
        // afterwards, so nothing the window did on its way out stays remembered.
        window.reset();
        MainWindowPresenter::setMainWindow(nullptr);
    }

    // Shows the window and waits for the first count to be published. Tests that note a generation
    // after this cannot mistake the launch count for the recount they cause.
    void showWindow()
    {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(
            test::waitUntil([&] { return content->pendingCounts().publishedGeneration() > 0; }));
    }

    // Declared before the window, which takes references to its services, so it is destroyed after
    // it.
    test::ShellServices shell;
    std::unique_ptr<MainWindow> window;
    // Taken from the window and not deleted here; valid only as long as the window lives.
    ContentView *content = nullptr;
};

// Switches tabs by writing the setting and checks screen, title bar and accessible name straight
// away, without running the event loop: the content follows the setting within the call.
TEST_F(ContentViewTest, EachTabShowsItsScreenFromTheStoredTab)
{
    showWindow();
    struct Case {
        MainTab tab;
        const char *screen;
        const char *name; // what a reader says as the focus goes into it
    };
    const Case cases[] = {{MainTab::restore, "quillo::RestoreView", "RESTORE"},
                          {MainTab::browse, "quillo::BrowseView", "BROWSE"},
                          {MainTab::remote, "quillo::RemoteView", "REMOTE"},
                          {MainTab::settings, "quillo::SettingsView", "SETTINGS"},
                          {MainTab::backup, "quillo::BackupView", "BACKUP"}};
    for (const Case &c : cases) {
        shell.settings.setMainTab(c.tab);
        ASSERT_NE(content->currentScreen(), nullptr);
        EXPECT_STREQ(content->currentScreen()->metaObject()->className(), c.screen);
        EXPECT_EQ(content->titleBar()->currentTab(), c.tab);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(content->currentScreen())
                      ->text(QAccessible::Name),
                  c.name);
    }
    // A click on a pill stores the tab.
    Q_EMIT content->titleBar()->tabSelected(MainTab::browse);
    // The signal goes the long way round: the title bar reports the pill, the setting is stored,
    // and the stored tab brings up the screen. Both ends are checked.
    EXPECT_EQ(shell.settings.mainTab(), MainTab::browse);
    EXPECT_STREQ(content->currentScreen()->metaObject()->className(), "quillo::BrowseView");
}

// Showing REMOTE asks nothing of the audio system on the GUI thread, with its audio switched on
// too: a listing or a probe waits for the sound server, which may not answer.
TEST_F(ContentViewTest, TheRemoteTabShowsWithoutAnAudioCallOnTheGuiThread)
{
    showWindow();
    for (const bool audioOn : {false, true}) {
        SCOPED_TRACE(audioOn ? "audio on" : "audio off");
        shell.settings.setRemoteAudioOn(audioOn);
        // The counter runs for the whole process, so only its growth from here on says anything
        // about this pass.
        const int before = audioCallsOnGuiThread();
        // REMOTE is entered twice with another tab between, which covers coming back to it as well
        // as the first showing.
        for (const MainTab tab : {MainTab::remote, MainTab::backup, MainTab::remote}) {
            shell.settings.setMainTab(tab);
            // Paints at once, so a call made while painting is counted too.
            window->repaint();
            // Work started by the switch may end later and hand its result to this thread. Waiting
            // for the workers and then delivering events counts the calls made at that point as
            // well.
            ASSERT_TRUE(
                ModelWorkers::waitForProcessIdle(std::chrono::milliseconds(test::kEventWaitMs)));
            QCoreApplication::processEvents();
        }
        ASSERT_TRUE(qobject_cast<RemoteView *>(content->currentScreen()));
        EXPECT_EQ(audioCallsOnGuiThread(), before);
    }
}

// A switch of tabs takes the focus to the new screen's first control (a reader names where it
// went), not nowhere with the old screen gone.
TEST_F(ContentViewTest, ASwitchOfTabsPutsTheFocusOnTheNewScreensFirstControl)
{
    showWindow();
    // Counts the screens that had something to focus, because the loop skips those without a stop.
    int withStops = 0;
    for (const MainTab tab :
         {MainTab::restore, MainTab::browse, MainTab::remote, MainTab::settings, MainTab::backup}) {
        SCOPED_TRACE(static_cast<int>(tab));
        shell.settings.setMainTab(tab);
        QWidget *screen = content->currentScreen();
        ASSERT_NE(screen, nullptr);
        const QList<QWidget *> stops = KeyboardFocus::tabStops(*screen);
        if (stops.isEmpty())
            continue;
        ++withStops;
        EXPECT_EQ(window->focusWidget(), stops.first());
    }
    // At least four of the five tabs must have been checked, or the skip above could let the test
    // pass without testing anything.
    EXPECT_GE(withStops, 4);
}

// The BROWSE tab lists the sets of backups made while it shows and while another tab shows.
TEST_F(ContentViewTest, TheBrowseTabFollowsTheBackups)
{
    shell.settings.setMainTab(MainTab::browse);
    showWindow();
    // The number of sets as text, or an empty string while the sets load or another screen shows.
    // The view is looked up on each call, since a switch of tabs replaces the screen and a kept
    // pointer would go stale.
    const auto detail = [&] {
        auto *browse = qobject_cast<BrowseView *>(content->currentScreen());
        return browse && !browse->browseSession().isLoadingSets()
                   ? countText(browse->browseSession().availableSets().size(),
                               QStringLiteral("BACKUP SET"), QStringLiteral("BACKUP SETS"))
                   : QString();
    };
    // Makes the backup's folder on disk first and then posts the change, so that whoever reads the
    // folder on the notice finds the new set.
    const auto backUp = [&](const QString &set) {
        shell.tree.mkdir("Backups/" + set + "/backup-2024-03-01-090000");
        AppNotifications::postBackupsDidChange(shell.settings.backupBaseURL());
    };
    ASSERT_TRUE(test::waitUntil([&] { return detail() == "0 BACKUP SETS"; }));

    backUp("M8_11111111");
    EXPECT_TRUE(test::waitUntil([&] { return detail() == "1 BACKUP SET"; }))
        << detail().toStdString();

    shell.settings.setMainTab(MainTab::backup);
    backUp("M8_22222222");
    // Delivers the notice while BACKUP shows; the second set must be found although BROWSE was not
    // the current screen at that moment.
    QCoreApplication::processEvents();
    shell.settings.setMainTab(MainTab::browse);
    EXPECT_TRUE(test::waitUntil([&] { return detail() == "2 BACKUP SETS"; }))
        << detail().toStdString();
}

TEST_F(ContentViewTest, PendingEditsBadgeRestoreAndAreRecountedWhenCardsComeAndGo)
{
    // Every M8_ set has three edits, whether or not it exists on disk. The counts then depend only
    // on which sets the content asks about.
    content->pendingCounts().setReader([](const EditManifestStore &, const QString &name) {
        return QList<EditEntry>(name.startsWith(QLatin1String("M8_")) ? 3 : 0);
    });
    shell.settings.setMainTab(MainTab::restore);
    showWindow();
    EXPECT_EQ(content->titleBar()->tabBar()->badged(), std::set<MainTab>{});

    // A detected card recounts; its set is badged but, being connected, not listed.
    const quint64 before = content->pendingCounts().publishedGeneration();
    // Mounting the card adds its set to those counted, without a backup of it in the folder.
    const SDCard m8 = shell.mountCard(QStringLiteral("M8"), QStringLiteral("ABCD-12345678"));
    ASSERT_TRUE(
        test::waitUntil([&] { return content->pendingCounts().publishedGeneration() > before; }));
    EXPECT_EQ(content->pendingCounts().counts(), (QMap<QString, int>{{m8.setFolderName(), 3}}));
    EXPECT_EQ(content->titleBar()->tabBar()->badged().count(MainTab::restore), 1u);
    auto *restore = qobject_cast<RestoreView *>(content->currentScreen());
    ASSERT_NE(restore, nullptr);
    EXPECT_TRUE(restore->disconnectedPending().isEmpty());

    // The card goes: the recount (browse sets and detected cards only) drops its set and the
    // badge goes with it.
    const quint64 mounted = content->pendingCounts().publishedGeneration();
    shell.volumes.unmountAll();
    // Unmounting changes only the volumes; the scan is what makes the content notice that the card
    // is gone.
    shell.rescan();
    ASSERT_TRUE(
        test::waitUntil([&] { return content->pendingCounts().publishedGeneration() > mounted; }));
    EXPECT_TRUE(content->pendingCounts().counts().isEmpty());
    EXPECT_EQ(content->titleBar()->tabBar()->badged(), std::set<MainTab>{});
    // The screen must hold the list the content works out, not one of its own from before the card
    // went.
    EXPECT_EQ(restore->disconnectedPending(), content->disconnectedPending());
}

// Staging and discarding through the store, from a worker as stagings run, with no card or set
// coming or going: the badge, the RESTORE tab's blocks and the cards' pending edits follow.
TEST_F(ContentViewTest, PendingEditsFollowTheStoresChangesWithoutACardChange)
{
    // A set with a backup but no card. Together with the mounted card's set it covers both blocks:
    // one edit in each must show one as connected, the other as disconnected.
    const QString away = QStringLiteral("M8_22222222");
    shell.tree.mkdir("Backups/" + away + "/backup-2024-03-01-090000");
    shell.settings.setMainTab(MainTab::restore);
    showWindow();
    const SDCard m8 = shell.mountCard(QStringLiteral("M8"), QStringLiteral("ABCD-12345678"));
    // The recount covers the sets BROWSE knows, so this one has to be listed there before the
    // count that serves as the starting point.
    ASSERT_TRUE(test::waitUntil([&] { return shell.browse->availableSets().size() == 1; }));
    // Counted over this card and set: from here on only the store changes.
    QSignalSpy counted(content, &ContentView::pendingCountsRefreshed);
    content->refreshPendingCounts();
    ASSERT_TRUE(test::waitUntil([&] { return !counted.isEmpty(); }));
    auto *restore = qobject_cast<RestoreView *>(content->currentScreen());
    ASSERT_NE(restore, nullptr);
    const auto badged = [&] {
        return content->titleBar()->tabBar()->badged().count(MainTab::restore);
    };
    // Runs the change on another thread and waits for it to end. No events run here meanwhile, so
    // whatever the store reports reaches the content only in the waits that follow.
    const auto onAWorker = [](const std::function<void()> &change) { std::thread(change).join(); };
    EXPECT_EQ(badged(), 0u);

    const EditManifestStore &store = *shell.editStoreBox->store();
    // The same edit is staged in both sets, and its id is what the second half uses to discard it.
    const EditEntry edit = test::trimEdit(QStringLiteral("00000001-0000-0000-0000-000000000000"));
    onAWorker([&] {
        for (const QString &set : {m8.setFolderName(), away})
            store.addEdit(edit, shell.tree.writeFile("work/" + set, "wave"), set);
    });
    // Badge and blocks are waited for together, as they need not all change in the same turn.
    ASSERT_TRUE(test::waitUntil([&] {
        return badged() == 1u && !restore->connectedPending().isEmpty() &&
               !restore->disconnectedPending().isEmpty();
    }));
    EXPECT_EQ(restore->connectedPending(), (QList<RestoreView::ConnectedPending>{{m8, 1}}));
    EXPECT_EQ(restore->disconnectedPending(), (QList<RestoreView::PendingSet>{{away, 1}}));
    // Keyed by the card's UUID, not by the set's name; the set without a card has no entry here.
    EXPECT_EQ(shell.backup->pendingEdits().value(m8.diskUtilUUID).size(), 1);

    onAWorker([&] {
        for (const QString &set : {m8.setFolderName(), away})
            store.discardEdit(edit.id, set);
    });
    ASSERT_TRUE(test::waitUntil([&] {
        return badged() == 0u && restore->connectedPending().isEmpty() &&
               restore->disconnectedPending().isEmpty();
    }));
    EXPECT_TRUE(shell.backup->pendingEdits().isEmpty());
}

TEST_F(ContentViewTest, TheStripStandsInForTheTabsWhileTheControllerShowsASubject)
{
    showWindow();
    const SDCard m8 = shell.mountCard(QStringLiteral("M8"), QStringLiteral("ABCD-12345678"));
    EXPECT_EQ(content->shown(), ContentView::Shown::main);

    // Nothing runs: collapsing does nothing.
    content->showOnlyProgress();
    EXPECT_EQ(content->shown(), ContentView::Shown::main);

    // Enters through the controller with no backup running. The strip therefore follows the
    // controller's state alone, which also lets Cancel below meet an idle card.
    shell.compact.enter({CompactProgressSubject::backup(m8.diskUtilUUID, QStringLiteral("M8"))});
    ASSERT_EQ(content->shown(), ContentView::Shown::compact);
    ASSERT_NE(content->compactView(), nullptr);
    EXPECT_EQ(content->compactView()->titleText(), QStringLiteral("BACKING UP · M8"));
    // The strip replaces the tab's screen instead of covering it, so code that uses
    // currentScreen() must expect null while it shows.
    EXPECT_EQ(content->currentScreen(), nullptr);
    // The content's minimum has to shrink with it, or the window could not get down to the strip's
    // size.
    EXPECT_EQ(content->minimumSize(), CompactProgressController::kCompactContentSize);
    // The content switches at once, the window only on a later turn, so its height is waited for.
    // The same holds for the way back below.
    ASSERT_TRUE(test::waitUntil([&] { return window->height() < 300; }));
    test::saveGalleryPicture(*window, QStringLiteral("main-compact"));

    // Cancel of a card that runs nothing leaves the state alone; Expand returns the tabs.
    Q_EMIT content->compactView()->cancelRequested();
    EXPECT_EQ(shell.backup->cardState(m8.diskUtilUUID).kind, CardState::Kind::idle);
    Q_EMIT content->compactView()->expandRequested();
    EXPECT_EQ(content->shown(), ContentView::Shown::main);
    EXPECT_NE(content->currentScreen(), nullptr);
    EXPECT_EQ(content->minimumSize(), ContentView::kMinimumSize);
    ASSERT_TRUE(test::waitUntil([&] { return window->height() >= 600; }));

    const CompactProgressInfo restoreInfo =
        content->compactInfo(CompactProgressSubject::restore(QStringLiteral("SD card")));
    EXPECT_EQ(restoreInfo.title, QStringLiteral("RESTORING · SD card"));
    // Without a running operation there is a title but no progress: the fraction stays empty
    // instead of showing zero.
    EXPECT_FALSE(restoreInfo.fraction.has_value());
    const CompactProgressInfo backupInfo =
        content->compactInfo(CompactProgressSubject::backup(m8.diskUtilUUID, "M8"));
    EXPECT_FALSE(backupInfo.fraction.has_value());
    EXPECT_FALSE(backupInfo.filesLeft.has_value());
}

// Marks and the strip's subjects come from the card sessions, whoever writes them.
TEST_F(ContentViewTest, TabMarksFollowTheCardSessions)
{
    showWindow();
    const SDCard m8 = shell.mountCard(QStringLiteral("M8"), QStringLiteral("ABCD-12345678"));
    // A reference to the shared session, so the writes below are the ones the content sees.
    CardSession &session = shell.cards->session(m8.diskUtilUUID);
    const auto badged = [&] { return content->titleBar()->tabBar()->badged(); };
    const auto running = [&] { return content->titleBar()->tabBar()->running(); };
    // The card's comparison finds no backup.
    ASSERT_TRUE(test::waitUntil([&] { return session.freshness().has_value(); }));
    EXPECT_EQ(badged(), std::set<MainTab>{MainTab::backup});

    // Written only after the card's own comparison has ended above; a result arriving later could
    // overwrite these values. The marks are checked without waiting because they change within the
    // call.
    session.setFreshness(BackupFreshness::upToDate());
    EXPECT_EQ(badged(), std::set<MainTab>{});
    session.setFreshness(BackupFreshness::changes(0, 2, 0));
    EXPECT_EQ(badged(), std::set<MainTab>{MainTab::backup});

    EXPECT_EQ(running(), std::set<MainTab>{});
    // One state change has to reach two places: the running mark on BACKUP and the list of
    // subjects offered to the strip, named by the volume as no label is set.
    session.setState(CardState::running());
    EXPECT_EQ(running(), std::set<MainTab>{MainTab::backup});
    EXPECT_EQ(content->activeSubjects(),
              QList<CompactProgressSubject>{
                  CompactProgressSubject::backup(m8.diskUtilUUID, QStringLiteral("M8"))});
    session.setState(CardState::idle());
    EXPECT_EQ(running(), std::set<MainTab>{});
    EXPECT_TRUE(content->activeSubjects().isEmpty());
}

TEST_F(ContentViewTest, AProblemReportRequestShowsOneSheetAndItsClosingClearsTheRequest)
{
    showWindow();
    shell.bugReport.setRequest(BugReportRequest{});
    BugReportSheet *sheet = content->bugReportSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    // Closing by the user travels back: the request is cleared, and with it the content lets go of
    // the sheet.
    sheet->reject();
    EXPECT_FALSE(shell.bugReport.request().has_value());
    EXPECT_EQ(content->bugReportSheet(), nullptr);

    // A new request replaces the sheet of an older one; clearing it closes the sheet.
    shell.bugReport.setRequest(BugReportRequest{});
    // Becomes null if the older sheet is deleted, so the comparison below never touches a dead
    // object. In that case it still demands that a new sheet exists.
    QPointer<BugReportSheet> first = content->bugReportSheet();
    shell.bugReport.setRequest(BugReportRequest{});
    EXPECT_NE(content->bugReportSheet(), first.data());
    // Replacing the older sheet must not count as the user closing it, which would clear the
    // request just made.
    EXPECT_TRUE(shell.bugReport.request().has_value());
    shell.bugReport.setRequest(std::nullopt);
    EXPECT_EQ(content->bugReportSheet(), nullptr);
}

TEST_F(ContentViewTest, ABackupFolderChangeRebasesTheEditStoreOnlyForAnotherFolderAndRecounts)
{
    showWindow();
    // Holding the shared pointer keeps the first store alive. Its address cannot be reused by a
    // later store, so the comparisons below are reliable.
    const std::shared_ptr<EditManifestStore> first = shell.editStoreBox->store();
    const QString base = shell.settings.backupBaseURL();

    // The same folder spelled with "..": same store, still a recount.
    quint64 before = content->pendingCounts().publishedGeneration();
    // The setting's text differs but names the same folder, so folders have to be compared by
    // where they lead and not as written.
    shell.settings.setBackupBaseDirPath(base + QStringLiteral("/sub/.."));
    ASSERT_TRUE(
        test::waitUntil([&] { return content->pendingCounts().publishedGeneration() > before; }));
    EXPECT_EQ(shell.editStoreBox->store(), first);

    before = content->pendingCounts().publishedGeneration();
    const QString other = shell.tree.mkdir(QStringLiteral("Other"));
    shell.settings.setBackupBaseDirPath(other);
    ASSERT_TRUE(
        test::waitUntil([&] { return content->pendingCounts().publishedGeneration() > before; }));
    EXPECT_NE(shell.editStoreBox->store(), first);
    // A different pointer alone would not show that the new store works on the chosen folder.
    EXPECT_EQ(shell.editStoreBox->store()->baseURL(), other);
}

TEST_F(ContentViewTest, TheLoginEntryFollowsTheSetting)
{
    // Points the configuration folder into the test's tree before the entry's path is asked for.
    const test::ScopedEnv config("XDG_CONFIG_HOME", shell.tree.mkdir("config").toLocal8Bit());
    showWindow();
    const QString entry = AppSettings::autostartEntryPath();
    // Stops the test unless the path lies in the tree, since the steps below would otherwise
    // create and delete the user's real login entry.
    ASSERT_TRUE(entry.startsWith(shell.tree.root()));
    EXPECT_FALSE(QFile::exists(entry));
    shell.settings.setLaunchOnLogin(true);
    EXPECT_TRUE(QFile::exists(entry));
    shell.settings.setLaunchOnLogin(false);
    EXPECT_FALSE(QFile::exists(entry));
}

TEST(ContentOnboardingTest, OnboardingShowsOnlyWhenDecidedAtLaunchAndUntilItFinishes)
{
    for (const bool startsWithOnboarding : {false, true}) {
        test::ShellServices shell;
        // Set before the view is built, because what it shows first is settled in its constructor.
        shell.services->startsWithOnboarding = startsWithOnboarding;
        ContentView content(*shell.services);
        EXPECT_EQ(content.shown(),
                  startsWithOnboarding ? ContentView::Shown::onboarding : ContentView::Shown::main);
        if (!startsWithOnboarding)
            continue;
        EXPECT_EQ(content.currentScreen(), nullptr);
        auto *onboarding = content.findChild<OnboardingView *>();
        ASSERT_NE(onboarding, nullptr);
        // Stands for the user reaching the end of the setup; the tabs must be there as soon as the
        // signal returns.
        Q_EMIT onboarding->finished();
        EXPECT_EQ(content.shown(), ContentView::Shown::main);
        EXPECT_NE(content.currentScreen(), nullptr);
    }

    // Completed before: the main layout at once.
    test::ShellServices shell;
    // The stored completion wins over the launch decision, which is set to true on the next line.
    shell.settings.setOnboardingCompleted(true);
    shell.services->startsWithOnboarding = true;
    ContentView content(*shell.services);
    EXPECT_EQ(content.shown(), ContentView::Shown::main);
}

// A card connected during the setup and named in its steps is told, as the main window shows,
// by the name given, once.
TEST(ContentOnboardingTest, ACardNamedInTheSetupIsToldByItsGivenName)
{
    test::ShellServices shell;
    shell.services->startsWithOnboarding = true;
    ContentView content(*shell.services);
    content.resize(ContentView::kMinimumSize);
    content.show();
    // The cards at launch, none: no news.
    shell.rescan();
    // The empty first scan is the baseline. Listening starts only after it, so what is heard
    // belongs to the card mounted next.
    ASSERT_TRUE(test::waitUntil([&] { return !shell.cards->isScanning(); }));
    test::AnnouncedLines told;
    const SDCard card =
        shell.mountCard(QStringLiteral("GROOVEBOX"), QStringLiteral("ABCD-12345678"));
    // isHidden() asks about the line itself. isVisible() would also depend on its parents, which
    // may not show during the setup.
    ASSERT_TRUE(test::waitUntil([&] { return !content.cardLine()->isHidden(); }));
    // The name is given after the card was noticed but before the setup ends, so the line has to
    // take it up in between.
    shell.settings.setBackupSetLabels({{card.setFolderName(), QStringLiteral("LIVE RIG")}});
    auto *onboarding = content.findChild<OnboardingView *>();
    ASSERT_NE(onboarding, nullptr);
    Q_EMIT onboarding->finished();
    QStringList lines;
    ASSERT_TRUE(test::waitUntil([&] {
        lines += told.take();
        return !lines.isEmpty();
    }));
    QCoreApplication::processEvents();
    // Collects once more after the first line, so a second telling, or one by the volume name,
    // would make the list differ.
    lines += told.take();
    EXPECT_EQ(lines, QStringList{"Card LIVE RIG connected"});
}

// Leaving onboarding (Skip Setup, the last step) takes the focus to the screen it opens on: with
// no card, the backup screen's heading, whose name says what to do; it keeps the focus as
// the scan settles and the page is made again.
TEST(ContentOnboardingTest, LeavingOnboardingFocusesTheHeadingOfTheScreenItOpens)
{
    test::ShellServices shell;
    shell.services->startsWithOnboarding = true;
    ContentView content(*shell.services);
    content.resize(ContentView::kMinimumSize);
    content.show();
    auto *onboarding = content.findChild<OnboardingView *>();
    ASSERT_NE(onboarding, nullptr);
    Q_EMIT onboarding->finished();
    ASSERT_NE(content.currentScreen(), nullptr);
    // Holds only for a line of text inside the current screen that has the focus and the expected
    // accessible name. It looks everything up afresh, as the page may have been made again between
    // two calls.
    const auto headingFocused = [&] {
        QWidget *focused = content.focusWidget();
        if (!qobject_cast<LineText *>(focused) || !content.currentScreen()->isAncestorOf(focused))
            return false;
        QAccessibleInterface *heading = QAccessible::queryAccessibleInterface(focused);
        const QString name = heading->text(QAccessible::Name);
        return name.startsWith("NO M8") && name.contains("Connect your Dirtywave M8");
    };
    EXPECT_TRUE(headingFocused());
    ASSERT_TRUE(test::waitUntil([&] { return !shell.cards->isScanning(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(headingFocused());
}

// Leaving onboarding by keys takes the focus from the setup straight to the screen it opens on,
// and the focus stays there as the screen's card scan settles.
TEST(ContentOnboardingTest, LeavingOnboardingByKeysMovesTheFocusOnceToTheScreen)
{
    test::ShellServices shell;
    shell.services->startsWithOnboarding = true;
    ContentView content(*shell.services);
    content.resize(ContentView::kMinimumSize);
    content.show();
    // QApplication::focusWidget() needs an active window, unlike the per-window focusWidget() used
    // in the test before.
    QApplication::setActiveWindow(&content);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&content));
    auto *onboarding = content.findChild<OnboardingView *>();
    ASSERT_NE(onboarding, nullptr);
    // Puts the focus inside the setup first, so that leaving has a focus to move.
    ASSERT_TRUE(KeyboardFocus::moveInto(*onboarding));
    // Created after that step, so it records only the moves caused by leaving.
    test::ToldFocus told;
    Q_EMIT onboarding->finished();
    ASSERT_NE(content.currentScreen(), nullptr);
    QWidget *focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_TRUE(content.currentScreen()->isAncestorOf(focused));
    // Exactly one entry: a stop on the way, on the window or on a control about to go, would add
    // another.
    EXPECT_EQ(told.widgets, QStringList{test::ToldFocus::nameOf(focused)});
    // Kept as text because the scan may replace the widget itself.
    const QString name = test::ToldFocus::nameOf(focused);
    shell.rescan();
    ASSERT_TRUE(test::waitUntil([&] { return !shell.cards->isScanning(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(told.widgets, QStringList{name}) << told.widgets.join(" → ").toStdString();
}

// A card plugged in or removed is told once, by its name; the focus on a control that goes with
// the card moves to the screen's first stop.
TEST_F(ContentViewTest, ACardComingOrGoingIsToldAndTheFocusStaysOnALiveStop)
{
    shell.settings.setMainTab(MainTab::backup);
    showWindow();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // Cards present at launch are settled before listening begins, so the first line heard is
    // about the new card.
    ASSERT_TRUE(test::waitUntil([&] { return !shell.cards->isScanning(); }));
    test::AnnouncedLines told;
    shell.mountCard(QStringLiteral("GROOVEBOX"), QStringLiteral("ABCD-12345678"));
    QStringList lines;
    ASSERT_TRUE(test::waitUntil([&] {
        lines += told.take();
        return !lines.isEmpty();
    }));
    EXPECT_EQ(lines, QStringList{"Card GROOVEBOX connected"});

    QWidget *screen = content->currentScreen();
    ASSERT_NE(screen, nullptr);
    QList<QWidget *> stops;
    // More than one stop means that the card's own controls have joined the screen.
    ASSERT_TRUE(test::waitUntil([&] {
        stops = KeyboardFocus::tabStops(*screen);
        return stops.size() > 1;
    }));
    KeyboardFocus::focus(*stops.last(), Qt::TabFocusReason);
    // The control may be deleted or merely hidden when the card goes. The guarded pointer lets the
    // wait below accept either.
    const QPointer<QWidget> cardControl = stops.last();
    shell.volumes.unmountAll();
    shell.rescan();
    lines.clear();
    ASSERT_TRUE(test::waitUntil([&] {
        lines += told.take();
        return !lines.isEmpty();
    }));
    EXPECT_EQ(lines, QStringList{"Card GROOVEBOX removed"});
    ASSERT_TRUE(test::waitUntil([&] { return !cardControl || !cardControl->isVisible(); }));
    // The focus may move on a later turn than the control's disappearance, so it is waited for
    // separately.
    EXPECT_TRUE(test::waitUntil([&] {
        QWidget *focused = QApplication::focusWidget();
        return focused && focused->isVisible() &&
               KeyboardFocus::isInside(*content->currentScreen());
    }));
    // value(0) gives null for an empty list, so a screen without stops fails the check instead of
    // crashing.
    EXPECT_EQ(QApplication::focusWidget(),
              KeyboardFocus::tabStops(*content->currentScreen()).value(0));
}

// A card's told arrival stays for a screen reader without a line drawn under the tabs, and goes
// by the name the card is given once named, without being told again.
TEST_F(ContentViewTest, ACardsToldArrivalIsDrawnNowhereAndTakesTheCardsGivenName)
{
    shell.settings.setMainTab(MainTab::backup);
    showWindow();
    ASSERT_TRUE(test::waitUntil([&] { return !shell.cards->isScanning(); }));
    test::AnnouncedLines told;
    const SDCard card =
        shell.mountCard(QStringLiteral("GROOVEBOX"), QStringLiteral("ABCD-12345678"));
    // Taking the lines also empties the record, so the last check sees only what is told after the
    // renaming.
    ASSERT_TRUE(test::waitUntil([&] { return !told.take().isEmpty(); }));
    auto *line = content->cardLine();
    // The widget has to stay visible for a screen reader to find it; it takes no room because its
    // height is zero and its inner line is hidden.
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->text(), "Card GROOVEBOX connected");
    EXPECT_EQ(line->height(), 0);
    EXPECT_FALSE(line->line()->isVisible());

    // Text and accessible name change within the call, and both must, as a reader asks for the
    // latter.
    shell.settings.setBackupSetLabels({{card.setFolderName(), QStringLiteral("DRUMS")}});
    EXPECT_EQ(line->text(), "Card DRUMS connected");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(line)->text(QAccessible::Name),
              "Card DRUMS connected");
    // Lets a telling that was put off come out before the record is checked for being empty.
    QCoreApplication::processEvents();
    EXPECT_EQ(told.take(), QStringList());
}

} // namespace
} // namespace quillo::content_view
