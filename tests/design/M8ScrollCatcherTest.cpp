#include "design/components/M8ScrollCatcher.h"

#include <QSignalSpy>
#include <QWheelEvent>
#include <QWidget>

#include "ControlTesting.h"
#include <gtest/gtest.h>

namespace quillo {
namespace {

// Stands for the scroll view around a control: counts the wheel events that reach it.
class ScrollView : public QWidget
{
public:
    int wheels = 0;

protected:
    void wheelEvent(QWheelEvent *event) override
    {
        ++wheels;
        event->accept();
    }
};

TEST(M8ScrollCatcherTest, TakesTheWheelUnderThePolicyAndTurnsItIntoSteps)
{
    ScrollView view;
    auto *area = new QWidget(&view); // a screen area that may set the policy
    auto *control = new QWidget(area);
    control->setFocusPolicy(Qt::StrongFocus);
    auto *catcher = new M8ScrollCatcher(control);
    QSignalSpy steps(catcher, &M8ScrollCatcher::scrolled);

    EXPECT_EQ(knobWheel(control), M8KnobWheel::control);
    EXPECT_TRUE(test::wheel(*control, {0, 120}));
    EXPECT_TRUE(test::wheel(*control, {0, -240}, {}, Qt::ShiftModifier));
    EXPECT_TRUE(test::wheel(*control, {0, 40}));          // a third of a notch: taken, no step
    EXPECT_TRUE(test::wheel(*control, {0, 0}));           // nothing: swallowed without a step
    EXPECT_TRUE(test::wheel(*control, {-120, 0}));        // sideways, negated
    EXPECT_TRUE(test::wheel(*control, {0, 30}, {0, 20})); // touchpad: 8 pixels a step
    EXPECT_EQ(view.wheels, 0);
    ASSERT_EQ(steps.count(), 4);
    EXPECT_EQ(steps[0], QVariantList({1, false}));
    EXPECT_EQ(steps[1], QVariantList({-2, true}));
    EXPECT_EQ(steps[2], QVariantList({1, false}));
    EXPECT_EQ(steps[3], QVariantList({2, false}));

    setKnobWheel(area, M8KnobWheel::scrollViewFirst);
    EXPECT_EQ(knobWheel(control), M8KnobWheel::scrollViewFirst);
    test::wheel(*control, {0, 120}); // goes on to the scroll view
    EXPECT_EQ(view.wheels, 1);
    EXPECT_TRUE(test::wheel(*control, {120, 0}, {}, Qt::AltModifier)); // Alt: the control's
    EXPECT_EQ(view.wheels, 1);
    EXPECT_EQ(steps.count(), 5);
    EXPECT_EQ(steps[4], QVariantList({1, false}));

    EXPECT_TRUE(M8ScrollCatcher::takes(M8KnobWheel::scrollViewFirst, true, false));
    EXPECT_FALSE(M8ScrollCatcher::takes(M8KnobWheel::scrollViewFirst, false, false));
    EXPECT_TRUE(M8ScrollCatcher::takes(M8KnobWheel::control, false, false));
}

} // namespace
} // namespace quillo
