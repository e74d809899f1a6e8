/*
 * Checks the level dot in layers: the static rules that turn a level into a tone and a reading
 * into a hold, the widget that applies them over time, then its clicks, help texts, accessibility
 * and drawing. A reading goes into the hold, the hold falls as the clock advances, and the level
 * it shows gives the tone, unless a latch forces red. Time comes from a manual clock or fixed time
 * points, so the levels are exact.
 */
#include "design/components/M8LevelDot.h"

#include "design/ControlClock.h"
#include "design/ControlTesting.h"
#include "design/Theme.h"
#include "design/ThemeFixture.h"

#include <QAccessible>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <limits>

namespace quillo {
namespace {

using namespace std::chrono_literals;
using Side = M8LevelDot::Side;

class M8LevelDotTest : public test::ThemeFixture
{
};

// An arbitrary fixed instant; the rules depend on the time passed since the hold was taken.
const Clock::TimePoint t0{std::chrono::seconds(10)};

TEST_F(M8LevelDotTest, ToneOfAShownLevelBySide)
{
    struct Case {
        Side side;
        double level;
        M8Tone tone;
    };
    // The two limits differ at the edge: an input at its target of −12 is still ok and warns above
    // it, while an output warns from −1 on. For both, 0 and up is err and −60 is neutral; NaN
    // counts as no signal.
    const Case cases[] = {
        {Side::input(-12), -6, M8Tone::warn},
        {Side::input(-12), -12, M8Tone::ok},
        {Side::input(-12), 0, M8Tone::err},
        {Side::input(-12), -60, M8Tone::neutral},
        {Side::output(), -1, M8Tone::warn},
        {Side::output(), -1.01, M8Tone::ok},
        {Side::output(), 0, M8Tone::err},
        {Side::output(), 3, M8Tone::err},
        {Side::output(), -60, M8Tone::neutral},
        {Side::output(), -59.9, M8Tone::ok},
        {Side::output(), std::numeric_limits<double>::quiet_NaN(), M8Tone::neutral},
    };
    // The hold is read at the instant it was taken, so it has not begun to fall and the level is
    // the one in the table.
    for (const Case &c : cases)
        EXPECT_EQ(M8LevelDot::tone(c.side, M8LevelHold{c.level, t0}, false, t0), c.tone) << c.level;

    EXPECT_EQ(M8LevelDot::tone(Side::output(), std::nullopt, false, t0), M8Tone::neutral);
    EXPECT_EQ(M8LevelDot::tone(Side::output(), std::nullopt, true, t0), M8Tone::err);
    // A latch outranks the level: −30 by itself would be ok.
    EXPECT_EQ(M8LevelDot::tone(Side::input(-12), M8LevelHold{-30, t0}, true, t0), M8Tone::err);

    EXPECT_EQ(Side::output(), Side::output());
    EXPECT_EQ(Side::input(-12), Side::input(-12));
    EXPECT_NE(Side::input(-12), Side::input(-6));
    // The kind of side is compared too, not just the target.
    EXPECT_NE(Side::input(0), Side::output());
}

TEST_F(M8LevelDotTest, HoldKeepsAPeakASecondThenFallsAndRestartsOnEqualOrLouderReadings)
{
    // The dot is given a pointer to the clock, so the clock is declared first and destroyed last.
    ManualControlClock clock;
    M8LevelDot dot(Side::input(-12));
    dot.setClock(&clock);

    dot.setPeakDB(-6.0f);
    EXPECT_EQ(dot.currentTone(), M8Tone::warn);
    // Quieter than the level shown, so the held −6 stays.
    dot.setPeakDB(-30.0f);
    clock.advance(1s);
    EXPECT_EQ(dot.hold()->value, -6);
    EXPECT_EQ(dot.currentTone(), M8Tone::warn);
    // After the full second of hold the level falls 10 dB in 500 ms, that is 20 dB per second.
    clock.advance(500ms); // shown −16: at or below the target
    EXPECT_EQ(dot.currentTone(), M8Tone::ok);

    // A reading at the shown level restarts the hold; a louder one too; NaN does not.
    const auto held = M8LevelDot::held(M8LevelHold{-6, t0}, -16.0f, t0 + 1500ms);
    // −6 has fallen to −16 at this instant, so a reading of −16 is equal to the shown level and
    // starts a new hold.
    EXPECT_EQ(*held, (M8LevelHold{-16, t0 + 1500ms}));
    // −10 is below the stored peak of −6 but above the −16 now shown. It is the shown level that
    // counts, so the hold restarts here.
    dot.setPeakDB(-10.0f);
    EXPECT_EQ(dot.hold()->value, -10);
    EXPECT_EQ(dot.hold()->at, clock.now());
    dot.setPeakDB(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(dot.hold()->value, -10);
    EXPECT_FALSE(M8LevelDot::held(std::nullopt, std::numeric_limits<float>::quiet_NaN(), t0));

    // No reading clears the hold at once.
    dot.setPeakDB(std::nullopt);
    EXPECT_FALSE(dot.hold());
    EXPECT_EQ(dot.currentTone(), M8Tone::neutral);
    // The latch turns the dot red even with no hold at all.
    dot.setLatched(true);
    EXPECT_EQ(dot.currentTone(), M8Tone::err);
}

TEST_F(M8LevelDotTest, ClickClearsOnlyALatchedDotAndKeepsTheHold)
{
    ManualControlClock clock;
    M8LevelDot dot;
    dot.setClock(&clock);
    dot.resize(dot.sizeHint());
    EXPECT_EQ(dot.bounds().size(), QSizeF(16, 32));
    QSignalSpy cleared(&dot, &M8LevelDot::clearRequested);
    // One pixel inside the corner of the pictured area, well away from the round dot, to show that
    // the whole frame takes the click.
    const QPoint corner = test::pictured(dot).topLeft().toPoint() + QPoint(1, 1);

    QTest::mouseClick(&dot, Qt::LeftButton, {}, corner);
    EXPECT_EQ(cleared.count(), 0);

    dot.setPeakDB(0.5f);
    dot.setLatched(true);
    // Being without levels must not keep the user from clearing a latch.
    dot.setAvailable(false);
    QTest::mouseClick(&dot, Qt::LeftButton, {}, corner); // anywhere in the frame
    // The click merely asks for clearing; the latch stays set until the owner resets it.
    EXPECT_EQ(cleared.count(), 1);
    // The owner clears its latch; the hold at +0.5 dB keeps the dot red until it falls.
    dot.setLatched(false);
    EXPECT_EQ(dot.currentTone(), M8Tone::err);
    // One second of hold, then 50 ms of falling at 20 dB per second takes off 1 dB: 0.5 − 1 =
    // −0.5, which is below full scale but still a warning.
    clock.advance(1050ms);
    EXPECT_EQ(dot.currentTone(), M8Tone::warn);
}

TEST_F(M8LevelDotTest, HelpAndAccessibilityNameTheSideAndTheTone)
{
    M8LevelDot dot(Side::input(-12));
    EXPECT_EQ(dot.toolTip(), "What the plugin receives: green up to TARGET, orange above, red at "
                             "full scale — red clears itself, or click it");
    dot.setAvailable(false);
    EXPECT_EQ(dot.toolTip(), "Levels show while the live preview plays");
    dot.setSide(Side::output());
    dot.setAvailable(true);
    EXPECT_EQ(dot.toolTip(), "What the slot hands on: orange within 1 dB of full scale, red at it "
                             "— red clears itself, or click it");

    // Qt owns this interface, so it is not deleted here. It is asked again after each change and
    // must answer from the dot's current state.
    QAccessibleInterface *a11y = QAccessible::queryAccessibleInterface(&dot);
    ASSERT_NE(a11y, nullptr);
    EXPECT_EQ(a11y->text(QAccessible::Name), "Output level");
    EXPECT_EQ(a11y->text(QAccessible::Value), "No signal");
    EXPECT_EQ(a11y->childCount(), 0);
    dot.setPeakDB(-20.0f);
    EXPECT_EQ(a11y->text(QAccessible::Value), "Good");
    dot.setAvailable(false);
    dot.setLatched(true);
    // The latch shows through even while levels are unavailable.
    EXPECT_EQ(a11y->text(QAccessible::Value), "Clipped");
    dot.setSide(Side::input(-12));
    EXPECT_EQ(a11y->text(QAccessible::Name), "Input level");
}

TEST_F(M8LevelDotTest, DrawsTheToneColourEasingInAndADashWithoutLevels)
{
    M8LevelDot dot;
    dot.resize(dot.sizeHint());
    const QPoint centre = test::pictured(dot).center().toPoint();
    const M8Theme::Palette &p = Theme::current().m8Palette();

    // With no reading the tone is neutral, drawn in the dim LCD colour.
    EXPECT_TRUE(test::isColour(test::rendered(dot).pixelColor(centre), p.lcdDim));
    dot.setPeakDB(-3.0f);
    EXPECT_TRUE(dot.toneAnimation().isRunning());
    EXPECT_EQ(dot.toneAnimation().animation().duration(), 150);
    // Jumps to the end of the 150 ms easing; before that the pixel would hold a blend of the old
    // and new colours.
    dot.toneAnimation().finish();
    QImage image = test::rendered(dot);
    EXPECT_TRUE(test::isColour(image.pixelColor(centre), p.ok));
    // A dot 8 across reaches 4 from its centre, so 5 to the right is already transparent.
    EXPECT_EQ(image.pixelColor(centre + QPoint(5, 0)).alpha(), 0); // 8 pt across

    dot.setAvailable(false);
    image = test::rendered(dot);
    EXPECT_FALSE(test::anyPixel(image, dot.rect(), p.ok));
    bool dash = false;
    // On a clear ground an edge pixel keeps the ink's own colour at a lower alpha.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // Alpha is dropped from both colours, so just the hue of the ink is compared. Nearly
            // transparent pixels are skipped because their colour is too coarse to judge.
            const QColor c = image.pixelColor(x, y);
            dash = dash || (c.alpha() > 40 && test::near(QColor(c.rgb()), QColor(p.ink2.rgb()), 6));
        }
    EXPECT_TRUE(dash);
}

} // namespace
} // namespace quillo
