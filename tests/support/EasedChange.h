#pragma once

#include "design/AnimatedValue.h"
#include "design/ReduceMotion.h"

#include <QAbstractAnimation>

#include <gtest/gtest.h>

namespace quillo::test {

// Checks the change of `value` from `from` to `to` that the caller has just started, with the
// animation's own time in the test's hands: with motion it runs `durationMs` along the ease-out,
// stands at the curve's middle value half-way and rests at `to` at the end; while the desktop
// asks for reduced motion it is at `to` already, with nothing running.
inline void expectEasedChange(AnimatedValue &value, double from, double to,
                              int durationMs = AnimatedValue::kEaseOutMs)
{
    if (reduceMotion()) {
        EXPECT_EQ(value.value(), to) << "at once";
        EXPECT_FALSE(value.isRunning());
        return;
    }
    ASSERT_TRUE(value.isRunning()) << "eases";
    QVariantAnimation &animation = value.animation();
    EXPECT_EQ(animation.duration(), durationMs);
    EXPECT_EQ(value.value(), from) << "from where it stood";
    const int half = durationMs / 2;
    animation.setCurrentTime(half);
    const double middle =
        AnimatedValue::easeOut().valueForProgress(double(half) / double(durationMs));
    EXPECT_NEAR(value.value(), from + (to - from) * middle, 1e-9) << "half-way";
    animation.setCurrentTime(durationMs);
    EXPECT_EQ(value.value(), to) << "at the end";
    EXPECT_NE(animation.state(), QAbstractAnimation::Running);
}

} // namespace quillo::test
