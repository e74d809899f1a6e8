#include "remote/ui/RemoteView.h"

#include "core/AppSettings.h"
#include "core/OperationLock.h"
#include "core/VolumeScanner.h"
#include "design/components/M8PrimaryButton.h"
#include "keys/KeyMapStore.h"
#include "keys/KeyboardLayoutLabels.h"
#include "remote/M8RemoteViewModel.h"
#include "remote/ui/M8Monitor.h"
#include "remote/ui/M8MonitorPowerKey.h"
#include "remote/ui/M8ScreenLayerView.h"
#include "remote/ui/RemoteControls.h"
#include "remote/ui/RemoteGlass.h"
#include "support/CardRegistryRig.h"
#include "support/FakeEjector.h"
#include "support/InjectedVolumes.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QDir>
#include <QSettings>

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

TEST_F(RemoteViewTest, WithoutAnM8TheGlassSaysSoAndShowsNoScreen)
{
    KeyboardLayoutLabels labels;
    RemoteView view(*remote, settings, keys, labels);
    view.resize(800, 500);
    view.show();
    RemoteStatusOverlay &overlay = view.glass().overlay();
    EXPECT_TRUE(overlay.isVisible());
    EXPECT_EQ(overlay.title().text(), QStringLiteral("NO M8 CONNECTED"));
    EXPECT_EQ(overlay.detail().text(), QStringLiteral("CONNECT THE M8 BY USB"));
    EXPECT_FALSE(overlay.ejectButton().isVisible());
    EXPECT_FALSE(view.screenLayer().isVisible());
    EXPECT_EQ(view.glass().accessibleName(), QStringLiteral("M8 screen"));
    EXPECT_TRUE(view.glass().accessibleDescription().isEmpty());
    // The glass lies on the drawn M8's glass, the power key is off.
    const QRectF glass = view.monitor().layout().glassRect;
    EXPECT_FALSE(view.glass().geometry().isEmpty());
    EXPECT_TRUE(glass.contains(QRectF(view.glass().geometry())));
    EXPECT_LT(glass.width() - view.glass().width(), 2);
    EXPECT_FALSE(view.controls().powerKey().cap().isEnabled());
    EXPECT_EQ(view.controls().powerKey().legend(), QStringLiteral("CONNECT"));
    screenshot(view, "remote-view-1x");
}

} // namespace
} // namespace quillo
