/*
 * Pins down the arithmetic and the texts of the editor's side columns: pointer positions to
 * decibels and back, stored settings to what is shown, and levels to readout strings and tones.
 * The functions are called with plain numbers and no widget is created, so the tests share no
 * state and need no order. Tables hold the ordinary values next to the limits: a track without
 * height, readings past either end, values that were never set and numbers that round to zero.
 */
#include "editor/ui/EditorColumnsMath.h"

#include "editor/ui/EditorMeterViews.h"
#include "editor/ui/waveform/WaveformScales.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quillo::test {

namespace {

using namespace EditorColumns;
using GridLevel = EditorViewportMath::GridLevel;
using GridSwitch = SampleEditorViewModel::GridSwitch;

// The typographic minus, U+2212. The readouts use it in place of the ASCII hyphen, so expected
// strings must be built with it or they do not match.
const QString kMinus(QChar(0x2212));

} // namespace

TEST(EditorColumnsMathTest, GainMapsRunFromPlus24AtTheTopToMinus24AtTheBottom)
{
    // The track spans 48 dB: gain = 24 - 48 * y / height. At y = 37 of 200 that is 15.12, rounded
    // to 15.1; at 100.4 it is -0.096, rounded to -0.1. A height of 0 or less gives 0, which also
    // avoids the division.
    struct Case {
        double y, height, gain;
    };
    // faderGain: clamped, on 0.1 dB steps, 0 without a track.
    for (const Case &c :
         {Case{0, 200, 24}, Case{50, 200, 12}, Case{100, 200, 0}, Case{200, 200, -24},
          Case{-40, 200, 24}, Case{260, 200, -24}, Case{100.4, 200, -0.1}, Case{37, 200, 15.1},
          Case{10, 0, 0}, Case{0, -4, 0}})
        EXPECT_DOUBLE_EQ(faderGain(c.y, c.height), c.gain) << c.y << " of " << c.height;
    // The way back clamps the gain first, so 30 dB sits at the top like 24, and -100 dB at the
    // bottom like -24.
    for (const Case &c : {Case{0, 200, 24}, Case{50, 200, 12}, Case{100, 200, 0},
                          Case{200, 200, -24}, Case{0, 200, 30}, Case{200, 200, -100}})
        EXPECT_DOUBLE_EQ(gainFaderPosition(c.gain, c.height), c.y) << c.gain;
}

TEST(EditorColumnsMathTest, DisplayZoomThumbAndFactorText)
{
    // The same span of 24 to -24 dB on a 96 high track, so one pixel is half a decibel.
    struct Position {
        double db, height, y;
    };
    for (const Position &c : {Position{24, 96, 0}, Position{0, 96, 48}, Position{-24, 96, 96},
                              Position{-30, 96, 96}, Position{40, 96, 0}})
        EXPECT_DOUBLE_EQ(displayZoomThumbPosition(c.db, c.height), c.y) << c.db;
    // Readings are limited, not rounded; a track without height reads 0.
    EXPECT_DOUBLE_EQ(displayZoomThumbReading(-10, 96), 24);
    EXPECT_DOUBLE_EQ(displayZoomThumbReading(120, 96), -24);
    // 24 - 47 * 0.5 = 0.5.
    EXPECT_DOUBLE_EQ(displayZoomThumbReading(47, 96), 0.5);
    EXPECT_DOUBLE_EQ(displayZoomThumbReading(5, 0), 0);

    // The factor is 10^(db/20), with two decimals below 1, one below 10 and none above. The digits
    // follow the rounded value: 19.96 dB is 9.954, which would round to 10.0 and so reads 10×,
    // while 19.9 dB is 9.886 and reads 9.9×. Just under 0 dB the factor is 0.994 and already takes
    // two decimals.
    struct Text {
        double db;
        const char *text;
    };
    for (const Text &c :
         {Text{0, "1.0×"}, Text{0.05, "1.0×"}, Text{-0.05, "0.99×"}, Text{-24, "0.06×"},
          Text{24, "16×"}, Text{19.96, "10×"}, Text{19.9, "9.9×"}, Text{6, "2.0×"}})
        EXPECT_EQ(zoomFactorText(c.db), QString::fromUtf8(c.text)) << c.db;
}

TEST(EditorColumnsMathTest, StoredGridSettingsBecomeTheWaveformsGrid)
{
    // Stored numbers 1 to 8 name a level. Others, negative ones included, give no level, which
    // leaves the grid automatic.
    EXPECT_EQ(gridLevel(1), GridLevel::bar);
    EXPECT_EQ(gridLevel(8), GridLevel::sixtyFourth);
    for (const int automatic : {0, 9, -1})
        EXPECT_FALSE(gridLevel(automatic)) << automatic;
    EXPECT_EQ(gridSwitch(1), GridSwitch::on);
    EXPECT_EQ(gridSwitch(2), GridSwitch::off);
    // Only 1 and 2 are explicit choices; an unknown number falls back to automatic and is not an
    // error.
    for (const int automatic : {0, 3, -7})
        EXPECT_EQ(gridSwitch(automatic), GridSwitch::automatic) << automatic;
}

TEST(EditorColumnsMathTest, LimiterShownReadsUnsetFieldsAsTheirDefaults)
{
    struct Case {
        std::optional<double> ceiling;
        std::optional<bool> autoRelease;
        std::optional<double> release;
        std::optional<LimiterStyle> style;
        LimiterShown shown;
    };
    // The release is limited to 10 to 500 ms, so 5 becomes 10 and 900 becomes 500. Automatic
    // release wins over a stored time and is shown as 501, one past the range. An unset flag
    // counts as off, and an unset time reads 80.
    const Case cases[] = {
        {{}, {}, {}, {}, {kDefaultLimiterCeilingDB, 80, LimiterStyle::clean}},
        {-3, true, 120, LimiterStyle::loud, {-3, 501, LimiterStyle::loud}},
        {{}, false, 5, LimiterStyle::punch, {kDefaultLimiterCeilingDB, 10, LimiterStyle::punch}},
        {{}, {}, 900, {}, {kDefaultLimiterCeilingDB, 500, LimiterStyle::clean}},
    };
    for (const Case &c : cases) {
        SampleProcessing p;
        p.limiterCeilingDB = c.ceiling;
        p.limiterAutoRelease = c.autoRelease;
        p.limiterReleaseMS = c.release;
        p.limiterStyle = c.style;
        EXPECT_EQ(limiterShown(p), c.shown) << c.release.value_or(-1);
    }
    EXPECT_EQ(ceilingText(kDefaultLimiterCeilingDB), kMinus + QStringLiteral("0.3 dBFS"));
    // The sign comes from the value before rounding, so -0.02 keeps its minus.
    EXPECT_EQ(ceilingText(-0.02), kMinus + QStringLiteral("0.0 dBFS"));
    // 501 is the marker for automatic release, not a time; 500 is the longest real one.
    EXPECT_EQ(releaseText(501), QStringLiteral("AUTO"));
    EXPECT_EQ(releaseText(500), QStringLiteral("500 ms"));
    EXPECT_EQ(releaseText(80), QStringLiteral("80 ms"));

    // The OUT meter marks the ceiling only while the limiter is on.
    SampleProcessing p;
    EXPECT_FALSE(meterCeilingDB(p));
    p.limit = true;
    EXPECT_EQ(meterCeilingDB(p), kDefaultLimiterCeilingDB);
    p.limiterCeilingDB = -6;
    EXPECT_EQ(meterCeilingDB(p), -6);
}

TEST(EditorColumnsMathTest, LimiterPanelSitsLeftOfTheButtonAndNeverAboveTheTop)
{
    // x = button left - 78 - panel width, and y = button bottom - panel height but at least 8. For
    // the second case 52 - 260 = -208 is raised to 8; for the third 268 - 260 is exactly 8. Only y
    // is limited, so x can go negative.
    struct Case {
        QRectF button;
        QSizeF panel;
        QPointF origin;
    };
    const Case cases[] = {
        // Trailing edge 78 left of the button, bottom level with the button's.
        {{900, 500, 70, 32}, {300, 260}, {900 - 78 - 300, 532 - 260}},
        // Near the top the panel keeps 8 above its top and hangs below the button.
        {{900, 20, 70, 32}, {300, 260}, {522, 8}},
        // Exactly at the limit.
        {{400, 236, 70, 32}, {200, 260}, {122, 8}},
        // Far left the panel may leave the area; nothing shrinks it.
        {{50, 300, 70, 32}, {300, 260}, {-328, 72}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(limiterPanelOrigin(c.button, c.panel), c.origin) << c.button.y();
}

TEST(EditorColumnsMathTest, LimiterScaleFaderAndBars)
{
    // This scale runs from 0 at the top to -12 dB at the bottom, 13 pixels for each decibel on a
    // height of 156. Positions and readings past the ends are clamped.
    EXPECT_DOUBLE_EQ(limiterFaderPosition(0, 156), 0);
    EXPECT_DOUBLE_EQ(limiterFaderPosition(-6, 156), 78);
    EXPECT_DOUBLE_EQ(limiterFaderPosition(-20, 156), 156);
    EXPECT_DOUBLE_EQ(limiterFaderReading(-5, 156), 0);
    EXPECT_DOUBLE_EQ(limiterFaderReading(78, 156), -6);
    EXPECT_DOUBLE_EQ(limiterFaderReading(400, 156), -12);
    EXPECT_DOUBLE_EQ(limiterFaderReading(40, 0), 0);

    const QSizeF size(40, 156);
    // The output bar stands on the bottom and the reduction bar hangs from the top: -6 dB fills
    // the lower 78 pixels, and a reduction of 3 dB the upper 39. A bar without height is absent,
    // not an empty rectangle, and both are absent while nothing plays.
    struct Case {
        bool playing;
        double peak;
        std::optional<float> reduction;
        std::optional<QRectF> out;
        std::optional<QRectF> gr;
    };
    const Case cases[] = {
        {true, 0.5, 18.f, QRectF(0, 0, 16, 156), QRectF(24, 0, 16, 156)},
        {true, -6, 3.f, QRectF(0, 78, 16, 78), QRectF(24, 0, 16, 39)},
        {true, -12, 0.f, {}, {}},
        {true, -12.5, std::nullopt, {}, {}},
        {false, -1, 3.f, {}, {}},
    };
    for (const Case &c : cases) {
        const LimiterBars bars = limiterBars(size, c.playing, c.peak, c.reduction, -0.3);
        EXPECT_EQ(bars.out, c.out) << c.peak;
        EXPECT_EQ(bars.reduction, c.gr) << c.peak;
        // 0.3 dB * 13 = 3.9 = 156 * 0.025. The line is placed even when there are no bars.
        EXPECT_NEAR(bars.ceilingY, 156 * 0.025, 1e-9);
    }

    EXPECT_EQ(limiterReductionText(std::nullopt, true), QStringLiteral("\u2014"));
    EXPECT_EQ(limiterReductionText(3.f, false), QStringLiteral("0.0 dB"));
    // Unlike the ceiling text, a reduction that rounds to zero loses its minus.
    EXPECT_EQ(limiterReductionText(0.04f, true), QStringLiteral("0.0 dB"));
    EXPECT_EQ(limiterReductionText(3.27f, true), kMinus + QStringLiteral("3.3 dB"));
}

TEST(EditorColumnsMathTest, MeterReadoutTextsAndTones)
{
    // Only a true peak is coloured: from 0 up it is an error and just below 0 a warning, judged
    // before rounding, since -0.04 warns although it reads 0.0. Levels of -48 and below read as
    // minus infinity.
    struct Case {
        std::optional<float> level;
        bool truePeak;
        QString text;
        LevelTone tone;
    };
    const Case cases[] = {
        {std::nullopt, true, QStringLiteral("\u2013"), LevelTone::none},
        {0.f, true, QStringLiteral("0.0"), LevelTone::err},
        {-0.04f, true, kMinus + QStringLiteral("0.0"), LevelTone::warn},
        {-6.f, true, kMinus + QStringLiteral("6.0"), LevelTone::normal},
        {-48.f, true, kMinus + QChar(0x221e), LevelTone::normal},
        {-60.f, false, kMinus + QChar(0x221e), LevelTone::normal},
        {0.5f, false, QStringLiteral("0.5"), LevelTone::normal},
        {-14.26f, false, kMinus + QStringLiteral("14.3"), LevelTone::normal},
    };
    for (const Case &c : cases)
        EXPECT_EQ(levelText(c.level, c.truePeak), (LevelText{c.text, c.tone}))
            << c.level.value_or(999);

    EXPECT_EQ(dynamicRangeText(-1.f, std::nullopt, -9.f).text, QStringLiteral("\u2013"));
    // The louder true peak less the loudness: -1 - (-9) = 8. With one channel missing there is no
    // range.
    EXPECT_EQ(dynamicRangeText(-1.f, -3.f, -9.f),
              (LevelText{QStringLiteral("8.0"), LevelTone::normal}));
    // A negative range keeps the ASCII hyphen-minus.
    EXPECT_EQ(dynamicRangeText(-2.f, -3.f, -1.7f).text, QStringLiteral("-0.3"));

    EXPECT_EQ(gainReductionText(false, 4.f, true), QStringLiteral("\u2013"));
    EXPECT_EQ(gainReductionText(true, std::nullopt, true), QStringLiteral("\u2013"));
    // A limiter that is on but idle reads 0.0, whatever reduction was last reported; the dash is
    // kept for one that is off or has no reading.
    EXPECT_EQ(gainReductionText(true, 4.f, false), QStringLiteral("0.0"));
    EXPECT_EQ(gainReductionText(true, 0.04f, true), QStringLiteral("0.0"));
    EXPECT_EQ(gainReductionText(true, 12.345f, true), kMinus + QStringLiteral("12.3"));
}

TEST(EditorColumnsMathTest, ScaleLabelsFollowTheDisplayZoom)
{
    using WaveformScales::levelLabels;
    // Upper half first: 0, −6, −12, −24; the text is the level with the zoom undone.
    EXPECT_EQ(levelLabels(200, 6)[1].text, kMinus + QStringLiteral("12"));
    // 0 less a zoom of -6.4 is 6.4, rounded to whole decibels and given a plus.
    EXPECT_EQ(levelLabels(200, -6.4)[0].text, QStringLiteral("+6"));
    // -6 + 6.2 = 0.2 rounds to 0, which carries no sign.
    EXPECT_EQ(levelLabels(200, -6.2)[1].text, QStringLiteral("0"));
    // Levels stand at their linear height within the half of 100 pixels: -6 dB is 10^(-0.3) =
    // 0.501 of it.
    EXPECT_NEAR(levelLabels(200, 0)[1].y, 100 - 100 * std::pow(10.0, -0.3), 1e-9);
    // The gain scale stands beside the fader: its labels sit where the thumb stands.
    for (const WaveformScales::Label &label : WaveformScales::gainLabels(200)) {
        // The label's minus is turned back into the ASCII hyphen before the text is parsed as a
        // number.
        const double db = QString(label.text).replace(QChar(0x2212), u'-').toDouble();
        // Labels within 6 pixels of either end are left out of the comparison with the thumb.
        if (label.y > 6 && label.y < 194) {
            EXPECT_NEAR(label.y, gainFaderPosition(db, 200), 1e-9) << label.text.toStdString();
        }
    }
}

} // namespace quillo::test
