/*
 * Checks two small pixel figures, the mark and the rune, first as lists of rectangles and then as
 * rendered pictures. The geometry tests call the static rects() functions and need no theme, so
 * they use plain TEST; the painting tests run on the theme fixture, since the mark takes its
 * colour from the current accent. The rune is given its colour when it is built.
 */
#include "design/ThemeFixture.h"
#include "design/components/M8Mark.h"
#include "design/components/M8RunePixels.h"

#include "ControlTesting.h"
#include <gtest/gtest.h>

namespace quillo {
namespace {

class MarkTest : public test::ThemeFixture
{
};

TEST(M8MarkGeometryTest, FigureOnTheTwelveGrid)
{
    // At 24 a unit is 24 / 12 = 2. The first rectangle covers units 1 to 3 both ways, hence the
    // corners (2, 2) and (6, 6).
    const QList<QRectF> at24 = M8Mark::rects(24);
    ASSERT_EQ(at24.size(), 9);
    EXPECT_EQ(at24[0], QRectF(QPointF(2, 2), QPointF(6, 6)));
    EXPECT_EQ(at24[5], QRectF(QPointF(2, 10), QPointF(22, 14)));
    EXPECT_EQ(at24[8], QRectF(QPointF(6, 18), QPointF(18, 22)));
    // The outer unit stays empty.
    QRectF united;
    // united() ignores a null rectangle, so the empty start value adds nothing to the result.
    for (const QRectF &rect : at24)
        united = united.united(rect);
    EXPECT_EQ(united, QRectF(2, 2, 20, 20));
    // At 12 a unit is one point.
    EXPECT_EQ(M8Mark::rects(12)[3], QRectF(5, 3, 2, 2));
}

TEST(M8RunePixelsGeometryTest, UnitIsATenthOfTheWidth)
{
    // The first argument is the unit itself, here 2.1. The pixel at column 3, row 2 then spans 3 ×
    // 2.1 = 6.3 to 4 × 2.1 = 8.4 across and 4.2 to 6.3 down. Since 2.1 is not exact in binary, the
    // edges are compared as nearly equal.
    const QList<QRectF> rects = M8RunePixels::rects(21.0 / 10, {QRectF(3, 2, 1, 1)});
    ASSERT_EQ(rects.size(), 1);
    EXPECT_DOUBLE_EQ(rects[0].left(), 6.3);
    EXPECT_DOUBLE_EQ(rects[0].top(), 4.2);
    EXPECT_DOUBLE_EQ(rects[0].right(), 8.4);
    EXPECT_DOUBLE_EQ(rects[0].bottom(), 6.3);
    EXPECT_TRUE(M8RunePixels::rects(2, {}).isEmpty());
}

TEST_F(MarkTest, MarkPaintsAccentWithAGlowAndFollowsTheAccent)
{
    M8Mark mark(24);
    mark.resize(mark.sizeHint());
    const QPointF origin = test::pictured(mark).topLeft();
    // The middle of the first rectangle, which spans 2 to 6 at this size.
    const QPoint inFirst = (origin + QPointF(4, 4)).toPoint();
    const QPoint emptyUnit = (origin + QPointF(12, 4)).toPoint(); // between rectangles 1 and 2
    QImage image = test::rendered(mark);
    EXPECT_TRUE(test::isColour(image.pixelColor(inFirst), Theme::current().m8Accent()));
    const QColor glow = image.pixelColor(emptyUnit);
    // No rectangle covers this point, so partial alpha here can only be the glow.
    EXPECT_GT(glow.alpha(), 0);
    EXPECT_LT(glow.alpha(), 255);

    // The mark was built under the old accent; the next picture must show the new one.
    Theme::current().install(std::nullopt, M8Theme::Accent::violet, M8Theme::TypeMode::mono,
                             M8Theme::TypeScale::md);
    image = test::rendered(mark);
    EXPECT_TRUE(test::isColour(image.pixelColor(inFirst), Theme::current().m8Accent()));
}

TEST_F(MarkTest, AMarkOfFractionalUnitsFillsWholePixels)
{
    // At 18 a unit is 1.5: every edge would fall half way into a pixel. On whole pixels each
    // 2-unit square fills 3 × 3 pixels and the figure's 60 square units 135 pixels, with no
    // half-covered pixel at its edges.
    M8Mark mark(18);
    mark.resize(mark.sizeHint());
    const QImage image = test::rendered(mark);
    const QColor accent = Theme::current().m8Accent();
    int solid = 0;
    int partial = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Full accent is tested first, so the second branch sees just the remaining pixels. An
            // edge pixel half covered by the accent, with the glow beneath it, would land there.
            if (test::near(pixel, accent))
                ++solid;
            else if (pixel.alpha() > 160)
                ++partial; // more than the glow alone gives
        }
    }
    EXPECT_EQ(solid, 135);
    EXPECT_EQ(partial, 0);
}

TEST_F(MarkTest, RunePaintsItsPixelsOnly)
{
    // On a width of 20 a unit is 20 / 10 = 2, so the rectangle fills x = 0 to 10 over the full
    // height. The point x = 3 lies inside it and x = 15 outside.
    M8RunePixels rune(QColor(255, 0, 0), {QRectF(0, 0, 5, 10)});
    rune.resize(20, 20);
    const QImage image = test::rendered(rune);
    EXPECT_TRUE(test::isColour(image.pixelColor(3, 10), QColor(255, 0, 0)));
    EXPECT_EQ(image.pixelColor(15, 10).alpha(), 0);
    // Without a list of pixels the rune paints nothing at all.
    M8RunePixels empty(QColor(255, 0, 0));
    empty.resize(20, 20);
    const QImage blank = test::rendered(empty);
    EXPECT_EQ(blank.pixelColor(3, 10).alpha(), 0);
}

} // namespace
} // namespace quillo
