/*
 * Checks how wheel deltas turn into whole steps, first through a table of raw deltas and then
 * through real QWheelEvent objects. The accumulator keeps the unused fraction between calls, so
 * the order of events within a case is part of the case.
 */
#include "design/WheelAccumulator.h"

#include <QWheelEvent>

#include <gtest/gtest.h>

#include <vector>

namespace quillo {
namespace {

// One wheel event and the steps expected from that call alone, not a running total.
struct Event {
    QPoint angle;
    QPointF pixels;
    bool alt;
    int steps;
};

TEST(WheelAccumulatorTest, TurnsWheelEventsIntoWholeSteps)
{
    struct Case {
        const char *name;
        std::vector<Event> events;
    };
    // By the numbers: 30 + 30 + 30 + 45 = 135 gives one step and leaves 15, which 105 fills up to
    // 120. On reversal, 100 − 150 = −50 gives none, and −70 more makes −120, one step back. For
    // pixels, 5 + 5 = 10 gives one step and leaves 2; 20 more make 22, two steps.
    const Case cases[] = {
        {"a notched wheel moves one step per notch",
         {{{0, 120}, {}, false, 1}, {{0, -120}, {}, false, -1}, {{0, 240}, {}, false, 2}}},
        {"a high-resolution wheel adds its fractions up to whole notches",
         {{{0, 30}, {}, false, 0},
          {{0, 30}, {}, false, 0},
          {{0, 30}, {}, false, 0},
          {{0, 45}, {}, false, 1},
          {{0, 105}, {}, false, 1}}},
        {"fractions truncate toward zero and a reversal eats the remainder",
         {{{0, 100}, {}, false, 0}, {{0, -150}, {}, false, 0}, {{0, -70}, {}, false, -1}}},
        {"a touchpad moves one step per 8 pixels",
         {{{0, 15}, {0, 5}, false, 0}, {{0, 15}, {0, 5}, false, 1}, {{0, 60}, {0, 20}, false, 2}}},
        {"a horizontal wheel counts negated when there is no vertical delta",
         {{{120, 0}, {}, false, -1}, {{-120, 0}, {}, false, 1}}},
        {"with Alt a vertical wheel arrives as horizontal and keeps its sign",
         {{{120, 0}, {}, true, 1}, {{0, -120}, {}, true, -1}}},
        {"nothing gives nothing", {{{0, 0}, {}, false, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew per case so that no remainder leaks into the next.
        WheelAccumulator wheel;
        int index = 0;
        for (const Event &e : c.events) {
            SCOPED_TRACE(index++);
            EXPECT_EQ(wheel.steps(e.angle, e.pixels, e.alt), e.steps);
        }
    }
}

TEST(WheelAccumulatorTest, ReadsEventsAndForgetsFractionsOnReset)
{
    WheelAccumulator wheel;
    const auto event = [](QPoint angle, Qt::KeyboardModifiers modifiers) {
        return QWheelEvent(QPointF(5, 5), QPointF(5, 5), QPoint(), angle, Qt::NoButton, modifiers,
                           Qt::NoScrollPhase, false);
    };
    EXPECT_EQ(wheel.steps(event({0, 60}, Qt::NoModifier)), 0);
    wheel.reset();
    EXPECT_EQ(wheel.steps(event({0, 60}, Qt::NoModifier)), 0);
    // The 60 left from the previous event and this 60 make one notch; with Alt the horizontal
    // delta keeps its sign.
    EXPECT_EQ(wheel.steps(event({60, 0}, Qt::AltModifier)), 1);
}

} // namespace
} // namespace quillo
