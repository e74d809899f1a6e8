/*
 * Checks how a SampleProcessing recipe is read from and written to JSON, compared, hashed and cut
 * into slice regions. The JSON tests send recipes through RecipeJson in both directions: the
 * reader throws RecipeJsonError on input it refuses, and the writer leaves unset optional fields
 * out. withTrim and fullRecipe supply the two extremes of input, a bare trim and a recipe with
 * many fields set. The remaining tests call sliceRegions and activeEffects directly, with no JSON
 * in between. The tests share no mutable state, so their order does not matter.
 */
#include "samples/dsp/SampleProcessing.h"

#include "samples/RecipeJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <limits>
#include <unordered_set>

namespace quillo {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Adds the one key the reader insists on, so that a case passes or fails on its other keys alone.
// A "trim" already in the argument would be replaced.
QJsonObject withTrim(QJsonObject object = {})
{
    object.insert("trim", QJsonArray{0, 1});
    return object;
}

// Moves many fields off their defaults, so that a field lost on the way through JSON shows up as a
// difference. A field added to the recipe needs a value here too, or the round trip would pass
// without it.
SampleProcessing fullRecipe()
{
    SampleProcessing recipe = SampleProcessing::defaultRecipe({0.25, 3.5});
    recipe.fadeIn = 0.1;
    recipe.fadeOut = 0.2;
    recipe.fadeInCurve = -0.5;
    recipe.fadeOutCurve = 0.5;
    recipe.inputGainDB = -2;
    recipe.gainDB = 1.5;
    recipe.normalize = true;
    recipe.reverse = true;
    recipe.loopRegion = SampleLoopRegion{0.5, 1.5};
    recipe.limit = true;
    recipe.limiterCeilingDB = -1;
    recipe.limiterReleaseMS = 200;
    recipe.limiterAutoRelease = false;
    recipe.limiterStyle = LimiterStyle::punch;
    recipe.compressor = CompressorSettings::defaults();
    recipe.tape = TapeSettings::defaults();
    recipe.tape->mode = TapeMode::lofi;
    // The second stretch has no range; the round trip uses it to check that the key is left out.
    recipe.leadIn = SampleLeadIn{
        {{0, 0.25, true, -3, ClosedRange{0, 3.5}, true}, {1, 1.5, false, 0, std::nullopt, false}}};
    recipe.positionOffset = 0.75;
    // The slices stand out of time order, so the round trip also shows that JSON keeps the list
    // order. Sorting is left to sliceRegions.
    recipe.slices = {SampleSlice{1.0, -6, true, true, 0.01, 0.02, 0.3, -0.3},
                     SampleSlice{0.5, 0, false, false, 0, 0, 0, 0}};
    SampleEffect effect;
    effect.name = "Gain";
    effect.uri = "urn:quillo:test:gain";
    effect.bypass = true;
    recipe.effects = {effect};
    recipe.effectTail = true;
    return recipe;
}

TEST(SampleProcessingTest, TrimAloneReadsAsTheDefaultRecipe)
{
    const SampleProcessing recipe = RecipeJson::sampleProcessingFromJson(withTrim());
    EXPECT_EQ(recipe, SampleProcessing::defaultRecipe({0, 1}));
    const QJsonObject written = RecipeJson::toJson(recipe);
    // Keys such as "leadIn", "loopRegion" and "limiterStyle" must be absent from a default recipe.
    // QStringList compares in order, hence the sort before matching an alphabetical list.
    QStringList keys = written.keys();
    keys.sort();
    EXPECT_EQ(keys, (QStringList{"effectTail", "effects", "fadeIn", "fadeInCurve", "fadeOut",
                                 "fadeOutCurve", "gainDB", "limit", "loopWholeSample", "normalize",
                                 "reverse", "slices", "trim"}));
    EXPECT_EQ(written.value("trim"), (QJsonArray{0, 1}));
}

TEST(SampleProcessingTest, EveryFieldRoundTripsThroughJsonText)
{
    const SampleProcessing recipe = fullRecipe();
    // Goes through text and not just a QJsonObject, so the numbers must also survive being printed
    // and parsed again.
    const QByteArray text = QJsonDocument(RecipeJson::toJson(recipe)).toJson();
    const SampleProcessing read =
        RecipeJson::sampleProcessingFromJson(QJsonDocument::fromJson(text).object());
    EXPECT_EQ(read, recipe);
    EXPECT_EQ(std::hash<SampleProcessing>{}(read), std::hash<SampleProcessing>{}(recipe));
    const QJsonObject stretch = RecipeJson::toJson(recipe)
                                    .value("leadIn")
                                    .toObject()
                                    .value("stretches")
                                    .toArray()[1]
                                    .toObject();
    EXPECT_FALSE(stretch.contains("normalizing"));
}

TEST(SampleProcessingTest, ReadsLenientlyOnlyWhereAllowed)
{
    struct Case {
        const char *name;
        QJsonObject object;
        bool reads;
    };
    const QJsonObject stretchWithNullRange{
        {"start", 0}, {"end", 1}, {"normalizing", QJsonValue::Null}};
    // The table sets out the reader's rules. Required parts, such as a slice's position or a loop
    // region's end, throw when absent. Values of the wrong type throw as well: "1" is no gain and
    // 1 is no flag. An unrecognised limiterStyle is tolerated, be it text, null or a number, and
    // so are unknown keys. Keys are case-sensitive, so "Trim" counts as unknown and does not clash
    // with "trim".
    const Case cases[] = {
        {"equal trim ends", QJsonObject{{"trim", QJsonArray{1, 1}}}, true},
        {"reversed trim", QJsonObject{{"trim", QJsonArray{2, 1}}}, false},
        {"missing trim", QJsonObject{{"gainDB", 1}}, false},
        {"null trim", QJsonObject{{"trim", QJsonValue::Null}}, false},
        {"one-element trim", QJsonObject{{"trim", QJsonArray{1}}}, false},
        {"unknown limiter style", withTrim({{"limiterStyle", "brickwall"}}), true},
        {"null limiter style", withTrim({{"limiterStyle", QJsonValue::Null}}), true},
        {"numeric limiter style", withTrim({{"limiterStyle", 2}}), true},
        {"slice without position", withTrim({{"slices", QJsonArray{QJsonObject{{"gainDB", 1}}}}}),
         false},
        {"slice of position alone",
         withTrim({{"slices", QJsonArray{QJsonObject{{"position", 1}}}}}), true},
        {"loop region without end", withTrim({{"loopRegion", QJsonObject{{"start", 0}}}}), false},
        {"lead-in without stretches", withTrim({{"leadIn", QJsonObject{}}}), false},
        {"stretch with null range",
         withTrim({{"leadIn", QJsonObject{{"stretches", QJsonArray{stretchWithNullRange}}}}}),
         true},
        {"broken insert", withTrim({{"effects", QJsonArray{QJsonObject{{"name", "X"}}}}}), false},
        {"text ratio", withTrim({{"compressor", QJsonObject{{"ratio", "4"}}}}), false},
        {"text gain", withTrim({{"gainDB", "1"}}), false},
        {"numeric flag", withTrim({{"normalize", 1}}), false},
        {"slices not a list", withTrim({{"slices", QJsonObject{}}}), false},
        {"unknown keys", withTrim({{"version", 7}, {"Trim", "x"}}), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.reads)
            EXPECT_NO_THROW(RecipeJson::sampleProcessingFromJson(c.object));
        else
            EXPECT_THROW(RecipeJson::sampleProcessingFromJson(c.object), RecipeJsonError);
    }

    // A bad limiter style costs just that field: it reads as unset, while the gain of 2 beside it
    // is kept.
    const SampleProcessing lenient = RecipeJson::sampleProcessingFromJson(
        withTrim({{"limiterStyle", "brickwall"}, {"gainDB", 2}}));
    EXPECT_FALSE(lenient.limiterStyle);
    EXPECT_EQ(lenient.gainDB, 2);
    const SampleProcessing slice = RecipeJson::sampleProcessingFromJson(
        withTrim({{"slices", QJsonArray{QJsonObject{{"position", 0.5}}}}}));
    EXPECT_EQ(slice.slices,
              (std::vector<SampleSlice>{SampleSlice{0.5, 0, false, false, 0, 0, 0, 0}}));
}

TEST(SampleProcessingTest, NotANumberIsUnequalAndCannotBeWritten)
{
    SampleProcessing recipe = fullRecipe();
    recipe.slices[0].fadeIn = kNaN;
    // Comparison follows floating-point rules, where NaN differs from itself, so one NaN inside a
    // slice makes the whole recipe unequal to itself. JSON has no notation for NaN, hence the
    // throw on writing.
    EXPECT_NE(recipe, recipe);
    EXPECT_THROW(RecipeJson::toJson(recipe), RecipeJsonError);

    SampleProcessing zero = SampleProcessing::defaultRecipe({0, 1});
    SampleProcessing negativeZero = zero;
    negativeZero.gainDB = -0.0;
    EXPECT_EQ(zero, negativeZero);
    // 0.0 and -0.0 compare equal and so must hash alike; the set then folds the first two recipes
    // into one and holds 2 entries, not 3.
    const std::unordered_set<SampleProcessing> set{zero, negativeZero, fullRecipe()};
    EXPECT_EQ(set.size(), 2u);
}

TEST(SampleProcessingTest, SliceRegionsKeepMarkersInsideTheDuration)
{
    SampleProcessing recipe = SampleProcessing::defaultRecipe({0, 2});
    // With a duration of 2.0 the markers at -0.1, 2.0 and NaN are dropped, since a marker must be
    // at least 0 and below the duration. The others are sorted, and a region runs to the next
    // marker or, for the last one, to the end: 0.5 to 1.5, then 1.5 to 2.0. The leading number of
    // a region is its place after sorting, so the marker listed third gets 0.
    recipe.slices = {SampleSlice{1.5, -3, true, false, 0, 0, 0, 0},
                     SampleSlice{-0.1, 0, false, false, 0, 0, 0, 0},
                     SampleSlice{0.5, 0, false, true, 0.08, 0.05, 0.2, -0.2},
                     SampleSlice{2.0, 0, false, false, 0, 0, 0, 0},
                     SampleSlice{kNaN, 0, false, false, 0, 0, 0, 0}};
    const std::vector<SampleProcessing::SliceRegion> regions = recipe.sliceRegions(2.0);
    ASSERT_EQ(regions.size(), 2u);
    EXPECT_EQ(regions[0],
              (SampleProcessing::SliceRegion{0, 0.5, 1.5, 0, false, true, 0.08, 0.05, 0.2, -0.2}));
    EXPECT_EQ(regions[1],
              (SampleProcessing::SliceRegion{1, 1.5, 2.0, -3, true, false, 0, 0, 0, 0}));

    // Fades are fitted into their region, fade-in first. The region from 0 to 0.1 turns its NaN
    // fade-in into 0 and cuts its fade-out of 0.5 to 0.1. In the last region, 0.1 to 0.2, the
    // fade-in of 0.3 takes the full 0.1 and leaves 0 for the fade-out.
    recipe.slices = {SampleSlice{0.1, 0, false, false, 0.08, 0.05, 0, 0},
                     SampleSlice{0.0, 0, false, false, kNaN, 0.5, 0, 0},
                     SampleSlice{0.1, 0, false, false, 0.3, 0.3, 0, 0}};
    const std::vector<SampleProcessing::SliceRegion> crowded = recipe.sliceRegions(0.2);
    ASSERT_EQ(crowded.size(), 3u);
    EXPECT_EQ(crowded[0].fadeIn, 0);
    EXPECT_DOUBLE_EQ(crowded[0].fadeOut, 0.1);
    EXPECT_EQ(crowded[1].end, 0.1); // equal markers keep list order: a region of length 0
    EXPECT_EQ(crowded[1].fadeIn, 0);
    EXPECT_EQ(crowded[1].fadeOut, 0);
    EXPECT_DOUBLE_EQ(crowded[2].fadeIn, 0.1);
    EXPECT_EQ(crowded[2].fadeOut, 0);

    // The two fades ask for 0.13 in a region of 0.1: the fade-in keeps its 0.08 and the fade-out
    // shrinks from 0.05 to the 0.02 left over.
    recipe.slices = {SampleSlice{0.0, 0, false, false, 0.08, 0.05, 0, 0}};
    EXPECT_DOUBLE_EQ(recipe.sliceRegions(0.1)[0].fadeOut, 0.02);
    // A duration of 0 or NaN gives no regions, even with a marker at 0.0.
    EXPECT_TRUE(recipe.sliceRegions(0).empty());
    EXPECT_TRUE(recipe.sliceRegions(kNaN).empty());
}

TEST(SampleProcessingTest, ActiveEffectsSkipBypassedInserts)
{
    SampleProcessing recipe = SampleProcessing::defaultRecipe({0, 1});
    // The bypassed insert sits in the middle, which shows both that it is dropped and that its
    // neighbours keep their order.
    recipe.effects.resize(3);
    recipe.effects[0].name = "first";
    recipe.effects[1].name = "second";
    recipe.effects[1].bypass = true;
    recipe.effects[2].name = "third";
    const std::vector<SampleEffect> active = recipe.activeEffects();
    ASSERT_EQ(active.size(), 2u);
    EXPECT_EQ(active[0].name, "first");
    EXPECT_EQ(active[1].name, "third");
}

} // namespace
} // namespace quillo
