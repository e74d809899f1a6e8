/*
 * Checks the power key from its wording to its pixels: which legend, action and hint each
 * connection state gives, the shape of the glyph, and how the live key paints and takes clicks.
 * The first two cases call plain functions and need no widget. The others share a fixture that
 * shows the key in a host widget, counts its presses and reads colours back from images. Lamp
 * colours are read only after its animation has been finished by hand.
 */
#include "remote/ui/M8MonitorPowerKey.h"

#include "design/Theme.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace quillo::test {
namespace {

using State = M8RemoteState::Kind;

TEST(M8MonitorPowerKeyTest, SpecForEveryState)
{
    // The same legend can carry different actions: CONNECT is unavailable without an M8 or while
    // it is in drive mode, but connects when ready or after a loss. A vanished port that is still
    // waited for offers DISCONNECT, since there is a wait to end, while a busy one offers another
    // try.
    const struct {
        M8RemoteState state;
        PowerKeySpec spec;
    } cases[] = {
        {M8RemoteState::disk({}),
         {"CONNECT", PowerKeyAction::unavailable, "The M8 is in USB drive mode"}},
        {M8RemoteState::lost(M8LostReason::portVanished),
         {"CONNECT", PowerKeyAction::connect, "Connect again"}},
        {M8RemoteState::of(State::noM8),
         {"CONNECT", PowerKeyAction::unavailable, "Connect the M8 by USB first"}},
        {M8RemoteState::of(State::ready),
         {"CONNECT", PowerKeyAction::connect, "Mirror the M8's screen"}},
        {M8RemoteState::of(State::connecting),
         {"CANCEL", PowerKeyAction::cancel, "Stop connecting"}},
        {M8RemoteState::of(State::live),
         {"DISCONNECT", PowerKeyAction::disconnect, "Stop mirroring the M8"}},
        {M8RemoteState::of(State::portBusy),
         {"RETRY", PowerKeyAction::connect, "Try the port again"}},
        {M8RemoteState::of(State::portGone),
         {"DISCONNECT", PowerKeyAction::disconnect, "Stop waiting for the M8 to come back"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.state.kind));
        EXPECT_EQ(powerKeySpec(c.state), c.spec);
    }
}

TEST(M8MonitorPowerKeyTest, GlyphIsAStemAndARingOpenAtTheTopSizedByWidth)
{
    const QPainterPath path = m8PowerGlyphPath(QRectF(10, 20, 16, 16));
    // The reads by index below need the stem's two points, the ring's starting point and at least
    // one more element.
    ASSERT_GE(path.elementCount(), 4);
    // The shape is laid out for a frame 16 wide: the stem stands at the middle, 10 + 8 = 18, and
    // runs from 1.5 to 7.5 below the frame's top at 20.
    EXPECT_EQ(QPointF(path.elementAt(0)), QPointF(18, 21.5));
    EXPECT_EQ(QPointF(path.elementAt(1)), QPointF(18, 27.5));
    const QPointF centre(18, 28.16);
    const double r = 5.5;
    // With y growing downwards, the ring runs from the upper right through the bottom to the upper
    // left, 278 degrees in all. The gap of 82 degrees is centred on straight up, where the stem
    // stands.
    const double a = -49 * M_PI / 180;
    const double b = 229 * M_PI / 180;
    const QPointF start(path.elementAt(2));
    EXPECT_NEAR(start.x(), centre.x() + r * std::cos(a), 1e-9);
    EXPECT_NEAR(start.y(), centre.y() + r * std::sin(a), 1e-9);
    const QPointF end = path.currentPosition();
    // Looser than at the start, because the arc is stored as cubic curves that only approximate a
    // circle.
    EXPECT_NEAR(end.x(), centre.x() + r * std::cos(b), 1e-4);
    EXPECT_NEAR(end.y(), centre.y() + r * std::sin(b), 1e-4);
    // The ring passes through its bottom; the open top has no point above the ends.
    const QRectF bounds = path.boundingRect();
    EXPECT_NEAR(bounds.bottom(), centre.y() + r, 1e-3);
    EXPECT_NEAR(bounds.left(), centre.x() - r, 1e-3);
    // The top of the bounds is the stem's: the ring's ends reach up only to about 28.16 - 5.5 *
    // 0.755 = 24.0.
    EXPECT_NEAR(bounds.top(), 21.5, 1e-9);
    // A taller frame changes nothing.
    EXPECT_EQ(m8PowerGlyphPath(QRectF(10, 20, 16, 40)), path);
    EXPECT_EQ(m8PowerGlyphPath(QRectF(0, 0, 32, 32)).boundingRect().height(),
              m8PowerGlyphPath(QRectF(0, 0, 16, 16)).boundingRect().height() * 2);
}

// Holds the host widget, the key inside it and the count of presses its action has reported.
class M8MonitorPowerKeyPaintTest : public testing::Test
{
protected:
    M8MonitorPowerKeyPaintTest()
    {
        host.resize(200, 60);
        // The host is the key's parent and deletes it, so the plain pointer below owns nothing.
        key = new M8MonitorPowerKey(&host);
        key->setLegend("CONNECT");
        key->setGeometry(10, 10, key->sizeHint().width(), 40);
        key->setAction([this] { ++presses; });
        host.show();
        QApplication::processEvents();
    }

    QImage shot() { return host.grab().toImage(); }
    // The lamp lies in the cap's overhang: its centre's colour as the overhang shows it.
    QColor lamp()
    {
        // The overhang is painted on its own into a transparent image. The shift by 20 leaves room
        // for what lies above and to the left of the cap's origin; the lamp's centre is at (37, 0)
        // in the cap's coordinates.
        QImage image(80, 80, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.translate(20, 20);
        key->cap().paintOverhang(painter);
        // Painting has to be over before the image is read.
        painter.end();
        return QColor(image.pixel(20 + 37, 20 + 0));
    }
    // Ink of the legend: how far its pixels are from the host's background, summed.
    int legendInk()
    {
        // The strip covers the key's 40 rows and starts 44 right of its left edge. Text drawn with
        // opacity a differs from the background by a times its full difference, so the sum scales
        // with the opacity.
        const QImage image = shot();
        const QColor background = host.palette().window().color();
        int sum = 0;
        for (int y = 10; y < 50; ++y)
            for (int x = 10 + 44; x < 10 + 44 + 90; ++x)
                sum += std::abs(qGreen(image.pixel(x, y)) - background.green());
        return sum;
    }

    QWidget host;
    M8MonitorPowerKey *key;
    int presses = 0;
};

TEST_F(M8MonitorPowerKeyPaintTest, LampShowsItsStateAndADisabledKeyDims)
{
    const Theme &theme = Theme::current();
    EXPECT_EQ(lamp().rgb(), theme.m8Palette().ink3.rgb());
    key->setLED(M8MonitorLED::on);
    // Jumps to the end of the lamp's fade; otherwise a colour on the way to the accent could be
    // read.
    key->cap().lamp().finish();
    EXPECT_EQ(lamp().rgb(), theme.m8Accent().rgb());

    const int enabledInk = legendInk();
    // Keeps the ratio below from dividing by zero, and shows that the strip really holds text.
    ASSERT_GT(enabledInk, 0);
    key->setEnabled(false);
    const int disabledInk = legendInk();
    EXPECT_NEAR(double(disabledInk) / enabledInk, 0.4, 0.05);
    // The lamp still shows its state (amber, unlike the bluish unlit ink), dimmed with the key.
    const QColor dimmed = lamp();
    EXPECT_NE(dimmed.rgb(), theme.m8Accent().rgb());
    EXPECT_GT(dimmed.red(), dimmed.blue() + 40);
}

TEST_F(M8MonitorPowerKeyPaintTest, TheCapsFaceSplitsHardBetweenItsTwoKeyColours)
{
    const M8Theme::Monitor &monitor = Theme::current().monitor();
    const QImage cap = key->cap().grab().toImage();
    // Both points share a column, one above and one below the middle. Exact equality allows no
    // gradient between the two colours at either point.
    EXPECT_EQ(QColor(cap.pixel(16, 6)).rgb(), monitor.keyHi.rgb());
    EXPECT_EQ(QColor(cap.pixel(16, 26)).rgb(), monitor.keyLo.rgb());
}

TEST_F(M8MonitorPowerKeyPaintTest, ClicksCountInsideTheCircleOfAnEnabledKey)
{
    M8MonitorPowerCap &cap = key->cap();
    QTest::mouseClick(&cap, Qt::LeftButton, {}, QPoint(16, 16));
    EXPECT_EQ(presses, 1);
    QTest::mouseClick(&cap, Qt::LeftButton, {}, QPoint(1, 1)); // corner, outside the circle
    EXPECT_EQ(presses, 1);
    key->setEnabled(false);
    // The same point counted as a press above, so only the disabled state can hold this one back.
    QTest::mouseClick(&cap, Qt::LeftButton, {}, QPoint(16, 16));
    EXPECT_EQ(presses, 1);
    // The spoken name is in mixed case although the legend is set in capitals, and it stays while
    // the key is disabled.
    EXPECT_EQ(cap.accessibleName(), "Connect");
}

} // namespace
} // namespace quillo::test
