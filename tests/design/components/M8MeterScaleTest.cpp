#include "design/components/M8MeterScale.h"

#include "design/ControlTesting.h"
#include "design/Theme.h"
#include "design/ThemeFixture.h"

#include <gtest/gtest.h>

namespace quillo {
namespace {

using Axis = MeterGeometry::Axis;

class M8MeterScaleTest : public test::ThemeFixture
{
};

// Some fairly solid pixel of `area` is `ink` (thin text never covers a pixel fully).
bool hasInk(const QImage &image, const QRect &area, const QColor &ink)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > 100 && test::near(QColor(c.rgb()), QColor(ink.rgb()), 12))
                return true;
        }
    return false;
}

QStringList texts(const QList<M8MeterScale::Label> &labels)
{
    QStringList out;
    for (const auto &label : labels)
        out << label.text;
    return out;
}

TEST_F(M8MeterScaleTest, VerticalTicksLabelsAndLaneLabelsFollowTheMeterGeometry)
{
    // H = 130: bottom 108, span 100; full scale at y 8.
    const auto plain = M8MeterScale::layout({Axis::vertical, false, 0, std::nullopt}, {80, 130});
    ASSERT_EQ(plain.ticks.size(), 5);
    EXPECT_EQ(plain.ticks[0], QLineF(24, 8, 51, 8));
    EXPECT_EQ(plain.ticks[1], QLineF(24, 108 - 100 * 42.0 / 48, 51, 108 - 100 * 42.0 / 48));
    EXPECT_EQ(plain.ticks[4], QLineF(24, 108, 51, 108));
    EXPECT_EQ(texts(plain.levelLabels), QStringList({"0", "-6", "-12", "-24", "-48"}));
    EXPECT_EQ(plain.levelLabels[2].anchor, QPointF(20, 108 - 100 * 36.0 / 48));
    EXPECT_EQ(plain.levelLabels[2].alignment, Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_EQ(plain.reference, QLineF(24, 108 - 87.5, 51, 108 - 87.5));
    EXPECT_FALSE(plain.ceiling);
    EXPECT_EQ(texts(plain.laneLabels), QStringList({"L", "R"}));
    EXPECT_EQ(plain.laneLabels[1].anchor, QPointF(45, 111));

    const auto sum = M8MeterScale::layout({Axis::vertical, true, 0, -3.0}, {80, 130});
    EXPECT_EQ(sum.ticks[0].x2(), 61);
    EXPECT_EQ(sum.reference.x2(), 51);
    EXPECT_EQ(texts(sum.laneLabels), QStringList({"L", "R", "LU"}));
    EXPECT_EQ(sum.laneLabels[2].anchor, QPointF(58, 111));
    EXPECT_FALSE(sum.ceiling); // the vertical meter draws its own
}

TEST_F(M8MeterScaleTest, HorizontalTicksGrowWithLanesLabelsStayInsideAndCeilingIsMarked)
{
    const auto none = M8MeterScale::layout({Axis::horizontal, false, 0, std::nullopt}, {100, 40});
    EXPECT_EQ(none.ticks[0], QLineF(100, 0, 100, 10));
    EXPECT_EQ(none.ticks[4], QLineF(0, 0, 0, 10));
    EXPECT_EQ(texts(none.levelLabels),
              QStringList({"0", "\u22126", "\u221212", "\u221224", "\u221248"}));
    EXPECT_EQ(none.levelLabels[0].anchor, QPointF(90, 11)); // clamped from 100
    EXPECT_EQ(none.levelLabels[4].anchor, QPointF(10, 11)); // clamped from 0
    EXPECT_EQ(none.reference, QLineF(87.5, 0, 87.5, 10));

    const auto two = M8MeterScale::layout({Axis::horizontal, true, 2, -3.0}, {480, 40});
    EXPECT_EQ(two.ticks[0].y2(), 17);
    EXPECT_EQ(two.levelLabels[0].anchor.y(), 18);
    EXPECT_TRUE(two.laneLabels.isEmpty());
    ASSERT_TRUE(two.ceiling);
    EXPECT_EQ(*two.ceiling, QLineF(450, 0, 450, 10));
    EXPECT_EQ(M8MeterScale::layout({Axis::horizontal, false, 0, -60.0}, {480, 40}).ceiling->x1(),
              0);
}

TEST_F(M8MeterScaleTest, PictureIsRedrawnOnlyWhenItsInputsSizeOrThemeChange)
{
    M8MeterScale scale;
    scale.resize(80, 130);
    test::rendered(scale);
    EXPECT_EQ(scale.renderCount(), 1);
    test::rendered(scale);
    scale.setConfig({}); // equal: nothing to draw again
    test::rendered(scale);
    EXPECT_EQ(scale.renderCount(), 1);

    // A different accent or palette alone keeps the configuration equal but redraws the picture.
    EXPECT_EQ(M8MeterScale::Config{}, M8MeterScale::Config{});
    Theme::current().install(M8Theme::ColorScheme::light, M8Theme::Accent::cyan,
                             M8Theme::TypeMode::sans, M8Theme::TypeScale::xl);
    test::rendered(scale);
    EXPECT_EQ(scale.renderCount(), 2);

    scale.setConfig({Axis::vertical, true, 0, std::nullopt});
    test::rendered(scale);
    scale.resize(80, 140);
    test::rendered(scale);
    EXPECT_EQ(scale.renderCount(), 4);
}

TEST_F(M8MeterScaleTest, RendersTicksAndTheReferenceLineAndLetsClicksThrough)
{
    M8MeterScale scale;
    scale.resize(80, 130);
    const QImage image = test::rendered(scale);
    // The −6 dB tick at y 20.5 has the accent line over it; the −12 dB tick at 33 is plain.
    const QColor reference = image.pixelColor(40, 20);
    EXPECT_NE(reference, image.pixelColor(40, 33));
    EXPECT_GT(reference.red(), reference.green());
    EXPECT_GT(reference.green(), reference.blue() + 40);
    EXPECT_GT(image.pixelColor(40, 33).alpha(), 0);
    EXPECT_EQ(image.pixelColor(40, 60).alpha(), 0); // between ticks
    EXPECT_TRUE(hasInk(image, QRect(0, 2, 20, 12), Theme::current().m8Palette().ink1));
    EXPECT_TRUE(scale.testAttribute(Qt::WA_TransparentForMouseEvents));
}

} // namespace
} // namespace quillo
