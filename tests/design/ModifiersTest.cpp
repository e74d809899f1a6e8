/*
 * Checks the motion helpers: AnimatedValue with its eased moves and endless swing, the pulse with
 * its opacity and glow, and the decision whether motion should be reduced. The tests do not wait
 * for real time; they set an animation's clock by hand or call finish(). overrideReduceMotion()
 * stands in for the desktop's setting, and it also acts on moves that are already running.
 */
#include "design/AnimatedValue.h"
#include "design/M8PulseModifier.h"
#include "design/ReduceMotion.h"
#include "design/ThemeFixture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace quillo {
namespace {

class MotionTest : public test::ThemeFixture
{
};

TEST_F(MotionTest, AnimatedValueEasesOutAndFinishesAtItsTarget)
{
    AnimatedValue value(0.0);
    QSignalSpy changed(&value, &AnimatedValue::valueChanged);
    value.animateTo(1.0);
    EXPECT_TRUE(value.isRunning());
    EXPECT_EQ(value.animation().duration(), AnimatedValue::kEaseOutMs);
    // Sets the clock by hand, so the value does not depend on how fast the test runs.
    value.animation().setCurrentTime(75);
    // An ease-out has covered most of the way at half time.
    EXPECT_GT(value.value(), 0.6);
    EXPECT_LT(value.value(), 1.0);
    value.finish();
    EXPECT_EQ(value.value(), 1.0);
    EXPECT_FALSE(value.isRunning());
    EXPECT_GT(changed.count(), 1);

    value.animateTo(0.0, 0); // no duration: a jump
    EXPECT_EQ(value.value(), 0.0);
    EXPECT_FALSE(value.isRunning());
}

TEST_F(MotionTest, SwingGoesThereAndBackForeverUnlessMotionIsReduced)
{
    AnimatedValue value(0.0);
    ASSERT_TRUE(value.swing(1.0, 0.0, 600));
    // In Qt a loop count of -1 means that the animation repeats without end.
    EXPECT_EQ(value.animation().loopCount(), -1);
    // A round is 600 ms out and 600 ms back. So 600 is the far end, 1500 is 300 ms into the second
    // round, and 2399 is the last millisecond before the third round begins.
    value.animation().setCurrentTime(600);
    EXPECT_DOUBLE_EQ(value.value(), 1.0);
    value.animation().setCurrentTime(1200 + 300); // second round, half way out
    EXPECT_NEAR(value.value(), 0.5, 1e-6);
    value.animation().setCurrentTime(2400 - 1);
    EXPECT_NEAR(value.value(), 0.0, 1e-3);

    overrideReduceMotion(true);
    AnimatedValue calm(0.4);
    // With reduced motion swing() reports false and sets up no loop. The value settles on the
    // second argument, the near end of the swing, here moving from 0.4 to 0.0.
    EXPECT_FALSE(calm.swing(1.0, 0.0, 600));
    EXPECT_EQ(calm.animation().loopCount(), 1);
    calm.finish();
    EXPECT_EQ(calm.value(), 0.0);
}

// easeTo() eases, but jumps while the desktop asks for reduced motion, and a move it began
// jumps to its end when the desktop starts asking; animateTo() leaves its own moves alone.
TEST_F(MotionTest, EaseToJumpsWhileMotionIsReduced)
{
    AnimatedValue eased(0.0);
    AnimatedValue plain(0.0);
    eased.easeTo(1.0);
    plain.animateTo(1.0);
    ASSERT_TRUE(eased.isRunning());
    eased.animation().setCurrentTime(30);
    // A value above 0 proves that the move was under way, so the jump checked below really cuts
    // into a running animation.
    const double partway = eased.value();
    EXPECT_GT(partway, 0.0);

    overrideReduceMotion(true);
    // No call on the value lies between the override and this check; the change of setting alone
    // ends the eased move.
    EXPECT_FALSE(eased.isRunning());
    EXPECT_EQ(eased.value(), 1.0);
    EXPECT_TRUE(plain.isRunning());

    eased.easeTo(0.0);
    EXPECT_FALSE(eased.isRunning());
    EXPECT_EQ(eased.value(), 0.0);

    // Motion allowed again: eased moves run as before.
    overrideReduceMotion(false);
    eased.easeTo(1.0, 120);
    EXPECT_TRUE(eased.isRunning());
    EXPECT_EQ(eased.animation().duration(), 120);
}

TEST(M8PulseLookTest, OpacityAndGlowPerState)
{
    using Look = M8PulseModifier::Look;
    struct Case {
        bool active, reduce, dimmed;
        Look look;
    };
    // An inactive pulse is at full opacity without glow, whatever the other flags say. An active
    // one glows at full opacity, except when it is dimmed and motion is allowed: that row gives
    // 0.35 without glow.
    const Case cases[] = {
        {false, false, false, {1.0, false}}, {false, false, true, {1.0, false}},
        {false, true, true, {1.0, false}},   {true, true, false, {1.0, true}},
        {true, true, true, {1.0, true}},     {true, false, false, {1.0, true}},
        {true, false, true, {0.35, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.active << c.reduce << c.dimmed);
        EXPECT_EQ(M8PulseModifier::look(c.active, c.reduce, c.dimmed), c.look);
    }
}

TEST_F(MotionTest, PulseBreathesWhileActiveAndReturnsToFullWithoutGlow)
{
    M8PulseModifier pulse;
    QSignalSpy changed(&pulse, &M8PulseModifier::changed);
    pulse.setActive(true);
    EXPECT_TRUE(pulse.isSwinging());
    // The swing starts from its bright end, so opacity and glow are full before any time has
    // passed.
    EXPECT_EQ(pulse.opacity(), 1.0);
    EXPECT_EQ(pulse.glowStrength(), 1.0);

    pulse.setActive(false);
    EXPECT_FALSE(pulse.isSwinging());
    // Skips whatever is left of the way back, so the resting values can be read at once.
    pulse.finish();
    EXPECT_EQ(pulse.opacity(), 1.0);
    EXPECT_EQ(pulse.glowStrength(), 0.0);
    EXPECT_GT(changed.count(), 0);
}

TEST_F(MotionTest, PulseWithReducedMotionHoldsFullOpacityAndASteadyGlow)
{
    // Set before setActive(), so the pulse finds motion already reduced and never starts to swing.
    overrideReduceMotion(true);
    M8PulseModifier pulse;
    pulse.setActive(true);
    EXPECT_FALSE(pulse.isSwinging());
    pulse.finish();
    EXPECT_EQ(pulse.opacity(), 1.0);
    EXPECT_EQ(pulse.glowStrength(), 1.0);
}

TEST(ReduceMotionTest, DecidesFromThePortalValues)
{
    struct Case {
        QVariant reducedMotion;
        QVariant enableAnimations;
        bool reduce;
    };
    // An empty QVariant means that the setting is absent. The first setting decides whenever it is
    // present: 1 reduces motion and 0 does not, even with animations switched off. If it is
    // absent, an explicit false in the second reduces motion; with neither set, or with a string
    // in place of the bool, motion stays on.
    const Case cases[] = {
        {QVariant(1u), QVariant(true), true},
        {QVariant(0u), QVariant(false), false}, // the appearance setting wins
        {QVariant(), QVariant(false), true},
        {QVariant(), QVariant(true), false},
        {QVariant(), QVariant(), false},
        {QVariant(), QVariant(QStringLiteral("no")), false},
    };
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(index++);
        EXPECT_EQ(reduceMotionFromPortal(c.reducedMotion, c.enableAnimations), c.reduce);
    }
}

} // namespace
} // namespace quillo
