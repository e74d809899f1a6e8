/*
 * Tests a strip of arrow-shaped tabs that interlock, each with a point on the right and all but
 * the first with a notch on the left. The outline and the spacing are checked as plain geometry,
 * then the colours for the selected, hovered and disabled looks. The widget tests share a four-tab
 * fixture with one disabled tab and choose tabs by click, arrow key and accessibility action,
 * comparing the selection after each. The hit test goes by a tab's shape rather than its
 * rectangle, because neighbouring rectangles overlap.
 */
#include "design/components/M8FlowTabs.h"

#include "design/Theme.h"
#include "design/ThemeFixture.h"
#include "design/components/M8FlowArrowShape.h"

#include <QAccessible>
#include <QSignalSpy>
#include <QTest>

#include "ControlTesting.h"
#include <gtest/gtest.h>

namespace quillo {
namespace {

// Reads the path's elements in order. That gives the corners only because the outlines are
// straight lines; a curve would add its control points.
QList<QPointF> corners(const QPainterPath &path)
{
    QList<QPointF> points;
    for (int i = 0; i < path.elementCount(); ++i)
        points.append(path.elementAt(i));
    return points;
}

TEST(M8FlowArrowShapeTest, OutlineCornersPlainNotchedAndInset)
{
    const QRectF rect(0, 0, 100, 32);
    struct Case {
        M8FlowArrowShape shape;
        QList<QPointF> points; // closing back to the first
    };
    // For a 100 × 32 rectangle with a point of 8, the straight sides end at 92 and the point is at
    // 100, half way down. An inset of 0.5 pulls the outer edges in, but the notch moves right with
    // the left edge, from 8 to 8.5.
    const Case cases[] = {
        {{8, false, 0}, {{0, 0}, {92, 0}, {100, 16}, {92, 32}, {0, 32}, {0, 0}}},
        {{8, true, 0}, {{0, 0}, {92, 0}, {100, 16}, {92, 32}, {0, 32}, {8, 16}, {0, 0}}},
        {M8FlowArrowShape{8, false, 0}.insetBy(0.5),
         {{0.5, 0.5}, {91.5, 0.5}, {99.5, 16}, {91.5, 31.5}, {0.5, 31.5}, {0.5, 0.5}}},
        {{8, true, 0.5},
         {{0.5, 0.5}, {91.5, 0.5}, {99.5, 16}, {91.5, 31.5}, {0.5, 31.5}, {8.5, 16}, {0.5, 0.5}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.shape.notched << c.shape.inset);
        EXPECT_EQ(corners(c.shape.path(rect)), c.points);
    }
    EXPECT_EQ(M8FlowArrowShape({8, true, 1}).insetBy(0.5), (M8FlowArrowShape{8, true, 1.5}));
}

TEST(M8FlowTabsGeometryTest, TabsOverlapSixWithParallelEdgesTwoApart)
{
    // The first tab adds 12 left and 20 right of its text; later ones add 20 on both sides. So 40
    // gives 72, the next starts at 72 - 6 = 66 and is 30 + 40 = 70 wide, and the last ends at 130
    // + 60 = 190.
    const M8FlowTabs::Layout layout = M8FlowTabs::layout({40, 30, 20});
    EXPECT_EQ(layout.tabs, (QList<QRectF>{{0, 0, 72, 32}, {66, 0, 70, 32}, {130, 0, 60, 32}}));
    EXPECT_EQ(layout.size, QSizeF(190, 32));
    EXPECT_EQ(M8FlowTabs::layout({40}).size, QSizeF(72, 32)); // 12 left, 20 right
    EXPECT_EQ(M8FlowTabs::layout({}).size, QSizeF(0, 32));

    // The point of the first tab and the notch of the second never share a point.
    const QPainterPath first = M8FlowTabs::shape(0).path(layout.tabs[0]);
    const QPainterPath second = M8FlowTabs::shape(1).path(layout.tabs[1]);
    EXPECT_FALSE(M8FlowTabs::shape(0).notched);
    EXPECT_TRUE(M8FlowTabs::shape(1).notched);
    EXPECT_TRUE(first.intersected(second).boundingRect().isEmpty());
    for (const double y : {1.0, 8.0, 16.0, 24.0, 31.0}) {
        // The first point runs from x 64 at the top to 72 at half height; at y 8 the edge is at
        // 68. The notch of the second tab starts from 66 with the same slant, so it is 2 further
        // right at each height: 0.2 past the edge is in the gap, 2.2 is in the second tab.
        const double tip = 64 + 8 * (1 - std::abs(y - 16) / 16); // first tab's edge
        EXPECT_TRUE(first.contains(QPointF(tip - 0.2, y))) << y;
        EXPECT_FALSE(second.contains(QPointF(tip + 0.2, y))) << y;
        EXPECT_TRUE(second.contains(QPointF(tip + 2.2, y))) << y;
    }

    const M8Theme::Palette &p = M8Theme::Palette::dark();
    const QColor accent(184, 255, 58);
    // The hover amount is 1 in all three looks, which shows that selection and the disabled state
    // win over hover.
    const auto selected = M8FlowTabs::tabLook(true, 1, false, p, accent);
    EXPECT_EQ(selected.fill, accent);
    EXPECT_EQ(selected.border.alpha(), 0);
    EXPECT_EQ(selected.foreground, QColor(Qt::black));
    EXPECT_TRUE(selected.glow);
    const auto hovered = M8FlowTabs::tabLook(false, 1, false, p, accent);
    EXPECT_EQ(hovered.fill.rgb(), p.bg3.rgb());
    EXPECT_EQ(hovered.border, p.border0);
    EXPECT_EQ(hovered.foreground, p.ink1);
    const auto disabled = M8FlowTabs::tabLook(false, 1, true, p, accent);
    EXPECT_EQ(disabled.fill.rgb(), p.bg2.rgb());
    EXPECT_EQ(disabled.opacity, 0.4);
    EXPECT_FALSE(disabled.glow);
}

class M8FlowTabsTest : public test::ThemeFixture
{
protected:
    void SetUp() override
    {
        ThemeFixture::SetUp();
        tabs.setOptions({{QStringLiteral("wave"), QStringLiteral("Wave"), {}, false},
                         {QStringLiteral("trim"), QStringLiteral("Trim"), {}, false},
                         {QStringLiteral("fx"), QStringLiteral("Effects"), {}, true},
                         {QStringLiteral("out"), QStringLiteral("Output"), {}, false}});
        tabs.setSelection(QStringLiteral("wave"));
        tabs.resize(tabs.sizeHint());
    }

    QPoint centreOf(int index) { return tabs.optionRect(index).center().toPoint(); }

    M8FlowTabs tabs;
};

TEST_F(M8FlowTabsTest, ClicksInsideATabsShapeChooseIt)
{
    QSignalSpy activated(&tabs, &M8FlowTabs::activated);
    QSignalSpy changed(&tabs, &M8FlowTabs::selectionChanged);

    QTest::mouseClick(&tabs, Qt::LeftButton, {}, centreOf(1));
    EXPECT_EQ(tabs.selection(), QVariant(QStringLiteral("trim")));
    EXPECT_TRUE(tabs.isSelected(1));
    EXPECT_FALSE(tabs.isSelected(0));
    QTest::mouseClick(&tabs, Qt::LeftButton, {}, centreOf(1));
    // Both clicks are reported as activated, but the second one on the same tab changes nothing.
    EXPECT_EQ(activated.count(), 2);
    EXPECT_EQ(changed.count(), 1);

    // Beside the first tab's point, in the second tab's notch: neither tab. The first tab's
    // point reaches 6 into the second's rectangle, the notch 8, 2 apart.
    const QPointF second = tabs.optionRect(1).topLeft();
    // At 4 down, the first tab's edge is level with the second's left side and the notch is 2 in,
    // so 1 in falls between them.
    EXPECT_EQ(tabs.optionAt(second + QPointF(1, 4)), -1);
    EXPECT_EQ(tabs.optionAt(second + QPointF(5, 16)), 0);
    EXPECT_EQ(tabs.optionAt(second + QPointF(7, 16)), -1);
    EXPECT_EQ(tabs.optionAt(second + QPointF(9, 16)), 1);

    // Disabled tabs take no clicks and no hover.
    QTest::mouseClick(&tabs, Qt::LeftButton, {}, centreOf(2));
    EXPECT_EQ(activated.count(), 2);
    test::hoverMove(tabs, centreOf(2));
    EXPECT_FALSE(tabs.optionHover(2).isHovering());
    test::hoverMove(tabs, centreOf(3));
    EXPECT_TRUE(tabs.optionHover(3).isHovering());
    test::hoverLeave(tabs);
    EXPECT_FALSE(tabs.optionHover(3).isHovering());
}

TEST_F(M8FlowTabsTest, ArrowKeysSkipDisabledTabs)
{
    ASSERT_TRUE(test::showFocused(tabs));
    QTest::keyClick(&tabs, Qt::Key_Right);
    QTest::keyClick(&tabs, Qt::Key_Right);
    // Two presses go from wave past the disabled fx to out; one back skips it again.
    EXPECT_EQ(tabs.selection(), QVariant(QStringLiteral("out")));
    QTest::keyClick(&tabs, Qt::Key_Left);
    EXPECT_EQ(tabs.selection(), QVariant(QStringLiteral("trim")));
}

TEST_F(M8FlowTabsTest, TabsAreAccessibleWithTheSelectedStateAndAPressAction)
{
    QAccessibleInterface *row = QAccessible::queryAccessibleInterface(&tabs);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->role(), QAccessible::PageTabList);
    ASSERT_EQ(row->childCount(), 4);
    QAccessibleInterface *wave = row->child(0);
    EXPECT_EQ(wave->role(), QAccessible::PageTab);
    EXPECT_EQ(wave->text(QAccessible::Name), QStringLiteral("Wave"));
    EXPECT_TRUE(wave->state().selected);
    EXPECT_FALSE(row->child(1)->state().selected);
    EXPECT_EQ(row->indexOfChild(row->child(3)), 3);

    QAccessibleInterface *effects = row->child(2);
    EXPECT_TRUE(effects->state().disabled);
    EXPECT_TRUE(effects->actionInterface()->actionNames().isEmpty());
    effects->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(tabs.selection(), QVariant(QStringLiteral("wave")));

    row->child(3)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(tabs.selection(), QVariant(QStringLiteral("out")));
    EXPECT_TRUE(row->child(3)->state().selected);
    // wave was fetched before the change, so its state has to be read live and not stored.
    EXPECT_FALSE(wave->state().selected);
}

TEST_F(M8FlowTabsTest, RendersSelectedFillWithoutBorderAndOthersWithIt)
{
    const Theme &t = Theme::current();
    const QImage image = test::rendered(tabs);
    // At a point of the widget.
    const auto colourAt = [&](QPointF point) {
        return image.pixelColor(test::pictured(tabs, point).toPoint());
    };
    const QRectF first = tabs.optionRect(0);
    // 14 in from the right clears the 8 of the point, so the samples lie on the straight top edge.
    const QRectF last = tabs.optionRect(3);
    // Selected: accent up to the top edge.
    EXPECT_EQ(colourAt(first.topLeft() + QPointF(4, 0)).rgb(), t.m8Accent().rgb());
    EXPECT_EQ(colourAt(first.topLeft() + QPointF(4, 4)).rgb(), t.m8Accent().rgb());
    // Unselected: the border on the edge, bg2 inside.
    EXPECT_EQ(colourAt(last.topRight() + QPointF(-14, 0)).rgb(), t.m8Palette().border0.rgb());
    EXPECT_EQ(colourAt(last.topRight() + QPointF(-14, 4)).rgb(), t.m8Palette().bg2.rgb());
    // The selected tab glows beyond its edge; the others do not.
    EXPECT_GT(colourAt(first.topLeft() + QPointF(4, -2)).alpha(), 0);
    EXPECT_EQ(colourAt(last.topRight() + QPointF(-14, -2)).alpha(), 0);

    // Focused by Tab: a ring around the whole strip.
    const QPointF leftEdge(first.left() - 1.5, first.center().y());
    // This image was taken before the strip had focus; the ring needs a new rendering below.
    EXPECT_LT(colourAt(leftEdge).alpha(), 128); // at most the selection's glow
    ASSERT_TRUE(test::showFocused(tabs));
    EXPECT_EQ(test::rendered(tabs).pixelColor(test::pictured(tabs, leftEdge).toPoint()).rgb(),
              t.m8Accent().rgb());
}

} // namespace
} // namespace quillo
