/*
 * Checks the small value types the editor engine shares: equality of targets and spans, the fault
 * bit set, the progress feed and the conversion of seconds to frames. Each test builds its own
 * values, so nothing carries over from one to the next. The frame cases run through a table in
 * which a trace names the failing row.
 */
#include "audio/EditorEngineTypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace quillo {
namespace {

TEST(EditorEngineTypesTest, TargetsAndSpansCompareByCaseAndPayload)
{
    EXPECT_EQ(PlaybackTarget::sliceAt(2), PlaybackTarget::sliceAt(2));
    EXPECT_NE(PlaybackTarget::sliceAt(2), PlaybackTarget::sliceAt(3));
    EXPECT_NE(PlaybackTarget::sliceAt(2), PlaybackTarget::all());
    EXPECT_EQ(PlaybackTarget::all(), PlaybackTarget::all());

    // A span without a start is not the same as one starting at 0.0, so the optional itself takes
    // part in the comparison.
    EXPECT_NE(PlaybackSpan::all(), PlaybackSpan::all(0.0));
    EXPECT_EQ(PlaybackSpan::all(1.5), PlaybackSpan::all(1.5));
    EXPECT_EQ(PlaybackSpan::sliceSpan(1, 2), PlaybackSpan::sliceSpan(1, 2));
    EXPECT_NE(PlaybackSpan::sliceSpan(1, 2), PlaybackSpan::sliceSpan(1, 3));
    EXPECT_NE(PlaybackSpan::sliceSpan(0, 0), PlaybackSpan::all(0.0));
}

TEST(EditorEngineTypesTest, InsertFaultBitsCombine)
{
    InsertFault both = InsertFault::renderFailed;
    both.insert(InsertFault::invalidOutput);
    // 3 is both low bits set, so each fault has a bit of its own.
    EXPECT_EQ(both.rawValue(), 3);
    EXPECT_TRUE(both.contains(InsertFault::renderFailed));
    EXPECT_TRUE(both.contains(InsertFault::invalidOutput));
    EXPECT_FALSE(InsertFault::renderFailed.contains(InsertFault::invalidOutput));
    EXPECT_TRUE(InsertFault().isEmpty());
}

TEST(EditorEngineTypesTest, ProgressFeedIgnoresAnOlderClaim)
{
    RenderProgressFeed feed;
    std::vector<std::optional<double>> sent;
    feed.subscribe([&](std::optional<double> value) { sent.push_back(value); });

    const int a = feed.begin();
    const int b = feed.begin();
    // The second begin took the feed over, so a's report and finish change nothing: the value
    // stays at b's opening 0.0 and no subscriber hears of them.
    feed.report(0.5, a);
    feed.finish(a);
    EXPECT_EQ(feed.value(), std::optional<double>(0.0));
    feed.report(0.3, b);
    EXPECT_EQ(feed.value(), std::optional<double>(0.3));
    feed.finish(b);

    const std::vector<std::optional<double>> expected{0.0, 0.0, 0.3, std::nullopt};
    EXPECT_EQ(sent, expected);
    EXPECT_EQ(feed.value(), std::nullopt);
}

TEST(EditorEngineTypesTest, FrameRangeRoundsAndNeverEmpties)
{
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kHuge = 1e300;
    struct Case {
        const char *name;
        double start, end, rate;
        std::int64_t lower, upper;
    };
    // At 100 frames a second 0.015 s is 1.5 frames and rounds to 2. The upper bound ends at least
    // one frame after the lower, and a huge end stops at 2^62.
    const Case cases[] = {
        {"plain", 1.0, 2.0, 100, 100, 200},
        {"halves away from zero", 0.005, 0.015, 100, 1, 2},
        {"zero length covers one frame", 0.5, 0.5, 100, 50, 51},
        {"negative start from 0", -1.0, 0.1, 100, 0, 10},
        {"end before start", 2.0, 1.0, 100, 200, 201},
        {"NaN start", kNaN, 1.0, 100, 0, 100},
        {"NaN end", 1.0, kNaN, 100, 100, 101},
        {"huge end", 0.0, kHuge, 100, 0, std::int64_t{1} << 62},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto range = EngineFrames::frameRange(c.start, c.end, c.rate);
        EXPECT_EQ(range.lower, c.lower);
        EXPECT_EQ(range.upper, c.upper);
    }
}

} // namespace
} // namespace quillo
