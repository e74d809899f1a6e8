/*
 * Exercises a titled card and the rack that lines cards up, by building real widgets, sizing them
 * from their own hints and reading back geometry, signals and rendered pixels. The card tests
 * follow the header row, where a switch can stand in for the title, and the content row beneath
 * it. The rack test then checks how cards share one height, where the chevrons fall between them,
 * and what happens to a card left out of a new list. Cards are shown before visibility is checked,
 * because Qt reports a child of a hidden parent as not visible.
 */
#include "design/components/M8ModuleCard.h"

#include "design/ControlTesting.h"
#include "design/Theme.h"
#include "design/ThemeFixture.h"
#include "design/components/M8LEDToggle.h"
#include "design/components/M8ModuleRack.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace quillo {
namespace {

using test::block;

class M8ModuleCardTest : public test::ThemeFixture
{
};

TEST_F(M8ModuleCardTest, TitleInCapitalsOrTheSwitchWithItsAltClickReset)
{
    M8ModuleCard card(QStringLiteral("Dither"));
    EXPECT_EQ(M8ModuleCard::displayedTitle(card.title()), "DITHER");
    card.addContent(block(40, 40));
    card.show();
    card.resize(card.sizeHint());
    EXPECT_TRUE(card.titleWidget()->isVisible());
    EXPECT_EQ(card.titleWidget()->pos(), QPoint(6, 6));

    M8LEDToggle *toggle = card.showSwitch(false, QStringLiteral("Adds noise"));
    // The switch takes the title as it was given; the capitals belong only to the displayed title.
    EXPECT_EQ(toggle->label(), "Dither");
    EXPECT_FALSE(toggle->isOn());
    int resets = 0;
    card.setOnReset([&] { ++resets; });
    EXPECT_FALSE(card.titleWidget()->isVisible());
    EXPECT_EQ(toggle->parent(), &card);

    // The switch writes its owner's value as usual …
    QSignalSpy toggled(toggle, &M8LEDToggle::toggled);
    const QPoint centre = toggle->bounds().center().toPoint();
    QTest::mouseClick(toggle, Qt::LeftButton, {}, centre);
    EXPECT_EQ(toggled.count(), 1);
    EXPECT_EQ(resets, 0);
    // … and an Alt-click resets once.
    test::mouse(*toggle, QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton,
                Qt::AltModifier);
    // On release the set of held buttons is already empty, hence NoButton. Press and release
    // together must count as one reset.
    test::mouse(*toggle, QEvent::MouseButtonRelease, centre, Qt::LeftButton, Qt::NoButton,
                Qt::AltModifier);
    EXPECT_EQ(resets, 1);

    card.setSwitch(nullptr);
    EXPECT_TRUE(card.titleWidget()->isVisible());
}

TEST_F(M8ModuleCardTest, AccessoryGoesRightAndContentStaysLeftWhicheverRowIsWider)
{
    M8ModuleCard wide(QStringLiteral("EQ"));
    QWidget *accessory = block(20, 12);
    wide.setAccessory(accessory);
    wide.addContent(block(100, 60));
    wide.addContent(block(30, 20));
    wide.show();
    // The width is the hint, 146, set by the content row; the height is forced to 200 to leave
    // spare room below the rows.
    wide.resize(wide.sizeHint().width(), 200);
    EXPECT_EQ(wide.width(), 6 + 100 + 4 + 30 + 6);
    // QRect::right() is left + width - 1, so the 1 gives the true edge: 140 in a card 146 wide.
    EXPECT_EQ(accessory->geometry().right() + 1, wide.width() - 6);
    EXPECT_EQ(wide.contents().at(0)->pos().x(), 6);
    EXPECT_EQ(wide.contents().at(1)->pos(), QPoint(6 + 100 + 4, wide.contents().at(0)->y()));
    // Rows stay at the top of a taller card, 4 apart.
    EXPECT_EQ(wide.contents().at(0)->y(), 6 + wide.titleWidget()->height() + 4);

    M8ModuleCard narrow(QStringLiteral("A rather long module title"));
    narrow.addContent(block(10, 10));
    narrow.show();
    narrow.resize(narrow.sizeHint());
    // Here the title is wider than the 10 wide block, so it sets the card's width.
    EXPECT_EQ(narrow.width(), 6 + narrow.titleWidget()->width() + 6);
    EXPECT_EQ(narrow.contents().at(0)->x(), 6);
}

TEST_F(M8ModuleCardTest, RendersGroundAndBorder)
{
    M8ModuleCard card(QStringLiteral("Dither"));
    card.addContent(block(60, 40));
    card.resize(card.sizeHint());
    const QImage image = test::rendered(card);
    const M8Theme::Palette &p = Theme::current().m8Palette();
    EXPECT_TRUE(test::isColour(image.pixelColor(card.width() / 2, 0), p.border1, 2));
    // Three pixels in from the left and bottom lies past the border but still within the 6 wide
    // padding, so no content covers the ground.
    EXPECT_TRUE(test::isColour(image.pixelColor(3, card.height() - 3), p.bg0, 2));
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0); // rounded corner
}

TEST_F(M8ModuleCardTest, RackSetsCardsSideBySideWithChevronsAllAsTallAsTheTallest)
{
    M8ModuleRack rack;
    QList<QWidget *> cards;
    // The tallest card is in the middle, so taking the height of the first or last one would fail.
    for (int height : {20, 80, 40}) {
        auto *card = new M8ModuleCard(QStringLiteral("M"));
        card->addContent(block(30, height));
        cards << card;
    }
    rack.setModules(cards);
    rack.show();
    rack.resize(rack.sizeHint());
    ASSERT_EQ(rack.separators().size(), 2);
    EXPECT_EQ(rack.height(), cards[1]->sizeHint().height());
    for (QWidget *card : cards)
        EXPECT_EQ(card->height(), rack.height());

    // card, 2, chevron (8 wide), 2, card …
    const QWidget *chevron = rack.separators().at(0);
    const QRect chevronBounds = chevron->geometry();
    EXPECT_EQ(chevronBounds.size(), QSize(8, 16));
    EXPECT_EQ(chevronBounds.left(), cards[0]->geometry().right() + 1 + 2);
    EXPECT_EQ(cards[1]->x(), chevronBounds.right() + 1 + 2);
    // QRectF keeps the half pixels that QRect::center() would round away.
    EXPECT_EQ(QRectF(chevronBounds).center().y(), rack.height() / 2.0);

    const QImage image = test::rendered(rack);
    EXPECT_TRUE(test::anyPixel(image, chevronBounds, Theme::current().m8Palette().ink3));

    // QPointer turns null once its widget is destroyed. It is read right after the call with no
    // event loop in between, so the rack must delete a dropped card within setModules, while
    // cards[0], passed in again, stays in use.
    QPointer<QWidget> dropped = cards[2];
    rack.setModules({cards[0]});
    EXPECT_TRUE(rack.separators().isEmpty());
    EXPECT_TRUE(dropped.isNull());
    rack.setModules({});
    EXPECT_TRUE(rack.modules().isEmpty());
    EXPECT_EQ(rack.sizeHint().width(), 0);
}

} // namespace
} // namespace quillo
