#include "design/components/M8LevelMeter.h"

#include "design/ControlClock.h"
#include "design/ControlTesting.h"
#include "design/Theme.h"
#include "design/ThemeFixture.h"
#include "design/components/M8MeterScale.h"
#include "design/components/M8PressableButton.h"

#include <QAccessible>
#include <QTest>

#include <gtest/gtest.h>

namespace quillo {
namespace {

using namespace std::chrono_literals;
using Axis = M8LevelMeter::Axis;
using Shape = M8LevelMeter::Shape;

class M8LevelMeterTest : public test::ThemeFixture
{
protected:
    const M8Theme::Palette &p = M8Theme::Palette::dark();
    const QColor accent{255, 0, 128};
    const Clock::TimePoint now{std::chrono::seconds(50)};

    static QColor faded(QColor colour)
    {
        colour.setAlphaF(colour.alphaF() * 0.4f);
        return colour;
    }

    std::vector<Shape> draw(const M8LevelMeter::Inputs &inputs, QSizeF size,
                            Clock::TimePoint at = {})
    {
        M8MeterBallistics ballistics;
        ballistics.update(inputs.channels, now);
        return M8LevelMeter::drawing(inputs, size, ballistics, at == Clock::TimePoint{} ? now : at,
                                     p, accent);
    }
};

bool has(const std::vector<Shape> &shapes, const QRectF &rect, const QColor &colour)
{
    for (const Shape &shape : shapes)
        if (shape.lineWidth == 0 && shape.rect == rect && shape.colour.rgba() == colour.rgba())
            return true;
    return false;
}

TEST_F(M8LevelMeterTest, VerticalLanesDrawTrackPeakRmsCapAndHoldInOrder)
{
    // H = 130: bottom 108, span 100, so f(−24) = 0.5 is 50 pt.
    M8LevelMeter::Inputs in;
    in.channels = {{-24, -36}};
    const std::vector<Shape> shapes = draw(in, {80, 130});
    const std::vector<Shape> expected = {
        {QRectF(24, 8, 12, 100), {}, faded(p.lcdDim), 0, true},
        {QRectF(24, 58, 12, 25), {}, faded(accent)},            // peak (its fall) over the rms
        {QRectF(24, 83, 12, 25), {}, accent},                   // rms
        {QRectF(24, 82.5, 12, 1), {}, p.ink0},                  // its cap
        {QRectF(24, 57, 12, 2), {}, p.ink0},                    // hold
        {QRectF(39, 8, 12, 100), {}, faded(p.lcdDim), 0, true}, // lane 1: track only
    };
    ASSERT_EQ(shapes.size(), expected.size());
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        EXPECT_EQ(shapes[i].rect, expected[i].rect) << i;
        EXPECT_EQ(shapes[i].colour.rgba(), expected[i].colour.rgba()) << i;
        EXPECT_EQ(shapes[i].still, expected[i].still) << i;
    }

    // An rms at or over the fall covers the whole peak bar.
    in.channels = {{-24, -20}};
    EXPECT_FALSE(has(draw(in, {80, 130}), QRectF(24, 58, 12, 0), faded(accent)));
    EXPECT_EQ(draw(in, {80, 130}).size(), expected.size() - 1);

    // No channels: the two tracks alone.
    EXPECT_EQ(draw({}, {80, 130}).size(), 2u);
}

TEST_F(M8LevelMeterTest, HotLevelsClampingAndTheFloor)
{
    M8LevelMeter::Inputs in;
    in.channels = {{-0.1, -60}, {3, -48}};
    const std::vector<Shape> vertical = draw(in, {80, 130});
    // Exactly −0.1: the bar is still accent, the hold already err.
    EXPECT_TRUE(
        has(vertical, QRectF(24, 108 - 100 * 47.9 / 48, 12, 100 * 47.9 / 48), faded(accent)));
    EXPECT_TRUE(has(vertical, QRectF(24, 108 - 100 * 47.9 / 48 - 1, 12, 2), p.err));
    // +3 dB fills the lane in warn; −48 and below draw no rms.
    EXPECT_TRUE(has(vertical, QRectF(39, 8, 12, 100), faded(p.warn)));
    EXPECT_EQ(vertical.size(), 2u + 2 + 2); // tracks, bars, holds

    in.channels = {{-48, -48}};
    EXPECT_EQ(draw(in, {80, 130}).size(), 2u);

    // 30 pt or less still draws, over a 1 pt span.
    in.channels = {{0, -70}};
    const std::vector<Shape> tiny = draw(in, {80, 20});
    EXPECT_TRUE(has(tiny, QRectF(24, -3, 12, 1), faded(p.warn)));
}

TEST_F(M8LevelMeterTest, VerticalLoudnessCeilingAndReductionLanes)
{
    M8LevelMeter::Inputs in;
    in.loudness = M8LevelMeter::Loudness{-24, -12};
    in.ceilingDB = -6;
    in.reductionsDB = std::vector<std::optional<double>>{6, std::nullopt, 60};
    const std::vector<Shape> shapes = draw(in, {100, 130});

    EXPECT_TRUE(has(shapes, QRectF(55, 8, 6, 100), faded(p.lcdDim)));
    EXPECT_TRUE(has(shapes, QRectF(55, 58, 6, 50), p.ink1));
    EXPECT_TRUE(has(shapes, QRectF(54, 108 - 75 - 0.75, 8, 1.5), accent));
    const auto ceiling =
        std::find_if(shapes.begin(), shapes.end(), [](const Shape &s) { return s.lineWidth > 0; });
    ASSERT_NE(ceiling, shapes.end());
    EXPECT_EQ(ceiling->line, QLineF(24, 20.5, 51, 20.5));
    EXPECT_EQ(ceiling->colour, p.warn);
    EXPECT_EQ(ceiling->lineWidth, 1);

    // Behind the loudness lane: x0 = 64, lanes 4 apart; 6 dB is an eighth, 60 dB fills.
    EXPECT_TRUE(has(shapes, QRectF(64, 8, 3, 12.5), p.err));
    EXPECT_TRUE(has(shapes, QRectF(68, 8, 3, 100), faded(p.lcdDim)));
    EXPECT_TRUE(has(shapes, QRectF(72, 8, 3, 100), p.err));
    EXPECT_EQ(std::count_if(shapes.begin(), shapes.end(),
                            [&](const Shape &s) { return s.rect.left() == 68; }),
              1);

    in.loudness.reset();
    EXPECT_TRUE(has(draw(in, {100, 130}), QRectF(55, 8, 3, 12.5), p.err));
}

TEST_F(M8LevelMeterTest, HorizontalLanesTicksHoldsAndReductionsFromTheRight)
{
    M8LevelMeter::Inputs in;
    in.axis = Axis::horizontal;
    in.channels = {{-24, -36}, {-0.05, -12}};
    in.ceilingDB = -6;
    in.reductionsDB = std::vector<std::optional<double>>{12};
    const std::vector<Shape> shapes = draw(in, {480, 40});

    EXPECT_TRUE(has(shapes, QRectF(0, 0, 480, 4), faded(p.lcdDim)));
    EXPECT_TRUE(has(shapes, QRectF(0, 0, 240, 4), accent));
    EXPECT_TRUE(has(shapes, QRectF(120 - 0.5, 0, 1, 4), p.ink0));
    EXPECT_TRUE(has(shapes, QRectF(240 - 1, 0, 2, 4), p.ink0));
    EXPECT_TRUE(has(shapes, QRectF(0, 6, 480 * 47.95 / 48, 4), p.warn));
    EXPECT_TRUE(has(shapes, QRectF(480 * 47.95 / 48 - 1, 6, 2, 4), p.err));
    EXPECT_TRUE(has(shapes, QRectF(0, 12, 480, 2), faded(p.lcdDim)));
    EXPECT_TRUE(has(shapes, QRectF(360, 12, 120, 2), p.err));
    // No loudness lane and no ceiling of its own: the scale draws that.
    EXPECT_TRUE(
        std::none_of(shapes.begin(), shapes.end(), [](const Shape &s) { return s.lineWidth > 0; }));
}

TEST_F(M8LevelMeterTest, BarsShowTheFallAndHoldsFadeByTheMetersClock)
{
    ManualControlClock clock;
    M8LevelMeter meter;
    meter.setClock(&clock);
    meter.resize(80 + 6, 130 + 6);

    meter.setChannels({{-6, -60}});
    clock.advance(850ms);
    // Several readings between two repaints all reach the ballistics.
    meter.setChannels({{-40, -60}});
    meter.setChannels({{-41, -60}});
    EXPECT_NEAR(meter.ballistics().fall(0)->value, -16, 1e-9);
    EXPECT_EQ(meter.ballistics().hold(0)->value, -6);

    clock.advance(650ms); // 1.5 s after the peak: the hold shows −16
    const Theme &t = Theme::current();
    const std::vector<Shape> shapes = M8LevelMeter::drawing(
        meter.inputs(), {80, 130}, meter.ballistics(), clock.now(), t.m8Palette(), t.m8Accent());
    EXPECT_TRUE(has(shapes, QRectF(24, 108 - 100 * 32.0 / 48 - 1, 12, 2), t.m8Palette().ink0));

    meter.setChannels({});
    EXPECT_FALSE(meter.ballistics().hold(0));
}

TEST_F(M8LevelMeterTest, ScaleFollowsTheFourInputsOnly)
{
    M8LevelMeter meter(Axis::horizontal);
    meter.setCeilingDB(-3);
    meter.setReservedLanes(1);
    meter.setReductionsDB(std::vector<std::optional<double>>{1, 2});
    EXPECT_EQ(meter.scale()->config(), (M8MeterScale::Config{Axis::horizontal, false, 2, -3.0}));
    meter.setLoudness(M8LevelMeter::Loudness{});
    EXPECT_TRUE(meter.scale()->config().showsSum);

    meter.setAxis(Axis::vertical); // the vertical meter draws its own ceiling
    EXPECT_EQ(meter.scale()->config(), (M8MeterScale::Config{Axis::vertical, true, 2, {}}));
}

TEST_F(M8LevelMeterTest, ClipIndicatorOnlyWhenHorizontalWithAnActionAndClickClears)
{
    M8LevelMeter meter(Axis::horizontal);
    meter.resize(meter.sizeHint());
    EXPECT_TRUE(meter.clipIndicator()->isHidden());
    const QSize without = meter.sizeHint();

    int clears = 0;
    meter.setOnClearClip([&] { ++clears; });
    EXPECT_FALSE(meter.clipIndicator()->isHidden());
    EXPECT_EQ(meter.sizeHint().width(),
              without.width() + 8 + meter.clipIndicator()->sizeHint().width());

    meter.setClipped(true);
    EXPECT_EQ(meter.clipIndicator()->toolTip(), "Something went past full scale — click to clear");
    QAccessibleInterface *a11y = QAccessible::queryAccessibleInterface(meter.clipIndicator());
    ASSERT_NE(a11y, nullptr);
    EXPECT_EQ(a11y->text(QAccessible::Name), "Clip");
    EXPECT_EQ(a11y->text(QAccessible::Value), "Clipped");

    meter.show();
    meter.resize(meter.sizeHint());
    EXPECT_EQ(meter.clipIndicator()->bounds().height(), 32);
    EXPECT_GE(meter.clipIndicator()->bounds().width(), 32); // or as wide as the label
    // The whole 32 × 32 frame takes the click, below the label too.
    const QRectF frame = meter.clipIndicator()->bounds();
    QTest::mouseClick(meter.clipIndicator(), Qt::LeftButton, {},
                      QPointF(frame.left() + 2, frame.bottom() - 2).toPoint());
    EXPECT_EQ(clears, 1);

    meter.setClipped(false);
    EXPECT_EQ(a11y->text(QAccessible::Value), "Clear");
    EXPECT_EQ(meter.clipIndicator()->toolTip(), "Lights when something goes past full scale");

    meter.setAxis(Axis::vertical);
    EXPECT_TRUE(meter.clipIndicator()->isHidden());
}

TEST_F(M8LevelMeterTest, RendersBarsOverTheVerticalScale)
{
    M8LevelMeter meter;
    meter.resize(QSize(80, 130));
    meter.setChannels({{0, -24}});
    meter.show();
    const QImage image = test::rendered(meter);
    const QPoint origin = meter.bounds().topLeft().toPoint();
    // Lane 0: rms in the accent at 75 pt (y 100) over the peak; lane 1 empty track.
    EXPECT_TRUE(
        test::isColour(image.pixelColor(origin + QPoint(30, 100)), Theme::current().m8Accent()));
    EXPECT_GT(image.pixelColor(origin + QPoint(45, 60)).alpha(), 0);
    EXPECT_LT(image.pixelColor(origin + QPoint(45, 60)).alpha(), 255);
}

// The tracks come from a picture kept between frames: after new levels, a resize, other lanes
// and another theme, a meter paints as a new one given the same.
TEST_F(M8LevelMeterTest, KeptTracksFollowTheSizeLanesAndTheme)
{
    ManualControlClock clock;
    const auto showMeter = [&](M8LevelMeter &meter, QSize size) {
        meter.setClock(&clock);
        meter.resize(size);
        meter.show();
    };
    const auto sameAsNew = [&](M8LevelMeter &meter) {
        M8LevelMeter fresh(meter.inputs().axis);
        showMeter(fresh, meter.size());
        fresh.setLoudness(meter.inputs().loudness);
        fresh.setReductionsDB(meter.inputs().reductionsDB);
        fresh.setChannels(meter.inputs().channels);
        return test::rendered(meter) == test::rendered(fresh);
    };

    M8LevelMeter meter;
    showMeter(meter, QSize(80, 130));
    meter.setChannels({{-12, -20}, {-30, -40}});
    EXPECT_TRUE(sameAsNew(meter));
    meter.resize(QSize(100, 200));
    EXPECT_TRUE(sameAsNew(meter));
    meter.setLoudness(M8LevelMeter::Loudness{-20, -14});
    meter.setReductionsDB(std::vector<std::optional<double>>{3, std::nullopt});
    EXPECT_TRUE(sameAsNew(meter));
    Theme::current().install(M8Theme::ColorScheme::light, M8Theme::Accent::lime,
                             M8Theme::TypeMode::sans, M8Theme::TypeScale::md);
    EXPECT_TRUE(sameAsNew(meter));
    meter.setAxis(Axis::horizontal);
    meter.resize(QSize(300, 40));
    EXPECT_TRUE(sameAsNew(meter));
}

TEST_F(M8LevelMeterTest, TallTranslucentBarsHaveNoSeams)
{
    // A 300 pt meter: its bars are filled in bands, which must not show.
    M8LevelMeter meter;
    meter.resize(QSize(80, 300));
    meter.setChannels({{-0.5, -47}, {-47, -47}});
    meter.show();
    const QImage image = test::rendered(meter);
    const QPoint origin = test::pictured(meter).topLeft().toPoint();
    // Lane 0's peak bar and lane 1's empty track, from under the top to over the rms: one
    // colour each, row after row (ticks cross them only at the scale's five levels).
    const QList<int> tickRows = [&] {
        QList<int> rows;
        for (const int db : M8MeterScale::kTicksDB)
            rows << int(MeterGeometry::verticalY(db, 300));
        return rows;
    }();
    for (const int x : {30, 45}) {
        SCOPED_TRACE(x);
        const QColor first = image.pixelColor(origin + QPoint(x, 12));
        for (int y = 12; y < 260; ++y) {
            if (tickRows.contains(y) || tickRows.contains(y - 1) || tickRows.contains(y + 1))
                continue;
            ASSERT_EQ(image.pixelColor(origin + QPoint(x, y)), first) << y;
        }
    }
}

} // namespace
} // namespace quillo
