/*
 * Pins down how the cell bar and the progress bar turn a fraction from 0 to 1 into geometry,
 * pixels and motion. The static helpers are checked with plain numbers; the painting tests sample
 * single pixels at points derived from that geometry and compare them with the current theme's
 * colours. The cell bar shows a new value at once, while the progress bar animates towards it, so
 * its tests call finish() on the animation before reading the final state.
 */
#include "design/ThemeFixture.h"
#include "design/components/M8CellBar.h"
#include "design/components/M8ProgressBar.h"

#include <QTest>

#include "ControlTesting.h"
#include <gtest/gtest.h>

#include <limits>

namespace quillo {
namespace {

using M8Theme::Accent;
using M8Theme::TypeMode;
using M8Theme::TypeScale;

class ProgressTest : public test::ThemeFixture
{
};

TEST(M8CellBarGeometryTest, LitCountRoundsHalvesUpAndClamps)
{
    struct Case {
        double percent;
        int lit;
    };
    // The product of fraction and cell count is rounded with halves going up: 0.25 of 10 is 2.5
    // and lights 3, 0.05 gives 0.5 and lights 1, 0.04 gives 0.4 and lights none. Fractions outside
    // 0 to 1 clamp to an empty or full bar, and NaN counts as empty.
    const Case cases[] = {{0.5, 5},
                          {0.25, 3},
                          {0.05, 1},
                          {0.04, 0},
                          {-1, 0},
                          {2, 10},
                          {1, 10},
                          {0, 0},
                          {0.95, 10},
                          {0.94, 9},
                          {std::numeric_limits<double>::quiet_NaN(), 0}};
    for (const Case &c : cases)
        EXPECT_EQ(M8CellBar::litCount(c.percent, 10), c.lit) << c.percent;
    EXPECT_EQ(M8CellBar::litCount(0.5, 0), 0);
    EXPECT_EQ(M8CellBar::litCount(0.5, -3), 0);
}

TEST(M8CellBarGeometryTest, CellsShareTheWidthWithTwoPointGaps)
{
    const QList<QRectF> cells = M8CellBar::cellRects(100, 10, 6);
    ASSERT_EQ(cells.size(), 10);
    // Ten cells leave nine gaps of 2, so a cell gets (100 - 18) / 10 = 8.2 and the last one ends
    // at 100.
    EXPECT_NEAR(cells[0].width(), 8.2, 1e-9);
    EXPECT_NEAR(cells[1].left() - cells[0].right(), 2.0, 1e-9);
    EXPECT_NEAR(cells[9].right(), 100.0, 1e-9);
    EXPECT_EQ(cells[3].height(), 6);
    EXPECT_TRUE(M8CellBar::cellRects(100, 0, 6).isEmpty());
    // Too narrow for the gaps: the cells shrink to nothing, never below.
    EXPECT_EQ(M8CellBar::cellRects(4, 5, 6)[0].width(), 0);
}

TEST_F(ProgressTest, CellBarPaintsLitAndDarkCellsFromTheTheme)
{
    M8CellBar bar(0.25, 10, 6);
    bar.resize(100, 6);
    QImage image = test::rendered(bar);
    // Cells repeat every 8.2 + 2 = 10.2, and half a cell is 4.1; cell 2 is therefore sampled at x
    // 24 (24.5 cut to an int).
    const auto cellCentre = [](int i) { return QPoint(int(i * 10.2 + 4.1), 3); };
    // A quarter of ten cells lights three, so index 2 is the last lit cell and index 3 the first
    // dark one.
    EXPECT_TRUE(test::isColour(image.pixelColor(cellCentre(2)), Theme::current().m8Accent()));
    EXPECT_TRUE(
        test::isColour(image.pixelColor(cellCentre(3)), Theme::current().m8Palette().lcdDim));
    // The gap between two cells is clear.
    EXPECT_EQ(image.pixelColor(QPoint(9, 3)).alpha(), 0);

    // A new accent and a new palette recolour lit and dark cells; a new percent shows at once.
    Theme::current().install(M8Theme::ColorScheme::light, Accent::lime, TypeMode::mono,
                             TypeScale::md);
    bar.setPercent(0.5);
    image = test::rendered(bar);
    EXPECT_TRUE(test::isColour(image.pixelColor(cellCentre(4)), Theme::current().m8Accent()));
    EXPECT_TRUE(
        test::isColour(image.pixelColor(cellCentre(5)), Theme::current().m8Palette().lcdDim));
}

TEST_F(ProgressTest, ProgressBarFillMovesLinearlyOverATenthOfASecond)
{
    EXPECT_EQ(M8ProgressBar::fillRect(QRectF(0, 0, 200, 10), 0.25), QRectF(0, 0, 50, 10));

    M8ProgressBar bar(0.2);
    EXPECT_EQ(bar.shownFraction(), 0.2);
    EXPECT_EQ(bar.sizeHint().height(), 10);
    bar.setPercent(0.6);
    EXPECT_EQ(bar.shownFraction(), 0.2);
    ASSERT_TRUE(bar.fractionAnimation().isRunning());
    const QVariantAnimation &animation = bar.fractionAnimation().animation();
    EXPECT_EQ(animation.duration(), 100);
    EXPECT_EQ(animation.easingCurve().type(), QEasingCurve::Linear);
    bar.fractionAnimation().finish();
    EXPECT_EQ(bar.shownFraction(), 0.6);

    bar.setPercent(1.5);
    bar.fractionAnimation().finish();
    EXPECT_EQ(bar.shownFraction(), 1.0);
    bar.setPercent(-2);
    bar.fractionAnimation().finish();
    EXPECT_EQ(bar.shownFraction(), 0.0);
}

TEST_F(ProgressTest, ProgressBarPaintsTrackFillAndGlow)
{
    M8ProgressBar bar(0);
    bar.resize(200, bar.sizeHint().height());
    const QRectF track = test::pictured(bar);
    // At 10% and 90% of the width, so a half fill, ending at 100, covers the left point and not
    // the right one.
    const QPoint left = (track.topLeft() + QPointF(20, 5)).toPoint();
    const QPoint right = (track.topLeft() + QPointF(180, 5)).toPoint();
    QImage image = test::rendered(bar);
    EXPECT_TRUE(test::isColour(image.pixelColor(left), Theme::current().m8Palette().lcdDim));
    // An empty bar has no glow; this is the baseline for the last check below.
    EXPECT_EQ(image.pixelColor((track.topLeft() + QPointF(20, -3)).toPoint()).alpha(), 0);

    bar.setPercent(0.5);
    bar.fractionAnimation().finish();
    image = test::rendered(bar);
    EXPECT_TRUE(test::isColour(image.pixelColor(left), Theme::current().m8Accent()));
    EXPECT_TRUE(test::isColour(image.pixelColor(right), Theme::current().m8Palette().lcdDim));
    // The fill glows above the track.
    EXPECT_GT(image.pixelColor((track.topLeft() + QPointF(20, -3)).toPoint()).alpha(), 0);
}

} // namespace
} // namespace quillo
