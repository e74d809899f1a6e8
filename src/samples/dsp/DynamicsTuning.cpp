/*
 * Describes the tunable numbers of the dynamics stages in one table and adapts them to a recipe.
 * Each row joins a key to an accessor, a range and, for some, a driver, which is a recipe setting
 * the number may follow. resolved walks the table, reads the driver's value from the recipe and
 * writes the curve's result into a copy. Hashing walks the same table, so a row serves both.
 */
#include "samples/dsp/DynamicsTuning.h"

#include "samples/dsp/CompressorSettings.h"
#include "samples/dsp/LogScale.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <mutex>

namespace quillo {
namespace {

// These drivers are times, ratios and speeds, where equal factors count as equal steps. Their
// anchors need positive x values, since curveValue takes logarithms of the quotients.
bool interpolatesLogarithmically(TuningDriver driver)
{
    switch (driver) {
    case TuningDriver::compRatio:
    case TuningDriver::compAttack:
    case TuningDriver::compRelease:
    case TuningDriver::tapeSpeed:
    case TuningDriver::limitRelease:
        return true;
    default:
        return false;
    }
}

// Interpolates between the two anchors around x and holds the end values outside them. The anchors
// must be non-empty and in ascending x. For the standard knee curve at ratio 3, t = ln 1.5 / ln 2
// = 0.585 between 10 and 6, giving about 7.66.
double curveValue(const TuningCurve &curve, TuningDriver driver, double x)
{
    const std::vector<TuningCurve::Anchor> &anchors = curve.anchors;
    // Written as a negation so that a NaN also returns here and does not reach the search.
    if (!(x > anchors.front().x))
        return anchors.front().y;
    if (!(x < anchors.back().x))
        return anchors.back().y;
    std::size_t k = 1;
    // The last anchor lies above x, so the search ends inside the list. It stops at the first
    // anchor not below x, so a.x < b.x holds and the divisor is not zero, even with repeated x
    // values.
    while (anchors[k].x < x)
        ++k;
    const TuningCurve::Anchor &a = anchors[k - 1];
    const TuningCurve::Anchor &b = anchors[k];
    const double t = interpolatesLogarithmically(driver) ? std::log(x / a.x) / std::log(b.x / a.x)
                                                         : (x - a.x) / (b.x - a.x);
    return a.y + (b.y - a.y) * t;
}

using Path = double &(*)(DynamicsTuning &);

DynamicsTuning::Field field(const char *key, Path path, double lower, double upper, double step,
                            std::optional<TuningDriver> driver, const char *variant)
{
    DynamicsTuning::Field entry;
    entry.key = key;
    entry.keyPath = path;
    entry.range = {lower, upper};
    entry.step = step;
    entry.driver = driver;
    // A null variant leaves the row's variant at its initial value, which marks numbers not tied
    // to one style.
    if (variant)
        entry.variant = variant;
    return entry;
}

// The lambda captures nothing, so it converts to the plain function pointer Path. It returns a
// reference, so one accessor serves reading and writing.
#define QUILLO_PATH(member) ([](DynamicsTuning &t) -> double & { return t.member; })

// The limiter rows come first, style by style, then the bus and tape rows. hashInto feeds the
// values in this order, so moving a row changes the sequence that is hashed.
std::vector<DynamicsTuning::Field> buildFields()
{
    using D = TuningDriver;
    std::vector<DynamicsTuning::Field> all;
    for (const LimiterStyle style :
         {LimiterStyle::clean, LimiterStyle::punch, LimiterStyle::loud}) {
        std::vector<DynamicsTuning::Field> limit = DynamicsTuning::limitFields(style);
        all.insert(all.end(), limit.begin(), limit.end());
    }
    const std::optional<D> none;
    const char *noVariant = nullptr;
    const std::initializer_list<DynamicsTuning::Field> others = {
        field("comp.bus.progressiveRatio", QUILLO_PATH(comp.bus.progressiveRatio), 0, 0.5, 0.005,
              D::compAttack, "bus"),
        field("comp.bus.kneeDB", QUILLO_PATH(comp.bus.kneeDB), 0, 18, 0.5, D::compRatio, "bus"),
        field("comp.bus.thresholdOffsetDB", QUILLO_PATH(comp.bus.thresholdOffsetDB), -10, 2, 0.25,
              D::compRatio, "bus"),
        field("comp.bus.releaseLabelScale", QUILLO_PATH(comp.bus.releaseLabelScale), 0.3, 1, 0.01,
              D::compRelease, "bus"),
        field("tape.asymmetry", QUILLO_PATH(tape.asymmetry), 0, 0.3, 0.0005, D::tapeBias, "clean"),
        field("tape.molDB", QUILLO_PATH(tape.molDB), 8, 18, 0.25, D::tapeSpeed, "clean"),
        field("tape.betaPerBiasDB", QUILLO_PATH(tape.betaPerBiasDB), -0.1, 0.1, 0.005, none,
              "clean"),
        field("tape.bumpGainDB", QUILLO_PATH(tape.bumpGainDB), 0, 4, 0.1, D::tapeSpeed, noVariant),
        field("tape.bumpHz", QUILLO_PATH(tape.bumpHz), 30, 200, 1, none, noVariant),
        field("tape.dipGainDB", QUILLO_PATH(tape.dipGainDB), -3, 0, 0.1, D::tapeSpeed, noVariant),
        field("tape.dipHz", QUILLO_PATH(tape.dipHz), 60, 300, 1, none, noVariant),
        field("tape.lowCutHz", QUILLO_PATH(tape.lowCutHz), 10, 60, 1, none, noVariant),
        field("tape.gapMicrons", QUILLO_PATH(tape.gapMicrons), 0, 2, 0.05, none, noVariant),
        field("tape.erasureKappa", QUILLO_PATH(tape.erasureKappa), 0, 1, 0.01, D::tapeSpeed,
              noVariant),
        field("tape.erasureThresholdDB", QUILLO_PATH(tape.erasureThresholdDB), 0, 12, 0.25,
              D::tapeDrive, noVariant),
        field("tape.erasureAttackMS", QUILLO_PATH(tape.erasureAttackMS), 0.1, 10, 0.1, none,
              noVariant),
        field("tape.erasureReleaseMS", QUILLO_PATH(tape.erasureReleaseMS), 5, 300, 1, none,
              noVariant),
        field("tape.biasMOLPerDB", QUILLO_PATH(tape.biasMOLPerDB), 0, 3, 0.05, D::tapeSpeed,
              "clean"),
        field("tape.biasTiltUnderPerDB", QUILLO_PATH(tape.biasTiltUnderPerDB), 0, 2, 0.05,
              D::tapeSpeed, noVariant),
        field("tape.biasTiltOverPerDB", QUILLO_PATH(tape.biasTiltOverPerDB), -2, 0, 0.05,
              D::tapeSpeed, noVariant),
        field("tape.lofi.jaK", QUILLO_PATH(tape.lofi.jaK), 0.5, 3, 0.005, none, "lofi"),
        field("tape.lofi.jaAlpha", QUILLO_PATH(tape.lofi.jaAlpha), 0, 0.1, 0.0005, none, "lofi"),
        field("tape.lofi.jaCMild", QUILLO_PATH(tape.lofi.jaCMild), 0.05, 1, 0.01, none, "lofi"),
        field("tape.lofi.jaCGritty", QUILLO_PATH(tape.lofi.jaCGritty), 0.05, 1, 0.01, none, "lofi"),
        field("tape.lofi.wowHz", QUILLO_PATH(tape.lofi.wowHz), 0.3, 4, 0.05, none, "lofi"),
        field("tape.lofi.flutterHz", QUILLO_PATH(tape.lofi.flutterHz), 4, 30, 0.25, none, "lofi"),
        field("tape.lofi.wowPercent", QUILLO_PATH(tape.lofi.wowPercent), 0, 1, 0.01,
              D::tapeWowFlutter, "lofi"),
        field("tape.lofi.flutterPercent", QUILLO_PATH(tape.lofi.flutterPercent), 0, 1, 0.01,
              D::tapeWowFlutter, "lofi"),
        field("tape.lofi.hissLevelDB", QUILLO_PATH(tape.lofi.hissLevelDB), -80, -20, 0.5,
              D::tapeHiss, "lofi"),
        field("tape.lofi.hissTiltDBPerOctave", QUILLO_PATH(tape.lofi.hissTiltDBPerOctave), -6, 6,
              0.25, D::tapeSpeed, "lofi"),
        field("tape.lofi.dropoutsPerSecond", QUILLO_PATH(tape.lofi.dropoutsPerSecond), 0, 10, 0.1,
              D::tapeDropouts, "lofi"),
        field("tape.lofi.dropoutDepthDB", QUILLO_PATH(tape.lofi.dropoutDepthDB), -40, 0, 0.5,
              D::tapeDropouts, "lofi"),
        field("tape.lofi.dropoutMS", QUILLO_PATH(tape.lofi.dropoutMS), 5, 200, 1, none, "lofi"),
    };
    all.insert(all.end(), others.begin(), others.end());
    return all;
}

#undef QUILLO_PATH

DynamicsTuning buildStandard()
{
    DynamicsTuning tuning;
    tuning.limit.punch = {2.5, 4, 20, 60, 150, 0.8};
    tuning.limit.loud = {1.5, 2, 10, 30, 100, 1.0};
    // Each key must equal a row's key, or resolved will not find the curve. The x values are in
    // the units of that row's driver: ratios for the two bus curves, tape speeds for the two tape
    // curves. A speed of 30 lies past the last anchor and takes its value, 14 for tape.molDB.
    tuning.curves = {
        {"comp.bus.kneeDB", {{{1.5, 12}, {2, 10}, {4, 6}, {10, 3}}}},
        {"comp.bus.thresholdOffsetDB", {{{1.5, -4}, {2, -3}, {4, -1.5}, {10, 0}}}},
        {"tape.molDB", {{{7.5, 11.5}, {15, 14}}}},
        {"tape.erasureKappa", {{{7.5, 0.45}, {15, 0.2}}}},
    };
    return tuning;
}

} // namespace

// Returns the setting a curve is read at, clamped to its range and with a default where the recipe
// leaves it out. Nothing is returned when a release is automatic, as there is no single time to
// read the curve at; the field then keeps its own value.
std::optional<double> tuningDriverValue(TuningDriver driver, const SampleProcessing &recipe)
{
    const CompressorSettings compressor =
        recipe.compressor.value_or(CompressorSettings::defaults());
    // An absent style counts as clean here, as it does in Compressor::configure.
    const bool bus = compressor.style == CompressorStyle::bus;
    const std::optional<TapeSettings> &tape = recipe.tape;
    const auto clampedOr = [](const std::optional<double> &value, double lower, double upper,
                              double fallback) {
        return value ? std::clamp(*value, lower, upper) : fallback;
    };
    switch (driver) {
    case TuningDriver::compRatio: {
        const double ratio = std::clamp(compressor.ratio, 1.0, 20.0);
        // The bus style snaps ratio and attack to its lists just as Compressor::configure does, so
        // the curve is read at the value the compressor runs with.
        return bus ? SampleProcessor::nearestOnLogScale(CompressorSettings::busRatios(), ratio)
                   : ratio;
    }
    case TuningDriver::compAttack: {
        const double attack = std::clamp(compressor.attackMS, 0.1, 100.0);
        return bus ? SampleProcessor::nearestOnLogScale(CompressorSettings::busAttacksMS(), attack)
                   : attack;
    }
    case TuningDriver::compRelease:
        if (!bus)
            return std::clamp(compressor.releaseMS, 10.0, 1000.0);
        switch (compressor.busRelease.value_or(CompressorBusRelease::automatic)) {
        case CompressorBusRelease::ms100:
            return 100.0;
        case CompressorBusRelease::ms300:
            return 300.0;
        case CompressorBusRelease::ms600:
            return 600.0;
        case CompressorBusRelease::ms1200:
            return 1200.0;
        // Both automatic releases, and an absent one, end here.
        default:
            return std::nullopt;
        }
    case TuningDriver::tapeDrive:
        return tape ? std::clamp(tape->driveDB, 0.0, 24.0) : 6.0;
    case TuningDriver::tapeBias:
        return clampedOr(tape ? tape->biasDB : std::nullopt, -6, 4, 0);
    case TuningDriver::tapeSpeed:
        switch (tape ? tape->speed.value_or(TapeSpeed::ips15) : TapeSpeed::ips15) {
        case TapeSpeed::ips7_5:
            return 7.5;
        case TapeSpeed::ips30:
            return 30.0;
        default:
            return 15.0;
        }
    case TuningDriver::tapeWowFlutter:
        return clampedOr(tape ? tape->wowFlutter : std::nullopt, 0, 1, 0);
    case TuningDriver::tapeHiss:
        return clampedOr(tape ? tape->hiss : std::nullopt, 0, 1, 0);
    case TuningDriver::tapeDropouts:
        return clampedOr(tape ? tape->dropouts : std::nullopt, 0, 1, 0);
    case TuningDriver::limitRelease:
        // Automatic release wins even if the recipe also stores a release time.
        if (recipe.limiterAutoRelease.value_or(false))
            return std::nullopt;
        return clampedOr(recipe.limiterReleaseMS, 10, 500, 80);
    }
    // Each case above returns, so only a driver without a case gets here.
    return std::nullopt;
}

LimitTuning &LimitStyleTunings::operator[](LimiterStyle style) noexcept
{
    switch (style) {
    case LimiterStyle::punch:
        return punch;
    case LimiterStyle::loud:
        return loud;
    default:
        return clean;
    }
}

const LimitTuning &LimitStyleTunings::operator[](LimiterStyle style) const noexcept
{
    // The cast lets both overloads share one switch. The other overload just picks a reference,
    // and the result is const again on return.
    return const_cast<LimitStyleTunings &>(*this)[style];
}

double DynamicsTuning::Field::read(const DynamicsTuning &tuning) const
{
    // keyPath takes a non-const tuning because resolved writes through it; here the number is only
    // read, so the tuning stays unchanged.
    return keyPath(const_cast<DynamicsTuning &>(tuning));
}

const DynamicsTuning &DynamicsTuning::standard()
{
    // Built on the first call, once even if threads race for it, and alive until the program ends,
    // so the returned reference may be kept.
    static const DynamicsTuning tuning = buildStandard();
    return tuning;
}

std::span<const DynamicsTuning::Field> DynamicsTuning::fields()
{
    // The span returned points into this static table, which is not changed after it is built, so
    // it stays valid for callers.
    static const std::vector<Field> table = buildFields();
    return table;
}

// Makes the limiter rows for one style. The style's raw name goes into the key and the variant, so
// the same six members give distinct keys for each style.
std::vector<DynamicsTuning::Field> DynamicsTuning::limitFields(LimiterStyle style)
{
    struct Entry {
        const char *name;
        double LimitTuning::*member;
        double lower, upper, step;
        // Set for the hold alone, which can therefore follow the limiter's release time through a
        // curve.
        bool followsRelease;
    };
    static constexpr Entry entries[] = {
        {"lookAheadMS", &LimitTuning::lookAheadMS, 1, 5, 0.1, false},
        {"holdMS", &LimitTuning::holdMS, 0, 25, 0.5, true},
        {"fastReleaseMS", &LimitTuning::fastReleaseMS, 5, 200, 1, false},
        {"slowAttackMS", &LimitTuning::slowAttackMS, 10, 1000, 5, false},
        {"slowReleaseMS", &LimitTuning::slowReleaseMS, 50, 2000, 10, false},
        {"link", &LimitTuning::link, 0, 1, 0.01, false},
    };
    const std::string styleName(rawOf(kLimiterStyles, style));
    std::vector<Field> result;
    for (const Entry &entry : entries) {
        Field item;
        item.key = "limit." + styleName + "." + entry.name;
        const auto member = entry.member;
        // Style and member pointer are captured by value, so the accessor stays usable after this
        // loop and function end. Because it captures, it cannot be a plain Path like the other
        // rows' accessors.
        item.keyPath = [style, member](DynamicsTuning &t) -> double & {
            return t.limit[style].*member;
        };
        item.range = {entry.lower, entry.upper};
        item.step = entry.step;
        if (entry.followsRelease)
            item.driver = TuningDriver::limitRelease;
        item.variant = styleName;
        result.push_back(std::move(item));
    }
    return result;
}

// Returns a copy with the curves applied and leaves this tuning as it is. With the standard
// curves, a bus recipe at ratio 4 gets a knee of 6 dB and a threshold offset of -1.5 dB. The x
// values come from the recipe and not from the copy, so the order of the rows does not affect the
// result.
DynamicsTuning DynamicsTuning::resolved(const SampleProcessing &recipe) const
{
    DynamicsTuning copy = *this;
    if (curves.empty())
        return copy;
    for (const Field &entry : fields()) {
        if (!entry.driver)
            continue;
        const auto curve = curves.find(entry.key);
        // curveValue reads the first and last anchors, so an empty curve has to be skipped before
        // the call.
        if (curve == curves.end() || curve->second.anchors.empty())
            continue;
        const std::optional<double> x = tuningDriverValue(*entry.driver, recipe);
        if (!x)
            continue;
        entry.keyPath(copy) = curveValue(curve->second, *entry.driver, *x);
    }
    return copy;
}

void hashInto(RecordHasher &hasher, const TuningCurve &curve)
{
    // The count goes first, so the hasher is told where one curve's anchors end and the next entry
    // begins.
    hasher.add(static_cast<std::uint64_t>(curve.anchors.size()));
    for (const TuningCurve::Anchor &anchor : curve.anchors) {
        hasher.add(anchor.x);
        hasher.add(anchor.y);
    }
}

void hashInto(RecordHasher &hasher, const DynamicsTuning &tuning)
{
    hasher.add(static_cast<std::int64_t>(tuning.schema));
    // The numbers reach the hash through the table, so a new tuning member needs a row there to
    // count.
    for (const DynamicsTuning::Field &entry : DynamicsTuning::fields())
        hasher.add(entry.read(tuning));
    // The map iterates in key order, so equal maps hash alike however they were built.
    hasher.add(static_cast<std::uint64_t>(tuning.curves.size()));
    for (const auto &[key, curve] : tuning.curves) {
        hasher.add(std::string_view(key));
        hashInto(hasher, curve);
    }
}

// The share of the remaining distance a one-pole smoother covers in each frame, reaching about 63
// % after `seconds`. 5 ms at 48 kHz is 240 frames and gives about 0.0042. A rate of 0 or less
// gives 1, which follows the target at once.
double smoothingCoefficient(double seconds, double sampleRate)
{
    return sampleRate > 0 ? 1 - std::exp(-1 / (seconds * sampleRate)) : 1;
}

} // namespace quillo
