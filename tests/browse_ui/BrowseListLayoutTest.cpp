/*
 * Checks how list column widths are measured from fonts, how columns are dropped as the list
 * narrows, and how many badge characters fit in what remains. Most measuring tests pass in a
 * simple arithmetic width function, so expected values can be computed by hand, while the fitting
 * tests start from round sample metrics. The flow under test runs from a typography to metrics,
 * from metrics and a width to the shown columns, and from there to badge room and header titles.
 * One test uses the real fonts and therefore expects mostly lower bounds.
 */
#include "browse/ui/BrowseListLayout.h"

#include "design/Theme.h"

#include "BrowseListSample.h"
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quillo {
namespace {

using M8Theme::TypeMode;
using M8Theme::TypeScale;
using M8Theme::Typography;

// A font-free measure: every character is size × 0.6 wide (× 0.5 in the standard design), bold
// a little wider, plus the letter spacing.
double fakeWidth(const QString &text, const M8Theme::FontChoice &font, double letterSpacing)
{
    // A regular monospaced text of size 9 with letter spacing 1 takes 9 × 0.6 + 1 = 6.4 per
    // character, so "SCALE" measures 32.
    const double perChar = font.size *
                           (font.design == M8Theme::FontDesign::monospaced ? 0.6 : 0.5) *
                           (font.weight >= QFont::Bold ? 1.05 : 1.0);
    return double(text.size()) * (perChar + letterSpacing);
}

TEST(BrowseListLayoutTest, TypeModeChangesOnlyTheNameWidth)
{
    const BrowseListMetrics mono =
        BrowseListMetrics::measureColumns({TypeMode::mono, TypeScale::md}, fakeWidth);
    const BrowseListMetrics sans =
        BrowseListMetrics::measureColumns({TypeMode::sans, TypeScale::md}, fakeWidth);
    EXPECT_NE(mono.nameMinimum, sans.nameMinimum);
    // Copies the one differing field across, so the comparison of whole structs proves that the
    // other fields match.
    BrowseListMetrics sameName = sans;
    sameName.nameMinimum = mono.nameMinimum;
    EXPECT_EQ(sameName, mono);
    // 24 letters of 13 × 0.6, rounded up, plus the glyph and its gap.
    EXPECT_EQ(mono.nameMinimum, std::ceil(24 * 13 * 0.6) + 24);
    // Measured whole, then divided: fractional.
    EXPECT_DOUBLE_EQ(mono.badgeCharacter, std::ceil(100 * (9 * 0.6 * 1.05 + 0.5)) / 100);
}

TEST(BrowseListLayoutTest, ScaleChangesEveryMeasuredWidth)
{
    const BrowseListMetrics md =
        BrowseListMetrics::measureColumns({TypeMode::sans, TypeScale::md}, fakeWidth);
    const BrowseListMetrics xl =
        BrowseListMetrics::measureColumns({TypeMode::sans, TypeScale::xl}, fakeWidth);
    EXPECT_GT(xl.nameMinimum, md.nameMinimum);
    EXPECT_GT(xl.kind, md.kind);
    EXPECT_GT(xl.size, md.size);
    EXPECT_GT(xl.modified, md.modified);
    EXPECT_GT(xl.badgeCharacter, md.badgeCharacter);
    for (const BrowseListMetrics &m : {md, xl}) {
        // These four do not come from the font, so they stay the same at both scales.
        EXPECT_EQ(m.trailing, 40);
        EXPECT_EQ(m.spacing, 12);
        EXPECT_EQ(m.padding, 18);
        EXPECT_EQ(m.badgeChrome, 18);
    }
}

TEST(BrowseListLayoutTest, WidestSamplesSetTheColumns)
{
    // The zone is an argument because the modified samples are clock times, whose text depends on
    // it.
    const BrowseListMetrics m = BrowseListMetrics::measureColumns(
        {TypeMode::mono, TypeScale::md}, fakeWidth, QTimeZone("Europe/Berlin"));
    // "WWWWW" and "SCALE" are the longest labels: 5 × (9 × 0.6 + 1).
    EXPECT_EQ(m.kind, std::ceil(5 * (9 * 0.6 + 1)));
    // "8888 items" is the longest size text.
    EXPECT_EQ(m.size, std::ceil(10 * 11 * 0.6));
    // "today 21:58" (3,599 s and 7,200 s before the reference) and "yyyy-MM-dd" are 11 and 10
    // characters; the numeric date of the user's locale may be longer.
    EXPECT_GE(m.modified, std::ceil(11 * 11 * 0.6));
}

TEST(BrowseListLayoutTest, CacheMeasuresEachTypographyOnce)
{
    // Counts single text measurements, whereas measureCount() counts typographies. A cache hit
    // must leave both unchanged.
    int calls = 0;
    BrowseListMetricsCache cache(
        [&calls](const QString &t, const M8Theme::FontChoice &f, double k) {
            ++calls;
            return fakeWidth(t, f, k);
        });
    const Typography sansXL{TypeMode::sans, TypeScale::xl};
    EXPECT_EQ(BrowseListMetricsCache::key(sansXL), "sans-xl");
    const BrowseListMetrics::Measured first = cache.measured(sansXL);
    EXPECT_EQ(cache.size(), 1);
    const int callsAfterFirst = calls;
    EXPECT_EQ(cache.measured(sansXL), first);
    EXPECT_EQ(calls, callsAfterFirst);
    EXPECT_EQ(cache.measureCount(), 1);
    // A second typography adds one measurement; asking for the first again adds none, so the count
    // ends at 2.
    cache.measured({TypeMode::mono, TypeScale::xl});
    cache.measured(sansXL);
    EXPECT_EQ(cache.measureCount(), 2);
    // Date "88-88 · 88:88" at 12 × 1.25 = 15, "LATEST" bold 9 × 1.25 = 11.5 tracked 1.
    EXPECT_EQ(first.sidebarRowWidth,
              std::ceil(13 * 15 * 0.6) + 81 + std::ceil(6 * (11.5 * 0.6 * 1.05 + 1)));
}

TEST(BrowseListLayoutTest, ColumnFitDropsKindThenModifiedThenSize)
{
    const BrowseListMetrics m = BrowseListSample::metrics();
    // Name, both paddings, one spacing and the trailing slot make 288 points, the part that stays
    // at any width. Each shown column adds its width and one spacing, which brings all three to
    // 524.
    const double base = 200 + 2 * 18 + 12 + 40;
    const double all = base + 3 * 12 + 40 + 70 + 90;
    EXPECT_EQ(m.rowWidth(BrowseColumns{}), all);
    struct Row {
        const char *name;
        double width;
        double allowance;
        BrowseColumns expected;
    };
    // Columns are listed as kind, size, modified. Size and modified together need 288 + 24 + 160 =
    // 472, size alone 370, and a width equal to the need still fits. Below 288 there is nothing
    // left to drop, so the result is simply no columns.
    const Row rows[] = {
        {"exactly all", all, 0, {true, true, true}},
        {"wide", 5000, 0, {true, true, true}},
        {"just under all", all - 0.5, 0, {false, true, true}},
        {"exactly size and modified", base + 24 + 160, 0, {false, true, true}},
        {"size only", base + 12 + 70, 0, {false, true, false}},
        {"base", base, 0, {false, false, false}},
        {"below base", 10, 0, {false, false, false}},
        {"allowance pushes out kind", all, 1, {false, true, true}},
        {"allowance fits", all + 100, 100, {true, true, true}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The allowance is taken off the width first: 524 with an allowance of 1 leaves 523, too
        // little for the kind column.
        EXPECT_EQ(m.fitColumns(row.width, row.allowance), row.expected);
    }
}

TEST(BrowseListLayoutTest, BadgeRoom)
{
    struct Row {
        const char *name;
        double width;
        BrowseColumns columns;
        double badgeCharacter;
        int expected;
    };
    // Trailing slot, its spacing, name, both paddings, then the three columns with 12 points of
    // spacing included in each.
    const double fixedAll = 40 + 12 + 200 + 36 + 52 + 82 + 102; // 524
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    // In the first case 617 − 524 − 28 leaves 65 points, or 10 characters; 64.9 rounds down to 9.
    // Without the kind column 65 + 52 = 117 points hold 18. A negative rest gives 0, and so must
    // NaN or infinity, because converting such a value to int is undefined.
    const Row rows[] = {
        {"room for 10", fixedAll + 10 + 18 + 65, {}, 6.5, 10},
        {"truncated", fixedAll + 10 + 18 + 64.9, {}, 6.5, 9},
        {"none left", fixedAll, {}, 6.5, 0},
        // A hidden column gives its width and spacing to the badge.
        {"kind hidden", fixedAll + 10 + 18 + 65, {false, true, true}, 6.5, 18},
        // The fault: a font that measured nothing must not divide by zero.
        {"zero character", 2000, {}, 0, 0},
        {"negative character", 2000, {}, -1, 0},
        {"NaN character", 2000, {}, nan, 0},
        {"NaN width", nan, {}, 6.5, 0},
        {"infinite width", inf, {}, 6.5, 0},
        {"infinite character", 2000, {}, inf, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        BrowseListLayout layout{BrowseListSample::metrics(), row.width, row.columns};
        layout.metrics.badgeCharacter = row.badgeCharacter;
        EXPECT_EQ(layout.badgeRoom(), row.expected);
    }
}

TEST(BrowseListLayoutTest, FittedForBadgesKeepsRoomForNineCharacters)
{
    // ceil(9 × 6.5) + 18 + 10 = 87 points beside the sample rows' 524 with every column.
    const double all = 524;
    // Each step takes off one column with its spacing: 472 without kind, 370 without modified, 288
    // without size. Adding 87 to such a sum gives the narrowest width that keeps those columns.
    const double sizeAndModified = 524 - 52;
    const double sizeOnly = sizeAndModified - 102;
    const double base = sizeOnly - 82;
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char *name;
        double width;
        double badgeCharacter;
        BrowseColumns expected;
    } rows[] = {
        {"room for all", all + 87, 6.5, {true, true, true}},
        {"kind goes first", all + 86.5, 6.5, {false, true, true}},
        {"exactly size and modified", sizeAndModified + 87, 6.5, {false, true, true}},
        {"then modified", sizeAndModified + 86, 6.5, {false, true, false}},
        {"then size", sizeOnly + 86, 6.5, {false, false, false}},
        {"too narrow for the badge alone", base + 50, 6.5, {false, false, false}},
        {"the nine characters round up", all + 28 + 58.5, 6.5, {false, true, true}},
        // A font that measured nothing leaves the chrome and the gap.
        {"no character width", all + 28, 0, {true, true, true}},
        {"NaN character width", all + 28, nan, {true, true, true}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        BrowseListLayout layout{BrowseListSample::metrics(), row.width, BrowseColumns{}};
        layout.metrics.badgeCharacter = row.badgeCharacter;
        const BrowseListLayout fitted = layout.fittedForBadges();
        EXPECT_EQ(fitted.columns, row.expected);
        // NaN does not equal itself, so comparing the metrics would fail in that case even though
        // they were left alone.
        if (!std::isnan(row.badgeCharacter)) {
            EXPECT_EQ(fitted.metrics, layout.metrics);
        }
        EXPECT_EQ(fitted.width, layout.width);
    }
}

TEST(BrowseListLayoutTest, EqualityTakesEveryField)
{
    const BrowseListLayout a{BrowseListSample::metrics(), 900, {}};
    BrowseListLayout b = a;
    EXPECT_EQ(a, b);
    // Changes a value inside the nested metrics and later one inside the nested columns, resetting
    // b in between so that each difference is tested alone.
    b.metrics.badgeChrome = 19;
    EXPECT_NE(a, b);
    b = a;
    b.columns.size = false;
    EXPECT_NE(a, b);
}

TEST(BrowseListLayoutTest, RealFontsMeasureUsableWidths)
{
    const BrowseListMetrics m = BrowseListMetrics::measureColumns(Typography{});
    // 24 points are there even without any text, so a larger value shows that the font really
    // measured something.
    EXPECT_GT(m.nameMinimum, 24);
    EXPECT_GT(m.kind, 0);
    EXPECT_GT(m.size, 0);
    EXPECT_GT(m.modified, 0);
    EXPECT_GT(m.badgeCharacter, 0);
    const BrowseListLayout &fallback = BrowseListLayout::defaultLayout();
    EXPECT_EQ(fallback.width, 1058);
    EXPECT_EQ(fallback.metrics, m);
    EXPECT_EQ(fallback.columns, m.fitColumns(1058));
}

TEST(BrowseListLayoutTest, HeadersFollowTheShownColumns)
{
    BrowseColumnHeaders headers(QStringLiteral("edited"));
    BrowseListLayout layout{BrowseListSample::metrics(), 900, {}};
    headers.setList(layout);
    EXPECT_EQ(headers.shownTitles(), QStringList({"NAME", "KIND", "SIZE", "EDITED"}));
    layout.columns = {false, false, false};
    headers.setList(layout);
    EXPECT_EQ(headers.shownTitles(), QStringList({"NAME"}));
    layout.columns = {false, true, true};
    headers.setList(layout);
    // The new title must show without another setList() call, and it is upper-cased like the one
    // given to the constructor.
    headers.setModifiedTitle(QStringLiteral("Added"));
    EXPECT_EQ(headers.shownTitles(), QStringList({"NAME", "SIZE", "ADDED"}));
}

} // namespace
} // namespace quillo
