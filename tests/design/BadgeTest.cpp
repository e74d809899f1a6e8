/*
 * Checks the look of badges, status badges and pulsing dots at three levels: the static functions
 * that work out colours, fonts and sizes from plain arguments, the state of live widgets, and the
 * pixels of rendered widgets. Most expectations are tables of cases run through one loop, with a
 * trace or value naming the case that fails. The tests that touch the theme read their expected
 * colours from Theme::current(), the same shared theme the widgets draw with, so a test that
 * installs another accent must look the colours up again afterwards.
 */
#include "design/ThemeFixture.h"
#include "design/components/M8Badge.h"
#include "design/components/M8Dot.h"
#include "design/components/M8StatusBadge.h"

#include <QTest>

#include "ControlTesting.h"
#include <gtest/gtest.h>

namespace quillo {
namespace {

using M8Theme::Accent;
using M8Theme::TypeMode;
using M8Theme::TypeScale;

class BadgeTest : public test::ThemeFixture
{
};

// Takes the colour by value, so the palette entry passed in keeps its own alpha.
QColor at(QColor colour, double opacity)
{
    colour.setAlphaF(float(opacity));
    return colour;
}

TEST_F(BadgeTest, ToneColours)
{
    const M8Theme::Palette &p = Theme::current().m8Palette();
    // Two unlike colours, so a mix-up shows: the accent tone draws its fill and border from the
    // first and its text from the second.
    const QColor accent(255, 0, 128);
    const QColor accentText(20, 30, 40);
    struct Case {
        M8Tone tone;
        M8Badge::Colors colours;
    };
    const Case cases[] = {
        {M8Tone::neutral, {p.bg2, p.ink1, p.border0}},
        {M8Tone::ok, {at(p.ok, 0.15), p.ok, at(p.ok, 0.4)}},
        {M8Tone::warn, {at(p.warn, 0.15), p.warn, at(p.warn, 0.4)}},
        {M8Tone::err, {at(p.err, 0.15), p.err, at(p.err, 0.4)}},
        {M8Tone::accent, {at(accent, 0.18), accentText, at(accent, 0.5)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.tone));
        const M8Badge::Colors colours = M8Badge::colors(c.tone, p, accent, accentText);
        EXPECT_TRUE(test::isColour(colours.fill, c.colours.fill));
        EXPECT_TRUE(test::isColour(colours.text, c.colours.text));
        EXPECT_TRUE(test::isColour(colours.border, c.colours.border));
    }
    // A neutral badge is solid; every other tone is translucent.
    EXPECT_EQ(M8Badge::colors(M8Tone::neutral, p, accent, accentText).fill.alpha(), 255);
    EXPECT_EQ(M8Badge::colors(M8Tone::neutral, p, accent, accentText).border.alpha(), 255);
}

TEST_F(BadgeTest, TextCaseFontAndSize)
{
    // Upper-casing can lengthen the text: ß has no single capital here and becomes SS, so 8
    // characters are displayed as 9. Switching it off must bring back the text as given, so the
    // original has to be kept.
    M8Badge badge(QStringLiteral("edited ß"), M8Tone::accent);
    EXPECT_EQ(badge.displayedText(), QStringLiteral("EDITED SS"));
    badge.setUppercased(false);
    EXPECT_EQ(badge.displayedText(), QStringLiteral("edited ß"));
    EXPECT_NEAR(badge.badgeFont().letterSpacing(), 0.5, 1.0 / 64);

    struct Case {
        TypeMode mode;
        TypeScale scale;
        double size;
    };
    // The type mode doesn't reach the badge's font: sans still gives the bold monospaced design,
    // and the scale changes the size.
    for (const Case &c :
         {Case{TypeMode::mono, TypeScale::md, 9}, Case{TypeMode::sans, TypeScale::xs, 7.5},
          Case{TypeMode::sans, TypeScale::xl, 11.5}}) {
        EXPECT_EQ(M8Badge::fontChoice({c.mode, c.scale}),
                  (M8Theme::FontChoice{c.size, QFont::Bold, M8Theme::FontDesign::monospaced}));
    }

    // Padding 9 to the sides and 3 above and below: an empty badge is 18 wide.
    M8Badge empty;
    EXPECT_EQ(empty.sizeHint().width(), 18);
    const QFontMetricsF metrics(empty.badgeFont());
    // The height is rounded up after the padding is added, so a font 11.2 high gives 17.2 and then
    // 18.
    EXPECT_EQ(empty.sizeHint().height(), int(std::ceil(metrics.height() + 6)));
}

TEST_F(BadgeTest, RendersToneAndFollowsTheAccent)
{
    M8Badge badge(QStringLiteral("x"), M8Tone::accent);
    badge.resize(badge.sizeHint());
    // Three pixels in lies within the side padding of 9, clear of the letter, so the fill is read
    // unmixed; x = 0 lies on the border.
    const QPoint fillPoint(3, badge.height() / 2);
    const QPoint edgePoint(0, badge.height() / 2);
    // Translucent pixels lose precision when read back: a wider tolerance.
    QImage image = test::rendered(badge);
    EXPECT_TRUE(
        test::isColour(image.pixelColor(fillPoint), at(Theme::current().m8Accent(), 0.18), 8));

    // The badge itself is told nothing here: the next rendering has to pick up the new accent from
    // the theme.
    Theme::current().install(std::nullopt, Accent::cyan, TypeMode::mono, TypeScale::md);
    image = test::rendered(badge);
    EXPECT_TRUE(
        test::isColour(image.pixelColor(fillPoint), at(Theme::current().m8Accent(), 0.18), 8));

    badge.setTone(M8Tone::neutral);
    image = test::rendered(badge);
    EXPECT_TRUE(test::isColour(image.pixelColor(fillPoint), Theme::current().m8Palette().bg2));
    EXPECT_TRUE(
        test::isColour(image.pixelColor(edgePoint), Theme::current().m8Palette().border0, 3));
}

TEST_F(BadgeTest, StatusTextsAndTones)
{
    struct Case {
        M8DeviceStatus status;
        const char16_t *text;
        M8Tone tone;
    };
    const Case cases[] = {
        {M8DeviceStatus::idle, u"CONNECTED \u2022 READY", M8Tone::ok},
        {M8DeviceStatus::pending, u"PENDING", M8Tone::warn},
        {M8DeviceStatus::scanning, u"SCAN\u2026", M8Tone::warn},
        {M8DeviceStatus::copying, u"COPY\u2026", M8Tone::accent},
        {M8DeviceStatus::verifying, u"VERIFY\u2026", M8Tone::warn},
        {M8DeviceStatus::done, u"DONE", M8Tone::ok},
        {M8DeviceStatus::error, u"ERROR", M8Tone::err},
        {M8DeviceStatus::disconnected, u"NO CARD", M8Tone::err},
    };
    // One badge goes through every status, so each text and tone must replace those of the status
    // before.
    M8StatusBadge badge;
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.status));
        badge.setStatus(c.status);
        EXPECT_EQ(badge.displayedText(), QString::fromUtf16(c.text));
        EXPECT_EQ(badge.tone(), c.tone);
        EXPECT_TRUE(badge.isUppercased());
    }
}

// The look depends on the arguments alone, so no theme fixture is needed.
TEST(M8DotLookTest, ScaleOpacityAndGlow)
{
    // A steady dot is 0.9 of its size whatever the breathing amount.
    EXPECT_EQ(M8Dot::look(8, false, 0.0), (M8Dot::Look{7.2, 1.0, 4.8}));
    EXPECT_EQ(M8Dot::look(8, false, 1.0), (M8Dot::Look{7.2, 1.0, 4.8}));
    // Breathing runs from 0.9 to 1.1 of the size and from 0.6 to full opacity. The glow follows
    // the size and not the breathing diameter: size 10 gives 6.0 even at a diameter of 11.
    const M8Dot::Look dim = M8Dot::look(10, true, 0.0);
    EXPECT_DOUBLE_EQ(dim.diameter, 9.0);
    EXPECT_DOUBLE_EQ(dim.opacity, 0.6);
    const M8Dot::Look full = M8Dot::look(10, true, 1.0);
    EXPECT_DOUBLE_EQ(full.diameter, 11.0);
    EXPECT_DOUBLE_EQ(full.opacity, 1.0);
    EXPECT_DOUBLE_EQ(full.glowRadius, 6.0);
}

class M8DotTest : public test::ThemeFixture
{
};

TEST_F(M8DotTest, BreathesOnlyWhileShownAndPulsing)
{
    M8Dot dot(Qt::green, 8, true);
    EXPECT_FALSE(dot.onAnimation().isRunning());
    EXPECT_EQ(dot.currentLook().opacity, 0.6);

    dot.show();
    ASSERT_TRUE(dot.onAnimation().isRunning());
    // In Qt a loop count of -1 repeats until stopped, and duration() is the length of one loop in
    // milliseconds.
    EXPECT_EQ(dot.onAnimation().animation().loopCount(), -1);
    EXPECT_EQ(dot.onAnimation().animation().duration(), 2 * 700);

    // Turning the pulse off shows the steady look and stops the motion.
    dot.setPulse(false);
    EXPECT_FALSE(dot.onAnimation().isRunning());
    EXPECT_EQ(dot.currentLook(), M8Dot::look(8, false, 0.0));

    // Turned back on while on screen, it breathes again at once.
    dot.setPulse(true);
    EXPECT_TRUE(dot.onAnimation().isRunning());
    dot.hide();
    EXPECT_FALSE(dot.onAnimation().isRunning());
}

TEST_F(M8DotTest, ReducedMotionRestsAtTheFullLook)
{
    overrideReduceMotion(true);
    M8Dot dot(Qt::green, 8, true);
    dot.show();
    // The motion must have an end for finish() to reach; it rests at breathing amount 1, where
    // size 8 gives 8 × 1.1 = 8.8.
    EXPECT_NE(dot.onAnimation().animation().loopCount(), -1);
    dot.onAnimation().finish();
    EXPECT_EQ(dot.currentLook().opacity, 1.0);
    EXPECT_DOUBLE_EQ(dot.currentLook().diameter, 8.8);
}

TEST_F(M8DotTest, PaintsItsColourWithAGlowInTheOverhang)
{
    M8Dot dot(QColor(0, 255, 0), 8);
    dot.resize(dot.sizeHint());
    const QImage image = test::rendered(dot);
    const QPoint centre = test::pictured(dot).center().toPoint();
    EXPECT_TRUE(test::isColour(image.pixelColor(centre), QColor(0, 255, 0)));
    // Two pixels past half the width of bounds(), to the right of the centre: for a width of 8
    // that is 6 pixels out. The alpha there must be partial, neither empty nor the solid dot.
    const QColor glow = image.pixelColor(centre + QPoint(int(dot.bounds().width() / 2) + 2, 0));
    EXPECT_GT(glow.alpha(), 0);
    EXPECT_LT(glow.alpha(), 255);
}

} // namespace
} // namespace quillo
