#include "design/components/M8MeterScale.h"

#include "design/ControlTesting.h"
#include "design/Theme.h"
#include "design/ThemeFixture.h"

#include <QFontInfo>
#include <QFontMetricsF>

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

// The lane captions keep their places at every type scale and never run into each other: at the
// largest, "R" and "LU" would, so they are drawn smaller.
TEST_F(M8MeterScaleTest, LaneCaptionsStayApartAtEveryTypeScale)
{
    using M8Theme::TypeScale;
    for (const TypeScale typeScale :
         {TypeScale::xs, TypeScale::sm, TypeScale::md, TypeScale::lg, TypeScale::xl}) {
        SCOPED_TRACE(int(typeScale));
        Theme::current().install(std::nullopt, M8Theme::Accent::amber, M8Theme::TypeMode::mono,
                                 typeScale);
        M8MeterScale scale;
        scale.setConfig({Axis::vertical, true, 0, std::nullopt});
        scale.resize(80, 160);
        const QImage image = test::rendered(scale);
        // The columns with caption ink, under the lanes (bottom 138; captions from 141).
        QList<QPair<int, int>> runs;
        for (int x = 20; x < 80; ++x) {
            bool inked = false;
            for (int y = 141; y < 160 && !inked; ++y)
                inked = image.pixelColor(x, y).alpha() > 40;
            if (!inked)
                continue;
            if (!runs.isEmpty() && runs.last().second == x - 1)
                runs.last().second = x;
            else
                runs.append({x, x});
        }
        // "L", "R" and "LU" (whose letters may touch): at least five clear columns between.
        ASSERT_GE(runs.size(), 3);
        const auto centre = [](const QPair<int, int> &run) {
            return (run.first + run.second + 1) / 2.0;
        };
        EXPECT_NEAR(centre(runs[0]), 30, 1.5);
        EXPECT_NEAR(centre(runs[1]), 45, 1.5);
        EXPECT_NEAR((runs[2].first + runs.last().second + 1) / 2.0, 58, 1.5);
        EXPECT_GE(runs[1].first - runs[0].second - 1, 5);
        EXPECT_GE(runs[2].first - runs[1].second - 1, 5);
    }
}

TEST(M8MeterScaleCaptionsTest, ShrinkTheFontThenLeaveOutWhatCannotFit)
{
    const QFont font = M8Theme::font({20, QFont::Bold, M8Theme::FontDesign::monospaced});
    const auto labels = [](double gap) {
        return QList<M8MeterScale::Label>{
            {QStringLiteral("R"), QPointF(45, 0), Qt::AlignHCenter | Qt::AlignTop},
            {QStringLiteral("LU"), QPointF(45 + gap, 0), Qt::AlignHCenter | Qt::AlignTop}};
    };
    // Far apart: as given.
    const M8MeterScale::Captions roomy = M8MeterScale::fittedCaptions(labels(60), font);
    EXPECT_EQ(roomy.labels.size(), 2);
    EXPECT_EQ(QFontInfo(roomy.font).pixelSize(), 20);
    // Close: smaller, both kept, at least the gap apart.
    const M8MeterScale::Captions close = M8MeterScale::fittedCaptions(labels(16), font);
    ASSERT_EQ(close.labels.size(), 2);
    const QFontMetricsF metrics(close.font);
    EXPECT_LT(QFontInfo(close.font).pixelSize(), 20);
    EXPECT_GE(QFontInfo(close.font).pixelSize(), M8MeterScale::kMinCaptionPixels);
    EXPECT_GE(16 - metrics.horizontalAdvance("R") / 2 - metrics.horizontalAdvance("LU") / 2,
              M8MeterScale::kCaptionGap);
    // On top of each other: the later one is left out.
    const M8MeterScale::Captions crowded = M8MeterScale::fittedCaptions(labels(2), font);
    ASSERT_EQ(crowded.labels.size(), 1);
    EXPECT_EQ(crowded.labels[0].text, QStringLiteral("R"));
}

} // namespace
} // namespace quillo
