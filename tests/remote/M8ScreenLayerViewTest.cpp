/*
 * Checks the widget that draws the M8's screen, using fake frame sources in place of a
 * framebuffer. While shown, the layer is linked to a display refresh that asks its source for a
 * new image, scales it to the view's device pixels and emits framePresented. The tests count those
 * signals to know when a frame is up, then compare the layer's own frame with a grab of the
 * widget. They also cover redrawing, background reports, clicks and a change of screen scale.
 */
#include "remote/ui/M8ScreenLayerView.h"

#include "support/Wait.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include "M8TestScreens.h"
#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace quillo {
namespace {

using test::FakeFrameSource;

// A window with the layer on top of it that counts the presses it gets.
class Backdrop : public QWidget
{
public:
    Backdrop()
    {
        resize(700, 500);
        layer = new M8ScreenLayerView(this);
        layer->setGeometry(0, 0, 640, 480);
        // The count lets a test wait for an exact frame, such as presented == 2 after one change,
        // and notice one too many.
        QObject::connect(layer, &M8ScreenLayerView::framePresented, [this] { ++presented; });
    }

    M8ScreenLayerView *layer;
    int presented = 0;
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent *) override { ++presses; }
};

QImage nearest(const QImage &screen, QSize size)
{
    // Nearest neighbour scaling without blending: from 320x240 to 640x480 every pixel becomes a
    // block of 2 by 2.
    return screen.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

QImage grabbed(QWidget &widget)
{
    // QImage's comparison takes images of different formats as unequal, so the grab is brought to
    // the one used for the frames.
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

TEST(M8ScreenLayerViewTest, ShowsTheScreenPixelForPixelAtTheViewsSize)
{
    Backdrop window;
    // Noise has detail everywhere, so a shifted or blended pixel shows up, where a flat area would
    // hide it.
    const QImage screen = test::noiseScreen({320, 240});
    auto source = std::make_shared<FakeFrameSource>(screen);
    window.layer->setFramebuffer(source);
    window.show();

    ASSERT_TRUE(test::waitUntil([&] { return window.presented == 1; }));
    EXPECT_TRUE(window.layer->isLinked());
    EXPECT_EQ(window.layer->pixels(), QSize(640, 480));
    EXPECT_EQ(window.layer->sourceSize(), QSize(320, 240));
    // Two checks: frame() is what the layer scaled, and the grab is what it really painted.
    EXPECT_EQ(window.layer->frame(), nearest(screen, {640, 480}));
    EXPECT_EQ(grabbed(*window.layer), window.layer->frame());
}

TEST(M8ScreenLayerViewTest, RendersOnlyWhenTheScreenOrTheSizeChanges)
{
    Backdrop window;
    auto source = std::make_shared<FakeFrameSource>(test::trackerScreen({320, 240}));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Nothing to show until a framebuffer comes; then it is drawn without waiting for a change.
    EXPECT_EQ(window.layer->scaler().renderCount(), 0);
    window.layer->setFramebuffer(source);
    ASSERT_TRUE(test::waitUntil([&] { return window.presented == 1; }));

    // The display link keeps asking; an unchanged screen is not drawn again.
    const int asked = source->calls();
    // Extra steps by hand, besides those of the display link, none of which may draw, as the
    // source has nothing new.
    for (int i = 0; i < 20; ++i)
        window.layer->step();
    // Waits until the source has been asked again, so that the render count below is read after
    // real requests.
    ASSERT_TRUE(test::waitUntil([&] { return source->calls() > asked + 2; }));
    EXPECT_EQ(window.layer->scaler().renderCount(), 1);

    // A change is drawn at the next refresh of the display link.
    const QImage changed = test::noiseScreen({320, 240}, 21);
    source->paint(changed);
    ASSERT_TRUE(test::waitUntil([&] { return window.presented == 2; }));
    EXPECT_EQ(window.layer->frame(), nearest(changed, {640, 480}));

    // A resize draws the last screen again at the new size, though nothing changed.
    window.layer->resize(320, 240);
    // The new size equals the screen's own 320x240, so the frame must be the source image
    // unscaled.
    ASSERT_TRUE(test::waitUntil([&] { return window.presented == 3; }));
    EXPECT_EQ(window.layer->frame(), changed);
    EXPECT_EQ(grabbed(*window.layer), changed);
    // Three in all: the first frame, the changed screen and the resize.
    EXPECT_EQ(window.layer->scaler().renderCount(), 3);

    // A hidden layer drops its display link, and showing it makes the link again.
    window.hide();
    EXPECT_FALSE(window.layer->isLinked());
    window.show();
    EXPECT_TRUE(window.layer->isLinked());
}

TEST(M8ScreenLayerViewTest, TellsTheBackgroundWhenItChangesOnceSomeoneListens)
{
    Backdrop window;
    auto source = std::make_shared<FakeFrameSource>(test::trackerScreen({320, 240}), 0x112233);
    window.layer->setFramebuffer(source);
    window.show();
    ASSERT_TRUE(test::waitUntil([&] { return window.presented == 1; }));

    std::vector<std::uint32_t> told;
    // Set after the first frame was presented, so the listener hears the background with the next
    // frame and not at once.
    window.layer->setOnBackground([&](std::uint32_t background) { told.push_back(background); });
    // Marks the source as changed though its picture is the same, then waits until exactly one
    // more frame has been presented.
    const auto nextFrame = [&] {
        const int presented = window.presented;
        source->markDirty();
        return test::waitUntil([&] { return window.presented == presented + 1; });
    };
    ASSERT_TRUE(nextFrame());
    EXPECT_EQ(told, std::vector<std::uint32_t>{0x112233});
    ASSERT_TRUE(nextFrame());
    // The background did not change between these two frames, so nothing is added to the list.
    EXPECT_EQ(told.size(), 1u);
    source->setBackground(0x445566);
    ASSERT_TRUE(nextFrame());
    EXPECT_EQ(told, (std::vector<std::uint32_t>{0x112233, 0x445566}));
}

TEST(M8ScreenLayerViewTest, ClicksReachTheWidgetBeneath)
{
    Backdrop window;
    window.layer->setFramebuffer(
        std::make_shared<FakeFrameSource>(test::trackerScreen({320, 240})));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // Sent to the native window, so that Qt itself picks the widget under the point. (320, 240)
    // lies inside the layer, which must let the press through to the backdrop.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(320, 240));
    EXPECT_EQ(window.presses, 1);
}

// The offscreen platform's screens at device pixel ratios 1 and 2, when ctest started it so.
std::pair<QScreen *, QScreen *> plainAndDenseScreens()
{
    // Stays null when there is no screen of that ratio, which the caller must check. With several
    // alike, the last one is returned.
    QScreen *plain = nullptr;
    QScreen *dense = nullptr;
    for (QScreen *screen : QGuiApplication::screens()) {
        if (screen->devicePixelRatio() == 1.0)
            plain = screen;
        else if (screen->devicePixelRatio() == 2.0)
            dense = screen;
    }
    return {plain, dense};
}

TEST(M8ScreenLayerViewTest, FollowsTheWindowToAScreenOfAnotherScale)
{
    const auto [plain, dense] = plainAndDenseScreens();
    if (!plain || !dense)
        GTEST_SKIP() << "needs screens at device pixel ratios 1 and 2";

    Backdrop window;
    const QImage screen = test::noiseScreen({320, 240});
    window.layer->setFramebuffer(std::make_shared<FakeFrameSource>(screen));
    // 450x330 is not a whole multiple of 320x240, so the sharp scaler gives the expected image
    // here, not plain nearest neighbour.
    window.layer->resize(450, 330);
    window.setScreen(plain);
    window.show();
    ASSERT_TRUE(test::waitUntil([&] { return window.layer->frame().size() == QSize(450, 330); }));

    // The widget keeps its 450x330 in logical units; at ratio 2 that is 900x660 device pixels. The
    // frame must follow without a resize or a new image from the source.
    window.windowHandle()->setScreen(dense);
    ASSERT_TRUE(test::waitUntil([&] { return window.layer->frame().size() == QSize(900, 660); }));
    EXPECT_EQ(window.layer->pixels(), QSize(900, 660));
    EXPECT_EQ(window.layer->frame(), M8SharpScaler::scale(screen, {900, 660}));
    const QImage shot = grabbed(*window.layer);
    // A grab is made in device pixels too, so it can be compared with the frame directly.
    EXPECT_EQ(shot.size(), QSize(900, 660));
    EXPECT_EQ(shot, window.layer->frame());
}

} // namespace
} // namespace quillo
