/*
 * Checks a pill with a minus button, a number and a plus button. The stepper only proposes a new
 * value through a signal and keeps its own until setValue is called, so successive clicks all
 * start from the same number. Static helpers decide whether a step is allowed and where the parts
 * lie; the later tests repeat those rules with real clicks, keys and pixels.
 */
#include "design/components/M8NumberStepper.h"

#include "design/ThemeFixture.h"

#include <QSignalSpy>
#include <QTest>

#include "ControlTesting.h"
#include <gtest/gtest.h>

#include <limits>

namespace quillo {
namespace {

class M8NumberStepperTest : public test::ThemeFixture
{
};

TEST_F(M8NumberStepperTest, StepsOnlyWhileTheStepStaysInTheRange)
{
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    struct Case {
        const char *name;
        qint64 value, lower, upper;
        // An empty result means that no step is possible in that direction.
        std::optional<qint64> down, up;
    };
    // A value outside the range may move only towards it, and by one: −7 goes up to −6, although
    // that is still outside, but not down. At the integer's extremes the bound must be tested
    // before the arithmetic, since kMin − 1 would overflow.
    const Case cases[] = {
        {"inside", 5, 0, 10, 4, 6},
        {"at the lower bound", 0, 0, 10, std::nullopt, 1},
        {"at the upper bound", 10, 0, 10, 9, std::nullopt},
        {"a range of one value", 3, 3, 3, std::nullopt, std::nullopt},
        {"below the range: walked up one by one", -7, 0, 10, std::nullopt, -6},
        {"above the range: walked down one by one", 15, 0, 10, 14, std::nullopt},
        {"the integer's extremes", kMin, kMin, kMax, std::nullopt, kMin + 1},
        {"the integer's top", kMax, kMin, kMax, kMax - 1, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(M8NumberStepper::decremented(c.value, c.lower, c.upper), c.down);
        EXPECT_EQ(M8NumberStepper::incremented(c.value, c.lower, c.upper), c.up);
    }
}

TEST_F(M8NumberStepperTest, PillGrowsWithItsTextAndFollowsTheTypeScale)
{
    // Text 10 wide still gets the least number width of 36, so the pill is 28 + 36 + 28 = 92. The
    // buttons are inset by 1 above and below.
    M8NumberStepper::Layout layout = M8NumberStepper::layout(10);
    EXPECT_EQ(layout.decrement, QRectF(0, 1, 28, 26));
    EXPECT_EQ(layout.number, QRectF(28, 0, 36, 28));
    EXPECT_EQ(layout.increment, QRectF(64, 1, 28, 26));
    EXPECT_EQ(layout.pill, QRectF(0, 0, 92, 28));
    // Text beyond the least width is rounded up to whole pixels, 49.5 to 50, and the pill grows to
    // 28 + 50 + 28 = 106.
    layout = M8NumberStepper::layout(49.5);
    EXPECT_EQ(layout.number.width(), 50);
    EXPECT_EQ(layout.pill.width(), 106);

    const M8Theme::Typography xs{M8Theme::TypeMode::sans, M8Theme::TypeScale::xs};
    EXPECT_EQ(M8NumberStepper::numberFontChoice(xs),
              (M8Theme::FontChoice{10, QFont::ExtraBold, M8Theme::FontDesign::monospaced}));
    EXPECT_EQ(M8NumberStepper::signFontChoice(xs),
              (M8Theme::FontChoice{11, QFont::ExtraBold, M8Theme::FontDesign::standard}));

    M8NumberStepper stepper;
    stepper.setValue(7);
    // One digit needs less than 36, so the hint is the smallest pill.
    EXPECT_EQ(stepper.sizeHint(), QSize(92, 28));
    stepper.setLabel([](qint64 value) { return QStringLiteral("%1 SEMITONES UP").arg(value); });
    EXPECT_EQ(stepper.text(), QStringLiteral("7 SEMITONES UP"));
    EXPECT_GT(stepper.sizeHint().width(), 92);
}

TEST_F(M8NumberStepperTest, EachClickProposesOneStep)
{
    M8NumberStepper stepper;
    stepper.setRange(0, 3);
    stepper.setValue(1);
    stepper.resize(stepper.sizeHint());
    QSignalSpy values(&stepper, &M8NumberStepper::valueProposed);
    // The buttons are 28 wide, so 14 is their middle. Plus is measured from the right edge because
    // the number's width can vary.
    const QPoint minus(14, 14);
    const QPoint plus(stepper.width() - 14, 14);

    QTest::mouseClick(&stepper, Qt::LeftButton, {}, plus);
    QTest::mouseClick(&stepper, Qt::LeftButton, {}, minus);
    QTest::mouseClick(&stepper, Qt::LeftButton, {}, QPoint(stepper.width() / 2, 14)); // the number
    QTest::mousePress(&stepper, Qt::LeftButton, {}, minus); // slides off onto the other button
    QTest::mouseRelease(&stepper, Qt::LeftButton, {}, plus);
    // Of the four gestures only the first two count: the number itself is no button, and a press
    // released on the other button proposes nothing.
    ASSERT_EQ(values.count(), 2);
    EXPECT_EQ(values[0][0].toLongLong(), 2);
    // The second proposal is 0 and not 1, because the value was still 1 after the first.
    EXPECT_EQ(values[1][0].toLongLong(), 0);

    // At the upper bound the plus button stays silent, so the count remains 2.
    stepper.setValue(3);
    QTest::mouseClick(&stepper, Qt::LeftButton, {}, plus);
    EXPECT_EQ(values.count(), 2);
}

// The arrows step; Home and End propose the range's ends, nothing when the number is there.
TEST_F(M8NumberStepperTest, KeysStepAndHomeAndEndGoToTheEnds)
{
    // The last row starts above the range, at 12, and Home still goes straight to the lower end.
    const struct {
        Qt::Key key;
        qint64 value;
        std::optional<qint64> proposed;
    } keys[] = {
        {Qt::Key_Up, 4, 5},    {Qt::Key_Left, 4, 3},           {Qt::Key_End, 4, 9},
        {Qt::Key_Home, 4, 2},  {Qt::Key_End, 9, std::nullopt}, {Qt::Key_Home, 2, std::nullopt},
        {Qt::Key_Home, 12, 2},
    };
    for (const auto &k : keys) {
        SCOPED_TRACE(int(k.key));
        M8NumberStepper stepper;
        stepper.setRange(2, 9);
        stepper.setValue(k.value);
        QSignalSpy values(&stepper, &M8NumberStepper::valueProposed);
        QTest::keyClick(&stepper, k.key);
        if (k.proposed) {
            // Stops the test before the list is indexed if nothing was proposed.
            ASSERT_EQ(values.count(), 1);
            EXPECT_EQ(values[0][0].toLongLong(), *k.proposed);
        } else {
            EXPECT_EQ(values.count(), 0);
        }
    }
}

TEST_F(M8NumberStepperTest, PaintsABorderedPillWithItsNumber)
{
    M8NumberStepper stepper;
    stepper.setRange(0, 99);
    stepper.setValue(42);
    // Two digits still fit the least number width, so the fixed rectangles below match the 92 wide
    // pill.
    stepper.resize(stepper.sizeHint());
    const M8Theme::Palette &palette = Theme::current().m8Palette();
    const QImage image = test::rendered(stepper);
    // This point lies in the minus button's area, left of its sign, and shows the plain fill. The
    // next two lie on the top and left edges, where the border runs.
    EXPECT_TRUE(test::isColour(image.pixelColor(3, 14), palette.bg2));
    EXPECT_TRUE(test::isColour(image.pixelColor(14, 0), palette.border0));
    EXPECT_TRUE(test::isColour(image.pixelColor(0, 14), palette.border0));
    EXPECT_EQ(image.pixelColor(0, 0).alpha() < 255, true);                  // rounded corner
    EXPECT_TRUE(test::anyPixel(image, QRect(28, 0, 36, 28), palette.ink0)); // the number
    EXPECT_TRUE(test::anyPixel(image, QRect(0, 0, 28, 28), palette.ink0));  // −
    EXPECT_TRUE(test::anyPixel(image, QRect(64, 0, 28, 28), palette.ink0)); // +
}

} // namespace
} // namespace quillo
