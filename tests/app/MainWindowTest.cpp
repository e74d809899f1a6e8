/*
 * Checks a main window built on test services: its first show, what closing does, its settings
 * window, and a saved picture of each tab. The fixture owns the services and the window and
 * supplies the tray answer through a callback. The presenter's window pointer and hidden hook
 * outlive a test, so the fixture clears them before and after. A window must exist before it can
 * be closed, and showWindow() makes one when a test has not done so itself.
 */
#include "app/MainWindow.h"

#include "app/AppDelegate.h"
#include "app/AppServices.h"
#include "app/ContentView.h"
#include "app/SettingsWindow.h"
#include "app/settings/SettingsView.h"
#include "design/windows/MainWindowPresenter.h"

#include <QGuiApplication>
#include <QMenuBar>
#include <QTest>
#include <QTimer>

#include "ShellServices.h"
#include <gtest/gtest.h>

namespace quillo {
namespace {

namespace P = MainWindowPresenter;

// Counts the application's quit requests and swallows them, so the test program goes on.

class MainWindowTest : public ::testing::Test
{
protected:
    MainWindowTest()
    {
        P::setMainWindow(nullptr);
        P::setOnMainWindowHidden({});
    }
    ~MainWindowTest() override
    {
        // The window goes first, then the pointer to it and the hook, which may capture a test's
        // locals by reference, so the next test inherits neither.
        window.reset();
        P::setMainWindow(nullptr);
        P::setOnMainWindowHidden({});
    }

    void makeWindow()
    {
        window = std::make_unique<MainWindow>(*shell.services);
        // Reads the member at each call, so a test can change tray after the window is shown.
        window->trayAvailable = [this] { return tray; };
    }

    // Closes the window inside the application's event loop (a quit request does something only
    // there) and answers how many quits were requested.
    int closeAndCountQuits(AppDelegate &delegate)
    {
        QGuiApplication::setQuitOnLastWindowClosed(false);
        int quits = 0;
        delegate.setQuitHandler([&quits] { ++quits; });
        // Queued before the exit below, so the close runs first. The quit handler only counts, so
        // the exit is what ends the loop, whether the close hid the window or asked to quit.
        QTimer::singleShot(0, window.get(), [this] { window->close(); });
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
        return quits;
    }

    void showWindow()
    {
        // A window the test made itself is kept. The ASSERT below returns from this helper alone;
        // the calling test goes on.
        if (!window)
            makeWindow();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    test::ShellServices shell;
    bool tray = false;
    std::unique_ptr<MainWindow> window;
};

TEST_F(MainWindowTest, TheFirstShowRemembersTheWindowRestoresItsFrameAndStartsWatching)
{
    {
        QWidget earlier;
        earlier.setGeometry(40, 50, 1010, 650);
        // Must be stored before the first show, which is when the frame is read: 1010 by 650 here
        // is the size expected below.
        shell.settings.defaults().setValue(P::kFrameKey, P::frameString(earlier));
    }
    makeWindow();
    int shown = 0;
    int hidden = 0;
    QObject::connect(window.get(), &MainWindow::contentShown, [&] { ++shown; });
    QObject::connect(window.get(), &MainWindow::contentHidden, [&] { ++hidden; });
    EXPECT_FALSE(shell.backup->isObservingVolumes());

    showWindow();
    EXPECT_EQ(P::mainWindow(), window.get());
    EXPECT_EQ(window->size(), QSize(1010, 650));
    EXPECT_TRUE(shell.backup->isObservingVolumes());
    EXPECT_EQ(shown, 1);

    window->hide();
    EXPECT_EQ(hidden, 1);
    // The frame is restored once per window: a later show keeps the current one.
    window->resize(1100, 720);
    showWindow();
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(window->size(), QSize(1100, 720));
    // Waits, as the new frame need not be stored at the moment the show returns.
    ASSERT_TRUE(test::waitUntil([&] {
        return shell.settings.defaults().value(P::kFrameKey).toString() == P::frameString(*window);
    }));
}

TEST_F(MainWindowTest, ClosingHidesOnlyInMenuBarModeWithATrayElseAsksToQuit)
{
    struct Case {
        bool menuBarMode;
        bool tray;
        bool hides;
    };
    const Case cases[] = {
        {true, true, true}, {true, false, false}, {false, true, false}, {false, false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "menu-bar mode " << c.menuBarMode << ", tray " << c.tray);
        // A delegate that has quit stays quit: each case gets its own.
        AppDelegate delegate;
        const AppServices &s = *shell.services;
        // The entries go by position. All but the delegate and the literal false come from the
        // shell's services.
        AppServices services{s.settings,     s.operationLock, s.scanner,         s.cards,
                             s.editStoreBox, s.pendingEdits,  s.versionTrash,    s.backup,
                             s.restore,      s.browse,        s.remote,          s.firmware,
                             s.keyMap,       s.midiStore,     s.compactProgress, s.updater,
                             s.bugReport,    delegate,        s.sampleEditor,    false,
                             s.setStaging};
        window = std::make_unique<MainWindow>(services);
        window->trayAvailable = [this] { return tray; };
        showWindow();
        shell.settings.setMenuBarMode(c.menuBarMode);
        tray = c.tray;
        shell.settings.setRemoteAudioOn(false);
        int hooks = 0;
        P::setOnMainWindowHidden([&] { ++hooks; });
        // With menu-bar mode on and no tray, hides is false: one quit request, the window still
        // visible, no hook call.
        EXPECT_EQ(closeAndCountQuits(delegate), c.hides ? 0 : 1);
        EXPECT_EQ(window->isVisible(), !c.hides);
        EXPECT_EQ(hooks, c.hides ? 1 : 0);
        // The window was built on this pass's services and delegate, so it must go before they do.
        window.reset();
    }
}

TEST_F(MainWindowTest, SettingsOpensTheSettingsWindowWithTheShortcutsPageOverTheMenuBar)
{
    showWindow();
    window->openSettings();
    SettingsWindow *settings = window->settingsWindow();
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->isVisible());
    settings->view()->selectSection(SettingsSectionTag::shortcuts);
    ASSERT_NE(settings->view()->shortcuts(), nullptr);
    settings->close();
    window->openSettings();
    // Closing must leave the settings window alive, since the same pointer is compared and used
    // again.
    EXPECT_EQ(window->settingsWindow(), settings);
    EXPECT_TRUE(settings->isVisible());
}

TEST_F(MainWindowTest, PicturesOfEachTab)
{
    shell.mountCard(QStringLiteral("M8"), QStringLiteral("ABCD-12345678"));
    showWindow();
    for (MainTab tab : kMainTabs) {
        shell.settings.setMainTab(tab);
        // Lets events queued by the tab change run before the picture is taken.
        QCoreApplication::processEvents();
        test::saveGalleryPicture(*window, QStringLiteral("main-") + rawValue(tab));
    }
}

} // namespace
} // namespace quillo
