/*
 * Checks the editor's readout texts, trim knob range, load meter and render progress against fixed
 * expected values. The formatter table is built by a function, so the plain test and the
 * comma-locale test each format afresh under the locale then in force. A guard makes and switches
 * on that locale, and its test is skipped when it can't. The load meter takes its time as an
 * argument, so its publishing rate is tested without waiting, while the render progress test runs
 * the event loop before it reads results.
 */
#include "editor/ui/EditorReadouts.h"

#include "audio/EditorEngineTypes.h"
#include "editor/ui/EditorLoadMeter.h"
#include "editor/ui/EditorRenderProgress.h"
#include "editor/ui/SampleEditorHeader.h"
#include "editor/ui/SampleEditorTrimPage.h"
#include "support/ScopedEnv.h"
#include "support/TestTree.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace quillo::test {

namespace {

// One row of the table. `actual` is formatted when the row is built, so the locale that counts is
// the one set at that moment, not at the comparison.
struct FormatterCase {
    const char *name;
    QString actual;
    QString expected;
};

// Every formatter on values that show its rounding, signs and units, formatted now.
std::vector<FormatterCase> formatterCases()
{
    using namespace EditorReadouts;
    // U+2212, the typographic minus. Most negative readouts carry it, but the LOG curve labels are
    // expected with a plain hyphen.
    const QString minus = QStringLiteral("\u2212");
    // 0.125 is exact in binary, so 12.5 percent is a true tie and tells the two rounding rules
    // apart. For the clock, 3725.25 s is 62 × 60 + 5.25, giving 62:05.250. A zoom of 99.96 is
    // still under 100, so it keeps its decimal and rounds to 100.0, while 150 drops it.
    return {
        {"mix percent rounds an exact half to even", mixPercentText(0.125), "12%"},
        {"percent label rounds it away from zero", percentLabel(0.125), "13%"},
        {"mix percent", mixPercentText(0.05), "5%"},
        {"percent label", percentLabel(0.4), "40%"},
        {"integer truncates toward zero", integerText(-0.5), "0"},
        {"integer", integerText(2.9), "2"},
        {"bpm", bpmText(120), "120.0"},
        {"threshold minus sign", thresholdText(-36), minus + "36 dB"},
        {"threshold zero", thresholdText(0), "0 dB"},
        {"decimals with minus of -0.4", formatDecimalsWithMinusSign("%.", 0, -0.4), minus + "0"},
        {"signed gain +", signedGainText(2.5), "+2.5"},
        {"signed gain −", signedGainText(-2.5), minus + "2.5"},
        {"signed gain 0", signedGainText(0), "+0.0"},
        {"signed decibel", signedDecibelText(-3.5), minus + "3.5 dB"},
        {"seconds", secondsText(0.25), "0.250s"},
        {"ratio through formatNumber", formatNumber("%.1f:1", 4), "4.0:1"},
        {"curve near 0 is LIN", curveLabel(0.04), "LIN"},
        {"curve log keeps the hyphen", curveLabel(-0.5), "LOG -0.5"},
        {"curve clamped", curveLabel(-1.3), "LOG -1.0"},
        {"curve exp", curveLabel(0.5), "EXP +0.5"},
        {"clock", clockText(75.5), "01:15.500"},
        {"clock keeps minutes past an hour", clockText(3725.25), "62:05.250"},
        {"clock zero", clockText(0), "00:00.000"},
        {"zoom 1", zoomText(1), "1.0\u00D7"},
        {"zoom 12.34", zoomText(12.34), "12.3\u00D7"},
        {"zoom just under 100", zoomText(99.96), "100.0\u00D7"},
        {"zoom 150", zoomText(150), "150\u00D7"},
        {"length", lengthText(0.1, 0.35, 0.5), "0.25s OF 0.50s"},
        {"length never below 0, no metadata", lengthText(0.3, 0.2, 0), "0.00s OF 0.00s"},
        {"LOOP? title", SampleEditorHeader::loopTitle(120.04), "LOOP? 120.0 BPM \u2192"},
    };
}

// A numeric locale whose decimal point is a comma, made with localedef in a temporary folder
// and switched on for the life of the guard (the desktop's locale, as Qt takes it at start).
class CommaLocale
{
public:
    // Never throws a test failure itself: each early return leaves a reason in m_whyNot and
    // m_active false, and the test decides to skip.
    CommaLocale()
    {
        const QString source = m_tree.writeFile(QStringLiteral("comma.def"),
                                                "LC_CTYPE\ncopy \"POSIX\"\nEND LC_CTYPE\n"
                                                "LC_NUMERIC\ndecimal_point \"<U002C>\"\n"
                                                "thousands_sep \"<U002E>\"\ngrouping 3;3\n"
                                                "END LC_NUMERIC\n");
        // The missing categories only warn; the numeric one is all that is needed.
        QProcess::execute(QStringLiteral("localedef"),
                          {QStringLiteral("-c"), QStringLiteral("-i"), source, QStringLiteral("-f"),
                           QStringLiteral("ANSI_X3.4-1968"), m_tree.path(QStringLiteral("comma"))});
        // The compiled file decides, not localedef's exit code, since the warnings about missing
        // categories may make that nonzero.
        if (!m_tree.exists(QStringLiteral("comma/LC_NUMERIC"))) {
            m_whyNot = "localedef made no comma locale (the locales package is missing?)";
            return;
        }
        // A null name only asks for the current locale. The answer is copied into a string because
        // the next setlocale call may overwrite the C library's buffer.
        m_previous = std::setlocale(LC_NUMERIC, nullptr);
        // LOCPATH has to be set before the setlocale call below, which looks up the name "comma"
        // in that folder.
        m_path.emplace("LOCPATH", m_tree.root().toUtf8());
        if (!std::setlocale(LC_NUMERIC, "comma")) {
            m_whyNot = "the C library did not take the comma locale";
            return;
        }
        // Set last, so the destructor restores a locale only if one was really switched.
        m_active = true;
    }
    // Members are destroyed after this body, so the old locale is back before m_tree goes.
    ~CommaLocale()
    {
        m_path.reset(); // the previous locale may live outside the temporary folder
        if (m_active)
            std::setlocale(LC_NUMERIC, m_previous.c_str());
    }
    // A copy would restore the locale a second time, possibly while another guard is still on.
    CommaLocale(const CommaLocale &) = delete;
    CommaLocale &operator=(const CommaLocale &) = delete;

    // Empty once the locale is on.
    const std::string &whyNot() const { return m_whyNot; }

private:
    TestTree m_tree;
    std::string m_previous;
    // Optional so that the variable can be set midway through the constructor and dropped before
    // the locale is restored.
    std::optional<ScopedEnv> m_path;
    std::string m_whyNot;
    bool m_active = false;
};

} // namespace

TEST(EditorReadoutsTest, Formatters)
{
    for (const FormatterCase &c : formatterCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.actual, c.expected);
    }
}

// A desktop with a decimal comma changes nothing: the readouts read as the ruler and clock do.
TEST(EditorReadoutsTest, FormattersKeepTheDecimalPointUnderACommaLocale)
{
    CommaLocale comma;
    if (!comma.whyNot().empty())
        GTEST_SKIP() << comma.whyNot();
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    // Without this check the test could pass under a locale that still uses a point, proving
    // nothing.
    ASSERT_STREQ(probe, "0,5") << "the C library formats with the comma now";
    // The table must be built here, after the guard is on, for the formatters to meet the comma.
    for (const FormatterCase &c : formatterCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.actual, c.expected);
    }
}

TEST(EditorReadoutsTest, TrimKnobRangeFollowsTheFile)
{
    struct Case {
        double duration, upper, span;
    };
    // The upper end is the duration but at least 0.001, and the drag span is that upper end capped
    // at 10: 30 gives 30 and 10, while 0.0005 gives 0.001 for both.
    const Case cases[] = {{0, 0.001, 0.001}, {30, 30, 10}, {2, 2, 2}, {0.0005, 0.001, 0.001}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.duration);
        EXPECT_DOUBLE_EQ(SampleEditorTrimPage::trimKnobUpper(c.duration), c.upper);
        EXPECT_DOUBLE_EQ(SampleEditorTrimPage::trimKnobDragSpan(c.duration), c.span);
    }
}

TEST(EditorLoadMeterTest, PublishesAtMostTenTimesASecondAndKeepsThePeak)
{
    EditorLoadMeter meter;
    QSignalSpy published(&meter, &EditorLoadMeter::changed);
    // The second argument is the time in seconds. This first reading is published at once and
    // starts the interval that holds back the next two.
    meter.update(0.42, 10.0);
    EXPECT_EQ(meter.percent(), 42);
    EXPECT_EQ(meter.peakPercent(), 42);
    meter.update(0.95, 10.05); // too soon: only the peak rises
    meter.update(0.30, 10.08);
    EXPECT_EQ(meter.percent(), 42);
    EXPECT_EQ(published.count(), 1);
    // 0.2 s after the last published reading, so this one goes out. The peak of 95 comes from the
    // reading at 10.05 that was never shown as the current value.
    meter.update(0.31, 10.2);
    EXPECT_EQ(meter.percent(), 31);
    EXPECT_EQ(meter.peakPercent(), 95);

    // An absent reading isn't held back by the rate limit: it takes effect 0.01 s after the last
    // one.
    meter.update(std::nullopt, 10.21); // gone: the peak stays
    EXPECT_FALSE(meter.percent());
    EXPECT_EQ(meter.peakPercent(), 95);
    EXPECT_EQ(EditorLoadMeter::valueText(meter.percent()), QStringLiteral("\u2013"));
    meter.update(0.10, 10.22); // the first value after a gap shows at once, the peak restarts
    EXPECT_EQ(meter.percent(), 10);
    EXPECT_EQ(meter.peakPercent(), 10);
}

TEST(EditorLoadMeterTest, ConvertsLoadsToWholePercentsAndIgnoresOnesThatAreNotFinite)
{
    struct Case {
        const char *name;
        double load;
        std::optional<int> expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"0.005 rounds up", 0.005, 1},
        {"zero", 0, 0},
        {"below zero", -1, 0},
        {"capped at 999", 12, 999},
        {"not a number", nan, std::nullopt},
        {"infinite", inf, std::nullopt},
        {"-infinite", -inf, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh meter for each case, so neither the rate limit nor an earlier peak can affect
        // the result.
        EditorLoadMeter meter;
        meter.update(c.load, 1.0);
        EXPECT_EQ(meter.percent(), c.expected);
    }
    // A load that is not finite ends a reading like an absent one.
    EditorLoadMeter meter;
    // The peak of 50 must outlive the reading that set it, though the current value is gone.
    meter.update(0.5, 1.0);
    meter.update(nan, 2.0);
    EXPECT_FALSE(meter.percent());
    EXPECT_EQ(meter.peakPercent(), 50);
}

TEST(EditorRenderProgressTest, ShowsHundredthsOnceEach)
{
    struct Case {
        std::optional<double> value, shown;
    };
    // Values are clamped to 0 … 1 and rounded to the nearest hundredth, with 0.125 going up to
    // 0.13. An absent value stays absent and doesn't become 0.
    const Case cases[] = {{0.004, 0.0}, {0.996, 1.0},  {1.7, 1.0},
                          {-0.2, 0.0},  {0.125, 0.13}, {std::nullopt, std::nullopt},
                          {0.5, 0.5}};
    for (const Case &c : cases) {
        const std::optional<double> shown = EditorRenderProgress::quantised(c.value);
        ASSERT_EQ(shown.has_value(), c.shown.has_value());
        if (shown) {
            EXPECT_NEAR(*shown, *c.shown, 1e-12);
        }
    }

    // Declared before the progress, so the feed is destroyed after the object attached to it.
    RenderProgressFeed feed;
    EditorRenderProgress progress;
    progress.attach(feed);
    QSignalSpy changed(&progress, &EditorRenderProgress::fractionChanged);
    const int token = feed.begin();
    // These round to 0.00, 0.00 and 0.01. The repeated 0.00 changes nothing, so only two signals
    // are due.
    for (const double v : {0.004, 0.004, 0.006})
        feed.report(v, token);
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 2); // 0, then 0.01
    // The fallback of -1 makes an absent fraction fail the comparison.
    EXPECT_NEAR(progress.fraction().value_or(-1), 0.01, 1e-12);
    // Finishing clears the fraction; it doesn't leave the last value standing.
    feed.finish(token);
    QCoreApplication::processEvents();
    EXPECT_FALSE(progress.fraction());
    progress.detach();
}

} // namespace quillo::test
