/*
 * Checks the arithmetic of the monitor's layout, its curved glass outline and its gradient end
 * points against literal coordinates, with no widget and no painting. The table cases go through
 * M8MonitorLayout::make and compare rectangle by rectangle; the two cases after them turn on the
 * picture rectangle, which a layout may lack. The outline is taken apart by segments(), so that
 * its ends and control points can be compared one by one. The cases share no changing state, so
 * their order does not matter.
 */
#include "remote/ui/M8MonitorLayout.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quillo::test {
namespace {

using M8Theme::Monitor;

// One row of the table: the look, the offered size, the screen's pixels and the scale go into
// make, the rectangles are what must come out. The look is held by reference, so it has to outlive
// the row. Both optionals may be empty, since a layout without usable pixels has no picture.
struct LayoutCase {
    const char *name;
    const Monitor &monitor;
    QSizeF offered;
    std::optional<QSizeF> pixels;
    double scale;
    QRectF caseRect;
    QRectF recessRect;
    // The glass is at most twice as wide as high: at 1201x500 its height of 358 limits the width
    // to 716, and the case of 814 starts at 193.5, rounded to 194. No side is expected below zero:
    // at heights 142 and 100 the glass is 0 by 0 and the recess stays at 50, twice the inset of
    // 25.
    QRectF glassRect;
    QRectF chinRect;
    // In the table only this rectangle changes with the scale, because its edges snap to whole
    // device pixels. At 1.25 the left edge 75 becomes 93.75, rounds to 94 and comes back as 75.2;
    // the right edge 725 becomes 906.25, rounds to 906 and comes back as 724.8, so the width is
    // 649.6.
    std::optional<QRectF> pictureRect;
};

// Compares with a tolerance, because values such as 75.2 have no exact binary form. The last
// argument names the rectangle in the failure message.
void expectRect(const QRectF &actual, const QRectF &expected, const char *what)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9) << what;
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9) << what;
    EXPECT_NEAR(actual.width(), expected.width(), 1e-9) << what;
    EXPECT_NEAR(actual.height(), expected.height(), 1e-9) << what;
}

TEST(M8MonitorLayoutTest, MakesTheRectanglesOfEverySizeAndScale)
{
    const Monitor &crt = Monitor::crt();
    const Monitor &lcd = Monitor::lcd();
    const QSizeF screen(320, 240);
    // Traced for the first row: the case leaves 8 free on each side. The recess starts 24 in and
    // 16 down from the case's corner and is 484 - 76 = 408 high. The glass lies 25 inside the
    // recess (16 for the LCD) and the picture 18 inside the glass (8 for the LCD), so it is 686 -
    // 36 = 650 wide. The chin starts 2.5 below the recess.
    const LayoutCase cases[] = {
        {"crt 800x500 @2",
         crt,
         {800, 500},
         screen,
         2,
         {8, 8, 784, 484},
         {32, 24, 736, 408},
         {57, 49, 686, 358},
         {32, 434.5, 736, 47},
         QRectF(75, 67, 650, 322)},
        {"crt 800x500 @1",
         crt,
         {800, 500},
         screen,
         1,
         {8, 8, 784, 484},
         {32, 24, 736, 408},
         {57, 49, 686, 358},
         {32, 434.5, 736, 47},
         QRectF(75, 67, 650, 322)},
        {"crt 800x500 @1.25",
         crt,
         {800, 500},
         screen,
         1.25,
         {8, 8, 784, 484},
         {32, 24, 736, 408},
         {57, 49, 686, 358},
         {32, 434.5, 736, 47},
         QRectF(75.2, 67.2, 649.6, 321.6)},
        {"lcd 800x500 @2",
         lcd,
         {800, 500},
         screen,
         2,
         {8, 8, 784, 484},
         {32, 24, 736, 408},
         {48, 40, 704, 376},
         {32, 434.5, 736, 47},
         QRectF(56, 48, 688, 360)},
        {"lcd 800x500 @1.25",
         lcd,
         {800, 500},
         screen,
         1.25,
         {8, 8, 784, 484},
         {32, 24, 736, 408},
         {48, 40, 704, 376},
         {32, 434.5, 736, 47},
         QRectF(56, 48, 688, 360)},
        {"crt 1201x500, height-limited",
         crt,
         {1201, 500},
         screen,
         1,
         {194, 8, 814, 484},
         {218, 24, 766, 408},
         {243, 49, 716, 358},
         {218, 434.5, 766, 47},
         QRectF(261, 67, 680, 322)},
        {"crt 800x500.3 @2",
         crt,
         {800, 500.3},
         screen,
         2,
         {8, 8, 784, 484.3},
         {32, 24, 736, 408.3},
         {57, 49, 686, 358.3},
         {32, 434.8, 736, 47},
         QRectF(75, 67, 650, 322.5)},
        {"crt 800x500.3 @1",
         crt,
         {800, 500.3},
         screen,
         1,
         {8, 8, 784, 484.3},
         {32, 24, 736, 408.3},
         {57, 49, 686, 358.3},
         {32, 434.8, 736, 47},
         QRectF(75, 67, 650, 322)},
        {"no pixels",
         crt,
         {800, 500},
         std::nullopt,
         2,
         {8, 8, 784, 484},
         {32, 24, 736, 408},
         {57, 49, 686, 358},
         {32, 434.5, 736, 47},
         std::nullopt},
        {"zero-wide pixels",
         crt,
         {800, 500},
         QSizeF(0, 240),
         2,
         {8, 8, 784, 484},
         {32, 24, 736, 408},
         {57, 49, 686, 358},
         {32, 434.5, 736, 47},
         std::nullopt},
        {"zero-high pixels",
         crt,
         {800, 500},
         QSizeF(320, 0),
         2,
         {8, 8, 784, 484},
         {32, 24, 736, 408},
         {57, 49, 686, 358},
         {32, 434.5, 736, 47},
         std::nullopt},
        {"scale 0",
         crt,
         {800, 500},
         screen,
         0,
         {8, 8, 784, 484},
         {32, 24, 736, 408},
         {57, 49, 686, 358},
         {32, 434.5, 736, 47},
         std::nullopt},
        {"crt height 177.5: inset height 0",
         crt,
         {800, 177.5},
         screen,
         2,
         {316, 8, 169, 161.5},
         {340, 24, 121, 85.5},
         {365, 49, 71, 35.5},
         {340, 112, 121, 47},
         std::nullopt},
        {"crt height 142: no glass",
         crt,
         {800, 142},
         screen,
         1,
         {351, 8, 98, 126},
         {375, 24, 50, 50},
         {400, 49, 0, 0},
         {375, 76.5, 50, 47},
         std::nullopt},
        {"crt height 100: no glass",
         crt,
         {800, 100},
         screen,
         2,
         {351, 8, 98, 84},
         {375, 24, 50, 50},
         {400, 49, 0, 0},
         {375, 76.5, 50, 47},
         std::nullopt},
        {"crt 100x500: no width",
         crt,
         {100, 500},
         screen,
         1,
         {1, 8, 98, 484},
         {25, 24, 50, 408},
         {50, 49, 0, 358},
         {25, 434.5, 50, 47},
         std::nullopt},
    };
    for (const LayoutCase &c : cases) {
        SCOPED_TRACE(c.name);
        const M8MonitorLayout layout =
            M8MonitorLayout::make(c.monitor, c.offered, c.pixels, c.scale);
        expectRect(layout.caseRect, c.caseRect, "case");
        expectRect(layout.recessRect, c.recessRect, "recess");
        expectRect(layout.glassRect, c.glassRect, "glass");
        expectRect(layout.chinRect, c.chinRect, "chin");
        // Stops the test on a mismatch, because the lines below read both optionals as soon as the
        // expected one holds a value.
        ASSERT_EQ(layout.pictureRect.has_value(), c.pictureRect.has_value());
        if (c.pictureRect)
            expectRect(*layout.pictureRect, *c.pictureRect, "picture");
    }
}

// Glass less than a device pixel high inside its inset snaps to an empty or inverted rectangle:
// no picture then. One more device pixel of glass gives a one-pixel picture.
TEST(M8MonitorLayoutTest, AGlassTooSmallForOneDevicePixelHasNoPicture)
{
    // At this width the glass is the offered height less 142, and the insets take another 36, so
    // height - 178 is left for the picture. At 179.0 that is 1, one device pixel at scale 1; at
    // 178.5 it is 0.5, one device pixel at scale 2.
    const struct {
        double height;
        double scale;
        std::optional<double> pictureHeight;
    } cases[] = {
        {177.6, 1, std::nullopt},    // snaps to 67...66
        {177.8, 1, std::nullopt},    // snaps to 67...67
        {177.6, 2, std::nullopt},    // snaps to 67...66.5
        {178.0, 2, std::nullopt},    // snaps to 67...67
        {177.9, 1.25, std::nullopt}, // snaps to 67.2...66.4
        {179.0, 1, 1.0},
        {178.5, 2, 0.5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.height << " @" << c.scale);
        const M8MonitorLayout layout =
            M8MonitorLayout::make(Monitor::crt(), QSizeF(800, c.height), QSizeF(320, 240), c.scale);
        ASSERT_EQ(layout.pictureRect.has_value(), c.pictureHeight.has_value());
        if (c.pictureHeight) {
            EXPECT_NEAR(layout.pictureRect->height(), *c.pictureHeight, 1e-9);
            // The glass is 74 wide at height 179, which leaves 38 between the insets, so the
            // height alone decides whether there is a picture.
            EXPECT_GT(layout.pictureRect->width(), 0);
        }
    }
}

TEST(M8MonitorLayoutTest, LayoutsCompareTheirPictureRectangles)
{
    const M8MonitorLayout with =
        M8MonitorLayout::make(Monitor::crt(), {800, 500}, QSizeF(320, 240), 2);
    // A copy that differs in this one member, so the inequality below can come from nothing else.
    M8MonitorLayout without = with;
    without.pictureRect.reset();
    EXPECT_NE(with, without);
    EXPECT_EQ(without, M8MonitorLayout::make(Monitor::crt(), {800, 500}, std::nullopt, 2));
    // The pixel size decides whether there is a picture, not its shape: a 4:3 and a 3:2 screen get
    // the same rectangle.
    EXPECT_EQ(with, M8MonitorLayout::make(Monitor::crt(), {800, 500}, QSizeF(480, 320), 2));
}

// Each quadratic side or corner of the outline: its end and its control point.
struct Segment {
    QPointF end;
    QPointF control;
};

std::vector<Segment> segments(const QPainterPath &path)
{
    // Qt stores a quadratic curve as a cubic one whose first control point lies two thirds of
    // the way from the start to the quadratic control point.
    std::vector<Segment> out;
    // Element 0 is the starting moveTo; after it each curve takes three elements, two control
    // points and the end. Here i stands on the first control point, so i - 1 is the end of the
    // curve before, or the starting point. With 25 elements i runs 1, 4, ... 22, which gives eight
    // segments.
    for (int i = 1; i + 2 < path.elementCount(); i += 3) {
        const QPointF start = path.elementAt(i - 1);
        const QPointF c1 = path.elementAt(i);
        // For the tube's top side the start is at x = 101 and the first cubic control point at
        // 300.33; 101 + 199.33 * 1.5 gives back the quadratic control point at 400.
        out.push_back({path.elementAt(i + 2), start + (c1 - start) * 1.5});
    }
    return out;
}

TEST(M8MonitorLayoutTest, GlassPathRunsThroughItsPoints)
{
    // The corner value is how far before the rectangle's corner a side ends; the bow is how far
    // its ends lie inside the edge and its control point outside. The tube's top side has its ends
    // at 49 + 9 = 58 and its control point at 49 - 9 = 40. The middle of a quadratic curve lies
    // halfway between chord and control point, so it just touches 49. Without bow the sides are
    // straight but still stored as curves.
    const struct {
        const char *name;
        QRectF rect;
        double corner;
        double bow;
        QPointF start;
        std::vector<Segment> segments;
    } cases[] = {
        {"crt glass",
         {57, 49, 686, 358},
         44,
         9,
         {101, 58},
         {{{699, 58}, {400, 40}},
          {{734, 93}, {734, 58}},
          {{734, 363}, {752, 228}},
          {{699, 398}, {734, 398}},
          {{101, 398}, {400, 416}},
          {{66, 363}, {66, 398}},
          {{66, 93}, {48, 228}},
          {{101, 58}, {66, 58}}}},
        {"lcd glass, no bow",
         {48, 40, 704, 376},
         8,
         0,
         {56, 40},
         {{{744, 40}, {400, 40}},
          {{752, 48}, {752, 40}},
          {{752, 408}, {752, 228}},
          {{744, 416}, {752, 416}},
          {{56, 416}, {400, 416}},
          {{48, 408}, {48, 416}},
          {{48, 48}, {48, 228}},
          {{56, 40}, {48, 40}}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QPainterPath path = m8GlassPath(c.rect, c.corner, c.bow);
        // One moveTo, then three elements for each of the four sides and four corners. The element
        // reads below rely on this count.
        ASSERT_EQ(path.elementCount(), 1 + 8 * 3);
        EXPECT_TRUE(path.elementAt(0).isMoveTo());
        EXPECT_EQ(QPointF(path.elementAt(0)), c.start);
        const std::vector<Segment> actual = segments(path);
        ASSERT_EQ(actual.size(), c.segments.size());
        for (std::size_t i = 0; i < actual.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(actual[i].end.x(), c.segments[i].end.x(), 1e-9);
            EXPECT_NEAR(actual[i].end.y(), c.segments[i].end.y(), 1e-9);
            EXPECT_NEAR(actual[i].control.x(), c.segments[i].control.x(), 1e-9);
            EXPECT_NEAR(actual[i].control.y(), c.segments[i].control.y(), 1e-9);
        }
        // Inside its rectangle, touching each edge at its middle.
        const QRectF bounds = path.boundingRect();
        // boundingRect follows the curve itself, not its control points, so control points 9
        // outside the rectangle do not widen it.
        EXPECT_NEAR(bounds.top(), c.rect.top(), 1e-9);
        EXPECT_NEAR(bounds.left(), c.rect.left(), 1e-9);
        EXPECT_NEAR(bounds.bottom(), c.rect.bottom(), 1e-9);
        EXPECT_NEAR(bounds.right(), c.rect.right(), 1e-9);
    }
}

TEST(M8MonitorLayoutTest, GradientPointsReachCornerToCorner)
{
    const QRectF rect(10, 20, 100, 50);
    // Zero degrees points up and the angle grows clockwise, with y growing downwards. The line
    // runs through the centre (60, 45) and is |w sin a| + |h cos a| long: at 45 degrees 150 *
    // 0.7071 = 106.07, so each half of 53.03 covers 37.5 along both axes.
    const struct {
        double degrees;
        QPointF start;
        QPointF end;
    } cases[] = {
        {0, {60, 70}, {60, 20}},
        {90, {10, 45}, {110, 45}},
        {180, {60, 20}, {60, 70}},
        {45, {60 - 75 / 2.0, 45 + 75 / 2.0}, {60 + 75 / 2.0, 45 - 75 / 2.0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.degrees);
        const auto [start, end] = linearGradientPoints(rect, c.degrees);
        EXPECT_NEAR(start.x(), c.start.x(), 1e-9);
        EXPECT_NEAR(start.y(), c.start.y(), 1e-9);
        EXPECT_NEAR(end.x(), c.end.x(), 1e-9);
        EXPECT_NEAR(end.y(), c.end.y(), 1e-9);
    }
}

} // namespace
} // namespace quillo::test
