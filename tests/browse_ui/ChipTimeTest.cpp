/*
 * Checks three plain functions behind a chip timeline: writing seconds as minutes, seconds and
 * tenths, reading such text back, and telling which part of a time range a pointer position hits.
 * Each test walks a table of inputs and expected results, with a trace naming the failing row. The
 * functions are called with values alone, so the rows share no state and their order does not
 * matter.
 */
#include "browse/ui/ChipTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quillo {
namespace {

TEST(ChipTimeTest, FormatsWholeMinutesSecondsAndTenthsRoundedDown)
{
    // Rounding goes down, so 75.25 s is 752 tenths and shows 1:15.2, and 59.95 never shows as a
    // full minute. Minutes have no hour to roll into: 3600 s is 60:00.0. Negative and NaN input
    // give zero. The largest signed 64-bit count, 9223372036854775807 tenths, is 15372286728091293
    // minutes with 7 tenths left over.
    const struct {
        double seconds;
        const char *text;
    } cases[] = {
        {0, "0:00.0"},
        {75.25, "1:15.2"},
        {0.99, "0:00.9"},
        {59.95, "0:59.9"},
        {3599.99, "59:59.9"},
        {3600, "60:00.0"},
        {6000, "100:00.0"},
        {-3, "0:00.0"},
        {std::nan(""), "0:00.0"},
        // Past a 64-bit count of tenths: the largest count.
        {std::numeric_limits<double>::infinity(), "15372286728091293:00.7"},
        {1e300, "15372286728091293:00.7"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(formatChipTime(c.seconds), QString::fromLatin1(c.text));
    }
}

// A time typed as it is shown; anything else is left to the knob's plain number.
TEST(ChipTimeTest, ReadsATimeTypedAsItIsShown)
{
    // The seconds part must be below 60 and both sides of the colon need a digit. Blanks around
    // the text, a comma as decimal sign and a bare trailing point are accepted: "12:00." is 12 ×
    // 60 = 720.
    const struct {
        const char *text;
        std::optional<double> seconds;
    } cases[] = {
        {"3:20", 200},
        {"3:20.0", 200},
        {" 3:20.5 ", 200.5},
        {"0:05", 5},
        {"0:5", 5},
        {"3:20,5", 200.5},
        {"12:00.", 720},
        {"100:00.0", 6000},
        {"200", std::nullopt},
        {"3:60", std::nullopt},
        {"3:", std::nullopt},
        {":20", std::nullopt},
        {"-1:20", std::nullopt},
        {"3:20 s", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseChipTime(QString::fromLatin1(c.text)), c.seconds);
    }
}

TEST(ChipTimeTest, TheNearerEdgeWithinSixPointsWinsThenTheBodyBetweenThem)
{
    using H = ChipRangeHandle;
    // The reach is inclusive: 106 is 6 from the start and hits it, 106.5 falls through to the
    // body. A tie goes to the end, as at 104 between 100 and 108, so coinciding edges give the end
    // on either side. With the end before the start there is no body between them.
    const struct {
        const char *name;
        double x;
        double startX;
        double endX;
        std::optional<ChipRangeHandle> hit;
    } cases[] = {
        {"on the start", 100, 100, 200, H::start},
        {"six right of the start", 106, 100, 200, H::start},
        {"six left of the start", 94, 100, 200, H::start},
        {"past the start's reach, inside", 106.5, 100, 200, H::body},
        {"past the start's reach, outside", 93.5, 100, 200, std::nullopt},
        {"six left of the end", 194, 100, 200, H::end},
        {"six right of the end", 206, 100, 200, H::end},
        {"past the end's reach", 207, 100, 200, std::nullopt},
        {"in the middle", 150, 100, 200, H::body},
        {"close edges, nearer the start", 103, 100, 108, H::start},
        {"close edges, midway", 104, 100, 108, H::end},
        {"close edges, nearer the end", 105, 100, 108, H::end},
        {"edges that coincide", 50, 50, 50, H::end},
        {"beside edges that coincide", 44, 50, 50, H::end},
        {"end before start, between", 150, 200, 100, std::nullopt},
        {"not a number", std::nan(""), 100, 200, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hitChipRange(c.x, c.startX, c.endX), c.hit);
    }
}

} // namespace
} // namespace quillo
