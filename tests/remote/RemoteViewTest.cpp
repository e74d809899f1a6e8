#include "remote/ui/RemoteView.h"

#include "core/AppSettings.h"
#include "core/OperationLock.h"
#include "core/VolumeScanner.h"
#include "keys/KeyMapStore.h"
#include "keys/KeyboardLayoutLabels.h"
#include "remote/M8RemoteViewModel.h"
#include "remote/ui/M8ScreenLayerView.h"
#include "support/CardRegistryRig.h"
#include "support/FakeEjector.h"
#include "support/InjectedVolumes.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWindow>

#include "M8TestScreens.h"
#include <gtest/gtest.h>

#include <memory>

namespace quillo {
namespace {

// Saves a picture of `widget` when QUILLO_SCREENSHOT_DIR names a folder.
void screenshot(QWidget &widget, const char *name)
{
    const QString folder = qEnvironmentVariable("QUILLO_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        widget.grab().save(QDir(folder).filePath(QString::fromLatin1(name) + ".png"));
}

class RemoteViewTest : public ::testing::Test
{
protected:
    RemoteViewTest() : defaults(tree.path("settings.ini"), QSettings::IniFormat), settings(defaults)
    {
        settings.setBackupBaseDirPath(tree.mkdir("Backups"));
        scanner = std::make_unique<VolumeScanner>(defaults, volumes.scannerOptions());
        CardRegistry::Services services;
        services.operationLock = &lock;
        services.ejector = &ejector;
        cards = test::makeCardRegistry(settings, *scanner, services);
        remote = std::make_unique<M8RemoteViewModel>(*cards, settings);
    }

    test::TestTree tree;
    QSettings defaults;
    AppSettings settings;
    OperationLock lock;
    test::FakeEjector ejector;
    test::InjectedVolumes volumes;
    std::unique_ptr<VolumeScanner> scanner;
    std::unique_ptr<CardRegistry> cards;
    std::unique_ptr<M8RemoteViewModel> remote;
    KeyMapStore keys{defaults};
};

TEST_F(RemoteViewTest, ShowsTheScreenAsLargeAsFitsOnTheM8Background)
{
    RemoteView view(*remote, settings, keys, KeyboardLayoutLabels::shared());
    view.resize(800, 500);
    QScreen *dense = nullptr;
    for (QScreen *screen : QGuiApplication::screens()) {
        if (screen->devicePixelRatio() == 1.0)
            view.setScreen(screen);
        else if (screen->devicePixelRatio() == 2.0)
            dense = screen;
    }
    view.show();
    EXPECT_EQ(view.detail(), QStringLiteral("NO M8 CONNECTED"));
    EXPECT_FALSE(view.screenLayer().isVisible());

    const QImage screen = test::trackerScreen({480, 320});
    view.setFramebuffer(std::make_shared<test::FakeFrameSource>(screen, 0x102030));
    M8ScreenLayerView &layer = view.screenLayer();
    ASSERT_TRUE(test::waitUntil([&] { return layer.frame().size() == QSize(750, 500); }));
    EXPECT_EQ(layer.geometry(), QRect(25, 0, 750, 500));
    EXPECT_EQ(layer.frame(), M8SharpScaler::scale(screen, {750, 500}));
    const QImage shot = view.grab().toImage();
    EXPECT_EQ(shot.pixel(5, 250), 0xFF102030u);
    EXPECT_EQ(shot.pixel(25 + 100, 250), layer.frame().pixel(100, 250));
    screenshot(view, "remote-view-1x");

    if (dense && view.devicePixelRatioF() == 1.0) {
        view.windowHandle()->setScreen(dense);
        ASSERT_TRUE(test::waitUntil([&] { return layer.frame().size() == QSize(1500, 1000); }));
        EXPECT_EQ(view.grab().toImage().size(), QSize(1600, 1000));
        screenshot(view, "remote-view-dpr2");
    }

    view.setFramebuffer(nullptr);
    EXPECT_FALSE(layer.isVisible());
}

} // namespace
} // namespace quillo
