#include "remote/ui/RemoteView.h"

#include "core/AppSettings.h"
#include "core/Clock.h"
#include "core/OperationLock.h"
#include "core/VolumeScanner.h"
#include "design/components/M8PrimaryButton.h"
#include "keys/KeyMapStore.h"
#include "keys/KeyboardLayoutLabels.h"
#include "remote/M8Framebuffer.h"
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
#include <QPaintEvent>
#include <QSettings>
#include <QTest>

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
    // A reader hears what the glass says with the screen's name.
    EXPECT_EQ(view.glass().accessibleName(),
              QStringLiteral("M8 screen: NO M8 CONNECTED. CONNECT THE M8 BY USB."));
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

// Records the region of every paint event in a widget tree, in the root's coordinates.
class PaintRecorder : public QObject
{
public:
    explicit PaintRecorder(QWidget &root) : m_root(root)
    {
        root.installEventFilter(this);
        for (QWidget *child : root.findChildren<QWidget *>())
            child->installEventFilter(this);
    }

    QRegion painted;
    QList<QWidget *> widgets;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            auto *widget = static_cast<QWidget *>(watched);
            const QRegion region = static_cast<QPaintEvent *>(event)->region();
            painted += region.translated(widget->mapTo(&m_root, QPoint(0, 0)));
            widgets.append(widget);
        }
        return false;
    }

private:
    QWidget &m_root;
};

TEST_F(RemoteViewTest, ANewFrameRepaintsOnlyThePicture)
{
    KeyboardLayoutLabels labels;
    RemoteView view(*remote, settings, keys, labels);
    ManualClock clock;
    view.monitor().setClock(&clock);
    view.resize(1000, 700);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Lit as while live, the power transition over.
    view.monitor().setOn(true);
    clock.advance(std::chrono::seconds(1));
    M8ScreenLayerView &layer = view.screenLayer();
    const std::shared_ptr<M8Framebuffer> &framebuffer = remote->framebuffer();
    // A rectangle at the top left; one over the whole screen sets the background too.
    auto show = [&](std::uint32_t rgb, int width, int height) {
        framebuffer->applyAll({M8Command{M8Command::Rect{0, 0, width, height, rgb}}});
        return test::waitUntil([&] {
            return layer.isVisible() && !layer.frame().isNull() &&
                   layer.frame().pixel(4, 4) == (0xFF000000u | rgb);
        });
    };
    // A repaint of the picture asked for now comes in one pass with every paint asked before.
    const auto paintedThrough = [&] {
        PaintRecorder barrier(view);
        layer.update();
        return test::waitUntil([&] { return barrier.widgets.contains(&layer); });
    };
    ASSERT_TRUE(show(0x203040, 320, 240));
    ASSERT_TRUE(paintedThrough()); // every paint of the first frame done

    const QRectF picture = view.monitor().layout().pictureRect.value();
    const QRect slot(view.monitor().mapTo(&view, picture.topLeft().toPoint()),
                     picture.size().toSize());
    EXPECT_EQ(QRect(layer.mapTo(&view, QPoint(0, 0)), layer.size()), slot);
    PaintRecorder recorder(view);
    // A new frame on the same background.
    ASSERT_TRUE(show(0x405060, 100, 50));
    ASSERT_TRUE(test::waitUntil([&] { return recorder.widgets.contains(&layer); }));
    // It repaints the rows it changed, the top 50 of 240, and a row of blending below them.
    const int changedRows = (50 * slot.height() + 239) / 240 + 1;
    EXPECT_EQ(recorder.painted.subtracted(QRect(slot.topLeft(), QSize(slot.width(), changedRows))),
              QRegion())
        << "painted beyond the rows that changed";
    ASSERT_TRUE(paintedThrough()); // and every paint the new frame asked for
    EXPECT_FALSE(recorder.painted.isEmpty());
    EXPECT_EQ(recorder.painted.subtracted(QRegion(slot)), QRegion())
        << "painted beyond the picture";
    // The picture is opaque: nothing beneath it paints again.
    EXPECT_FALSE(recorder.widgets.contains(&view.monitor()));
    EXPECT_FALSE(recorder.widgets.contains(&view));
}

} // namespace
} // namespace quillo
