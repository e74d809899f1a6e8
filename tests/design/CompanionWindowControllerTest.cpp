/*
 * Takes a companion window through showing, refilling, closing and showing again, using real
 * top-level windows. The effects watched are the window list of MainWindowPresenter, the number of
 * teardown calls, the control that gets the focus back and the frame stored in the settings. A
 * teardown belongs to the content it came with and runs when that content is replaced or its
 * window closes. The window list is reached through a static function and outlives a single test,
 * so each test closes its window.
 */
#include "design/windows/CompanionWindowController.h"

#include "core/AppSettings.h"
#include "design/windows/MainWindowPresenter.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace quillo {
namespace {

class CompanionWindowControllerTest : public ::testing::Test
{
protected:
    // Closes the window as the user does and lets the deferred deletions run.
    void closeWindow()
    {
        QWidget *window = controller.window();
        // A fatal assertion leaves only this helper; the calling test carries on.
        ASSERT_TRUE(window);
        window->close();
        // deleteLater() merely posts an event that waits for an event loop. Sending these events
        // by hand, for all objects, destroys the widgets before a test looks at its pointers.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Made without a parent; the tests hand it to showThemed() and do not delete it themselves.
    QLabel *content(const char *text) { return new QLabel(QString::fromLatin1(text)); }

    // The order of these members matters: the store needs the tree's path, and the settings are
    // built on the store.
    test::TestTree tree;
    QSettings defaults{tree.path("settings.ini"), QSettings::IniFormat};
    AppSettings settings{defaults};
    // Default size, minimum size and, last, the settings key for the saved frame; the tests check
    // these three.
    CompanionWindowController controller{
        {QSize(720, 540), QSize(520, 360), false, QStringLiteral("m8ChangesWindow")}};
    int teardowns = 0;
};

TEST_F(CompanionWindowControllerTest, RegistersOnShowAndUnregistersOnClose)
{
    EXPECT_FALSE(controller.window());
    controller.showThemed(content("one"), QStringLiteral("Changes"), settings,
                          [&] { ++teardowns; });
    QWidget *window = controller.window();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Changes"));
    EXPECT_EQ(window->minimumSize(), QSize(520, 360));
    EXPECT_EQ(MainWindowPresenter::companionWindows(), QList<QWidget *>{window});

    // New content in the open window: the old teardown runs once, the window stays and is not
    // registered again.
    QPointer<QLabel> first = qobject_cast<QLabel *>(controller.content());
    controller.showThemed(content("two"), QStringLiteral("Changes 2"), settings);
    EXPECT_EQ(teardowns, 1);
    EXPECT_EQ(controller.window(), window);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Changes 2"));
    EXPECT_EQ(MainWindowPresenter::companionWindows(), QList<QWidget *>{window});
    // A QPointer turns null only when its object is destroyed, so pending deletions have to run
    // before the check.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first); // the old content is released

    // The second content came without a teardown: closing runs nothing more.
    closeWindow();
    EXPECT_EQ(teardowns, 1);
    EXPECT_FALSE(controller.window());
    EXPECT_FALSE(controller.content());
    EXPECT_TRUE(MainWindowPresenter::companionWindows().isEmpty());
}

TEST_F(CompanionWindowControllerTest, ClosingRunsTheTeardownOnceAndIgnoresOtherWindows)
{
    controller.showThemed(content("one"), QStringLiteral("Changes"), settings,
                          [&] { ++teardowns; });
    QWidget other;
    // Called directly with a foreign window and with none: neither may run the teardown or take
    // the controller's own window off the list.
    controller.windowWillClose(&other);
    controller.windowWillClose(nullptr);
    EXPECT_EQ(teardowns, 0);
    EXPECT_TRUE(controller.window());
    EXPECT_EQ(MainWindowPresenter::companionWindows().size(), 1);

    closeWindow();
    EXPECT_EQ(teardowns, 1);
    // A fresh window on the next show, registered anew.
    controller.showThemed(content("again"), QStringLiteral("Changes"), settings);
    EXPECT_EQ(MainWindowPresenter::companionWindows(), QList<QWidget *>{controller.window()});
    closeWindow();
    // Still one: the earlier callback went with its own content and is not carried over to content
    // shown without one.
    EXPECT_EQ(teardowns, 1);
}

// Opened again for another control while it shows (another file), the window gives the keys
// back to that control as it closes, not to the one that first opened it.
TEST_F(CompanionWindowControllerTest, ClosingGivesTheKeysBackToTheControlThatLastOpenedIt)
{
    QWidget main;
    auto *layout = new QVBoxLayout(&main);
    QWidget *openers[2];
    // A reference to the array's element, so that the loop fills the array.
    for (QWidget *&opener : openers) {
        opener = new QWidget;
        opener->setFocusPolicy(Qt::StrongFocus);
        layout->addWidget(opener);
    }
    main.show();
    QApplication::setActiveWindow(&main);
    // Focus moves at once only within the active window, so activation is awaited before each
    // setFocus().
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main, test::kEventWaitMs));
    openers[0]->setFocus(Qt::TabFocusReason);
    // No argument names the opener. The controller has to find it itself, from the control that
    // has the focus at this call.
    controller.showThemed(content("one"), QStringLiteral("Sample Editor"), settings);
    QApplication::setActiveWindow(controller.window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(controller.window(), test::kEventWaitMs));

    // The companion stays open while the user returns to the main window and opens it again from
    // the second control.
    QApplication::setActiveWindow(&main);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main, test::kEventWaitMs));
    openers[1]->setFocus(Qt::TabFocusReason);
    controller.showThemed(content("two"), QStringLiteral("Sample Editor"), settings);
    QApplication::setActiveWindow(controller.window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(controller.window(), test::kEventWaitMs));

    closeWindow();
    // Reactivating the main window can take several rounds of events, hence the wait instead of a
    // direct comparison.
    EXPECT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == openers[1]; }));
    EXPECT_EQ(QApplication::activeWindow(), &main);
}

TEST_F(CompanionWindowControllerTest, FirstShowIsCentredAndTheNextShowRestoresTheSavedFrame)
{
    controller.showThemed(content("one"), QStringLiteral("Changes"), settings);
    QWidget *window = controller.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, test::kEventWaitMs));
    // Nothing is saved under the key yet, so the default size applies.
    EXPECT_EQ(window->size(), QSize(720, 540));
    const QRect screen = window->screen()->availableGeometry();
    // Integer centres lose half pixels, so two pixels of slack are allowed on each axis.
    EXPECT_LE(std::abs(window->geometry().center().x() - screen.center().x()), 2);
    EXPECT_LE(std::abs(window->geometry().center().y() - screen.center().y()), 2);

    const QRect moved(60, 40, 800, 600);
    window->setGeometry(moved);
    // Lets the move and resize events arrive. The frame must be stored already while the window is
    // open, not only when it closes.
    QApplication::processEvents();
    EXPECT_FALSE(defaults.value(QStringLiteral("m8ChangesWindow")).toString().isEmpty());
    closeWindow();

    controller.showThemed(content("two"), QStringLiteral("Changes"), settings);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(controller.window(), test::kEventWaitMs));
    // The first window is gone, so this frame was remembered from it, and it takes precedence over
    // the default size and the centring.
    EXPECT_EQ(controller.window()->geometry(), moved);
    closeWindow();
}

} // namespace
} // namespace quillo
