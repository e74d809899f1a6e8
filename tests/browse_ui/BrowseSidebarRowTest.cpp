/*
 * Exercises the drawing of sidebar rows apart from the sidebar itself: entries are built by hand
 * and passed with a fixed rectangle to a BrowseSidebarRowDelegate, so no list view, model or
 * window takes part. The colours are first checked as plain values from browseSidebarRowLook, then
 * as pixels of an image painted by paintEntry. The remaining tests compare the rectangles that
 * layout returns with what hitsRow and tooltipAt answer for points inside them. Whether the pane
 * is active is state held by the delegate, while selection lies in the entry and hover is passed
 * with the call.
 */
#include "browse/ui/BrowseSidebarRow.h"

#include "design/Theme.h"
#include "design/components/Paint.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace quillo {
namespace sidebarrow {
namespace {

using Entry = BrowseSidebarEntry;
using Kind = BrowseSidebarEntry::Kind;

// Gives the tests a complete, valid row to start from; they then change the few fields they are
// about, such as the mark or the reachable flag.
Entry versionRow(bool selected, bool indented = true)
{
    Entry entry;
    entry.kind = Kind::version;
    entry.id = QStringLiteral("/b/M8/backup-2024-03-05-091500");
    entry.isRow = true;
    entry.indented = indented;
    entry.isSelected = selected;
    entry.lead = Entry::Lead::dot;
    entry.text = QStringLiteral("03-05 · 09:15");
    return entry;
}

class BrowseSidebarRowTest : public ::testing::Test
{
protected:
    // The lookup from index to entry can answer null here because the tests hand their entries
    // straight to the delegate and never paint through an index.
    BrowseSidebarRowDelegate delegate{[](const QModelIndex &) { return nullptr; }};
    const M8Theme::Palette &palette = Theme::current().m8Palette();
    const QColor accent = Theme::current().m8Accent();
    const QRect rect{0, 0, 240, 40};

    QImage render(const Entry &entry, bool hovering)
    {
        // A new QImage holds undefined pixels, so the transparent fill below is what lets an alpha
        // of 0 mean that nothing was painted there.
        QImage image(rect.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        delegate.paintEntry(painter, rect, entry, hovering);
        return image;
    }
};

TEST_F(BrowseSidebarRowTest, LookFollowsSelectionHoverAndPane)
{
    const QColor none(Qt::transparent);
    QColor glow = accent;
    // The glow is the accent at a tenth of full opacity.
    glow.setAlphaF(0.1F);
    QColor halfBg2 = palette.bg2;
    halfBg2.setAlphaF(palette.bg2.alphaF() / 2);
    struct Case {
        bool selected;
        // A hover level from 0 to 1: the false and true of the table convert to 0 and 1, and 0.5
        // is the middle of the fade.
        double hovering;
        bool active;
        BrowseSidebarRowLook expected;
    };
    const QList<Case> cases = {
        {false, false, true, {none, none, none}},
        {false, true, true, {palette.bg2, none, none}},
        {true, false, true, {palette.bg2, accent, glow}},
        {true, true, true, {palette.bg3, accent, glow}},
        // The list on the right has the keyboard.
        {true, false, false, {palette.bg2, palette.ink3, none}},
        {false, true, false, {palette.bg2, none, none}},
        // Half-way through the hover fade: the fill half there, or half-way to bg3.
        {false, 0.5, true, {halfBg2, none, none}},
        {true, 0.5, true, {Paint::mix(palette.bg2, palette.bg3, 0.5), accent, glow}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.selected << c.hovering << c.active);
        EXPECT_EQ(browseSidebarRowLook(palette, accent, c.selected, c.hovering, c.active),
                  c.expected);
    }
}

TEST_F(BrowseSidebarRowTest, PaintsBarBackgroundAndGlowOnlyWhileThePaneIsActive)
{
    // The bar runs down the button's leading edge, 4 points in from top and bottom.
    const int barX = static_cast<int>(BrowseSidebarRowDelegate::kMargin) + 1;
    // With the row 40 high this is y 20, half-way down the bar and clear of its shortened ends.
    const QPoint bar(barX, rect.height() / 2);
    // The point (120, 37) lies low in the button, so the pixel shows the fill and not the label's
    // letters.
    const QPoint fill(rect.width() / 2, rect.height() - 3);
    // At x 1 the point is left of the button, which starts at 4, so colour here can come from the
    // glow but not from the fill.
    const QPoint margin(1, rect.height() / 2);

    QImage active = render(versionRow(true), false);
    // QColor::rgb() reports full opacity whatever the alpha is, so these comparisons cover the
    // colour alone; the alpha is checked separately where it matters.
    EXPECT_EQ(active.pixelColor(bar).rgb(), accent.rgb());
    EXPECT_EQ(active.pixelColor(fill).rgb(), palette.bg2.rgb());
    EXPECT_GT(active.pixelColor(margin).alpha(), 0);

    // The delegate keeps this setting, so all the renders below are of an inactive pane. The
    // fixture makes a new delegate for each test, so it does not carry over.
    delegate.setPaneActive(false);
    QImage inactive = render(versionRow(true), false);
    EXPECT_EQ(inactive.pixelColor(bar).rgb(), palette.ink3.rgb());
    EXPECT_EQ(inactive.pixelColor(margin).alpha(), 0);
    EXPECT_EQ(render(versionRow(true), true).pixelColor(fill).rgb(), palette.bg3.rgb());

    // Unselected: nothing behind the row until the pointer is over it.
    EXPECT_EQ(render(versionRow(false), false).pixelColor(fill).alpha(), 0);
    EXPECT_EQ(render(versionRow(false), true).pixelColor(fill).rgb(), palette.bg2.rgb());
}

TEST_F(BrowseSidebarRowTest, IndentMovesOnlyTheContentAndMarginsAreNotClickable)
{
    const auto flat = delegate.layout(rect, versionRow(false, false));
    const auto indented = delegate.layout(rect, versionRow(false, true));
    EXPECT_DOUBLE_EQ(indented.content.left() - flat.content.left(), 20);
    EXPECT_EQ(indented.button, flat.button);
    EXPECT_DOUBLE_EQ(flat.button.left(), 4);
    // In the 240 wide row the button spans 4 to 236, which puts the click at 232 inside and those
    // at 2 and 238 outside.
    EXPECT_DOUBLE_EQ(flat.button.right(), rect.width() - 4);

    const Entry row = versionRow(false);
    // Past the end of the label still clicks; the 4-point margins do not.
    EXPECT_TRUE(delegate.hitsRow(rect, row, QPoint(rect.width() - 8, 20)));
    EXPECT_FALSE(delegate.hitsRow(rect, row, QPoint(2, 20)));
    EXPECT_FALSE(delegate.hitsRow(rect, row, QPoint(rect.width() - 2, 20)));

    Entry caption;
    caption.kind = Kind::backupSetsHeader;
    caption.text = QStringLiteral("Backup Sets");
    EXPECT_FALSE(delegate.hitsRow(rect, caption, QPoint(100, 20)));
}

TEST_F(BrowseSidebarRowTest, TooltipsOfMarksAndRow)
{
    Entry row = versionRow(false);
    row.mark = QStringLiteral("●2");
    row.markTooltip = QStringLiteral("2 staged edits from this rotation");
    row.latestDot = true;
    row.trailingTooltip = QStringLiteral("Latest version");
    row.tooltip = QStringLiteral("row");
    const auto parts = delegate.layout(rect, row);
    // The mark has to have a size first, or the centre used for its tooltip below would name no
    // real place.
    ASSERT_FALSE(parts.mark.isEmpty());
    EXPECT_GT(parts.mark.left(), parts.text.right());
    EXPECT_LT(parts.mark.right(), parts.trailing.left());
    EXPECT_EQ(delegate.tooltipAt(rect, row, parts.mark.center().toPoint()), row.markTooltip);
    EXPECT_EQ(delegate.tooltipAt(rect, row, parts.trailing.center().toPoint()),
              QStringLiteral("Latest version"));
    EXPECT_EQ(delegate.tooltipAt(rect, row, parts.text.center().toPoint()), QStringLiteral("row"));

    // A long text gives way to the mark and the trailing text, never overlapping them.
    row.text = QString(200, QLatin1Char('x'));
    // The latest mark changes from a dot to a written word, so the three parts now compete for the
    // width with a label of 200 letters.
    row.latestDot = false;
    row.trailing = QStringLiteral("LATEST");
    const auto tight = delegate.layout(rect, row);
    EXPECT_LE(tight.mark.right(), tight.trailing.left());
    EXPECT_LE(tight.text.right(), tight.mark.left());
}

TEST_F(BrowseSidebarRowTest, HeaderWithBadgeIsTallerAndUnreachableRowsAreDimmed)
{
    Entry header;
    header.kind = Kind::treeHeader;
    header.isRow = true;
    header.lead = Entry::Lead::disclosure;
    header.text = QStringLiteral("M8_1");
    // Measured before the badge is set on the same entry, so the badge is the one difference
    // between the two heights.
    const int plain = delegate.heightFor(header);
    header.badge = QStringLiteral("OTHER CARD");
    EXPECT_GT(delegate.heightFor(header), plain);
    EXPECT_GE(plain, 2 * static_cast<int>(BrowseSidebarRowDelegate::kPadding));

    Entry folder = versionRow(false);
    folder.kind = Kind::macFolder;
    folder.reachable = false;
    // The row is rendered hovered because an unselected row has no fill otherwise, and there would
    // be nothing to see dimmed.
    const QImage dim = render(folder, true);
    const QPoint fill(rect.width() / 2, rect.height() - 3);
    // Half of bg2's own alpha: an opaque bg2 should read about 0.5. The tolerance covers rounding
    // to 8-bit channels, whose steps are about 0.004.
    EXPECT_NEAR(dim.pixelColor(fill).alphaF(), 0.5 * palette.bg2.alphaF(), 0.01);
}

} // namespace
} // namespace sidebarrow
} // namespace quillo
