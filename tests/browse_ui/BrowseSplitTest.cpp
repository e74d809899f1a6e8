#include "browse/BrowseSessionViewModel.h"
#include "browse/ui/BrowseDetailPane.h"
#include "browse/ui/BrowseSidebar.h"
#include "browse/ui/BrowseView.h"
#include "design/Theme.h"

#include "BrowseTabFixture.h"
#include <gtest/gtest.h>

namespace quillo {
namespace browsesplit {
namespace {

// base = 2 × 18 + 100 + 12 + 40 = 188; a nine-character badge takes 18 + ceil(9 × 6.9) + 10
// = 91; every column: 188 + 62 + 72 + 82 = 404; with the badge 495, so the wide sidebar needs
// 495 + 542 = 1037.
BrowseListMetrics::Measured sampleMeasured(double sidebarRowWidth = 197)
{
    BrowseListMetrics metrics;
    metrics.nameMinimum = 100;
    metrics.kind = 50;
    metrics.size = 60;
    metrics.modified = 70;
    metrics.badgeCharacter = 6.9;
    return {metrics, sidebarRowWidth};
}

constexpr BrowseColumns kAll{true, true, true};
constexpr BrowseColumns kSizeAndModified{false, true, true};
constexpr BrowseColumns kSizeOnly{false, true, false};
constexpr BrowseColumns kNone{false, false, false};

TEST(BrowseSplitTest, SidebarListAndColumnsAtTheExactWidths)
{
    const struct {
        const char *name;
        double width;
        double sidebar;
        double list;
        BrowseColumns columns;
    } cases[] = {
        {"every column and a badge fit beside the wide sidebar", 1037, 240, 495, kAll},
        {"one point less narrows the sidebar", 1036, 196, 538, kAll},
        {"all three columns exactly", 902, 196, 404, kAll},
        {"kind goes first", 901, 196, 403, kSizeAndModified},
        {"size and modified exactly", 840, 196, 342, kSizeAndModified},
        {"then modified", 839, 196, 341, kSizeOnly},
        {"size exactly", 758, 196, 260, kSizeOnly},
        {"then size", 757, 196, 259, kNone},
        {"the bare row exactly", 686, 196, 188, kNone},
        {"narrower than the bare row: no lower bound", 600, 196, 102, kNone},
        {"narrower than the fixed columns", 300, 196, -198, kNone},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const BrowseSplit split = BrowseSplit::compute(c.width, sampleMeasured());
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
        {1036, 197, true},   // 196 < 197
        {1037, 197, false},  // 240
        {1036, 196, false},  // equal is wide enough
        {1037, 240.5, true}, // a large type scale
    };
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
    measured.metrics.badgeCharacter = 0;
    // 404 + 18 + 10 = 432 beside 542.
    EXPECT_EQ(BrowseSplit::compute(974, measured).sidebarWidth, 240);
    EXPECT_EQ(BrowseSplit::compute(973, measured).sidebarWidth, 196);
}

class BrowseViewSplitTest : public test::BrowseTabFixture
{
protected:
    BrowseViewSplitTest()
    {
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
        Theme::current().install(M8Theme::ColorScheme::dark, M8Theme::Accent::cyan,
                                 M8Theme::TypeMode::mono, M8Theme::TypeScale::md);
    }

    BrowseView view{rig.settings,      editStore, session,           *rig.backup,
                    *rig.versionTrash, rig.lock,  /*parent*/ nullptr};
    QList<M8Theme::Typography> seen;
};

TEST_F(BrowseViewSplitTest, AResizeLaysOutTheColumnsAndHandsTheSplitDown)
{
    view.resize(1037, 600);
    EXPECT_EQ(view.split(), BrowseSplit::compute(1037, sampleMeasured()));
    EXPECT_EQ(view.sidebar()->geometry(), QRect(0, 0, 240, 600));
    EXPECT_FALSE(view.sidebar()->isCompact());
    EXPECT_EQ(view.detailPane()->geometry(), QRect(241, 0, 796, 600));
    EXPECT_EQ(view.detailPane()->listLayout(), view.split().layout);

    view.resize(1036, 600);
    EXPECT_EQ(view.sidebar()->geometry(), QRect(0, 0, 196, 600));
    EXPECT_TRUE(view.sidebar()->isCompact());
    EXPECT_EQ(view.detailPane()->geometry(), QRect(197, 0, 839, 600));
    EXPECT_EQ(view.detailPane()->listLayout().width, 538);
}

TEST_F(BrowseViewSplitTest, ATypeScaleChangeMeasuresForTheNewTypographyAndSplitsAgain)
{
    view.resize(1037, 600);
    ASSERT_EQ(view.sidebar()->width(), 240);
    seen.clear();
    Theme::current().install(M8Theme::ColorScheme::dark, M8Theme::Accent::cyan,
                             M8Theme::TypeMode::mono, M8Theme::TypeScale::xl);
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.last().scale, M8Theme::TypeScale::xl);
    // 100 points more of name need a wider window for the wide sidebar.
    EXPECT_EQ(view.sidebar()->width(), 196);
    EXPECT_EQ(view.detailPane()->listLayout().metrics.nameMinimum, 200);
}

} // namespace
} // namespace browsesplit
} // namespace quillo
