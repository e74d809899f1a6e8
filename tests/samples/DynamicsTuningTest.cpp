/*
 * Covers the table of tuning numbers and the curves that adjust them to a recipe. Each table entry
 * pairs a key with a path to one member, which the tests use to write and read every number.
 * Resolving a tuning asks the recipe for the value of a driver, such as ratio or release, looks it
 * up on a curve and puts the result in the field, leaving the field alone when there is no value.
 * The rest checks the JSON form, which builds on the standard tuning, and hashing.
 */
#include "samples/dsp/DynamicsTuning.h"

#include "samples/RecipeJson.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

namespace quillo::dynamics_tuning {
namespace {

// Searches the table in order and returns a reference to the entry itself. A misspelt key throws,
// which GoogleTest reports as a failure of the test, so callers needn't check the result.
const DynamicsTuning::Field &fieldNamed(const std::string &key)
{
    for (const DynamicsTuning::Field &field : DynamicsTuning::fields()) {
        if (field.key == key)
            return field;
    }
    throw std::logic_error("no field " + key);
}

// The plainest recipe: only the trim is set, and each test adds the compressor, tape or limiter
// values it needs.
SampleProcessing recipe()
{
    SampleProcessing processing;
    processing.trim = {0, 1};
    return processing;
}

TEST(DynamicsTuningTest, FieldTableAddressesEveryNumberOnce)
{
    const std::span<const DynamicsTuning::Field> fields = DynamicsTuning::fields();
    // The indices below reach up to 50, so a table of another size has to stop the test before
    // they are used.
    ASSERT_EQ(fields.size(), 51u);
    EXPECT_EQ(fields[0].key, "limit.clean.lookAheadMS");
    // The first 18 entries belong to the three limiter styles, six each in the order clean, punch,
    // loud, so index 7 is the second entry of punch. The bus compressor follows at 18.
    EXPECT_EQ(fields[7].key, "limit.punch.holdMS");
    EXPECT_EQ(fields[7].variant, "punch");
    EXPECT_EQ(fields[7].driver, TuningDriver::limitRelease);
    EXPECT_EQ(fields[17].key, "limit.loud.link");
    EXPECT_EQ(fields[18].key, "comp.bus.progressiveRatio");
    EXPECT_EQ(fields[50].key, "tape.lofi.dropoutMS");

    // Writing a distinct number through every path changes a distinct member.
    DynamicsTuning tuning;
    std::set<std::string> keys;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        keys.insert(fields[i].key);
        // Reading has to wait until all the writes are done: if two paths led to the same member,
        // the later number would have replaced the earlier one, and only a separate pass would
        // notice.
        fields[i].keyPath(tuning) = 1000.0 + static_cast<double>(i);
    }
    EXPECT_EQ(keys.size(), fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i)
        EXPECT_EQ(fields[i].read(tuning), 1000.0 + static_cast<double>(i)) << fields[i].key;

    const DynamicsTuning &standard = DynamicsTuning::standard();
    struct Golden {
        const char *key;
        double value;
        double lower, upper, step;
    };
    // Spot checks of the default, the range and the step of chosen entries. The release scale is 1
    // / ln(10), about 0.434, and so is compared as a double and not as a rounded decimal.
    for (const Golden &golden : std::initializer_list<Golden>{
             {"limit.clean.holdMS", 12, 0, 25, 0.5},
             {"limit.punch.link", 0.8, 0, 1, 0.01},
             {"limit.loud.lookAheadMS", 1.5, 1, 5, 0.1},
             {"limit.loud.slowReleaseMS", 100, 50, 2000, 10},
             {"comp.bus.releaseLabelScale", 1 / std::log(10.0), 0.3, 1, 0.01},
             {"tape.erasureThresholdDB", 5.5, 0, 12, 0.25},
             {"tape.biasTiltOverPerDB", -0.45, -2, 0, 0.05},
             {"tape.lofi.hissLevelDB", -40, -80, -20, 0.5},
         }) {
        const DynamicsTuning::Field &field = fieldNamed(golden.key);
        EXPECT_DOUBLE_EQ(field.read(standard), golden.value) << golden.key;
        EXPECT_EQ(field.range, (ClosedRange{golden.lower, golden.upper})) << golden.key;
        EXPECT_EQ(field.step, golden.step) << golden.key;
    }
    EXPECT_EQ(standard.schema, 1);
    EXPECT_EQ(standard.curves.size(), 4u);
    // Indexing by style must reach the same numbers as naming the member.
    EXPECT_EQ(standard.limit[LimiterStyle::punch].fastReleaseMS, 20);
}

TEST(DynamicsTuningTest, CurvesResolveAgainstTheRecipe)
{
    // One recipe and the four numbers that it should resolve to. Compressor and tape are optional,
    // so a case can leave out either or both.
    struct Case {
        const char *name;
        std::optional<CompressorSettings> compressor;
        std::optional<TapeSettings> tape;
        double kneeDB, offsetDB, molDB, kappa;
    };
    CompressorSettings bus3;
    bus3.style = CompressorStyle::bus;
    bus3.ratio = 3;
    CompressorSettings bus12 = bus3;
    bus12.ratio = 1.2;
    CompressorSettings clean3;
    clean3.ratio = 3;
    CompressorSettings clean50;
    clean50.ratio = 50;
    TapeSettings slow;
    slow.speed = TapeSpeed::ips7_5;
    TapeSettings fast;
    fast.speed = TapeSpeed::ips30;
    // Ratio 3 lies log2(1.5), about 0.585, of the way from 2 to 4 on a log scale. The knee goes
    // from 10 to 6 there and so comes to 7.66; the offset goes from -3 to -1.5 and comes to about
    // -2.12.
    const double cleanKnee = 10 - 4 * std::log(1.5) / std::log(2.0);
    const double cleanOffset = -3 + 1.5 * std::log(1.5) / std::log(2.0);
    for (const Case &c : std::initializer_list<Case>{
             {"nothing", std::nullopt, std::nullopt, 6, -1.5, 14, 0.2},
             {"bus 3 snaps to 4", bus3, std::nullopt, 6, -1.5, 14, 0.2},
             {"bus 1.2 snaps to 1.5", bus12, std::nullopt, 12, -4, 14, 0.2},
             {"clean 3 interpolates", clean3, std::nullopt, cleanKnee, cleanOffset, 14, 0.2},
             {"clean 50 clamps to the last anchor", clean50, std::nullopt, 3, 0, 14, 0.2},
             {"7.5 ips", std::nullopt, slow, 6, -1.5, 11.5, 0.45},
             {"30 ips", std::nullopt, fast, 6, -1.5, 14, 0.2},
             {"tape without speed", std::nullopt, TapeSettings{}, 6, -1.5, 14, 0.2},
         }) {
        SampleProcessing processing = recipe();
        processing.compressor = c.compressor;
        processing.tape = c.tape;
        // resolved returns a new tuning and leaves the standard one as it was; the checks below
        // also make sure that curves and limiter pass through unchanged.
        const DynamicsTuning resolved = DynamicsTuning::standard().resolved(processing);
        EXPECT_NEAR(resolved.comp.bus.kneeDB, c.kneeDB, 1e-12) << c.name;
        EXPECT_NEAR(resolved.comp.bus.thresholdOffsetDB, c.offsetDB, 1e-12) << c.name;
        EXPECT_NEAR(resolved.tape.molDB, c.molDB, 1e-12) << c.name;
        EXPECT_NEAR(resolved.tape.erasureKappa, c.kappa, 1e-12) << c.name;
        EXPECT_EQ(resolved.curves, DynamicsTuning::standard().curves) << c.name;
        EXPECT_EQ(resolved.limit, DynamicsTuning::standard().limit) << c.name;
    }
    // Ties the formula above to a plain number, so that a slip in the formula doesn't go unseen.
    EXPECT_NEAR(cleanKnee, 7.66, 0.005);
}

TEST(DynamicsTuningTest, DriversGiveNoValueWhereTheRecipeHasNone)
{
    SampleProcessing processing = recipe();
    CompressorSettings bus;
    bus.style = CompressorStyle::bus;
    // Unset and both automatic modes have no fixed time, so there is no point on a curve to look
    // up.
    for (const std::optional<CompressorBusRelease> release :
         {std::optional<CompressorBusRelease>(), std::optional(CompressorBusRelease::automatic),
          std::optional(CompressorBusRelease::autoFast)}) {
        bus.busRelease = release;
        processing.compressor = bus;
        EXPECT_EQ(tuningDriverValue(TuningDriver::compRelease, processing), std::nullopt);
    }
    bus.busRelease = CompressorBusRelease::ms600;
    processing.compressor = bus;
    EXPECT_EQ(tuningDriverValue(TuningDriver::compRelease, processing), 600);

    // A curve on a driver without a value leaves the field alone.
    DynamicsTuning tuning = DynamicsTuning::standard();
    // These anchors are chosen to differ clearly from the standard values, so a curve applied by
    // mistake would show.
    tuning.curves["comp.bus.releaseLabelScale"] = {{{100, 0.3}, {1200, 1}}};
    tuning.curves["limit.punch.holdMS"] = {{{10, 0}, {500, 25}}};
    bus.busRelease = CompressorBusRelease::autoFast;
    processing.compressor = bus;
    processing.limiterAutoRelease = true;
    // A release time is given on purpose: automatic release must still win over it, so the punch
    // hold stays at 4.
    processing.limiterReleaseMS = 100;
    DynamicsTuning resolved = tuning.resolved(processing);
    EXPECT_EQ(resolved.comp.bus.releaseLabelScale, tuning.comp.bus.releaseLabelScale);
    EXPECT_EQ(resolved.limit.punch.holdMS, 4);

    // With a value: ms300 and 100 ms interpolate logarithmically.
    bus.busRelease = CompressorBusRelease::ms300;
    // The recipe holds its own copy of the settings, so a change to bus has no effect until it is
    // assigned again.
    processing.compressor = bus;
    processing.limiterAutoRelease = false;
    resolved = tuning.resolved(processing);
    // 300 between 100 and 1200 lies ln(3) / ln(12), about 0.442, of the way, which gives 0.3 + 0.7
    // * 0.442 = 0.61.
    EXPECT_NEAR(resolved.comp.bus.releaseLabelScale, 0.3 + 0.7 * std::log(3.0) / std::log(12.0),
                1e-12);
    // 100 between 10 and 500 lies ln(10) / ln(50), about 0.589, of the way, which gives a hold of
    // 14.7 ms.
    EXPECT_NEAR(resolved.limit.punch.holdMS, 25 * std::log(10.0) / std::log(50.0), 1e-12);
    // The curve is keyed to punch alone, so the hold of the clean style must not move.
    EXPECT_EQ(resolved.limit.clean.holdMS, 12);

    // The standard tuning has no limiter curve; a missing release reads as 80 ms.
    processing.limiterReleaseMS.reset();
    EXPECT_EQ(tuningDriverValue(TuningDriver::limitRelease, processing), 80);
    EXPECT_EQ(DynamicsTuning::standard().resolved(processing).limit,
              DynamicsTuning::standard().limit);

    // Linear drivers, clamped.
    TapeSettings tape;
    tape.hiss = 3;
    tape.driveDB = -2;
    processing.tape = tape;
    // A hiss of 3 is cut to 1 and a drive of -2 is raised to 0. The bias is not set and reads as
    // 0.
    EXPECT_EQ(tuningDriverValue(TuningDriver::tapeHiss, processing), 1);
    EXPECT_EQ(tuningDriverValue(TuningDriver::tapeDrive, processing), 0);
    EXPECT_EQ(tuningDriverValue(TuningDriver::tapeBias, processing), 0);
}

TEST(DynamicsTuningTest, JsonFormStartsFromTheStandardTuning)
{
    const DynamicsTuning &standard = DynamicsTuning::standard();
    EXPECT_EQ(RecipeJson::dynamicsTuningFromJson(QJsonObject{}), standard);

    DynamicsTuning noCurves = standard;
    noCurves.curves.clear();
    // A curves object that is present replaces the standard curves, even when it is empty; only an
    // absent one keeps them.
    EXPECT_EQ(RecipeJson::dynamicsTuningFromJson(QJsonObject{{"curves", QJsonObject{}}}), noCurves);

    // Values are merged one by one into the standard tuning, while curves are replaced as a whole,
    // so one curve is left afterwards. Unknown keys are skipped in both places without an error.
    const QJsonObject partial{
        {"schema", 2},
        {"values", QJsonObject{{"tape.molDB", 99}, {"no.such.key", 1}}},
        {"curves",
         QJsonObject{
             {"tape.bumpHz", QJsonObject{{"anchors", QJsonArray{QJsonObject{{"x", 1}, {"y", 2}}}}}},
             {"unknown", QJsonObject{{"anchors", QJsonArray{}}}}}},
    };
    const DynamicsTuning read = RecipeJson::dynamicsTuningFromJson(partial);
    EXPECT_EQ(read.schema, 2);
    EXPECT_EQ(read.tape.molDB, 99); // outside its range, unchanged
    ASSERT_EQ(read.curves.size(), 1u);
    EXPECT_EQ(read.curves.at("tape.bumpHz"), (TuningCurve{{{1, 2}}}));

    const QJsonObject written = RecipeJson::toJson(read);
    // Writing gives all 51 numbers, not just the one that was changed, so a written tuning doesn't
    // depend on later defaults.
    EXPECT_EQ(written.value("values").toObject().size(), 51);
    EXPECT_EQ(RecipeJson::dynamicsTuningFromJson(written), read);
    EXPECT_EQ(RecipeJson::dynamicsTuningFromJson(RecipeJson::toJson(standard)), standard);

    const QJsonObject missingY{
        {"curves",
         QJsonObject{{"tape.molDB", QJsonObject{{"anchors", QJsonArray{QJsonObject{{"x", 1}}}}}}}}};
    // An anchor without its y is an error, in contrast to an unknown key, since the curve could
    // not be evaluated.
    EXPECT_THROW(RecipeJson::dynamicsTuningFromJson(missingY), RecipeJsonError);
    DynamicsTuning infinite = standard;
    infinite.tape.bumpHz = std::numeric_limits<double>::infinity();
    EXPECT_THROW(RecipeJson::toJson(infinite), RecipeJsonError);
}

TEST(DynamicsTuningTest, EqualTuningsHashAlike)
{
    DynamicsTuning a = DynamicsTuning::standard();
    DynamicsTuning b;
    b.limit = a.limit;
    // The curves go in from last to first, so neither equality nor the hash may depend on the
    // order of insertion.
    for (auto it = a.curves.rbegin(); it != a.curves.rend(); ++it)
        b.curves.insert(*it);
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<DynamicsTuning>{}(a), std::hash<DynamicsTuning>{}(b));
    // A single number in a nested group has to reach both the comparison and the hash.
    b.tape.lofi.dropoutMS = 31;
    EXPECT_NE(a, b);
    EXPECT_NE(std::hash<DynamicsTuning>{}(a), std::hash<DynamicsTuning>{}(b));
}

} // namespace
} // namespace quillo::dynamics_tuning
