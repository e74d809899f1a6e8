/*
 * Converts between decibels, pixels and display text for the editor's columns, meters and limiter
 * panel. Vertical positions are measured from the top, so a louder value has a smaller y. The gain
 * fader, the zoom thumb and the limiter fader each have a position function and a reading function
 * that undoes it inside the clamped range. The limiter fader's position and the ceiling line share
 * one scale function, so they line up at equal heights. The text functions settle missing and tiny
 * values before any number is printed.
 */
#include "editor/ui/EditorColumnsMath.h"

#include "editor/ui/EditorReadouts.h"

#include <algorithm>
#include <cmath>

namespace quillo::EditorColumns {

namespace {

const QString kEnDash = QStringLiteral("\u2013");
const QChar kMinus(0x2212);

} // namespace

// Half the track stands for 24 dB: on a height of 200, +12 dB gives 100 − 100 · 12 / 24 = 50.
double gainFaderPosition(double db, double height)
{
    const double half = height / 2;
    return half - half * std::clamp(db, -kGainLimitDB, kGainLimitDB) / kGainLimitDB;
}

double faderGain(double y, double height)
{
    const double half = height / 2;
    // Written as a negation so that a NaN height is caught along with zero and negative ones,
    // before the division.
    if (!(half > 0))
        return 0;
    const double gain = std::clamp((half - y) / half * kGainLimitDB, -kGainLimitDB, kGainLimitDB);
    // Rounding after the clamp cannot leave the range, because ±24 is itself a whole number of
    // tenths.
    return std::round(gain * 10) / 10;
}

double displayZoomThumbPosition(double db, double height)
{
    // The 48 is the span from −24 to +24 dB, so 0 dB gives 24 / 48, the middle of the track.
    const double fraction = db <= -kGainLimitDB ? 0 : (std::min(db, kGainLimitDB) + 24) / 48;
    return height - height * fraction;
}

double displayZoomThumbReading(double y, double height)
{
    if (!(height > 0))
        return 0;
    return std::clamp((height - y) / height * 48 - 24, -kGainLimitDB, kGainLimitDB);
}

QString zoomFactorText(double db)
{
    const double factor = std::pow(10.0, db / 20);
    // The limits sit where rounding would add a digit: 0.995 would print as 1.00 with two decimals
    // and 9.95 as 10.0 with one. −24 dB is a factor of about 0.063 and reads 0.06, +24 dB is about
    // 15.85 and reads 16.
    const char *format = factor < 0.995  ? "%.2f\u00d7"
                         : factor < 9.95 ? "%.1f\u00d7"
                                         : "%.0f\u00d7";
    return EditorReadouts::formatNumber(format, factor);
}

std::optional<EditorViewportMath::GridLevel> gridLevel(int stored)
{
    return EditorViewportMath::gridLevelFromRaw(stored);
}

SampleEditorViewModel::GridSwitch gridSwitch(int stored)
{
    using GridSwitch = SampleEditorViewModel::GridSwitch;
    return stored == 1 ? GridSwitch::on : stored == 2 ? GridSwitch::off : GridSwitch::automatic;
}

LimiterShown limiterShown(const SampleProcessing &processing)
{
    LimiterShown shown;
    shown.ceilingDB = processing.limiterCeilingDB.value_or(kDefaultLimiterCeilingDB);
    // Automatic release wins over a stored time. A manual time is clamped to at most 500, below
    // kReleaseAuto, so a stored 900 shows as 500 and is never taken for automatic. With neither,
    // the struct's default stays.
    if (processing.limiterAutoRelease.value_or(false))
        shown.releaseMS = kReleaseAuto;
    else if (processing.limiterReleaseMS)
        shown.releaseMS = std::clamp(*processing.limiterReleaseMS, kReleaseLowest, kReleaseHighest);
    shown.style = processing.limiterStyle.value_or(LimiterStyle::clean);
    return shown;
}

std::optional<double> meterCeilingDB(const SampleProcessing &processing)
{
    if (!processing.limit)
        return std::nullopt;
    // Uses the same fallback as limiterShown, so the meter's mark and the panel's ceiling agree.
    return processing.limiterCeilingDB.value_or(kDefaultLimiterCeilingDB);
}

QPointF limiterPanelOrigin(const QRectF &button, const QSizeF &panel)
{
    const double trailing = button.left() - 70 - 8;
    // y grows downwards, so a larger bottom moves the panel down. With the button's bottom at 30
    // and a panel 200 high, bottom becomes 208 and the top lands at 8.
    const double bottom = std::max(button.bottom(), panel.height() + 8);
    return {trailing - panel.width(), bottom - panel.height()};
}

double limiterScaleFraction(double db)
{
    // −3 dB gives 0.25. Values above 0 dB stay at the top and those below −12 dB at the bottom.
    return std::clamp(db / -12, 0.0, 1.0);
}

double limiterFaderPosition(double db, double height)
{
    return height * limiterScaleFraction(db);
}

double limiterFaderReading(double y, double height)
{
    if (!(height > 0))
        return 0;
    const double ratio = y / height;
    // At the top edge a plain 0 is returned, since 0 · −12 would be negative zero, which prints
    // with a minus sign.
    return ratio <= 0 ? 0 : std::min(ratio, 1.0) * -12;
}

LimiterBars limiterBars(QSizeF size, bool playing, double peakDB, std::optional<float> reductionDB,
                        double ceilingDB)
{
    const double h = size.height();
    LimiterBars bars;
    bars.ceilingY = h * limiterScaleFraction(ceilingDB);
    // A stopped meter keeps its ceiling line but has no bars.
    if (!playing)
        return bars;
    const double g = peakDB / -12;
    // A peak below −12 dB is off the scale and draws nothing. On a height of 120, −3 dB gives y =
    // 30 and a bar from there to the bottom; peaks above 0 dB fill the track.
    if (!(g > 1)) {
        const double y = h * std::max(g, 0.0);
        if (y < h)
            bars.out = QRectF(0, y, 16, h - y);
    }
    // The reduction is a positive number of dB and hangs from the top: 3 dB covers a quarter of
    // the height, 12 dB or more all of it.
    if (reductionDB && *reductionDB > 0)
        bars.reduction = QRectF(24, 0, 16, h * std::clamp(double(*reductionDB) / 12, 0.0, 1.0));
    return bars;
}

QString ceilingText(double db)
{
    return EditorReadouts::formatWithMinusSign("%.1f dBFS", db);
}

QString releaseText(double ms)
{
    return ms >= kReleaseAuto ? QStringLiteral("AUTO")
                              : EditorReadouts::formatNumber("%.0f ms", ms);
}

QString limiterReductionText(std::optional<float> reductionDB, bool playing)
{
    if (!reductionDB)
        return QStringLiteral("\u2014");
    const double value = playing ? double(*reductionDB) : 0.0;
    // Anything under 0.05 would round to 0.0, so it is shown without a minus sign. The negated
    // test sends NaN here too.
    if (!(value >= 0.05))
        return QStringLiteral("0.0 dB");
    return kMinus + EditorReadouts::formatNumber("%.1f dB", value);
}

LevelText levelText(std::optional<float> level, bool truePeakColours)
{
    if (!level || std::isnan(*level))
        return {kEnDash, LevelTone::none};
    const double value = *level;
    // Exactly −6 is still normal, and exactly 0 is already err.
    LevelTone tone = LevelTone::normal;
    if (truePeakColours && value >= 0)
        tone = LevelTone::err;
    else if (truePeakColours && value > -6)
        tone = LevelTone::warn;
    if (value <= -48)
        return {QString(kMinus) + QChar(0x221e), tone};
    return {EditorReadouts::formatWithMinusSign("%.1f", value), tone};
}

LevelText dynamicRangeText(std::optional<float> truePeakL, std::optional<float> truePeakR,
                           std::optional<float> shortTermLUFS)
{
    if (!truePeakL || !truePeakR || !shortTermLUFS)
        return {kEnDash, LevelTone::none};
    // The louder channel counts: peaks of −1 and −2 over a loudness of −14 give 13.0.
    const double range = double(std::max(*truePeakL, *truePeakR)) - double(*shortTermLUFS);
    return {EditorReadouts::formatNumber("%.1f", range), LevelTone::normal};
}

QString gainReductionText(bool active, std::optional<float> reductionDB, bool playing)
{
    if (!active || !reductionDB)
        return kEnDash;
    const double value = playing ? double(*reductionDB) : 0.0;
    if (!(value >= 0.05))
        return QStringLiteral("0.0");
    return kMinus + EditorReadouts::formatNumber("%.1f", value);
}

} // namespace quillo::EditorColumns
