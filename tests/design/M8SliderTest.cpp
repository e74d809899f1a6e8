/*
 * Checks a slider from its calculations to its pixels: value to thumb position, pointer position
 * back to value, then dragging, resetting, accessibility and painting. The slider only proposes
 * values by signal and keeps its own until setValue() is called, so a test that never passes a
 * proposal back sees each step start from the same value. Animations are ended by hand before a
 * picture is taken.
 */
#include "design/components/M8Slider.h"

#include "design/ThemeFixture.h"

#include <QAccessible>
#include <QHoverEvent>
#include <QSignalSpy>

#include "ControlTesting.h"
#include <gtest/gtest.h>

namespace quillo {
namespace {

using test::mouse;

class M8SliderTest : public test::ThemeFixture
{
};

TEST_F(M8SliderTest, GeometryKeepsTheThumbOnItsTravel)
{
    struct Case {
        const char *name;
        double width, value, lower, upper;
        double thumbX;
    };
    // The thumb is 8 wide, so its centre travels from 4 to the width less 4: at width 104 that is
    // 96, and 0.5 gives 4 + 48 = 52. The travel is never less than 1, so at width 5 the value 0.5
    // gives 4 + 0.5 = 4.5. In a range of one value there is nothing to divide by: a value above it
    // goes to the right end, the value itself to the left.
    const Case cases[] = {
        {"the middle", 104, 0.5, 0, 1, 52},
        {"the lower bound", 104, 0, 0, 1, 4},
        {"below the range: the left end", 104, -3, 0, 1, 4},
        {"above the range: the right end", 104, 7, 0, 1, 100},
        {"another range", 104, 15, 10, 20, 52},
        {"a travel of one at width 9", 9, 1, 0, 1, 5},
        {"narrower still", 5, 0.5, 0, 1, 4.5},
        {"one-value range, value above", 104, 2.5, 2, 2, 100},
        {"one-value range, value on it", 104, 2, 2, 2, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const M8Slider::Layout layout = M8Slider::layout(c.width, c.value, c.lower, c.upper);
        EXPECT_DOUBLE_EQ(layout.thumbX, c.thumbX);
        // The fill ends under the centre of the thumb, so its width equals thumbX.
        EXPECT_DOUBLE_EQ(layout.fill.width(), c.thumbX);
        EXPECT_DOUBLE_EQ(layout.track.width(), c.width);
        EXPECT_EQ(layout.thumb, QRectF(c.thumbX - 4, 12, 8, 8));
    }
}

TEST_F(M8SliderTest, PointerAndAdjustmentValuesStayInTheRange)
{
    struct Case {
        double x, width, lower, upper, value;
    };
    // The reverse of the layout above: x = 28 is (28 - 4) / 96 = 0.25 of the travel, which in the
    // range -1 to 1 is -0.5. Positions beyond the travel give the nearer bound.
    const Case cases[] = {
        {4, 104, 0, 1, 0},   {100, 104, 0, 1, 1},    {52, 104, 0, 1, 0.5}, {-20, 104, 0, 1, 0},
        {300, 104, 0, 1, 1}, {28, 104, -1, 1, -0.5}, {50, 104, 3, 3, 3}, // one-value range: always
                                                                         // that value
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_DOUBLE_EQ(M8Slider::valueAt(c.x, c.width, c.lower, c.upper), c.value);
    }
    // 0.98 + 0.05 would be 1.03, so the result stops at the upper bound.
    EXPECT_DOUBLE_EQ(M8Slider::adjusted(0.98, 0.05, 0, 1), 1.0);
    EXPECT_DOUBLE_EQ(M8Slider::adjusted(1.0, 0.05, 0, 1), 1.0);
    EXPECT_DOUBLE_EQ(M8Slider::adjusted(0.33, 0.05, 0, 1), 0.38); // not put on a grid
    EXPECT_DOUBLE_EQ(M8Slider::adjusted(0.02, -0.05, 0, 1), 0.0);
}

TEST_F(M8SliderTest, DraggingProposesEveryReportAndAltOrMiddleResets)
{
    M8Slider slider;
    slider.resize(104, 32);
    slider.setRange(0, 1);
    slider.setStep(0.05);
    slider.setValue(0.5);
    QSignalSpy values(&slider, &M8Slider::valueProposed);

    // Without a reset connected, Alt changes nothing and the middle button does nothing.
    mouse(slider, QEvent::MouseButtonPress, {4, 16}, Qt::LeftButton, Qt::LeftButton,
          Qt::AltModifier);
    mouse(slider, QEvent::MouseMove, {4, 16}, Qt::NoButton, Qt::LeftButton);   // same value again
    mouse(slider, QEvent::MouseMove, {500, 40}, Qt::NoButton, Qt::LeftButton); // sticks at the end
    mouse(slider, QEvent::MouseButtonRelease, {500, 40}, Qt::LeftButton, Qt::NoButton);
    mouse(slider, QEvent::MouseButtonPress, {52, 16}, Qt::MiddleButton, Qt::MiddleButton);
    mouse(slider, QEvent::MouseButtonRelease, {52, 16}, Qt::MiddleButton, Qt::NoButton);
    // The press at 4, the move that stays there and the move past the end each propose a value.
    // The release and the middle button add none.
    ASSERT_EQ(values.count(), 3);
    EXPECT_EQ(values[0][0].toDouble(), 0.0);
    EXPECT_EQ(values[1][0].toDouble(), 0.0);
    EXPECT_EQ(values[2][0].toDouble(), 1.0);
    EXPECT_EQ(slider.value(), 0.5); // moves only when its owner passes the value back

    int resets = 0;
    // Connecting this signal is what gives Alt and the middle button their effect. The same input
    // was handled without a reset above.
    QObject::connect(&slider, &M8Slider::resetRequested, &slider, [&] { ++resets; });
    values.clear();
    mouse(slider, QEvent::MouseButtonPress, {28, 16}, Qt::LeftButton, Qt::LeftButton);
    // Alt is looked at on each move, so pressing it in the middle of a drag turns the rest of the
    // drag into resets.
    mouse(slider, QEvent::MouseMove, {40, 16}, Qt::NoButton, Qt::LeftButton, Qt::AltModifier);
    mouse(slider, QEvent::MouseMove, {50, 16}, Qt::NoButton, Qt::LeftButton, Qt::AltModifier);
    mouse(slider, QEvent::MouseButtonRelease, {50, 16}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(values.count(), 1); // the plain press; Alt then resets at every movement
    EXPECT_EQ(resets, 2);
    mouse(slider, QEvent::MouseButtonPress, {28, 16}, Qt::MiddleButton, Qt::MiddleButton);
    mouse(slider, QEvent::MouseButtonRelease, {28, 16}, Qt::MiddleButton, Qt::NoButton);
    // The middle button gives one more reset for press and release together, and proposes no
    // value.
    EXPECT_EQ(resets, 3);
    EXPECT_EQ(values.count(), 1);
}

TEST_F(M8SliderTest, AssistiveTechnologyReadsAndStepsIt)
{
    M8Slider slider;
    slider.setAccessibilityLabel(QStringLiteral("Grid contrast"));
    slider.setRange(0, 1);
    slider.setStep(0.05);
    slider.setValue(0.98);
    // The spoken value comes from this function: 0.98 becomes 98 after rounding, followed by the
    // percent sign.
    slider.setFormat([](double v) { return QString::number(qRound(v * 100)) + " %"; });
    QSignalSpy values(&slider, &M8Slider::valueProposed);

    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&slider);
    ASSERT_TRUE(accessible && accessible->actionInterface());
    EXPECT_EQ(accessible->role(), QAccessible::SpinBox);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Grid contrast"));
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("98 %"));
    accessible->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    // This step also starts from 0.98, since the 1.0 proposed before was never passed back. That
    // gives 0.93 and not 0.95.
    accessible->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
    ASSERT_EQ(values.count(), 2);
    EXPECT_DOUBLE_EQ(values[0][0].toDouble(), 1.0); // clamped, not 1.03
    EXPECT_DOUBLE_EQ(values[1][0].toDouble(), 0.93);
}

TEST_F(M8SliderTest, TheThumbFillsWholePixelsWhereverItsCentreFalls)
{
    const M8Theme::Palette &palette = Theme::current().m8Palette();
    // With a travel of 93 the centres fall at 50.5, 31.9 and 75.61. Drawn there unrounded, the
    // thumb would cover the columns at its two sides only in part.
    for (const double value : {0.5, 0.3, 0.77}) {
        SCOPED_TRACE(value);
        M8Slider slider;
        slider.resize(101, 32); // a travel of 93: the centre falls between pixels
        slider.setValue(value);
        const QImage image = test::rendered(slider);
        int solid = 0;
        int partial = 0;
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, 13); // a row of the thumb only
            if (test::isColour(pixel, palette.ink1))
                ++solid;
            else if (pixel.alpha() > 0)
                ++partial;
        }
        // The thumb must be exactly 8 full columns wide, and no other pixel in the row may be
        // painted, not even faintly.
        EXPECT_EQ(solid, 8);
        EXPECT_EQ(partial, 0);
    }
}

TEST_F(M8SliderTest, PaintsTrackAccentFillAndAThumbThatLightsOnHover)
{
    M8Slider slider;
    slider.resize(104, 32);
    slider.setValue(0.5); // thumb centred at 52
    const M8Theme::Palette &palette = Theme::current().m8Palette();

    QImage image = test::rendered(slider);
    // The thumb covers 48 to 56, so x = 20 lies on the fill and x = 80 on the bare track.
    EXPECT_TRUE(test::isColour(image.pixelColor(20, 15), Theme::current().m8Accent()));
    EXPECT_TRUE(test::isColour(image.pixelColor(80, 15), palette.border1));
    // Row 19 is still on the thumb but below the track, so neither track nor fill can affect the
    // colour.
    EXPECT_TRUE(test::isColour(image.pixelColor(52, 19), palette.ink1));
    EXPECT_EQ(image.pixelColor(52, 8).alpha(), 0);

    // The old position lies outside the widget, as in a real entry.
    QHoverEvent hover(QEvent::HoverEnter, QPointF(52, 16), QPointF(52, 16), QPointF(-1, -1));
    QCoreApplication::sendEvent(&slider, &hover);
    // The thumb's colour eases in, so without this the picture would show a mix of ink1 and ink0.
    slider.hoverAnimation().finish();
    image = test::rendered(slider);
    EXPECT_TRUE(test::isColour(image.pixelColor(52, 19), palette.ink0));

    // No leave event is sent: disabling alone must end the hover, and the thumb goes back to ink1.
    slider.setEnabled(false); // no hover, fill in ink3
    slider.hoverAnimation().finish();
    image = test::rendered(slider);
    EXPECT_TRUE(test::isColour(image.pixelColor(20, 15), palette.ink3));
    EXPECT_TRUE(test::isColour(image.pixelColor(52, 19), palette.ink1));
}

} // namespace
} // namespace quillo
