#include "design/components/M8MeterBallistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quillo::m8_meter_ballistics {
namespace {

using namespace std::chrono_literals;
using Channel = M8LevelMeterChannel;

const Clock::TimePoint t0{std::chrono::seconds(100)};

Clock::TimePoint at(double seconds)
{
    return t0 + std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(seconds));
}

std::vector<Channel> peaks(std::initializer_list<double> values)
{
    std::vector<Channel> out;
    for (double v : values)
        out.push_back({v, -60});
    return out;
}

TEST(M8MeterBallisticsTest, FirstPeaksStartHoldsOnlyFromTheFloorAndFallsAtTheFloor)
{
    M8MeterBallistics b;
    EXPECT_FALSE(b.hold(0));
    EXPECT_FALSE(b.fall(0));

    b.update(peaks({-47, -50}), t0);
    ASSERT_TRUE(b.hold(0));
    EXPECT_EQ(b.hold(0)->value, -47);
    EXPECT_EQ(b.hold(0)->at, t0);
    EXPECT_EQ(b.fall(0)->value, -47);
    EXPECT_FALSE(b.hold(1)); // below the floor: no hold
    ASSERT_TRUE(b.fall(1));
    EXPECT_EQ(b.fall(1)->value, -48);
    // Out-of-range lanes read as none.
    EXPECT_FALSE(b.hold(2));
    EXPECT_FALSE(b.fall(-1));
}

TEST(M8MeterBallisticsTest, HoldStaysASecondThenFallsAndGivesWayOnlyToLevelsAtOrAboveIt)
{
    const M8LevelHold hold{-6, t0};
    EXPECT_EQ(hold.shown(at(1.0)), -6);
    EXPECT_DOUBLE_EQ(hold.shown(at(1.5)), -16);
    EXPECT_DOUBLE_EQ(hold.shown(at(3.0)), -46);
    EXPECT_EQ(hold.shown(at(-5)), -6); // a clock that went back

    M8MeterBallistics b;
    b.update(peaks({-6}), t0);
    b.update(peaks({-20}), at(1.5));
    EXPECT_EQ(b.hold(0)->value, -6);
    EXPECT_EQ(b.hold(0)->at, t0);
    // A level equal to the shown one restarts the hold.
    b.update(peaks({-16}), at(1.5));
    EXPECT_EQ(b.hold(0)->value, -16);
    EXPECT_EQ(b.hold(0)->at, at(1.5));
}

TEST(M8MeterBallisticsTest, FallDecaysFromTheLastStoredValueAndIsRestampedOnEveryUpdate)
{
    M8MeterBallistics b;
    b.update(peaks({-6}), t0);
    b.update(peaks({-40}), at(0.85));
    EXPECT_NEAR(b.fall(0)->value, -6 - 20.0 / 1.7 * 0.85, 1e-9);
    EXPECT_NEAR(b.fall(0)->value, -16, 1e-9);
    EXPECT_EQ(b.fall(0)->at, at(0.85));

    // Integrated update by update: the next step decays from −16 at 0.85 s.
    b.update(peaks({-41}), at(1.7));
    EXPECT_NEAR(b.fall(0)->value, -26, 1e-9);
    // A louder peak lifts it at once; it never drops below the floor.
    b.update(peaks({-3}), at(1.8));
    EXPECT_EQ(b.fall(0)->value, -3);
    b.update(peaks({-90}), at(60));
    EXPECT_EQ(b.fall(0)->value, -48);
}

TEST(M8MeterBallisticsTest, UnchangedLevelsChangeNothingAndAClockGoingBackDoesNotRaiseTheFall)
{
    M8MeterBallistics b;
    b.update(peaks({-6, -12}), t0);
    b.update(peaks({-6, -12}), at(5)); // the same levels later: not re-stamped
    EXPECT_EQ(b.hold(0)->at, t0);
    EXPECT_EQ(b.fall(1)->at, t0);

    b.update(peaks({-30, -12}), at(-2));
    EXPECT_EQ(b.fall(0)->value, -6); // elapsed counts as 0
    EXPECT_EQ(b.hold(0)->value, -6); // not decayed: −6 is above −30
}

TEST(M8MeterBallisticsTest, NaNKeepsHoldsStoresANaNFallThatGivesWayToTheNextRealPeak)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    M8MeterBallistics b;
    b.update(peaks({nan}), t0);
    EXPECT_FALSE(b.hold(0));
    EXPECT_TRUE(std::isnan(b.fall(0)->value));

    // The same NaN again is a change (NaN is never equal), and still starts nothing.
    b.update(peaks({nan}), at(0.1));
    EXPECT_EQ(b.fall(0)->at, at(0.1));

    b.update(peaks({-10}), at(0.2));
    EXPECT_EQ(b.fall(0)->value, -10);
    EXPECT_EQ(b.hold(0)->value, -10);
    b.update(peaks({nan}), at(0.3));
    EXPECT_EQ(b.hold(0)->value, -10);
}

TEST(M8MeterBallisticsTest, EmptyListClearsOnlyTwoLanesAreTrackedAndALostLaneKeepsItsMarks)
{
    M8MeterBallistics b;
    b.update(peaks({-6, -6, -6}), t0);
    EXPECT_TRUE(b.hold(1));
    EXPECT_EQ(b.last().size(), 3u);

    b.update(peaks({-3}), at(0.5));
    EXPECT_EQ(b.hold(1)->at, t0); // lane 1 left as it was
    EXPECT_EQ(b.fall(1)->at, t0);

    b.update({}, at(1));
    EXPECT_FALSE(b.hold(0));
    EXPECT_FALSE(b.hold(1));
    EXPECT_FALSE(b.fall(0));
    EXPECT_FALSE(b.fall(1));
    EXPECT_TRUE(b.last().empty());
}

} // namespace
} // namespace quillo::m8_meter_ballistics
