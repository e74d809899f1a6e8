/*
 * Maps recipe fields to knob values, knob values back to fields, and both to readout texts.
 * Stepped knobs go through position, which turns any double into a valid index, so the table reads
 * and enum casts after it stay in range. Continuous knobs mostly clamp, and two of them use a
 * value just outside their range as a special stop: 29 for a filter that is off, 501 for automatic
 * release. Unset fields get a value to show without being written, and the only data held here is
 * constant.
 */
#include "editor/ui/OutputPageRules.h"

#include "editor/ui/EditorColumnsMath.h"
#include "editor/ui/EditorReadouts.h"
#include "samples/dsp/DynamicsTuning.h"
#include "samples/dsp/LogScale.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>

namespace quillo::OutputPageRules {

namespace {

// busReleaseText indexes this with the enum value, so the timed cases of CompressorBusRelease must
// come first and in this order.
constexpr std::array<double, 4> kBusReleaseMS{100, 300, 600, 1200};
constexpr std::array<const char *, 3> kSpeedTexts{"7.5", "15", "30"};
constexpr std::array<const char *, 3> kLimiterStyleTexts{"CLEAN", "PUNCH", "LOUD"};
// One above the longest release of 500, so no clamped time can be mistaken for it.
constexpr double kAutoRelease = 501;

// The index of `entry` in `table` (an entry of it).
int indexIn(std::span<const double> table, double entry)
{
    // Compares doubles exactly, which works because callers pass a value taken from the table
    // itself. A value not in it would give the table's size, one past the last position.
    return static_cast<int>(
        std::distance(table.begin(), std::find(table.begin(), table.end(), entry)));
}

double tableAt(std::span<const double> table, double position)
{
    // The qualified name is needed because the parameter hides the function. The table must not be
    // empty, as the index is then still 0.
    return table[static_cast<std::size_t>(
        OutputPageRules::position(position, static_cast<int>(table.size())))];
}

} // namespace

int position(double value, int count)
{
    // NaN would pass through the clamp and has no defined conversion to int, and a count of 0
    // would put the upper bound below the lower one. With a count of 6, 2.5 gives 3, 9 gives 5 and
    // −1 gives 0.
    if (std::isnan(value) || count <= 0)
        return 0;
    return static_cast<int>(std::clamp(std::round(value), 0.0, double(count - 1)));
}

CompressorSettings shownCompressor(const SampleProcessing &recipe)
{
    return recipe.compressor.value_or(CompressorSettings::defaults());
}

bool isBus(const CompressorSettings &settings)
{
    return settings.style == CompressorStyle::bus;
}

int busRatioPosition(double ratio)
{
    const auto table = CompressorSettings::busRatios();
    // Clamping comes first because a ratio of 0 or less has no place on a log scale; 0.5 is looked
    // up as 1.
    return indexIn(table, SampleProcessor::nearestOnLogScale(table, std::clamp(ratio, 1.0, 20.0)));
}

int busAttackPosition(double attackMS)
{
    const auto table = CompressorSettings::busAttacksMS();
    return indexIn(table,
                   SampleProcessor::nearestOnLogScale(table, std::clamp(attackMS, 0.1, 100.0)));
}

int busReleasePosition(const std::optional<CompressorBusRelease> &release)
{
    return static_cast<int>(release.value_or(CompressorBusRelease::automatic));
}

double busRatioAt(double position)
{
    return tableAt(CompressorSettings::busRatios(), position);
}

double busAttackAt(double position)
{
    return tableAt(CompressorSettings::busAttacksMS(), position);
}

CompressorBusRelease busReleaseAt(double position)
{
    // Six positions: the four timed releases and the two automatic ones. A further case needs this
    // count raised too.
    return static_cast<CompressorBusRelease>(OutputPageRules::position(position, 6));
}

QString busRatioText(double position)
{
    return EditorReadouts::formatNumber("%g:1", busRatioAt(position));
}

QString busAttackText(double position)
{
    return EditorReadouts::millisecondsText(busAttackAt(position));
}

QString busReleaseText(double position)
{
    switch (busReleaseAt(position)) {
    case CompressorBusRelease::automatic:
        return QStringLiteral("AUTO");
    case CompressorBusRelease::autoFast:
        return QStringLiteral("FAST");
    // The automatic cases are handled above, so the index stays within the four timed entries.
    default:
        return EditorReadouts::millisecondsText(
            kBusReleaseMS[static_cast<std::size_t>(busReleaseAt(position))]);
    }
}

double busKneeDB(const SampleProcessing &recipe)
{
    // The knee comes from resolving the whole recipe with the standard tuning, so it follows the
    // other fields and not a stored knee alone.
    return std::clamp(DynamicsTuning::standard().resolved(recipe).comp.bus.kneeDB, 0.0, 12.0);
}

QString ratioText(double ratio)
{
    return EditorReadouts::formatNumber("%.1f:1", ratio);
}

double sidechainShown(const std::optional<double> &hz)
{
    // An unset filter shows as 29, which sidechainStored turns back into none, so showing and
    // storing again changes nothing.
    return hz ? std::clamp(*hz, 30.0, 300.0) : 29.0;
}

std::optional<double> sidechainStored(double value)
{
    // A turn to 29.6 stores none, and 450 stores 300.
    if (value < 30)
        return std::nullopt;
    return std::clamp(value, 30.0, 300.0);
}

QString sidechainText(double value)
{
    // Uses the same limit as sidechainStored, so the caption reads OFF exactly where no frequency
    // is stored.
    return value < 30 ? QStringLiteral("OFF") : EditorReadouts::formatNumber("%.0fHz", value);
}

double compMixShown(const std::optional<double> &mix)
{
    return mix ? std::clamp(*mix, 0.0, 1.0) : 1.0;
}

double makeupEstimate(const CompressorSettings &settings)
{
    return std::clamp(settings.clampedCurve(0), 0.0, 24.0);
}

std::optional<float> liveMakeup(const std::optional<float> &reading)
{
    if (!reading || !std::isfinite(*reading))
        return std::nullopt;
    // 3.12 and 3.14 both become 3.1, so smaller movements of the meter do not change the result.
    return std::round(*reading * 10.0f) / 10.0f;
}

double frozenMakeup(const std::optional<float> &reading, const CompressorSettings &settings)
{
    // Works in double and clamps, unlike liveMakeup: a reading of 26.3 freezes at 24 and one of −1
    // at 0.
    const double db =
        reading && std::isfinite(*reading) ? double(*reading) : makeupEstimate(settings);
    return std::clamp(std::round(db * 10) / 10, 0.0, 24.0);
}

double makeupShown(const std::optional<double> &makeupDB, const std::optional<float> &live,
                   double fallback)
{
    // A stored make-up wins over the live reading, and the fallback counts only when both are
    // absent.
    if (makeupDB)
        return *makeupDB;
    return live ? double(*live) : fallback;
}

QString makeupReadoutText(const std::optional<double> &makeupDB, const std::optional<float> &live)
{
    if (makeupDB)
        return EditorReadouts::formatWithMinusSign("%+.1f", *makeupDB);
    if (live)
        return EditorReadouts::formatWithMinusSign("AUTO %+.1f", double(*live));
    return QStringLiteral("AUTO");
}

TapeSettings shownTape(const SampleProcessing &recipe)
{
    return recipe.tape.value_or(TapeSettings::defaults());
}

double biasShown(const std::optional<double> &biasDB)
{
    return std::clamp(biasDB.value_or(0.0), -6.0, 4.0);
}

double amountShown(const std::optional<double> &amount)
{
    return std::clamp(amount.value_or(0.0), 0.0, 1.0);
}

int speedPosition(const std::optional<TapeSpeed> &speed)
{
    return static_cast<int>(speed.value_or(TapeSpeed::ips15));
}

TapeSpeed speedAt(double position)
{
    return static_cast<TapeSpeed>(OutputPageRules::position(position, 3));
}

QString speedText(double position)
{
    return QString::fromLatin1(
        kSpeedTexts[static_cast<std::size_t>(OutputPageRules::position(position, 3))]);
}

QString loopStatusText(TapeLoopStatus status)
{
    switch (status) {
    case TapeLoopStatus::wowOff:
        return QStringLiteral("WOW OFF — LOOP TOO SHORT");
    case TapeLoopStatus::bothOff:
        return QStringLiteral("WOW + FLUTTER OFF — LOOP TOO SHORT");
    case TapeLoopStatus::normal:
        break;
    }
    // The normal status gives a single space, so the returned text is never empty.
    return QStringLiteral(" ");
}

double defaultLimiterCeilingDB()
{
    return EditorColumns::kDefaultLimiterCeilingDB;
}

double ceilingShown(const SampleProcessing &recipe)
{
    // A stored ceiling is shown as it is, without a clamp.
    return recipe.limiterCeilingDB.value_or(defaultLimiterCeilingDB());
}

double limiterReleaseShown(const SampleProcessing &recipe)
{
    // Auto release hides a stored time but leaves it in the recipe, so it shows again once auto is
    // off.
    if (recipe.limiterAutoRelease.value_or(false))
        return kAutoRelease;
    return recipe.limiterReleaseMS ? std::clamp(*recipe.limiterReleaseMS, 10.0, 500.0) : 80.0;
}

QString limiterReleaseText(double value)
{
    return isAutoRelease(value) ? QStringLiteral("AUTO") : EditorReadouts::millisecondsText(value);
}

bool isAutoRelease(double value)
{
    // Values between 500 and 501 still read as a time; AUTO starts at 501 itself.
    return value >= kAutoRelease;
}

int limiterStylePosition(const std::optional<LimiterStyle> &style)
{
    return static_cast<int>(style.value_or(LimiterStyle::clean));
}

LimiterStyle limiterStyleAt(double position)
{
    return static_cast<LimiterStyle>(OutputPageRules::position(position, 3));
}

QString limiterStyleText(double position)
{
    return QString::fromLatin1(
        kLimiterStyleTexts[static_cast<std::size_t>(OutputPageRules::position(position, 3))]);
}

std::optional<double> meterCeilingDB(const SampleProcessing &recipe)
{
    if (!recipe.limit)
        return std::nullopt;
    return ceilingShown(recipe);
}

QString reductionText(bool active, const std::optional<float> &reductionDB, bool playing)
{
    return EditorColumns::gainReductionText(active, reductionDB, playing);
}

} // namespace quillo::OutputPageRules
