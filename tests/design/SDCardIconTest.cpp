/*
 * Checks the SD card icon from its colour rule through its fixed outline to the painted result.
 * The shapes live in a design space of 88 by 104 units that the icon's scale multiplies; the
 * render test uses scale 1, so design coordinates serve directly as pixel offsets from the icon's
 * bounds. Several of the points it samples lie in the rectangles the geometry test pins down, so a
 * change to the shapes can affect both tests.
 */
#include "design/components/SDCardIcon.h"

#include "design/Theme.h"
#include "design/ThemeFixture.h"

#include "ControlTesting.h"
#include <gtest/gtest.h>

namespace quillo {
namespace {

using Signal = SDCardIcon::Signal;

class SDCardIconTest : public test::ThemeFixture
{
};

TEST_F(SDCardIconTest, LightColourFollowsTheSignalAndOtherwiseTheConnection)
{
    const M8Theme::Palette &p = M8Theme::Palette::dark();
    // A signal wins over the connection: ok while disconnected is still p.ok. Without a signal,
    // the connection alone picks p.ok or p.ink3.
    const std::tuple<std::optional<Signal>, bool, QColor> cases[] = {
        {Signal::ok, false, p.ok},        {Signal::changes, true, p.warn},
        {Signal::checking, true, p.ink2}, {Signal::off, true, p.ink3},
        {std::nullopt, true, p.ok},       {std::nullopt, false, p.ink3}};
    for (const auto &[signal, connected, colour] : cases)
        EXPECT_EQ(SDCardIcon::lightColour(signal, connected, p), colour);
}

TEST_F(SDCardIconTest, DesignSpaceGeometry)
{
    // The body ignores the rectangle it is asked for.
    const QPainterPath body = SDCardBodyShape::path();
    EXPECT_EQ(SDCardBodyShape::path(QRectF(0, 0, 10, 10)), body);
    EXPECT_EQ(body.boundingRect(), QRectF(1, 1, 86, 102));
    EXPECT_TRUE(body.contains(QPointF(44, 50)));
    EXPECT_FALSE(body.contains(QPointF(4, 4)));   // top-left cut
    EXPECT_FALSE(body.contains(QPointF(84, 4)));  // top-right cut
    EXPECT_TRUE(body.contains(QPointF(84, 100))); // inside the rounded corner
    // Within the bounding box, which ends at (87, 103), but cut off by the rounding.
    EXPECT_FALSE(body.contains(QPointF(86.8, 102.8)));

    const QVector<QRectF> contacts = SDCardIcon::contactRects();
    ASSERT_EQ(contacts.size(), 5);
    EXPECT_EQ(contacts.front(), QRectF(20, 8, 6, 14));
    EXPECT_EQ(contacts.back().right(), 74); // where the top-right cut begins
    // Centred across the 88 wide card: 33.5 + 21 / 2 = 44.
    EXPECT_EQ(SDCardIcon::runeRect(), QRectF(33.5, 61.5, 21, 21));
    EXPECT_EQ(SDCardIcon::runePixels().size(), 9);

    // The layout takes the scaled size.
    SDCardIcon icon(true, 0.5);
    EXPECT_EQ(icon.sizeHint(), QSize(44, 52));
    icon.setScale(1);
    EXPECT_EQ(icon.sizeHint(), QSize(88, 104));
}

TEST_F(SDCardIconTest, RendersBodyRuneAndTheLightOfTheSignal)
{
    SDCardIcon icon(true, 1.0);
    icon.resize(icon.sizeHint());
    const Theme &t = Theme::current();
    const M8Theme::Palette &p = t.m8Palette();
    const QPointF o = icon.bounds().topLeft();
    const auto at = [&](double x, double y) { return (o + QPointF(x, y)).toPoint(); };

    QImage image = test::rendered(icon);
    EXPECT_TRUE(test::isColour(image.pixelColor(at(44, 35)), p.bg2));            // body
    // The middle of the first contact: 20 + 6 / 2 and 8 + 14 / 2.
    EXPECT_TRUE(test::isColour(image.pixelColor(at(23, 15)), p.bgLCD));          // contact
    EXPECT_EQ(image.pixelColor(at(3, 3)).alpha(), 0);                            // cut corner
    EXPECT_TRUE(test::isColour(image.pixelColor(at(34.5, 62.5)), t.m8Accent())); // rune pixel 1
    EXPECT_TRUE(test::isColour(image.pixelColor(at(73, 55)), p.ok));             // light

    icon.setSignal(Signal::changes);
    EXPECT_TRUE(test::isColour(test::rendered(icon).pixelColor(at(73, 55)), p.warn));
}

} // namespace
} // namespace quillo
