/*
 * Runs a real controller against a shown QMainWindow and checks how the window shrinks to a small
 * floating strip and comes back. enter() fills the state at once but leaves the window change for
 * a later event-loop turn, which settle() runs. Leaving, through exit() or because the shown
 * subject is no longer among the active ones, brings the window back. The presenter's window,
 * frame saving and the motion override are process-wide, so the fixture sets them before a test
 * and resets them after it.
 */
#include "app/CompactProgressController.h"

#include "design/ReduceMotion.h"
#include "design/windows/MainWindowPresenter.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QApplication>
#include <QMainWindow>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace quillo {
namespace {

using Subject = CompactProgressSubject;
using test::waitUntil;

// A shown main window, remembered by the presenter, whose frame is saved to a temporary file.
class CompactProgressControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Without motion the whole change lands in one turn, so settle() is enough to see its end;
        // animated, the window would still be on its way.
        overrideReduceMotion(true);
        MainWindowPresenter::setFrameSavingEnabled(true);
        window.setCentralWidget(new QWidget);
        window.setGeometry(normal);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        MainWindowPresenter::setMainWindow(&window);
        MainWindowPresenter::trackFrame(window, defaults);
        window.move(window.pos()); // nothing moved: nothing saved yet
        // Baseline for the strip's moves, which must leave this value alone, and for the first
        // move after leaving, which must replace it.
        savedBefore = defaults.value(MainWindowPresenter::kFrameKey).toString();
    }

    void TearDown() override
    {
        // The window is a member and dies after this runs, so the presenter has to forget it
        // first.
        MainWindowPresenter::setMainWindow(nullptr);
        // A test that stops early with the strip up would otherwise leave saving off for the next
        // one.
        MainWindowPresenter::setFrameSavingEnabled(true);
        overrideReduceMotion(std::nullopt);
    }

    // Lets the queued frame change run.
    static void settle() { QApplication::processEvents(); }

    // True only with all three hints set, so a single missing button makes expectNormal() fail.
    bool buttonsShown() const
    {
        return window.windowFlags().testFlag(Qt::WindowCloseButtonHint) &&
               window.windowFlags().testFlag(Qt::WindowMinimizeButtonHint) &&
               window.windowFlags().testFlag(Qt::WindowMaximizeButtonHint);
    }

    // Does not run the event loop itself: called straight after exit(), it shows that the window
    // came back within that call.
    void expectNormal(const QRect &frame, int level)
    {
        EXPECT_FALSE(controller.state().shown);
        EXPECT_FALSE(controller.state().savedFrame);
        EXPECT_EQ(window.frameGeometry(), frame);
        EXPECT_EQ(CompactProgressController::windowLevel(window), level);
        EXPECT_TRUE(buttonsShown());
        EXPECT_TRUE(MainWindowPresenter::frameSavingEnabled());
        EXPECT_TRUE(window.isVisible());
    }

    const QRect normal{140, 90, 960, 600};
    const Subject first = Subject::backup("AAAA-1111", "LIVE SET");
    const Subject second = Subject::backup("BBBB-2222", "M8 B");
    const Subject restore = Subject::restore("SD card");

    // Declared before the settings, whose path it supplies, and so destroyed after them.
    test::TestTree tree;
    QSettings defaults{tree.path("settings.ini"), QSettings::IniFormat};
    QMainWindow window;
    CompactProgressController controller;
    QString savedBefore;
};

TEST_F(CompactProgressControllerTest, ShrinksToTheFirstSubjectAndReturnsWhenItEnds)
{
    const QRect frame = window.frameGeometry();
    QSignalSpy changes(&controller, &CompactProgressController::stateChanged);
    controller.enter({first, second, restore});
    EXPECT_EQ(controller.state().shown, first);
    EXPECT_EQ(controller.state().savedFrame, frame);
    EXPECT_EQ(controller.savedLevel(), CompactProgressController::kNormalLevel);
    EXPECT_EQ(changes.size(), 1);
    // The window changes only on a later turn, after the content switched.
    EXPECT_EQ(window.frameGeometry(), frame);

    settle();
    EXPECT_EQ(window.size(), CompactProgressController::kCompactContentSize);
    EXPECT_EQ(window.frameGeometry().topLeft(), frame.topLeft());
    EXPECT_EQ(CompactProgressController::windowLevel(window),
              CompactProgressController::kFloatingLevel);
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(MainWindowPresenter::frameSavingEnabled());
    EXPECT_TRUE(window.isVisible());

    // Moving the strip does not become the main window's saved frame.
    window.move(frame.topLeft() + QPoint(30, 40));
    // Gives a save caused by the move its chance to run before the stored value is compared.
    settle();
    EXPECT_EQ(defaults.value(MainWindowPresenter::kFrameKey).toString(), savedBefore);

    // Entering again, or other operations changing, leaves the strip as it is.
    controller.enter({second});
    // The new list leads with another subject, but the shown one is still in it, and that is what
    // counts.
    controller.activeSubjectsChanged({second, first});
    EXPECT_EQ(controller.state().shown, first);
    EXPECT_EQ(changes.size(), 1);

    // The shown backup ends while the others still run: back to normal, no switching.
    controller.activeSubjectsChanged({second, restore});
    expectNormal(frame, CompactProgressController::kNormalLevel);
    EXPECT_EQ(changes.size(), 2);
    settle();
    EXPECT_EQ(window.frameGeometry(), frame);

    // Saving is back: the next move is stored.
    window.move(frame.topLeft() + QPoint(5, 5));
    settle();
    EXPECT_NE(defaults.value(MainWindowPresenter::kFrameKey).toString(), savedBefore);
}

TEST_F(CompactProgressControllerTest, ExpandRestoresTheSavedFrameAndLevel)
{
    // A window that already floated floats again afterwards.
    CompactProgressController::setWindowLevel(window, CompactProgressController::kFloatingLevel);
    const QRect frame = window.frameGeometry();
    controller.enter({restore});
    EXPECT_EQ(controller.savedLevel(), CompactProgressController::kFloatingLevel);
    settle();
    ASSERT_EQ(window.size(), CompactProgressController::kCompactContentSize);

    controller.exit();
    expectNormal(frame, CompactProgressController::kFloatingLevel);
}

// The shrink is still queued when exit() comes. Running the loop afterwards must not shrink the
// window, since nothing would bring it back.
TEST_F(CompactProgressControllerTest, AQuickExpandKeepsTheNormalWindow)
{
    const QRect frame = window.frameGeometry();
    controller.enter({first});
    controller.exit();
    settle();
    expectNormal(frame, CompactProgressController::kNormalLevel);
}

// Three refusals: an empty list, no remembered window and a minimized window.
TEST_F(CompactProgressControllerTest, EnterDoesNothingWithoutAWindowToShrinkOrASubject)
{
    const QRect frame = window.frameGeometry();
    controller.enter({});
    EXPECT_FALSE(controller.state().shown);

    MainWindowPresenter::setMainWindow(nullptr);
    controller.enter({first});
    EXPECT_FALSE(controller.state().shown);

    MainWindowPresenter::setMainWindow(&window);
    window.showMinimized();
    ASSERT_TRUE(window.isMinimized());
    controller.enter({first});
    EXPECT_FALSE(controller.state().shown);
    // A shrink queued by mistake would run here and show in the checks below.
    settle();
    window.showNormal();
    EXPECT_EQ(CompactProgressController::windowLevel(window),
              CompactProgressController::kNormalLevel);
    EXPECT_TRUE(buttonsShown());
    EXPECT_EQ(window.frameGeometry(), frame);
}

TEST_F(CompactProgressControllerTest, LeavingWithoutARememberedWindowOnlyClearsTheState)
{
    controller.enter({first});
    settle();
    const QRect compact = window.frameGeometry();
    // exit() now has no window to restore, so frame and level stay those of the strip.
    MainWindowPresenter::setMainWindow(nullptr);
    controller.exit();
    EXPECT_EQ(controller.state(), CompactProgressState());
    EXPECT_EQ(window.frameGeometry(), compact);
    EXPECT_EQ(CompactProgressController::windowLevel(window),
              CompactProgressController::kFloatingLevel);
}

TEST_F(CompactProgressControllerTest, FrameChangesAnimateOnlyWhenMotionIsAllowed)
{
    overrideReduceMotion(false);
    EXPECT_TRUE(CompactProgressController::shouldAnimate(window));
    const QRect frame = window.frameGeometry();
    controller.enter({first});
    settle();
    // A jump would have reached the compact size by now.
    EXPECT_NE(window.size(), CompactProgressController::kCompactContentSize);
    EXPECT_TRUE(
        waitUntil([&] { return window.size() == CompactProgressController::kCompactContentSize; }));
    EXPECT_EQ(window.frameGeometry().topLeft(), frame.topLeft());

    controller.exit();
    EXPECT_TRUE(waitUntil([&] { return window.frameGeometry() == frame; }));

    overrideReduceMotion(true);
    EXPECT_FALSE(CompactProgressController::shouldAnimate(window));
    overrideReduceMotion(false);
    // A hidden window does not animate even with motion allowed.
    window.hide();
    EXPECT_FALSE(CompactProgressController::shouldAnimate(window));
}

} // namespace
} // namespace quillo
