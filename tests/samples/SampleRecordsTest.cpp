/*
 * Checks the small records around a sample: duration text and equality in SampleMetadata, bin
 * resampling in SampleWaveform, and the JSON form, component key and hash of SampleEffect. Several
 * effect tests start from lv2Insert, identified by a URI and carrying state, or audioUnitInsert,
 * identified by three numeric codes with neither. Variants are made on copies, so one change does
 * not leak into the next. RecipeJson reports refused input with RecipeJsonError both when reading
 * and when writing.
 */
#include "samples/RecipeJson.h"
#include "samples/SampleMetadata.h"
#include "samples/SampleWaveform.h"
#include "samples/dsp/SampleEffect.h"

#include <QJsonObject>

#include <gtest/gtest.h>

#include <limits>
#include <unordered_set>

namespace quillo {
namespace {

TEST(SampleMetadataTest, FormatsDurationsByDecimals)
{
    struct Case {
        int decimals;
        double seconds;
        const char *text;
    };
    // Rounding comes before the split into minutes and hours: at 3 decimals 59.9996 becomes 60.000
    // and so prints as 1:00.000, whereas 59.9994 stays at 59.999s. The "s" suffix is for durations
    // below one minute. Above that the leading part is unpadded and later ones have two digits, so
    // 3725.25 gives 1:02:05.25. Negative and NaN durations print as zero.
    const Case cases[] = {
        {3, 0.5, "0.500s"},
        {3, 59.9994, "59.999s"},
        {3, 59.9996, "1:00.000"},
        {3, -1, "0.000s"},
        {3, 12.345, "12.345s"},
        {3, 65.25, "1:05.250"},
        {2, 5.0, "5.00s"},
        {2, 600, "10:00.00"},
        {2, 3725.25, "1:02:05.25"},
        {2, 59.996, "1:00.00"},
        {0, 5.4, "5s"},
        {0, 75.4, "1:15"},
        {0, 3600, "1:00:00"},
        {3, std::numeric_limits<double>::quiet_NaN(), "0.000s"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.decimals << " " << c.seconds);
        EXPECT_EQ(SampleMetadata::formatDuration(c.decimals, c.seconds), QLatin1String(c.text));
    }
}

TEST(SampleMetadataTest, EqualityComparesOptionalFields)
{
    SampleMetadata a{"/a.wav", 1.5, 48000, 2, 24, 100, "WAV", std::nullopt};
    SampleMetadata b = a;
    EXPECT_EQ(a, b);
    b.bitDepth.reset();
    EXPECT_NE(a, b);
    // Starts again from a, so that the date alone makes the difference. A date at the epoch is
    // still a date and must not equal an absent one.
    b = a;
    b.modifiedDate = QDateTime::fromSecsSinceEpoch(0);
    EXPECT_NE(a, b);
}

TEST(SampleWaveformTest, ResamplesByCoveringInputBins)
{
    // Going from 2 bins to 4, one input bin covers two outputs, so values repeat and are not
    // interpolated. The duration is carried over, as the bins still span the same time.
    const SampleWaveform two{{0.25f, 0.75f}, 3.0, {-0.1f, -0.6f}, {0.2f, 0.7f}};
    const SampleWaveform four = two.resampled(4);
    EXPECT_EQ(four.peaks, (std::vector<float>{0.25f, 0.25f, 0.75f, 0.75f}));
    EXPECT_EQ(four.lows, (std::vector<float>{-0.1f, -0.1f, -0.6f, -0.6f}));
    EXPECT_EQ(four.highs, (std::vector<float>{0.2f, 0.2f, 0.7f, 0.7f}));
    EXPECT_EQ(four.durationSeconds, 3.0);

    // Going from 5 bins to 2, an output covers 2.5 inputs and takes the largest peak: 0.5 from the
    // first half and 0.9 from the second, whichever side the middle 0.2 counts towards. Absent
    // lows and highs stay absent.
    const SampleWaveform five{{0.1f, 0.5f, 0.2f, 0.9f, 0.3f}, 1.0, {}, {}};
    const SampleWaveform reduced = five.resampled(2);
    EXPECT_EQ(reduced.peaks, (std::vector<float>{0.5f, 0.9f}));
    EXPECT_TRUE(reduced.lows.empty());
    EXPECT_TRUE(reduced.highs.empty());

    EXPECT_EQ(five.resampled(5), five);
    // Asking for zero bins is valid: the lists become empty and the duration stays. A waveform
    // without peaks has nothing to repeat, so it stays empty when 3 bins are wanted.
    const SampleWaveform none = two.resampled(0);
    EXPECT_TRUE(none.peaks.empty() && none.lows.empty() && none.highs.empty());
    EXPECT_EQ(none.durationSeconds, 3.0);
    EXPECT_TRUE(SampleWaveform{}.resampled(3).peaks.empty());
}

SampleEffect lv2Insert()
{
    SampleEffect effect;
    effect.name = "Delay";
    effect.manufacturerName = "mda";
    effect.state = std::vector<std::uint8_t>{0, 1, 2, 250, 255};
    effect.bypass = true;
    effect.inputGainDB = -3.5;
    effect.outputGainDB = 6;
    effect.targetPeakDB = -9;
    effect.uri = "http://drobilla.net/plugins/mda/Delay";
    return effect;
}

SampleEffect audioUnitInsert()
{
    SampleEffect effect;
    effect.type = 1;
    effect.subtype = 2;
    effect.manufacturer = 3;
    effect.name = "AU";
    return effect;
}

TEST(SampleEffectTest, RoundTripsThroughJson)
{
    // The two inserts cover both sides of the optional fields: state and uri have a key when set
    // and no key, not a null, when unset.
    for (const SampleEffect &effect : {lv2Insert(), audioUnitInsert()}) {
        SCOPED_TRACE(effect.name);
        const QJsonObject json = RecipeJson::toJson(effect);
        EXPECT_EQ(json.contains("state"), effect.state.has_value());
        EXPECT_EQ(json.contains("uri"), effect.uri.has_value());
        EXPECT_EQ(RecipeJson::sampleEffectFromJson(json), effect);
    }
    // State is written as standard, padded Base64: five bytes make eight characters, and the +
    // tells it from the URL-safe alphabet.
    EXPECT_EQ(RecipeJson::toJson(lv2Insert()).value("state").toString(), "AAEC+v8=");
}

TEST(SampleEffectTest, ReadsDefaultsAndClampsGains)
{
    // A null state reads like a missing one, and unknown keys are ignored. Without a uri the
    // component key is the three codes in decimal, joined by hyphens; with one, as checked at the
    // end, the uri itself is the key.
    const SampleEffect minimal =
        RecipeJson::sampleEffectFromJson(QJsonObject{{"type", 1635083896},
                                                     {"subtype", 2},
                                                     {"manufacturer", 3},
                                                     {"name", "X"},
                                                     {"state", QJsonValue::Null},
                                                     {"future", "ignored"}});
    EXPECT_EQ(minimal.type, 1635083896u);
    EXPECT_EQ(minimal.manufacturerName, "");
    EXPECT_FALSE(minimal.state);
    EXPECT_FALSE(minimal.bypass);
    EXPECT_EQ(minimal.inputGainDB, 0);
    EXPECT_EQ(minimal.outputGainDB, 0);
    EXPECT_EQ(minimal.targetPeakDB, -12);
    EXPECT_FALSE(minimal.uri);
    EXPECT_EQ(minimal.componentKey(), "1635083896-2-3");

    // The two gains are clamped to the range -24 to 24, so 30 reads as 24 and -40 as -24 without
    // an error. The target peak does not share that limit and keeps its -40.
    const SampleEffect loud = RecipeJson::sampleEffectFromJson(QJsonObject{{"type", 0},
                                                                           {"subtype", 0},
                                                                           {"manufacturer", 0},
                                                                           {"name", "X"},
                                                                           {"inputGainDB", 30},
                                                                           {"outputGainDB", -40},
                                                                           {"targetPeakDB", -40}});
    EXPECT_EQ(loud.inputGainDB, 24);
    EXPECT_EQ(loud.outputGainDB, -24);
    EXPECT_EQ(loud.targetPeakDB, -40);
    EXPECT_EQ(lv2Insert().componentKey(), "http://drobilla.net/plugins/mda/Delay");
}

TEST(SampleEffectTest, RefusesInvalidJson)
{
    const QJsonObject valid{{"type", 1}, {"subtype", 2}, {"manufacturer", 3}, {"name", "X"}};
    struct Case {
        const char *name;
        const char *key;
        QJsonValue value;
    };
    // Undefined stands for removing the key; other values replace or add it. Codes must be whole
    // numbers that fit 32 unsigned bits, so 4294967296, which is 2 to the power 32, is the first
    // one too large. Text is not converted to a number or flag.
    const Case cases[] = {
        {"missing name", "name", QJsonValue::Undefined},
        {"null type", "type", QJsonValue::Null},
        {"negative code", "subtype", -1},
        {"fractional code", "manufacturer", 1.5},
        {"code past 32 bits", "type", 4294967296.0},
        {"text code", "type", "1"},
        {"numeric name", "name", 7},
        {"text bypass", "bypass", "true"},
        {"text gain", "inputGainDB", "3"},
        {"broken Base64", "state", "@@@"},
        {"numeric uri", "uri", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new copy per case keeps one broken key from carrying over into the next, where it
        // could cause the throw instead.
        QJsonObject object = valid;
        if (c.value.isUndefined())
            object.remove(c.key);
        else
            object.insert(c.key, c.value);
        EXPECT_THROW(RecipeJson::sampleEffectFromJson(object), RecipeJsonError);
    }
    EXPECT_THROW(RecipeJson::sampleEffectFromJson(QJsonValue(3)), RecipeJsonError);
}

TEST(SampleEffectTest, WritingRefusesNonFiniteGains)
{
    SampleEffect effect = lv2Insert();
    effect.outputGainDB = std::numeric_limits<double>::infinity();
    EXPECT_THROW(RecipeJson::toJson(effect), RecipeJsonError);
    // Puts the first bad gain right again, or the second throw could still come from the infinity.
    effect.outputGainDB = 0;
    effect.targetPeakDB = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(RecipeJson::toJson(effect), RecipeJsonError);
}

TEST(SampleEffectTest, HashAgreesWithEquality)
{
    SampleEffect positive = lv2Insert();
    SampleEffect negative = positive;
    positive.inputGainDB = 0.0;
    negative.inputGainDB = -0.0;
    EXPECT_EQ(positive, negative);
    EXPECT_EQ(std::hash<SampleEffect>{}(positive), std::hash<SampleEffect>{}(negative));

    SampleEffect noState = positive;
    noState.state.reset();
    SampleEffect emptyState = positive;
    emptyState.state.emplace();
    SampleEffect otherUri = positive;
    otherUri.uri = "urn:other";
    // positive and negative are equal and share one entry, which needs equal hashes. An absent
    // state, a present but empty state and another uri are distinct from it and from each other,
    // so five inserts leave 4 entries.
    const std::unordered_set<SampleEffect> set{positive, negative, noState, emptyState, otherUri};
    EXPECT_EQ(set.size(), 4u);
}

} // namespace
} // namespace quillo
