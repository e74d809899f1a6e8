#include "remote/ui/M8MonitorPaint.h"

#include "design/GlowCache.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace quillo::test {
namespace {

using M8Theme::Monitor;

TEST(M8MonitorPaintTest, StippleDarkensInFourStepsOverTheLowerCase)
{
    const struct {
        double t;
        int shade;
    } cases[] = {{-1, -1},   {0, -1},    {0.56, -1}, {0.5601, 0}, {0.644, 0},
                 {0.646, 1}, {0.729, 1}, {0.731, 2}, {0.814, 2},  {0.816, 3},
                 {0.9, 3},   {1, 3},     {1.5, 3}};
    for (const auto &c : cases)
        EXPECT_EQ(M8MonitorPaint::stippleShade(c.t), c.shade) << c.t;
}

QImage canvas(const QSize &size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

TEST(M8MonitorPaintTest, AnEmptyCaseDrawsNothingAndASmallRecessNoBezel)
{
    const Monitor &crt = Monitor::crt();
    M8MonitorLayout empty = M8MonitorLayout::make(crt, {800, 500}, std::nullopt, 1);
    empty.caseRect.setHeight(0);
    QImage image = canvas({800, 500});
    {
        QPainter painter(&image);
        M8MonitorPaint::paintCase(painter, crt, empty);
    }
    EXPECT_EQ(image, canvas({800, 500}));

    // No glass: the recess is 2 × 25 wide, less than twice the bevel of 18 plus the gasket.
    const M8MonitorLayout small = M8MonitorLayout::make(crt, {800, 110}, std::nullopt, 1);
    ASSERT_LE(small.recessRect.width(), 2 * crt.bevel + 14);
    image = canvas({800, 110});
    {
        QPainter painter(&image);
        M8MonitorPaint::paintCase(painter, crt, small);
    }
    const QPoint centre = small.recessRect.center().toPoint();
    // The case body is there; inside the recess no gasket and no bevel, the body shows.
    EXPECT_EQ(qAlpha(image.pixel(centre)), 255);
    EXPECT_NE(QColor(image.pixel(centre)).rgb(), crt.gasketFill.rgb());
}

TEST(M8MonitorPaintTest, GlareIsCutAtThePicture)
{
    const QSizeF size(686, 358);
    // A point of the main arc inside the picture, and one left of it.
    const QPoint inside(23, 47);
    const QPoint outside(15, 85);
    const QRectF picture(18, 18, 650, 322);
    QImage whole = canvas(size.toSize());
    QImage cut = canvas(size.toSize());
    {
        QPainter painter(&whole);
        M8MonitorPaint::paintGlare(painter, size, std::nullopt);
    }
    {
        QPainter painter(&cut);
        M8MonitorPaint::paintGlare(painter, size, picture);
    }
    EXPECT_GT(qAlpha(whole.pixel(inside)), 40);
    EXPECT_EQ(qAlpha(cut.pixel(inside)), 0);
    EXPECT_GT(qAlpha(cut.pixel(outside)), 40);
    EXPECT_EQ(cut.pixel(outside), whole.pixel(outside));
    // The ticks follow the right edge, the lower arc the bottom edge.
    EXPECT_GT(qAlpha(cut.pixel(686 - 17, 65)), 40);
    EXPECT_GT(qAlpha(cut.pixel(16, 358 - 60)), 40);
}

TEST(M8MonitorPaintTest, LcdGlassHasAnEdgeAndNoScanLinesTheTubeTheOpposite)
{
    const QSizeF size(300, 200);
    GlowCache blurs;
    const auto effects = [&](const Monitor &monitor) {
        QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(monitor.glass);
        QPainter painter(&image);
        M8MonitorPaint::paintGlassEffects(painter, monitor, size, blurs);
        return image;
    };
    const QImage lcd = effects(Monitor::lcd());
    const QImage crt = effects(Monitor::crt());
    // Scan lines every third row in the middle of the tube, none on the LCD.
    EXPECT_LT(qGreen(crt.pixel(150, 99)), qGreen(crt.pixel(150, 100)));
    EXPECT_EQ(lcd.pixel(150, 99), lcd.pixel(150, 100));
    // The LCD's 1-point dark edge at the sides; the tube's inner shadow fades in instead.
    EXPECT_LT(qGreen(lcd.pixel(0, 100)), qGreen(lcd.pixel(2, 100)) - 10);
    EXPECT_LT(qGreen(lcd.pixel(2, 100)), qGreen(lcd.pixel(150, 100)));
    EXPECT_GT(qGreen(lcd.pixel(150, 100)), 190);
    EXPECT_LT(qGreen(crt.pixel(150, 100)), 20);
}

} // namespace
} // namespace quillo::test
