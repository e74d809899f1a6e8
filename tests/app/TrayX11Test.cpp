// Runs on a real X server (Xvfb) with the xcb platform. The test starts trayer as the
// desktop's system tray, clicks the tray item with xdotool and saves the menu's picture beside
// the program, in gallery/.

#include "app/QuilloApp.h"
#include "app/StatusBarController.h"
#include "core/AppSettings.h"
#include "design/windows/MainWindowPresenter.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QWindow>

#include "X11Programs.h"
#include <gtest/gtest.h>

namespace quillo {
namespace {

using test::waitUntil;

// Clicks `button` (1 left, 3 right) at a global position.
bool click(const QPoint &at, int button)
{
    return test::runX11Program(QStringLiteral(QUILLO_XDOTOOL),
                               {QStringLiteral("mousemove"), QString::number(at.x()),
                                QString::number(at.y()), QStringLiteral("click"),
                                QString::number(button)});
}

// Clicks `button` in the middle of `widget`'s X window, wherever the X server has it then: the
// tray can still move an item it has just embedded while it lays itself out.
bool clickMiddleOf(const QWidget &widget, int button)
{
    return test::runX11Program(
        QStringLiteral(QUILLO_XDOTOOL),
        {QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(widget.winId()),
         QString::number(widget.width() / 2), QString::number(widget.height() / 2),
         QStringLiteral("click"), QString::number(button)});
}

class TrayX11Test : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(QGuiApplication::platformName(), "xcb"); }

    void TearDown() override
    {
        controller.remove();
        MainWindowPresenter::setMainWindow(nullptr);
        if (trayer.state() != QProcess::NotRunning) {
            trayer.terminate();
            trayer.waitForFinished(5000);
        }
    }

    // trayer as the tray host, docked at the top edge.
    void startTray()
    {
        trayer.start(QStringLiteral(QUILLO_TRAYER),
                     {"--edge", "top", "--align", "right", "--widthtype", "request", "--height",
                      "32", "--SetDockType", "true"});
        ASSERT_TRUE(trayer.waitForStarted(5000));
        ASSERT_TRUE(waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }));
    }

    test::TestTree tree;
    QuilloApp app{{.testHost = true, .settingsFile = tree.path("settings.ini")}};
    StatusBarController controller;
    QProcess trayer;
};

TEST_F(TrayX11Test, RefusedWithoutATrayAndInstalledOnceOneIsThere)
{
    controller.setModels(&app.services().cards, &app.services().remote);
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    controller.install();
    EXPECT_FALSE(controller.isInstalled());

    startTray();
    controller.install();
    ASSERT_TRUE(controller.isInstalled());
    QSystemTrayIcon *item = controller.trayItem();
    controller.install(); // a second call changes nothing
    EXPECT_EQ(controller.trayItem(), item);
    EXPECT_TRUE(item->isVisible());
    EXPECT_EQ(controller.rebuildCount(), 1);

    // A burst of changes rebuilds once, after the quiet second, with the final state.
    AppSettings &settings = app.services().settings;
    for (int i = 0; i < 5; ++i) {
        settings.setBackupSetLabels({{QStringLiteral("SET_%1").arg(i), QStringLiteral("x")}});
        Q_EMIT app.services().cards.cardStateChanged(QStringLiteral("card"));
    }
    EXPECT_EQ(controller.rebuildCount(), 1);
    ASSERT_TRUE(waitUntil([&] { return controller.rebuildCount() == 2; }));
    QApplication::processEvents();
    EXPECT_EQ(controller.rebuildCount(), 2);

    controller.remove();
    EXPECT_FALSE(controller.isInstalled());
}

TEST_F(TrayX11Test, LeftClickTogglesTheMainWindowAndRightClickOpensTheMenu)
{
    controller.setModels(&app.services().cards, &app.services().remote);
    startTray();
    controller.install();
    ASSERT_TRUE(controller.isInstalled());
    QSystemTrayIcon *item = controller.trayItem();
    ASSERT_TRUE(
        waitUntil([&] { return item->geometry().isValid() && !item->geometry().isEmpty(); }));
    // The item's own window, once the tray has embedded and shown it.
    QWidget *itemWindow = nullptr;
    ASSERT_TRUE(waitUntil([&itemWindow] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->inherits("QSystemTrayIconSys") && widget->windowHandle() &&
                widget->windowHandle()->isExposed())
                itemWindow = widget;
        }
        return itemWindow != nullptr;
    }));

    QMainWindow main;
    main.resize(400, 300);
    MainWindowPresenter::setMainWindow(&main);
    ASSERT_FALSE(main.isVisible());
    QSignalSpy activated(item, &QSystemTrayIcon::activated);
    ASSERT_TRUE(clickMiddleOf(*itemWindow, 1));
    ASSERT_TRUE(waitUntil([&] { return main.isVisible(); }))
        << "geometry " << item->geometry().x() << "," << item->geometry().y() << " "
        << item->geometry().width() << "x" << item->geometry().height() << " activations "
        << activated.count();

    QMenu *menu = controller.menu();
    ASSERT_TRUE(clickMiddleOf(*itemWindow, 3));
    ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }));
    QStringList lines;
    for (const QAction *action : menu->actions())
        lines += action->isSeparator() ? QStringLiteral("---") : action->text();
    EXPECT_EQ(lines,
              (QStringList{"No M8 detected", "---", "Open Main Window", "---", "Quit Quillo"}));
    EXPECT_FALSE(menu->actions().first()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !menu->grab().isNull(); }));
    QDir().mkpath(QCoreApplication::applicationDirPath() + QStringLiteral("/gallery"));
    menu->grab().save(QCoreApplication::applicationDirPath() +
                      QStringLiteral("/gallery/tray-menu.png"));
    item->icon().pixmap(48).save(QCoreApplication::applicationDirPath() +
                                 QStringLiteral("/gallery/tray-icon.png"));

    // Choosing "Quit Quillo" asks the app to quit.
    QSignalSpy quit(&controller, &StatusBarController::quitRequested);
    const QRect quitRow = menu->actionGeometry(menu->actions().last());
    ASSERT_TRUE(click(menu->mapToGlobal(quitRow.center()), 1));
    ASSERT_TRUE(waitUntil([&] { return quit.count() == 1; }));
}

} // namespace
} // namespace quillo
