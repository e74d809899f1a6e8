/*
 * Checks the switching-on and switching-off animation as pure functions of progress, without a
 * clock or a widget. A frame holds the lit window's size, the wash, the glow with its radius, and
 * the cover's opacity. The tube moves its window through keyframes, while the LCD keeps the whole
 * window and fades only the cover. The easing curves the frames build on are checked separately
 * against a second way of solving them.
 */
#include "remote/ui/M8MonitorPower.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quillo::test {
namespace {

using namespace M8MonitorPower;
using Kind = M8Theme::Monitor::Kind;

// Goes field by field with a tolerance, since eased frames are computed by interpolation, and so
// that a failure names the field that is off.
void expectFrame(const Frame &actual, const Frame &expected)
{
    EXPECT_NEAR(actual.window.width(), expected.window.width(), 1e-9);
    EXPECT_NEAR(actual.window.height(), expected.window.height(), 1e-9);
    EXPECT_NEAR(actual.wash, expected.wash, 1e-9);
    EXPECT_NEAR(actual.glow, expected.glow, 1e-9);
    EXPECT_NEAR(actual.glowRadius, expected.glowRadius, 1e-9);
    EXPECT_NEAR(actual.cover, expected.cover, 1e-9);
}

TEST(M8MonitorPowerTest, TubeFramesFollowTheKeyframes)
{
    const double w = 686;
    const double h = 358;
    // Easing starts anew between each two keyframes, so a row halfway through a stretch uses the
    // curve at 0.5: about 0.685 going up and 0.315 going down.
    const double up = easeOut(0.5);
    const double down = easeIn(0.5);
    // Going up, the keyframes lie at 0, 0.35 and 1; going down, at 0, 0.45, 0.8 and 1. Progress
    // 0.175 is halfway to 0.35, so the width is 2 + 684 * 0.685, about 470, while the height stays
    // 2. Progress outside 0 to 1 gives the nearest end's frame.
    const struct {
        Transition transition;
        double progress;
        Frame frame;
    } cases[] = {
        {Transition::up, 0, {{2, 2}, 1.0, 0.6, 10, 0}},
        {Transition::up, -0.5, {{2, 2}, 1.0, 0.6, 10, 0}},
        {Transition::up,
         0.175,
         {{2 + (w - 2) * up, 2}, 1 - 0.1 * up, 0.6 - 0.05 * up, 10 + 4 * up, 0}},
        {Transition::up, 0.35, {{w, 2}, 0.9, 0.55, 14, 0}},
        {Transition::up, 1, {{w, h}, 0, 0, 0, 0}},
        {Transition::up, 7, {{w, h}, 0, 0, 0, 0}},
        {Transition::down, 0, {{w, h}, 0, 0, 0, 0}},
        {Transition::down, 0.225, {{w, h + (2 - h) * down}, 0.9 * down, 0.55 * down, 14 * down, 0}},
        {Transition::down, 0.45, {{w, 2}, 0.9, 0.55, 14, 0}},
        {Transition::down, 0.8, {{3, 2}, 1.0, 0.6, 10, 0}},
        {Transition::down, 0.9, {{3 - down, 2}, 1 - down, 0.6 - 0.6 * down, 10 - 10 * down, 0}},
        {Transition::down, 1, {{2, 2}, 0, 0, 0, 0}},
        {Transition::down, 1.2, {{2, 2}, 0, 0, 0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.transition) << " at " << c.progress);
        expectFrame(frame(c.transition, Kind::crt, c.progress, w, h), c.frame);
    }
}

TEST(M8MonitorPowerTest, LcdFramesFadeACoverOverTheWholeScreen)
{
    // The cover is 0.94 when off and 0 when on. Halfway, both directions give about 0.296, because
    // ease-in at 0.5 is one minus ease-out at 0.5.
    const struct {
        Transition transition;
        double progress;
        double cover;
    } cases[] = {
        {Transition::up, -1, 0.94},
        {Transition::up, 0, 0.94},
        {Transition::up, 0.5, (1 - easeOut(0.5)) * 0.94},
        {Transition::up, 1, 0},
        {Transition::down, 0, 0},
        {Transition::down, 0.5, easeIn(0.5) * 0.94},
        {Transition::down, 1, 0.94},
        {Transition::down, 3, 0.94},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.transition) << " at " << c.progress);
        expectFrame(frame(c.transition, Kind::lcd, c.progress, 704, 376),
                    {{704, 376}, 0, 0, 0, c.cover});
    }
}

TEST(M8MonitorPowerTest, CurvesSolveByHalvings)
{
    // The straight curve gives back its input to within 2^-40.
    for (const double t : {0.0, 0.1, 0.5, 0.9, 1.0})
        EXPECT_NEAR(curve(1.0 / 3, 1.0 / 3, 2.0 / 3, 2.0 / 3, t), t, 1e-11) << t;
    // Ease-in is ease-out turned about the centre.
    for (const double t : {0.0, 0.2, 0.5, 0.7, 1.0})
        EXPECT_NEAR(easeIn(t), 1 - easeOut(1 - t), 1e-11) << t;
    EXPECT_NEAR(easeOut(0), 0, 1e-11);
    EXPECT_NEAR(easeOut(1), 1, 1e-11);
    // Against a parameter found by Newton's method: x(s) = 0.5 on the ease-out curve.
    double s = 0.5;
    // The loop takes Newton steps on x(s) with its derivative, independent of the halvings under
    // test. The ease-out control points are (0, 0) and (0.58, 1), so the first one adds nothing to
    // x.
    for (int i = 0; i < 50; ++i) {
        const double x = 3 * (1 - s) * s * s * 0.58 + s * s * s;
        const double dx = 3 * 0.58 * (2 * s - 3 * s * s) + 3 * s * s;
        s -= (x - 0.5) / dx;
    }
    // The height of the curve at the parameter found. The first control point's height is 0, hence
    // the term that vanishes.
    const double y = 3 * (1 - s) * (1 - s) * s * 0 + 3 * (1 - s) * s * s + s * s * s;
    EXPECT_NEAR(easeOut(0.5), y, 1e-11);
    EXPECT_GT(easeOut(0.5), 0.5);
    EXPECT_LT(easeIn(0.5), 0.5);
}

TEST(M8MonitorPowerTest, StaticFramesAndDurations)
{
    const QSizeF area(686, 358);
    // An unlit tube has no window at all, whereas an unlit LCD keeps the full window under a 0.94
    // cover. Only the two lit frames leave nothing to cover.
    const struct {
        Kind kind;
        bool isOn;
        Frame frame;
        bool coversNothing;
    } cases[] = {
        {Kind::crt, true, {area, 0, 0, 0, 0}, true},
        {Kind::crt, false, {{0, 0}, 0, 0, 0, 0}, false},
        {Kind::lcd, true, {area, 0, 0, 0, 0}, true},
        {Kind::lcd, false, {area, 0, 0, 0, 0.94}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.kind) << " on " << c.isOn);
        const Frame f = staticFrame(c.kind, c.isOn, area);
        expectFrame(f, c.frame);
        EXPECT_EQ(coversNothing(c.kind, f, area), c.coversNothing);
    }
    // A dot without wash or glow at the end of switching off still leaves the cover on.
    EXPECT_FALSE(coversNothing(Kind::crt, frame(Transition::down, Kind::crt, 1, 686, 358), area));
    // Close to the end is not enough: the cover may go only once the window is full and the
    // effects are gone.
    EXPECT_FALSE(coversNothing(Kind::crt, frame(Transition::up, Kind::crt, 0.99, 686, 358), area));

    using std::chrono::milliseconds;
    EXPECT_EQ(duration(Kind::crt, Transition::up), milliseconds(600));
    EXPECT_EQ(duration(Kind::crt, Transition::down), milliseconds(450));
    EXPECT_EQ(duration(Kind::lcd, Transition::up), milliseconds(500));
    EXPECT_EQ(duration(Kind::lcd, Transition::down), milliseconds(500));
}

} // namespace
} // namespace quillo::test
