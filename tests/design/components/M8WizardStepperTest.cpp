/*
 * Checks a wizard's row of step buttons in three ways: the static functions that turn a step index
 * and the current index into looks and colours, real mouse clicks on the buttons, and pixels of a
 * rendered picture. Indexes count from 0; a step below the current index is done, the equal one is
 * current and a later one is upcoming. The stepper only reports a click through its jump action,
 * so a test moves it with setCurrent.
 */
#include "design/components/M8WizardStepper.h"

#include "design/ControlTesting.h"
#include "design/Theme.h"
#include "design/ThemeFixture.h"
#include "design/components/M8PressableButton.h"

#include <QTest>

#include <gtest/gtest.h>

namespace quillo {
namespace {

using Look = M8WizardStepper::Look;

class M8WizardStepperTest : public test::ThemeFixture
{
protected:
    // In each entry the second text is the title, which also becomes the button's accessible name,
    // and the third is what the badge shows until the step is done.
    const QList<M8WizardStep> fourSteps = {{"card", "Card", "1"},
                                           {"set", "Backup set", "2"},
                                           {"target", "Target", "3"},
                                           {"go", "Restore", "4"}};
};

void click(M8PressableButton *button)
{
    // bounds() is in the button's own coordinates, which is what mouseClick expects, so no offset
    // is added.
    QTest::mouseClick(button, Qt::LeftButton, {}, button->bounds().center().toPoint());
}

TEST_F(M8WizardStepperTest, LooksColoursBadgesAndConnectorsOfFourStepsAtTheThird)
{
    const M8Theme::Palette &p = M8Theme::Palette::dark();
    const QColor accent(255, 0, 128);
    EXPECT_EQ(M8WizardStepper::look(0, 2), Look::done);
    EXPECT_EQ(M8WizardStepper::look(2, 2), Look::current);
    EXPECT_EQ(M8WizardStepper::look(3, 2), Look::upcoming);

    EXPECT_EQ(M8WizardStepper::colours(Look::done, p, accent),
              (M8WizardStepper::Colours{p.bg2, p.ok, p.ok, false, p.ink1}));
    EXPECT_EQ(M8WizardStepper::colours(Look::current, p, accent),
              (M8WizardStepper::Colours{accent, Qt::black, accent, true, p.ink0}));
    const auto upcoming = M8WizardStepper::colours(Look::upcoming, p, accent);
    // Only the alpha is compared, since the other channels of a fully clear colour have no effect
    // on what is drawn.
    EXPECT_EQ(upcoming.badgeFill.alpha(), 0);
    EXPECT_EQ(upcoming.badgeBorder, p.border0);
    EXPECT_EQ(upcoming.badgeText, p.ink3);
    EXPECT_EQ(upcoming.title, p.ink3);

    // Connector i joins step i to step i + 1 and is green once i is below the current index. With
    // step 2 current, connectors 0 and 1 lead to steps already reached and connector 2 does not.
    EXPECT_EQ(M8WizardStepper::connectorColour(0, 2, p), p.ok);
    EXPECT_EQ(M8WizardStepper::connectorColour(1, 2, p), p.ok);
    EXPECT_EQ(M8WizardStepper::connectorColour(2, 2, p), p.border0);

    // A done step swaps its own "1" for a check mark; the current step keeps its "3".
    EXPECT_EQ(M8WizardStepper::badgeText(fourSteps[0], Look::done), "\u2713");
    EXPECT_EQ(M8WizardStepper::badgeText(fourSteps[2], Look::current), "3");
}

TEST_F(M8WizardStepperTest, OnlyDoneAndCurrentStepsJumpAndOnlyWithAnAction)
{
    M8WizardStepper stepper;
    stepper.setSteps(fourSteps);
    stepper.setCurrent(2);
    // Four steps give the indexes 0 to 3, and an index past the end gives null. The assertion
    // stops the test here because the clicks below dereference the pointer.
    ASSERT_NE(stepper.stepButton(3), nullptr);
    EXPECT_EQ(stepper.stepButton(4), nullptr);

    click(stepper.stepButton(0)); // no action yet: nothing happens
    QList<int> jumps;
    stepper.setOnJump([&](int index) { jumps << index; });
    // Step 3 is still upcoming, so this click must leave no entry. The list compared below shows
    // that, and also that the click made before the action was set is not delivered late.
    click(stepper.stepButton(3));
    EXPECT_FALSE(stepper.stepButton(3)->isEnabled());
    click(stepper.stepButton(0));
    click(stepper.stepButton(2));
    EXPECT_EQ(jumps, QList<int>({0, 2}));
    EXPECT_EQ(stepper.current(), 2); // the owner moves it, not the stepper

    // The current index may lie just outside the row: -1 makes all four steps upcoming, and 4
    // makes all four done, the last one included.
    stepper.setCurrent(-1);
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(stepper.stepButton(i)->isEnabled());
    stepper.setCurrent(4);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(stepper.stepButton(i)->isEnabled());
    click(stepper.stepButton(3));
    EXPECT_EQ(jumps.last(), 3);
}

TEST_F(M8WizardStepperTest, RowIsStepsAndSixteenPointConnectorsWithoutGaps)
{
    M8WizardStepper stepper;
    stepper.setSteps(fourSteps);
    stepper.setCurrent(2);
    stepper.show();
    stepper.resize(stepper.sizeHint());
    // The bounds of neighbouring buttons are 16 apart: a connector and nothing else.
    for (int i = 0; i + 1 < 4; ++i) {
        // Adding pos() moves the bounds from the button's coordinates to the stepper's, where two
        // neighbours can be compared.
        const QRectF a = stepper.stepButton(i)->bounds().translated(stepper.stepButton(i)->pos());
        const QRectF b =
            stepper.stepButton(i + 1)->bounds().translated(stepper.stepButton(i + 1)->pos());
        EXPECT_EQ(b.left() - a.right(), 16) << i;
    }
    EXPECT_EQ(stepper.stepButton(0)->bounds().height(), 34); // 22 + 6 + 6 at md

    EXPECT_EQ(stepper.stepButton(2)->accessibleName(), "Target");

    M8WizardStepper empty;
    // A stepper that was never given steps has no button even at index 0, and takes no width.
    EXPECT_EQ(empty.stepButton(0), nullptr);
    EXPECT_EQ(empty.sizeHint().width(), 0);
}

TEST_F(M8WizardStepperTest, RendersTheCurrentBadgeInTheAccentWithAGlowAndDoneInGreen)
{
    M8WizardStepper stepper;
    stepper.setSteps(fourSteps);
    stepper.setCurrent(2);
    stepper.show();
    stepper.resize(stepper.sizeHint());
    const QImage image = test::rendered(stepper);
    const M8Theme::Palette &p = Theme::current().m8Palette();
    // In the picture, the stepper's overhang around it.
    const auto badgeAt = [&](int index, QPointF offset) {
        M8PressableButton *b = stepper.stepButton(index);
        // The badge is 22 high, so its top left corner lies 10 in from the button's left edge and
        // 11 above its centre line. Offsets count from that corner: {11, -3} is halfway across and
        // 3 above the top edge.
        const QRectF bounds = b->bounds().translated(b->pos());
        return test::pictured(stepper,
                              QPointF(bounds.left() + 10, bounds.center().y() - 11) + offset)
            .toPoint();
    };
    // {2, 2} falls on the badge's fill, inside the border and away from the digit in the middle.
    EXPECT_TRUE(test::isColour(image.pixelColor(badgeAt(2, {2, 2})), Theme::current().m8Accent()));
    EXPECT_GT(image.pixelColor(badgeAt(2, {11, -3})).alpha(), 0); // glow above the badge
    // {0, 11} is the left edge at half height, where the border runs straight.
    EXPECT_TRUE(test::isColour(image.pixelColor(badgeAt(0, {0, 11})), p.ok, 2)); // border
    EXPECT_TRUE(test::isColour(image.pixelColor(badgeAt(0, {2, 2})), p.bg2, 2));
    EXPECT_EQ(image.pixelColor(badgeAt(3, {11, -3})).alpha(), 0); // upcoming: no glow
    EXPECT_TRUE(test::anyPixel(image, QRect(badgeAt(0, {0, 0}), QSize(22, 22)), p.ok));
}

} // namespace
} // namespace quillo
