/*
 * Checks the rules that turn output page settings into knob positions, shown values and texts, and
 * back again. The cases centre on the edges: absent settings, values outside a knob's range, ties
 * between steps and live readings that are not finite. Most rules are called as plain functions on
 * literal values, while the limiter checks change one recipe step by step, so their order matters.
 */
#include "editor/ui/OutputPageRules.h"

#include "editor/ui/EditorReadouts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quillo::test {

namespace {

namespace R = OutputPageRules;
const QString kRulesMinus = QString(QChar(0x2212));

} // namespace

TEST(OutputPageRulesTest, MillisecondsText)
{
    // The unit is chosen before rounding: 999.6 is under 1000, so it stays in milliseconds and
    // reads 1000ms, while 1000 itself reads 1.0s. Below 10 one decimal is kept.
    const struct {
        double ms;
        const char *text;
    } cases[] = {{999.6, "1000ms"}, {1000, "1.0s"}, {1200, "1.2s"}, {9.5, "9.5ms"},
                 {10, "10ms"},      {0.1, "0.1ms"}, {80, "80ms"}};
    for (const auto &c : cases)
        EXPECT_EQ(EditorReadouts::millisecondsText(c.ms), QString::fromUtf8(c.text)) << c.ms;
}

TEST(OutputPageRulesTest, BusPositionsAreTheNearestEntriesOnALogScale)
{
    // The steps are 1.5, 2, 4 and 10. On a log scale the border between 2 and 4 is √8, about 2.83,
    // so 2.8 goes to position 1 and 3 to position 2. Values off either end take the end step.
    const struct {
        double ratio;
        int position;
    } ratios[] = {{20, 3}, {1, 0}, {2.8, 1}, {3, 2}, {4, 2}, {1.5, 0}, {100, 3}};
    for (const auto &c : ratios)
        EXPECT_EQ(R::busRatioPosition(c.ratio), c.position) << c.ratio;
    // 2 lies between the steps 1 and 3. It is a factor of 2 from the one and 1.5 from the other,
    // so it takes 3, at position 3; a linear scale would leave a tie.
    const struct {
        double attack;
        int position;
    } attacks[] = {{100, 5}, {0.05, 0}, {10, 4}, {12, 4}, {2, 3}};
    for (const auto &c : attacks)
        EXPECT_EQ(R::busAttackPosition(c.attack), c.position) << c.attack;

    const char *ratioTexts[] = {"1.5:1", "2:1", "4:1", "10:1"};
    const char *attackTexts[] = {"0.1ms", "0.3ms", "1.0ms", "3.0ms", "10ms", "30ms"};
    const char *releaseTexts[] = {"100ms", "300ms", "600ms", "1.2s", "AUTO", "FAST"};
    for (int i = 0; i < 6; ++i) {
        // There are only four ratios against six attacks and releases, so this keeps the index
        // inside ratioTexts.
        if (i < 4) {
            EXPECT_EQ(R::busRatioText(i), QString::fromUtf8(ratioTexts[i]));
        }
        EXPECT_EQ(R::busAttackText(i), QString::fromUtf8(attackTexts[i]));
        EXPECT_EQ(R::busReleaseText(i), QString::fromUtf8(releaseTexts[i]));
    }
    // Positions round halves away from zero and stay on the table.
    EXPECT_EQ(R::busRatioAt(2.5), 10);
    EXPECT_EQ(R::busRatioAt(-3), 1.5);
    EXPECT_EQ(R::busAttackAt(9), 30);
    // 5.4 rounds to 5, the last entry, which reads FAST. An absent release maps to position 4,
    // which reads AUTO.
    EXPECT_EQ(R::busReleaseAt(5.4), CompressorBusRelease::autoFast);
    EXPECT_EQ(R::busReleasePosition(std::nullopt), 4);
    // NaN compares false with every bound, so clamping can't be relied on to catch it; the
    // expected result is the first position.
    EXPECT_EQ(R::position(std::numeric_limits<double>::quiet_NaN(), 3), 0);
}

TEST(OutputPageRulesTest, OptionalCompressorFieldsShowTheirDefaults)
{
    // 29, one below the lowest real frequency of 30 Hz, is the knob's place for off. Anything
    // under 30 is therefore stored as absent, while a stored 20 is shown as 30.
    EXPECT_EQ(R::sidechainShown(std::nullopt), 29);
    EXPECT_EQ(R::sidechainShown(20.0), 30);
    EXPECT_EQ(R::sidechainStored(29.9), std::nullopt);
    EXPECT_EQ(R::sidechainStored(30), 30);
    EXPECT_EQ(R::sidechainStored(400), 300);
    EXPECT_EQ(R::sidechainText(29), QStringLiteral("OFF"));
    EXPECT_EQ(R::sidechainText(30), QStringLiteral("30Hz"));
    EXPECT_EQ(R::compMixShown(std::nullopt), 1);
    EXPECT_EQ(R::compMixShown(1.5), 1);
    EXPECT_EQ(R::ratioText(4), QStringLiteral("4.0:1"));
}

TEST(OutputPageRulesTest, MakeupFollowsTheLiveReadingOnlyWhenItIsFinite)
{
    const CompressorSettings standard = CompressorSettings::defaults();
    // The estimate for the default settings, which the frozen cases below fall back on.
    EXPECT_DOUBLE_EQ(R::makeupEstimate(standard), 13.5);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(R::liveMakeup(std::nullopt), std::nullopt);
    EXPECT_EQ(R::liveMakeup(nan), std::nullopt);
    EXPECT_EQ(R::liveMakeup(-inf), std::nullopt);
    EXPECT_EQ(R::liveMakeup(0.04f), 0.0f);
    EXPECT_EQ(R::liveMakeup(2.46f), 2.5f);

    // Frozen: the live reading when finite, else the estimate; a tenth; 0 … 24.
    EXPECT_DOUBLE_EQ(R::frozenMakeup(std::nullopt, standard), 13.5);
    EXPECT_DOUBLE_EQ(R::frozenMakeup(nan, standard), 13.5);
    // Infinity falls back to the estimate and isn't clamped to 24; only a finite reading such as
    // 40 is.
    EXPECT_DOUBLE_EQ(R::frozenMakeup(inf, standard), 13.5);
    EXPECT_DOUBLE_EQ(R::frozenMakeup(2.46f, standard), 2.5);
    EXPECT_DOUBLE_EQ(R::frozenMakeup(40.0f, standard), 24);

    // A stored 0.0 counts as set by hand, so it reads +0.0 and not AUTO. A stored value also hides
    // the live reading.
    EXPECT_EQ(R::makeupReadoutText(0.0, std::nullopt), QStringLiteral("+0.0"));
    EXPECT_EQ(R::makeupReadoutText(3.0, 2.5f), QStringLiteral("+3.0"));
    EXPECT_EQ(R::makeupReadoutText(std::nullopt, std::nullopt), QStringLiteral("AUTO"));
    EXPECT_EQ(R::makeupReadoutText(std::nullopt, 2.5f), QStringLiteral("AUTO +2.5"));
    // The order of choice is the stored value, then the live reading, then the estimate.
    EXPECT_EQ(R::makeupShown(std::nullopt, std::nullopt, 13.5), 13.5);
    EXPECT_EQ(R::makeupShown(std::nullopt, 2.5f, 13.5), 2.5);
    EXPECT_EQ(R::makeupShown(1.0, 2.5f, 13.5), 1.0);
}

TEST(OutputPageRulesTest, TapeAndLimiterSteppedKnobs)
{
    // An absent speed takes the middle position, 15. Positions round to the nearest step and are
    // held to the table, so 1.5 and 7 both end at 30.
    EXPECT_EQ(R::speedPosition(std::nullopt), 1);
    EXPECT_EQ(R::speedAt(0.4), TapeSpeed::ips7_5);
    EXPECT_EQ(R::speedAt(1.5), TapeSpeed::ips30);
    EXPECT_EQ(R::speedText(0), QStringLiteral("7.5"));
    EXPECT_EQ(R::speedText(1), QStringLiteral("15"));
    EXPECT_EQ(R::speedText(7), QStringLiteral("30"));
    EXPECT_EQ(R::biasShown(std::nullopt), 0);
    EXPECT_EQ(R::biasShown(-9.0), -6);
    EXPECT_EQ(R::amountShown(2.0), 1);

    EXPECT_EQ(R::limiterStyleAt(1.5), LimiterStyle::loud);
    EXPECT_EQ(R::limiterStyleAt(0.5), LimiterStyle::punch);
    EXPECT_EQ(R::limiterStyleText(1.5), QStringLiteral("LOUD"));
    EXPECT_EQ(R::limiterStyleText(0.5), QStringLiteral("PUNCH"));
    EXPECT_EQ(R::limiterStylePosition(std::nullopt), 0);

    SampleProcessing recipe;
    EXPECT_EQ(R::limiterReleaseShown(recipe), 80);
    recipe.limiterReleaseMS = 600;
    EXPECT_EQ(R::limiterReleaseShown(recipe), 500);
    recipe.limiterReleaseMS = 120;
    recipe.limiterAutoRelease = true;
    // Auto release sits at 501, one past the longest time of 500, and wins over the stored 120.
    EXPECT_EQ(R::limiterReleaseShown(recipe), 501);
    EXPECT_EQ(R::limiterReleaseText(501), QStringLiteral("AUTO"));
    EXPECT_EQ(R::limiterReleaseText(500), QStringLiteral("500ms"));

    EXPECT_DOUBLE_EQ(R::defaultLimiterCeilingDB(), -0.29955856015981425);
    EXPECT_EQ(EditorReadouts::formatDecimalsWithMinusSign("%.", 1, R::defaultLimiterCeilingDB()),
              kRulesMinus + QStringLiteral("0.3"));
    // With the limiter off there is no ceiling to show. Once it is on, the default applies until
    // the recipe has its own.
    EXPECT_EQ(R::meterCeilingDB(recipe), std::nullopt);
    recipe.limit = true;
    EXPECT_EQ(R::meterCeilingDB(recipe), R::defaultLimiterCeilingDB());
    recipe.limiterCeilingDB = -3;
    EXPECT_EQ(R::meterCeilingDB(recipe), -3);
}

TEST(OutputPageRulesTest, ReductionAndLoopStatusTexts)
{
    const QString dash = QString(QChar(0x2013));
    // An inactive stage shows the dash even with a reading, and so does a missing reading. A
    // reading while stopped shows 0.0, and 0.04 rounds to 0.0 without a minus.
    const struct {
        bool active;
        std::optional<float> value;
        bool playing;
        QString text;
    } cases[] = {
        {false, 4.0f, true, dash},
        {true, std::nullopt, true, dash},
        {true, 4.26f, false, QStringLiteral("0.0")},
        {true, 0.04f, true, QStringLiteral("0.0")},
        {true, 4.26f, true, kRulesMinus + QStringLiteral("4.3")},
        {true, 12.345f, true, kRulesMinus + QStringLiteral("12.3")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(R::reductionText(c.active, c.value, c.playing), c.text);

    // The normal status is a single space, not an empty text.
    EXPECT_EQ(R::loopStatusText(TapeLoopStatus::normal), QStringLiteral(" "));
    EXPECT_EQ(R::loopStatusText(TapeLoopStatus::wowOff),
              QStringLiteral("WOW OFF — LOOP TOO SHORT"));
    EXPECT_EQ(R::loopStatusText(TapeLoopStatus::bothOff),
              QStringLiteral("WOW + FLUTTER OFF — LOOP TOO SHORT"));
}

} // namespace quillo::test
