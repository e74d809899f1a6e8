/*
 * Checks how a window width is divided between the sidebar and the list, and which list columns
 * remain. The plain tests call BrowseSplit::compute directly with fixed sample metrics, so the
 * expected widths can be worked out by hand. The fixture tests then put the same metrics into a
 * real BrowseView and check that resizing it, or changing the type scale, carries the computed
 * split to the sidebar and detail pane. Both groups share sampleMeasured, so a change to the
 * sample shifts the expected numbers throughout.
 */
#include "browse/BrowseSessionViewModel.h"
#include "browse/ui/BrowseDetailPane.h"
#include "browse/ui/BrowseSidebar.h"
#include "browse/ui/BrowseView.h"
#include "design/Theme.h"

#include "BrowseListSample.h"
#include "BrowseTabFixture.h"
#include <gtest/gtest.h>

namespace quillo {
namespace browsesplit {
namespace {

// base = 2 × 18 + 200 + 12 + 40 = 288; every column: 524; a nine-character badge takes
// 18 + ceil(9 × 6.5) + 10 = 87, so the wide sidebar needs 524 + 87 + 542 = 1153.
BrowseListMetrics::Measured sampleMeasured(double sidebarRowWidth = 197)
{
    return {BrowseListSample::metrics(), sidebarRowWidth};
}

// The flags stand for kind, size and modified, in that order. The four constants follow the order
// in which columns are given up: kind, then modified, then size.
constexpr BrowseColumns kAll{true, true, true};
constexpr BrowseColumns kSizeAndModified{false, true, true};
constexpr BrowseColumns kSizeOnly{false, true, false};
constexpr BrowseColumns kNone{false, false, false};

TEST(BrowseSplitTest, SidebarListAndColumnsAtTheExactWidths)
{
    // In each row, width minus sidebar minus list is 302, as in 1153 − 240 − 611. The list
    // thresholds differ by the width of the column dropped: 524 − 472 = 52 for kind, 472 − 370 =
    // 102 for modified and 370 − 288 = 82 for size.
    const struct {
        const char *name;
        double width;
        double sidebar;
        double list;
        BrowseColumns columns;
    } cases[] = {
        {"every column and a badge fit beside the wide sidebar", 1153, 240, 611, kAll},
        {"one point less narrows the sidebar", 1152, 196, 654, kAll},
        {"all three columns exactly", 1022, 196, 524, kAll},
        {"kind goes first", 1021, 196, 523, kSizeAndModified},
        {"size and modified exactly", 970, 196, 472, kSizeAndModified},
        {"then modified", 969, 196, 471, kSizeOnly},
        {"size exactly", 868, 196, 370, kSizeOnly},
        {"then size", 867, 196, 369, kNone},
        {"the bare row exactly", 786, 196, 288, kNone},
        {"narrower than the bare row: no lower bound", 700, 196, 202, kNone},
        {"narrower than the fixed columns", 300, 196, -198, kNone},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const BrowseSplit split = BrowseSplit::compute(c.width, sampleMeasured());
        // Exact comparison of doubles holds here because the sample widths are whole or half
        // numbers, which binary floating point represents without rounding.
        EXPECT_EQ(split.sidebarWidth, c.sidebar);
        EXPECT_EQ(split.listWidth, c.list);
        EXPECT_EQ(split.layout.width, c.list);
        EXPECT_EQ(split.layout.columns, c.columns);
        EXPECT_EQ(split.layout.metrics, sampleMeasured().metrics);
    }
}

TEST(BrowseSplitTest, CompactWhenTheSidebarIsNarrowerThanAVersionRow)
{
    const struct {
        double width;
        double rowWidth;
        bool compact;
    } cases[] = {
        {1152, 197, true},   // 196 < 197
        {1153, 197, false},  // 240
        {1152, 196, false},  // equal is wide enough
        {1153, 240.5, true}, // a large type scale
    };
    // Both numbers are traced because 1152 and 1153 each occur twice, so the width alone would not
    // identify a failing case.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        SCOPED_TRACE(c.rowWidth);
        EXPECT_EQ(BrowseSplit::compute(c.width, sampleMeasured(c.rowWidth)).compactSidebar,
                  c.compact);
    }
}

// A badge character that measured as nothing leaves no badge room, not a broken width.
TEST(BrowseSplitTest, UnmeasuredBadgeCharacterLeavesNoBadgeRoom)
{
    BrowseListMetrics::Measured measured = sampleMeasured();
    // With 0 per character the nine-character text adds nothing, and only the fixed 18 + 10 of the
    // badge remains. The wide sidebar therefore starts at 552 + 542 = 1094 instead of 1153.
    measured.metrics.badgeCharacter = 0;
    // 524 + 18 + 10 = 552 beside 542.
    EXPECT_EQ(BrowseSplit::compute(1094, measured).sidebarWidth, 240);
    EXPECT_EQ(BrowseSplit::compute(1093, measured).sidebarWidth, 196);
}

class BrowseViewSplitTest : public test::BrowseTabFixture
{
protected:
    BrowseViewSplitTest()
    {
        // Replacing the metrics source before the view is shown keeps the host's fonts out of the
        // expected geometry. The lambda also records each typography it is asked to measure.
        view.setMetricsSource([this](const M8Theme::Typography &typography) {
            seen << typography;
            BrowseListMetrics::Measured measured = sampleMeasured();
            // A larger scale measures wider names.
            if (typography.scale == M8Theme::TypeScale::xl)
                measured.metrics.nameMinimum += 100;
            return measured;
        });
        view.show();
    }
    ~BrowseViewSplitTest() override
    {
        // The theme is shared by the whole process, so a scale installed by one test would reach
        // the next. Restoring it here also covers a test that an ASSERT ended early. The members
        // still exist while this body runs, so the view can measure again.
        Theme::current().install(M8Theme::ColorScheme::dark, M8Theme::Accent::cyan,
                                 M8Theme::TypeMode::mono, M8Theme::TypeScale::md);
    }

    BrowseView view{rig.settings,      editStore, session,           *rig.cards,
                    *rig.versionTrash, rig.lock,  /*parent*/ nullptr};
    QList<M8Theme::Typography> seen;
};

TEST_F(BrowseViewSplitTest, AResizeLaysOutTheColumnsAndHandsTheSplitDown)
{
    view.resize(1153, 600);
    EXPECT_EQ(view.split(), BrowseSplit::compute(1153, sampleMeasured()));
    EXPECT_EQ(view.sidebar()->geometry(), QRect(0, 0, 240, 600));
    EXPECT_FALSE(view.sidebar()->isCompact());
    // The pane starts at 241 because one point separates it from the 240-point sidebar: 241 + 912
    // = 1153. Below, 197 + 955 = 1152 in the same way.
    EXPECT_EQ(view.detailPane()->geometry(), QRect(241, 0, 912, 600));
    EXPECT_EQ(view.detailPane()->listLayout(), view.split().layout);

    view.resize(1152, 600);
    EXPECT_EQ(view.sidebar()->geometry(), QRect(0, 0, 196, 600));
    EXPECT_TRUE(view.sidebar()->isCompact());
    EXPECT_EQ(view.detailPane()->geometry(), QRect(197, 0, 955, 600));
    EXPECT_EQ(view.detailPane()->listLayout().width, 654);
}

TEST_F(BrowseViewSplitTest, ATypeScaleChangeMeasuresForTheNewTypographyAndSplitsAgain)
{
    view.resize(1153, 600);
    ASSERT_EQ(view.sidebar()->width(), 240);
    // Drops what earlier layouts recorded, so that whatever is in the list afterwards was measured
    // because of the install.
    seen.clear();
    Theme::current().install(M8Theme::ColorScheme::dark, M8Theme::Accent::cyan,
                             M8Theme::TypeMode::mono, M8Theme::TypeScale::xl);
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.last().scale, M8Theme::TypeScale::xl);
    // 100 points more of name need a wider window for the wide sidebar.
    EXPECT_EQ(view.sidebar()->width(), 196);
    // The sample's name minimum of 200 plus the 100 added for xl shows that the new metrics
    // reached the list, not just the sidebar.
    EXPECT_EQ(view.detailPane()->listLayout().metrics.nameMinimum, 300);
}

} // namespace
} // namespace browsesplit
} // namespace quillo
