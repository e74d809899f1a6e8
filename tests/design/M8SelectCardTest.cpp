/*
 * Checks a card that wraps one content widget and can be marked as selected: its colours, the
 * placement of the content, its clicks and its painted pixels. The colours come from a static
 * function tested without a widget, and the last test looks for the same colours in a rendered
 * card. Points are taken from the card's bounds, since a selected card also paints a shadow beyond
 * them.
 */
#include "design/components/M8SelectCard.h"

#include "design/Theme.h"
#include "design/ThemeFixture.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include "ControlTesting.h"
#include <gtest/gtest.h>

namespace quillo {
namespace {

using test::block;

class M8SelectCardTest : public test::ThemeFixture
{
};

TEST_F(M8SelectCardTest, SelectedCardIsRaisedOutlinedAndShadowedInTheAccent)
{
    const M8Theme::Palette &p = M8Theme::Palette::dark();
    const QColor accent(255, 0, 128);
    const M8SelectCard::Look idle = M8SelectCard::look(false, p, accent);
    EXPECT_EQ(idle.fill, p.bg1);
    EXPECT_EQ(idle.outline, p.border0);
    EXPECT_EQ(idle.shadow.alpha(), 0);
    const M8SelectCard::Look selected = M8SelectCard::look(true, p, accent);
    EXPECT_EQ(selected.fill, p.bg2);
    EXPECT_EQ(selected.outline, accent);
    // rgb() leaves out the alpha, so the hue is compared here and the strength of the shadow on
    // its own below.
    EXPECT_EQ(selected.shadow.rgb(), accent.rgb());
    EXPECT_NEAR(selected.shadow.alphaF(), 0.15, 0.01);
}

TEST_F(M8SelectCardTest, ContentSitsAtTheLeadingEdgeInsideThePaddingAcrossTheFullWidth)
{
    for (const int padding : {0, 12}) {
        QWidget *content = block(40, 20);
        M8SelectCard card(content, padding);
        // The padding counts on both sides: 40 by 20 with a padding of 12 gives 64 by 44.
        EXPECT_EQ(card.sizeHint(), QSize(40, 20) + 2 * QSize(padding, padding));
        // The card is made larger than its hint in both directions, to show that spare width stays
        // on the trailing side while spare height is shared above and below.
        card.resize(400, card.sizeHint().height() + 30);
        card.show();
        QApplication::processEvents();
        const QRectF b = card.bounds();
        EXPECT_EQ(content->geometry().left(), b.left() + padding) << padding;
        EXPECT_NEAR(content->geometry().center().y(), b.center().y(), 1) << padding;
    }
}

TEST_F(M8SelectCardTest, AClickAnywhereOnTheCardReportsItEvenWhenSelected)
{
    M8SelectCard card(block(40, 20), 12);
    card.resize(300, card.sizeHint().height());
    card.show();
    QSignalSpy clicked(&card, &M8SelectCard::clicked);
    const QRectF b = test::pictured(card);

    QTest::mouseClick(&card, Qt::LeftButton, {},
                      (b.topLeft() + QPointF(3, 3)).toPoint());          // padding
    // This press goes to the content widget, not to the card, and must still be reported by the
    // card.
    QTest::mouseClick(card.content(), Qt::LeftButton, {}, QPoint(5, 5)); // content
    card.setSelected(true);
    // Far right of the content, which is only 40 wide at the leading edge, so the empty part of
    // the card is tested too.
    QTest::mouseClick(&card, Qt::LeftButton, {}, (b.center() + QPointF(100, 0)).toPoint());
    EXPECT_EQ(clicked.count(), 3);
}

TEST_F(M8SelectCardTest, RendersFillOutlineAndShadowOnlyWhenSelected)
{
    M8SelectCard card(block(40, 20), 12);
    card.resize(200, card.sizeHint().height());
    const Theme &t = Theme::current();
    const QRectF b = test::pictured(card);
    const QPoint fill = (b.topRight() + QPointF(-10, 10)).toPoint();
    // Just inside the right edge, where the outline runs, and 20 down to stay clear of the corner.
    const QPoint edge(int(b.right()) - 1, int(b.top()) + 20);
    const QPoint outside = (b.topRight() + QPointF(3, 20)).toPoint();

    QImage image = test::rendered(card);
    EXPECT_TRUE(test::isColour(image.pixelColor(fill), t.m8Palette().bg1));
    EXPECT_TRUE(test::isColour(image.pixelColor(edge), t.m8Palette().border0));
    EXPECT_EQ(image.pixelColor(outside).alpha(), 0);

    card.setSelected(true);
    // An image is a snapshot, so the card has to be rendered again after the change.
    image = test::rendered(card);
    EXPECT_TRUE(test::isColour(image.pixelColor(fill), t.m8Palette().bg2));
    EXPECT_TRUE(test::isColour(image.pixelColor(edge), t.m8Accent()));
    EXPECT_GT(image.pixelColor(outside).alpha(), 0);
}

} // namespace
} // namespace quillo
