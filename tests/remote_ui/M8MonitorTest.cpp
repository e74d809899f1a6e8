/*
 * Drives a whole M8Monitor widget and checks its state, the widgets set into it and the pixels it
 * paints. A ManualClock stands in for time, so a transition moves only when a case advances it;
 * reduced motion skips the transition where only the end state matters. Colours are read from
 * grabbed images at points given relative to the glass. The scheme and the reduced-motion override
 * are shared by the whole process, so the fixture puts them back after each case.
 */
#include "remote/ui/M8Monitor.h"

#include "core/Clock.h"
#include "design/ReduceMotion.h"
#include "design/Theme.h"
#include "remote/ui/M8ScreenLayerView.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>

#include <gtest/gtest.h>

#include <memory>

namespace quillo::test {
namespace {

using M8MonitorPower::Transition;
using M8Theme::ColorScheme;
using M8Theme::Monitor;
using namespace std::chrono_literals;

// The monitor starts off, hidden and 800 by 500, which gives the tube a glass of 686 by 358 at
// (57, 49). Each case calls show() itself, because switching before the first show behaves
// differently.
class M8MonitorTest : public testing::Test
{
protected:
    M8MonitorTest()
    {
        monitor.setClock(&clock);
        monitor.resize(800, 500);
    }
    // The constructor installs no scheme, so the dark one put back here is what the next case
    // starts with; without it, a case that went over to the LCD look would change the expectations
    // of those after it.
    ~M8MonitorTest() override
    {
        overrideReduceMotion(std::nullopt);
        useScheme(ColorScheme::dark);
    }

    static void useScheme(ColorScheme scheme)
    {
        Theme::current().install(scheme, M8Theme::Accent::amber, M8Theme::TypeMode::mono,
                                 M8Theme::TypeScale::md);
    }

    void show()
    {
        monitor.show();
        QApplication::processEvents();
    }

    QImage shot() { return monitor.grab().toImage(); }

    // A point of the glass, in the monitor's coordinates, from the glass's top-left corner.
    QPoint glass(double x, double y) const
    {
        return (monitor.layout().glassRect.topLeft() + QPointF(x, y)).toPoint();
    }

    // Declared before the monitor and so destroyed after it: the monitor is given a pointer to
    // this clock.
    ManualClock clock;
    M8Monitor monitor;
};

TEST_F(M8MonitorTest, PictureSlotSitsOnThePictureRectangleWhileLit)
{
    auto *picture = new M8ScreenLayerView;
    auto *overlay = new QWidget;
    monitor.setPicture(picture);
    monitor.setGlass(overlay);
    monitor.setPixels(QSizeF(320, 240));
    show();
    // The picture is set and has pixels, but an unlit monitor does not show it.
    EXPECT_FALSE(picture->isVisible());
    monitor.setOn(true);
    EXPECT_FALSE(overlay->isVisible()); // hidden while the transition runs
    // The full length of the tube's switching on, after which the overlay may appear.
    clock.advance(600ms);
    ASSERT_TRUE(monitor.layout().pictureRect);
    EXPECT_EQ(QRectF(picture->geometry()), *monitor.layout().pictureRect);
    EXPECT_EQ(picture->pixels(), QSize(650, 322));
    EXPECT_TRUE(picture->isVisible());
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(QRectF(overlay->geometry()), monitor.layout().glassRect);

    // Too low for a picture: the slot goes.
    monitor.resize(800, 178);
    // At height 178 the glass is 36 high and the insets of 18 at top and bottom use it up.
    EXPECT_FALSE(monitor.layout().pictureRect);
    EXPECT_FALSE(picture->isVisible());
}

TEST_F(M8MonitorTest, ChinFollowsTheSizeItsContentAsksFor)
{
    auto *chin = new QWidget;
    auto *row = new QHBoxLayout(chin);
    auto *content = new QWidget;
    content->setFixedSize(100, 20);
    row->addWidget(content);
    monitor.setChin(chin);
    show();
    const int narrow = chin->width();
    EXPECT_EQ(narrow, chin->sizeHint().width());
    content->setFixedSize(200, 20);
    // Qt posts the layout request that a changed size hint causes, so the chin is resized only
    // once events have been processed.
    QApplication::processEvents();
    // Comparing widths leaves the row's margins out of the sum: only the content's growth from 100
    // to 200 remains.
    EXPECT_EQ(chin->width(), narrow + 100);
}

TEST_F(M8MonitorTest, TransitionRunsOnTheClockAndTheNewestOneIsCleared)
{
    auto *overlay = new QWidget;
    monitor.setGlass(overlay);
    show();
    // Off with the tube look: the whole glass under the cover.
    ASSERT_NE(monitor.cover(), nullptr);
    const QSizeF area = monitor.layout().glassRect.size();

    monitor.setOn(true);
    ASSERT_EQ(monitor.transition(), Transition::up);
    // The monitor counts as lit from the start of switching on, not from its end.
    EXPECT_TRUE(monitor.isLit());
    clock.advance(300ms);
    // 300 of 600 ms is progress 0.5, and the frame must equal the pure function's result for the
    // same glass size.
    EXPECT_EQ(monitor.powerFrame(), M8MonitorPower::frame(Transition::up, Monitor::Kind::crt, 0.5,
                                                          area.width(), area.height()));
    clock.advance(300ms);
    EXPECT_FALSE(monitor.transition());
    EXPECT_EQ(monitor.cover(), nullptr); // on: nothing covered
    EXPECT_TRUE(overlay->isVisible());

    // Off, then on again within 0.45 s: only the second transition's end clears it.
    monitor.setOn(false);
    clock.advance(200ms);
    monitor.setOn(true);
    clock.advance(400ms);
    // 600 ms have passed since switching off, longer than that transition's 450, yet only 400
    // since switching on. An end left over from the first transition would have cleared the second
    // by now.
    EXPECT_EQ(monitor.transition(), Transition::up);
    clock.advance(200ms);
    EXPECT_FALSE(monitor.transition());
    // No timer of either transition is left waiting on the clock.
    EXPECT_EQ(clock.pendingCount(), 0u);
}

TEST_F(M8MonitorTest, ReducedMotionSwitchesAtOnceAndNoTransitionBeforeTheFirstShow)
{
    monitor.setOn(true);
    // There is nothing to animate before the first show, so the switch takes effect at once.
    EXPECT_FALSE(monitor.transition());
    show();
    overrideReduceMotion(true);
    monitor.setOn(false);
    EXPECT_FALSE(monitor.transition());
    EXPECT_FALSE(monitor.isLit());
    EXPECT_NE(monitor.cover(), nullptr);
    // The unlit tube's resting frame has no window, unlike the 2 by 2 dot on which its switching
    // off ends.
    EXPECT_EQ(monitor.powerFrame().window, QSizeF(0, 0));
}

TEST_F(M8MonitorTest, CoverCutsTheLitWindowOutOfTheGlass)
{
    show();
    const QSizeF area = monitor.layout().glassRect.size();
    const QColor offCover = Monitor::crt().offCover;
    // Off: covered all over.
    QImage image = shot();
    EXPECT_EQ(QColor(image.pixel(glass(area.width() / 2, area.height() / 2))).rgb(),
              offCover.rgb());

    // The bright line of a tube switching on: white in the middle, covered above and below.
    monitor.setStill(M8MonitorPower::Still{Transition::up, 0.35});
    EXPECT_TRUE(monitor.isLit());
    image = shot();
    const QColor line(image.pixel(glass(area.width() / 2, area.height() / 2 - 0.5)));
    EXPECT_GT(line.green(), 220);
    EXPECT_EQ(QColor(image.pixel(glass(area.width() / 2, area.height() / 2 - 40))).rgb(),
              offCover.rgb());

    // The LCD look switched off: the glass shows faintly through the 0.94 cover.
    monitor.setStill(std::nullopt);
    // The light scheme brings the LCD look. Clearing the still first puts the monitor back in its
    // own state, which is off.
    useScheme(ColorScheme::light);
    ASSERT_NE(monitor.cover(), nullptr);
    image = shot();
    const QColor under(image.pixel(glass(area.width() / 2, area.height() / 2)));
    const Monitor &lcd = Monitor::lcd();
    // The blend of 94 parts cover to 6 parts glass, with the glass's green taken as about 200; the
    // tolerance allows for that estimate.
    EXPECT_NEAR(under.green(), 0.94 * lcd.offCover.green() + 0.06 * 200, 12);
    // On: no cover at all.
    overrideReduceMotion(true);
    monitor.setOn(true);
    EXPECT_EQ(monitor.cover(), nullptr);
    image = shot();
    EXPECT_GT(QColor(image.pixel(glass(area.width() / 2, area.height() / 2))).green(), 190);
}

TEST_F(M8MonitorTest, GlassFillShowsWhileLitAndGlareStaysOffThePicture)
{
    overrideReduceMotion(true);
    show();
    monitor.setOn(true);
    // A fill without any green, so green seen at a point of the glass must come from the glare.
    monitor.setGlassFill(QColor(200, 0, 0));
    // A point of the glare's main arc inside the picture, and one left of it.
    const QPoint onPicture = glass(23, 47);
    const QPoint offPicture = glass(15, 85);
    QImage image = shot();
    EXPECT_GT(QColor(image.pixel(onPicture)).green(), 40); // no picture: glare over the glass
    EXPECT_GT(QColor(image.pixel(offPicture)).green(), 40);
    // Pixels alone give the layout a picture rectangle and cut the glare there. No picture widget
    // is set, so the red fill shows through.
    monitor.setPixels(QSizeF(320, 240));
    image = shot();
    const QColor picture(image.pixel(onPicture));
    EXPECT_GT(picture.red(), 100);
    EXPECT_LT(picture.green(), 20);
    EXPECT_GT(QColor(image.pixel(offPicture)).green(), 40);
}

TEST_F(M8MonitorTest, FramesFocusAndHoverNeverRenderTheCachedLayersAgain)
{
    auto *picture = new QWidget;
    monitor.setPicture(picture);
    monitor.setPixels(QSizeF(320, 240));
    overrideReduceMotion(true);
    monitor.setOn(true);
    show();
    monitor.repaint();
    // Showing and repainting together have rendered each layer once; the counts below are measured
    // from here.
    EXPECT_EQ(monitor.caseRenders(), 1);
    EXPECT_EQ(monitor.glassRenders(), 1);

    // Five rounds are enough for the two remainders to give all four pairings of focused and
    // inviting.
    for (int frame = 0; frame < 5; ++frame) {
        picture->repaint();
        monitor.setFocused(frame % 2 == 0);
        monitor.setInviting(frame % 3 == 0);
        monitor.repaint();
    }
    overrideReduceMotion(false);
    monitor.setOn(false);
    // Stops partway through switching off, so the repaint below draws a moving cover over the
    // cached layers.
    clock.advance(100ms);
    monitor.repaint();
    EXPECT_EQ(monitor.caseRenders(), 1);
    EXPECT_EQ(monitor.glassRenders(), 1);

    // A new fill renders the glass again, not the case; a new size both.
    monitor.setGlassFill(QColor(10, 20, 30));
    monitor.repaint();
    EXPECT_EQ(monitor.caseRenders(), 1);
    EXPECT_EQ(monitor.glassRenders(), 2);
    monitor.resize(820, 500);
    monitor.repaint();
    EXPECT_EQ(monitor.caseRenders(), 2);
    EXPECT_EQ(monitor.glassRenders(), 3);
}

// The REMOTE tab makes its monitor anew at each visit: one of a look drawn before paints the same
// picture without drawing a layer; another scheme's look draws its own.
TEST_F(M8MonitorTest, AMonitorOfALookDrawnBeforeDrawsNoLayerAgain)
{
    const QSize size(811, 503); // drawn by no other case
    monitor.resize(size);
    show();
    monitor.repaint();
    const QImage first = shot();
    // The count is shared by all monitors, so only its difference from here on means anything.
    const int drawn = M8Monitor::layersDrawn();
    // Makes a monitor as a new visit would: same size, never switched on, shown and painted. It is
    // off like the fixture's own, so their images can be compared.
    const auto fresh = [&] {
        auto made = std::make_unique<M8Monitor>();
        made->resize(size);
        made->show();
        QApplication::processEvents();
        made->repaint();
        return made;
    };
    {
        // The block destroys this monitor before the scheme changes, so it takes no part in the
        // drawing counted afterwards.
        const std::unique_ptr<M8Monitor> again = fresh();
        EXPECT_EQ(M8Monitor::layersDrawn(), drawn);
        EXPECT_EQ(again->grab().toImage(), first);
    }
    useScheme(ColorScheme::light);
    const std::unique_ptr<M8Monitor> light = fresh();
    // One case and one glass layer for the new look. The fixture's monitor is still shown at the
    // same size, so the two monitors must share that pair.
    EXPECT_EQ(M8Monitor::layersDrawn(), drawn + 2);
    EXPECT_NE(light->grab().toImage(), first);
}

TEST_F(M8MonitorTest, FocusRingOpacities)
{
    show();
    // Focus outweighs the invitation: with both set the ring is at full strength, and 0.45 needs
    // the invitation alone.
    const struct {
        bool focused;
        bool inviting;
        double opacity;
    } cases[] = {{true, true, 1}, {true, false, 1}, {false, true, 0.45}, {false, false, 0}};
    // Three above the middle of the glass's top edge, outside the glass itself, where the ring is
    // drawn.
    const QPoint ring = glass(monitor.layout().glassRect.width() / 2, -3);
    const QColor accent = Theme::current().m8Accent();
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.focused << c.inviting);
        monitor.setFocused(c.focused);
        monitor.setInviting(c.inviting);
        // Ends the fade, so that the opacity and the pixel are read at their final values.
        monitor.ringAnimation().finish();
        EXPECT_DOUBLE_EQ(monitor.ringOpacity(), c.opacity);
        const QColor seen(shot().pixel(ring));
        // Pixels are compared only at the two extremes; the 0.45 ring blends with what lies
        // beneath it and is checked by its opacity.
        if (c.opacity == 1) {
            EXPECT_NEAR(seen.red(), accent.red(), 3);
        } else if (c.opacity == 0) {
            EXPECT_LT(seen.red(), accent.red() / 2);
        }
    }
}

} // namespace
} // namespace quillo::test
