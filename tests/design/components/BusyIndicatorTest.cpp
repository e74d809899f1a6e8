/*
 * Checks that the indicator spins just while it is visible and motion is allowed, following both
 * conditions as they change.
 */
#include "design/components/BusyIndicator.h"

#include "design/ReduceMotion.h"
#include "design/ThemeFixture.h"

#include <gtest/gtest.h>

namespace quillo {
namespace {

class BusyIndicatorTest : public test::ThemeFixture
{
};

TEST_F(BusyIndicatorTest, TurnsOnlyWhileShownAndMotionIsAllowed)
{
    BusyIndicator indicator;
    EXPECT_EQ(indicator.sizeHint(), QSize(16, 16));
    EXPECT_FALSE(indicator.isSpinning()); // not shown yet

    indicator.show();
    EXPECT_TRUE(indicator.isSpinning());

    // The override acts on an indicator that is already showing, without hiding and showing it
    // again.
    overrideReduceMotion(true);
    EXPECT_FALSE(indicator.isSpinning());

    overrideReduceMotion(false);
    EXPECT_TRUE(indicator.isSpinning());

    indicator.hide();
    EXPECT_FALSE(indicator.isSpinning());
}

} // namespace
} // namespace quillo
