/*
 * Checks a toggle's look at given points of its slide, its reaction to clicks, the space key and
 * setOn(), and its rendered pixels. One number, the on amount from 0 to 1, drives both the knob's
 * place and the colours. A click flips the state at once and lets that amount follow by animation,
 * whereas setOn() moves both together without a signal.
 */
#include "design/components/M8Toggle.h"

#include "design/Theme.h"
#include "design/ThemeFixture.h"
#include "support/QtWarnings.h"

#include <QSignalSpy>
#include <QTest>

#include "ControlTesting.h"
#include <gtest/gtest.h>

namespace quillo {
namespace {

class M8ToggleTest : public test::ThemeFixture
{
};

TEST_F(M8ToggleTest, LookSlidesTheKnobAndTurnsTheColoursWithTheOnAmount)
{
    const M8Theme::Palette &p = M8Theme::Palette::dark();
    const QColor accent(255, 0, 128);
    // An origin away from (0, 0) exposes geometry that forgets to add the position of the bounds.
    const QRectF bounds(10, 20, 34, 18);

    const M8Toggle::Look off = M8Toggle::look(bounds, 0.0, p, accent);
    EXPECT_EQ(off.track, bounds);
    EXPECT_EQ(off.trackRadius, 4);
    EXPECT_EQ(off.knob, QRectF(12, 22, 14, 14)); // 2 from the leading end, top and bottom
    EXPECT_EQ(off.knobRadius, 2);
    EXPECT_EQ(off.trackFill, p.bg3);
    EXPECT_EQ(off.trackBorder, p.border0);
    EXPECT_EQ(off.knobFill, p.ink1);
    EXPECT_EQ(off.glowStrength, 0.0);

    const M8Toggle::Look on = M8Toggle::look(bounds, 1.0, p, accent);
    EXPECT_EQ(on.knob, QRectF(28, 22, 14, 14)); // 2 from the trailing end
    // rgba() compares 8 bits per channel, so small rounding differences from mixing colours do not
    // count.
    EXPECT_EQ(on.trackFill.rgba(), accent.rgba());
    EXPECT_EQ(on.trackBorder.rgba(), accent.rgba());
    EXPECT_EQ(on.knobFill.rgba(), QColor(Qt::black).rgba());
    EXPECT_EQ(on.glow.rgb(), accent.rgb());
    // The glow has the accent's colour at a quarter of its opacity; the tolerance leaves room for
    // the rounding of alpha.
    EXPECT_NEAR(on.glow.alphaF(), 0.25, 0.01);
    EXPECT_EQ(on.glowStrength, 1.0);

    // Half way through the slide: half way along, colours between.
    const M8Toggle::Look half = M8Toggle::look(bounds, 0.5, p, accent);
    // The knob travels 34 − 14 − 2 × 2 = 16, from 12 to 28, so half way is 12 + 8 = 20.
    EXPECT_EQ(half.knob.left(), 20);
    EXPECT_NEAR(half.trackFill.redF(), (p.bg3.redF() + accent.redF()) / 2, 0.01);

    // A larger area centres the track.
    EXPECT_EQ(M8Toggle::look(QRectF(0, 0, 44, 28), 0, p, accent).track, QRectF(5, 5, 34, 18));
}

TEST_F(M8ToggleTest, EachClickFlipsOnceAndSlidesForAFifteenthOfASecond)
{
    M8Toggle toggle;
    toggle.resize(toggle.sizeHint());
    EXPECT_EQ(toggle.sizeHint(), QSize(34, 18));
    QSignalSpy toggled(&toggle, &M8Toggle::toggled);
    const QPoint centre = toggle.bounds().center().toPoint();

    QTest::mouseClick(&toggle, Qt::LeftButton, {}, centre);
    EXPECT_TRUE(toggle.isOn());
    EXPECT_TRUE(toggle.onAnimation().isRunning());
    EXPECT_EQ(toggle.onAnimation().animation().duration(), 150);
    // The state is already on, but the slide has only just begun, so the knob has not moved yet.
    EXPECT_EQ(toggle.onAmount(), 0.0);

    // A second click before the slide ends goes back from where the knob is.
    QTest::mouseClick(&toggle, Qt::LeftButton, {}, centre);
    EXPECT_FALSE(toggle.isOn());
    // Ends the second slide, whose target is off. The amount must settle at 0 and not at the first
    // slide's 1.
    toggle.onAnimation().finish();
    EXPECT_EQ(toggle.onAmount(), 0.0);
    ASSERT_EQ(toggled.count(), 2);
    EXPECT_TRUE(toggled.at(0).at(0).toBool());
    EXPECT_FALSE(toggled.at(1).at(0).toBool());

    // The owner's value jumps into place and is not reported back.
    toggle.setOn(true);
    EXPECT_EQ(toggle.onAmount(), 1.0);
    EXPECT_FALSE(toggle.onAnimation().isRunning());
    EXPECT_EQ(toggled.count(), 2);

    // Disabled: clicks do nothing.
    toggle.setEnabled(false);
    {
        // QTest warns when a click goes to a disabled widget. The block ends the guard's life
        // straight after that click.
        const test::ExpectedQtWarnings ignored(test::ExpectedQtWarnings::ignoredClick());
        QTest::mouseClick(&toggle, Qt::LeftButton, {}, centre);
    }
    EXPECT_TRUE(toggle.isOn());
    EXPECT_EQ(toggled.count(), 2);
}

TEST_F(M8ToggleTest, SpaceFlipsItWhenFocused)
{
    M8Toggle toggle;
    QSignalSpy toggled(&toggle, &M8Toggle::toggled);
    // Key presses act on the toggle only while it has focus, so the test stops here if focus
    // cannot be had.
    ASSERT_TRUE(test::showFocused(toggle));
    QTest::keyClick(&toggle, Qt::Key_Space);
    EXPECT_TRUE(toggle.isOn());
    EXPECT_EQ(toggled.count(), 1);
}

TEST_F(M8ToggleTest, RendersTrackAndKnobInTheirColours)
{
    M8Toggle toggle;
    toggle.resize(toggle.sizeHint());
    const Theme &t = Theme::current();
    // The picture reaches beyond the toggle, because the glow and the focus ring lie outside its
    // bounds. at() takes coordinates relative to the track's corner and shifts them into the
    // picture, which is why negative ones are valid.
    const QPointF origin = test::pictured(toggle).topLeft();
    const auto at = [&](double x, double y) { return (origin + QPointF(x, y)).toPoint(); };

    QImage image = test::rendered(toggle);
    // The knob spans x = 2 to 16 when off and 18 to 32 when on, so the points 9 and 27 swap their
    // roles after the change.
    EXPECT_EQ(image.pixelColor(at(9, 9)).rgb(), t.m8Palette().ink1.rgb()); // knob, leading
    EXPECT_EQ(image.pixelColor(at(27, 9)).rgb(), t.m8Palette().bg3.rgb()); // track
    EXPECT_EQ(image.pixelColor(at(-4, 9)).alpha(), 0);                     // no glow when off

    toggle.setOn(true);
    image = test::rendered(toggle);
    EXPECT_EQ(image.pixelColor(at(27, 9)).rgb(), QColor(Qt::black).rgb()); // knob, trailing
    EXPECT_EQ(image.pixelColor(at(9, 9)).rgb(), t.m8Accent().rgb());       // lit track
    EXPECT_GT(image.pixelColor(at(-4, 9)).alpha(), 0);                     // the glow

    // Turned off first, because the glow would otherwise colour this point too. With the toggle
    // off, accent colour just outside the track can come from the focus alone.
    toggle.setOn(false);
    EXPECT_EQ(test::rendered(toggle).pixelColor(at(-1.5, 9)).alpha(), 0);
    ASSERT_TRUE(test::showFocused(toggle));
    EXPECT_EQ(test::rendered(toggle).pixelColor(at(-1.5, 9)).rgb(), t.m8Accent().rgb());
}

} // namespace
} // namespace quillo
