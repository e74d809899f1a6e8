#include "design/windows/MainWindowPresenter.h"

#include "support/TestTree.h"
#include "support/Wait.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace quillo {
namespace {

namespace P = MainWindowPresenter;
using Scale = M8Theme::TypeScale;

TEST(MainWindowPresenterSizeTest, DefaultSizeByTextSizeCappedByTheScreen)
{
    struct Case {
        Scale scale;
        std::optional<QRect> screen;
        QSize expected;
    };
    const Case cases[] = {
        {Scale::xs, std::nullopt, {960, 600}},  // 595 raised to 600
        {Scale::sm, std::nullopt, {1004, 648}}, // 647.5 rounded away from zero
        {Scale::md, std::nullopt, {1085, 700}},
        {Scale::lg, std::nullopt, {1194, 770}},
        {Scale::xl, std::nullopt, {1356, 875}},
        {Scale::xl, QRect(0, 0, 1280, 800), {1280, 800}},
        {Scale::md, QRect(0, 0, 1000, 2000), {1000, 700}},
        {Scale::lg, QRect(0, 0, 0, 500), {1194, 770}}, // an empty screen caps nothing
    };
    for (const Case &c : cases)
        EXPECT_EQ(P::defaultContentSize(c.scale, c.screen), c.expected)
            << static_cast<int>(c.scale);
}

class MainWindowPresenterTest : public ::testing::Test
{
protected:
    MainWindowPresenterTest() { reset(); }
    ~MainWindowPresenterTest() override { reset(); }

    static void reset()
    {
        P::setMainWindow(nullptr);
        P::setOnMainWindowHidden({});
        P::setFrameSavingEnabled(true);
        for (QWidget *window : P::companionWindows())
            P::unregisterCompanionWindow(window);
        for (QWidget *window : P::hiddenWithMainWindow())
            P::unregisterCompanionWindow(window);
    }

    static void showActive(QWidget &window)
    {
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, test::kEventWaitMs));
    }

    // The default size on this screen (the offscreen screen may be smaller than the table).
    static QSize onScreen(Scale scale)
    {
        return P::defaultContentSize(scale, QGuiApplication::primaryScreen()->availableGeometry());
    }

    test::TestTree tree;
    QSettings defaults{tree.path("settings.ini"), QSettings::IniFormat};
};

TEST_F(MainWindowPresenterTest, TheSavedFrameComesBackAndCompactModeDoesNotOverwriteIt)
{
    // No saved frame: the default size, centred.
    {
        QWidget first;
        P::restoreAndTrackFrame(first, defaults, Scale::sm);
        EXPECT_EQ(first.size(), onScreen(Scale::sm));
        first.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&first, test::kEventWaitMs));
        first.setGeometry(100, 120, 700, 500);
        ASSERT_TRUE(test::waitUntil([&] { return defaults.contains(P::kFrameKey); }));
        EXPECT_EQ(defaults.value(P::kFrameKey).toString(), P::frameString(first));

        // While saving is off (the compact strip), moves and resizes are not kept.
        const QString saved = defaults.value(P::kFrameKey).toString();
        P::setFrameSavingEnabled(false);
        first.setGeometry(10, 10, 420, 110);
        QCoreApplication::processEvents();
        EXPECT_EQ(defaults.value(P::kFrameKey).toString(), saved);
        P::setFrameSavingEnabled(true);
        first.setGeometry(100, 120, 700, 500);
        QCoreApplication::processEvents();
    }

    QWidget second;
    P::restoreAndTrackFrame(second, defaults, Scale::xl);
    second.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&second, test::kEventWaitMs));
    EXPECT_EQ(second.size(), QSize(700, 500));
    EXPECT_EQ(second.geometry().topLeft(), QPoint(100, 120));

    // An unreadable frame gives the default size.
    defaults.setValue(P::kFrameKey, QStringLiteral("not a frame"));
    QWidget third;
    P::restoreAndTrackFrame(third, defaults, Scale::md);
    EXPECT_EQ(third.size(), onScreen(Scale::md));
}

TEST_F(MainWindowPresenterTest, CompanionListsKeepOneLiveEntryPerWindowInRegistrationOrder)
{
    auto a = std::make_unique<QWidget>();
    auto b = std::make_unique<QWidget>();
    QWidget c;
    P::registerCompanionWindow(a.get());
    P::registerCompanionWindow(b.get());
    P::registerCompanionWindow(&c);
    P::registerCompanionWindow(a.get()); // moves to the end
    EXPECT_EQ(P::companionWindows(), (QList<QWidget *>{b.get(), &c, a.get()}));
    b.reset(); // a dead entry is dropped
    EXPECT_EQ(P::companionWindows(), (QList<QWidget *>{&c, a.get()}));
    P::unregisterCompanionWindow(a.get());
    EXPECT_EQ(P::companionWindows(), QList<QWidget *>{&c});
    P::unregisterCompanionWindow(nullptr);
    EXPECT_EQ(P::companionWindows(), QList<QWidget *>{&c});
}

TEST_F(MainWindowPresenterTest, ToggleHidesTheWindowWithItsVisibleCompanionsAndBringsThemBack)
{
    QWidget main;
    QWidget shown;
    QWidget minimised;
    auto closed = std::make_unique<QWidget>();
    P::setMainWindow(&main);
    for (QWidget *companion : {&shown, &minimised, closed.get()}) {
        companion->show();
        P::registerCompanionWindow(companion);
    }
    minimised.showMinimized();
    int hiddenHooks = 0;
    P::setOnMainWindowHidden([&] { ++hiddenHooks; });

    // Not in front: the toggle shows it.
    P::toggleMainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main, test::kEventWaitMs));
    EXPECT_EQ(hiddenHooks, 0);

    P::toggleMainWindow();
    EXPECT_FALSE(main.isVisible());
    EXPECT_FALSE(shown.isVisible());
    EXPECT_FALSE(closed->isVisible());
    EXPECT_TRUE(minimised.isMinimized());
    EXPECT_EQ(hiddenHooks, 1);
    EXPECT_EQ(P::hiddenWithMainWindow(), (QList<QWidget *>{&shown, closed.get()}));

    // A companion closed while hidden is not brought back.
    P::unregisterCompanionWindow(closed.get());
    closed.reset();
    P::toggleMainWindow();
    EXPECT_TRUE(main.isVisible());
    EXPECT_TRUE(shown.isVisible());
    EXPECT_TRUE(minimised.isMinimized());
    EXPECT_TRUE(P::hiddenWithMainWindow().isEmpty());
    EXPECT_EQ(hiddenHooks, 1);
}

TEST_F(MainWindowPresenterTest, AWindowWhoseDialogIsActiveCountsAsInFront)
{
    QWidget main;
    P::setMainWindow(&main);
    showActive(main);
    QWidget sheet(&main, Qt::Dialog);
    showActive(sheet);
    P::toggleMainWindow();
    EXPECT_FALSE(main.isVisible());

    // Another window active: the toggle brings the main window forward instead.
    QWidget other;
    P::showMainWindow();
    showActive(other);
    P::toggleMainWindow();
    EXPECT_TRUE(main.isVisible());
    EXPECT_TRUE(QTest::qWaitForWindowActive(&main, test::kEventWaitMs));
}

} // namespace
// A shared controller made before the first window registers unregisters in its destructor at
// exit, after statics made later are gone: the companion lists must still be there. Run in a
// fresh process so the lists are made after the controller, as in the app.
TEST(MainWindowPresenterExitTest, AWindowUnregisteredAtExitFindsTheListsAlive)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            struct UnregistersAtExit {
                QWidget *window;
                ~UnregistersAtExit() { MainWindowPresenter::unregisterCompanionWindow(window); }
            };
            static QWidget window;
            static UnregistersAtExit controller{&window};
            MainWindowPresenter::registerCompanionWindow(&window);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace quillo
