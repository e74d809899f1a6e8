/*
 * Checks a rotary knob in two parts: its static value arithmetic from tables and single calls,
 * then the live widget under mouse, keyboard and accessibility input. The knob reports each wanted
 * value through a callback and doesn't store it, so the fixture records the reports in a list and
 * the tests set the shown value themselves. That split explains the expected sequences, where
 * repeated steps start from the same value.
 */
#include "remote/ui/M8MonitorKnob.h"

#include "design/Theme.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quillo::test {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The angle is -135 + 270 * value, so 0.125 gives -101.25. Angle and percent are held to the ends
// of the range, but the announced percent isn't: 1.4 draws as 100 and announces 140. Halves round
// up, as 12.5 becomes 13.
TEST(M8MonitorKnobMathTest, AnglePercentAndAnnouncement)
{
    const struct {
        double value;
        double angle;
        int percent;
        qint64 announced;
    } cases[] = {
        {0, -135, 0, 0},
        {1, 135, 100, 100},
        {0.5, 0, 50, 50},
        {0.125, -101.25, 13, 13},
        {-0.2, -135, 0, -20},
        {1.4, 135, 100, 140},
        {0.005, -133.65, 1, 1},
        // Not a finite number: drawn and read as 0.
        {kNaN, -135, 0, 0},
        {kInf, -135, 0, 0},
        {-kInf, -135, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_NEAR(M8MonitorKnob::angle(c.value), c.angle, 1e-9);
        EXPECT_EQ(M8MonitorKnob::percent(c.value), c.percent);
        EXPECT_EQ(M8MonitorKnob::announcedPercent(c.value), c.announced);
    }
}

// A drag covers the full range in 120 pixels, with up as negative: -60 adds 0.5, and 30 down takes
// 0.25, which stops 0.2 at 0. A step is 0.05, also held to 0 and 1.
TEST(M8MonitorKnobMathTest, DragsAndSteps)
{
    EXPECT_DOUBLE_EQ(M8MonitorKnob::dragged(0.5, -60), 1.0);
    EXPECT_DOUBLE_EQ(M8MonitorKnob::dragged(0.5, -200), 1.0);
    EXPECT_DOUBLE_EQ(M8MonitorKnob::dragged(0.5, 0), 0.5);
    EXPECT_DOUBLE_EQ(M8MonitorKnob::dragged(0.2, 30), 0.0);
    EXPECT_DOUBLE_EQ(M8MonitorKnob::stepped(0.98, 1), 1.0);
    EXPECT_DOUBLE_EQ(M8MonitorKnob::stepped(0.03, -1), 0.0);
    EXPECT_DOUBLE_EQ(M8MonitorKnob::stepped(1.0, 1), 1.0);
    EXPECT_NEAR(M8MonitorKnob::stepped(0.5, -1), 0.45, 1e-12);
}

class M8MonitorKnobTest : public testing::Test
{
protected:
    M8MonitorKnobTest()
    {
        host.resize(300, 80);
        knob = new M8MonitorKnob("VOL", &host);
        knob->move(10, 10);
        knob->resize(knob->sizeHint());
        knob->setSet([this](double value) { sent.push_back(value); });
        // A second widget that can hold the focus, so keys can be sent while the knob doesn't have
        // it.
        other = new QWidget(&host);
        other->setFocusPolicy(Qt::StrongFocus);
        other->setGeometry(250, 10, 20, 20);
        host.show();
        // hasFocus() is true only in the active window, so the host is activated and the events
        // are processed before a test starts.
        host.activateWindow();
        QApplication::processEvents();
    }

    QPoint dial() const { return knob->dialRect().center().toPoint(); }

    QWidget host;
    M8MonitorKnob *knob;
    QWidget *other;
    std::vector<double> sent;
};

TEST_F(M8MonitorKnobTest, ADragCountsFromItsStartAndIgnoresTheOwner)
{
    knob->setValue(0.5);
    QTest::mousePress(knob, Qt::LeftButton, {}, dial());
    QTest::mouseMove(knob, dial() + QPoint(0, -60));
    QTest::mouseMove(knob, dial() + QPoint(0, -90));
    // Back at the starting height the result is 0.5 again. Adding up moves from the clamped 1.0
    // would not give that, so each move counts from the press; the 5 pixels sideways add nothing.
    QTest::mouseMove(knob, dial() + QPoint(5, 0));
    QTest::mouseRelease(knob, Qt::LeftButton, {}, dial() + QPoint(5, 0));
    EXPECT_EQ(sent, (std::vector<double>{1.0, 1.0, 0.5}));
    EXPECT_DOUBLE_EQ(knob->value(), 0.5); // the owner did not store it
    EXPECT_EQ(knob->accessibleValueText(), "50 percent");
}

TEST_F(M8MonitorKnobTest, ArrowsStepOnlyWhileFocusedAndTheRingShowsFocusOnly)
{
    knob->setValue(0.98);
    other->setFocus();
    QTest::keyClick(other, Qt::Key_Up);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(knob->ringOpacity(), 0.0);
    // A click on the dial takes the focus.
    QTest::mouseClick(knob, Qt::LeftButton, {}, dial());
    EXPECT_TRUE(knob->hasFocus());
    EXPECT_EQ(knob->ringOpacity(), 1.0);
    QTest::keyClick(knob, Qt::Key_Up);
    // The owner's part is played by hand here: the knob still shows 0.98 after reporting 1.0.
    knob->setValue(0.03);
    QTest::keyClick(knob, Qt::Key_Left);
    // Steps from 0.03 again, since the Left key only reported 0.0, hence the second 0.0 in the
    // list.
    knob->accessibleAdjust(-1);
    EXPECT_EQ(sent, (std::vector<double>{1.0, 0.0, 0.0}));
    // Home and End go to the ends, as the editor's knobs do.
    knob->setValue(0.5);
    QTest::keyClick(knob, Qt::Key_End);
    QTest::keyClick(knob, Qt::Key_Home);
    EXPECT_EQ(sent, (std::vector<double>{1.0, 0.0, 0.0, 1.0, 0.0}));
}

// A reader reads the knob as a number in percent, and a number it sets goes to the owner on the
// keys' grid.
TEST_F(M8MonitorKnobTest, AReaderReadsAndSetsThePercent)
{
    knob->setValue(0.5);
    QAccessibleInterface *element = QAccessible::queryAccessibleInterface(knob);
    EXPECT_EQ(element->role(), QAccessible::SpinBox) << "as the editor's knobs read";
    QAccessibleValueInterface *value = element->valueInterface();
    // Stops the test here on null, because the following lines dereference it.
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->currentValue().toDouble(), 50.0);
    EXPECT_EQ(value->minimumValue().toDouble(), 0.0);
    EXPECT_EQ(value->maximumValue().toDouble(), 100.0);
    EXPECT_EQ(value->minimumStepSize().toDouble(), 5.0);
    EXPECT_EQ(element->text(QAccessible::Value), "50 percent");
    knob->setValue(1.4);
    EXPECT_EQ(value->currentValue().toDouble(), 100.0) << "past the end reads as the end";

    knob->setValue(0.5);
    for (const double asked : {62.0, 50.0, 140.0})
        value->setCurrentValue(asked);
    // 62 percent snaps to the 5 percent grid as 0.6, and 140 is held to 1.0. The knob still shows
    // 0.5 throughout, so 50 counts as no change even after 0.6 was reported.
    EXPECT_EQ(sent, (std::vector<double>{0.6, 1.0})) << "the value shown is not sent again";
}

} // namespace
} // namespace quillo::test
