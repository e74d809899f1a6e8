/*
 * Checks the settings of the compressor and the tape stage as plain values, with no audio: their
 * JSON form, the static compression curve, the limits put on hold time and bus choices, and
 * hashing. Fields that are not set are left out when written and come back as unset, so an empty
 * object and the defaults stand for each other.
 */
#include "samples/RecipeJson.h"
#include "samples/dsp/CompressorSettings.h"
#include "samples/dsp/LogScale.h"
#include "samples/dsp/TapeSettings.h"

#include <QJsonObject>

#include <gtest/gtest.h>

#include <limits>

namespace quillo {
namespace {

TEST(DynamicsSettingsTest, EmptyObjectsReadAsDefaultsAndWriteThePlainKeys)
{
    const CompressorSettings compressor = RecipeJson::compressorSettingsFromJson(QJsonObject{});
    EXPECT_EQ(compressor, CompressorSettings::defaults());
    EXPECT_EQ(RecipeJson::toJson(compressor), (QJsonObject{{"thresholdDB", -18},
                                                           {"ratio", 4},
                                                           {"attackMS", 10},
                                                           {"releaseMS", 120},
                                                           {"kneeDB", 6}}));

    const TapeSettings tape = RecipeJson::tapeSettingsFromJson(QJsonObject{});
    EXPECT_EQ(tape, TapeSettings::defaults());
    EXPECT_EQ(RecipeJson::toJson(tape), (QJsonObject{{"driveDB", 6}, {"tone", 0}, {"mix", 1}}));
}

TEST(DynamicsSettingsTest, EveryFieldRoundTrips)
{
    // Every optional field used here gets a value, so that its key is written and has to be read
    // back.
    CompressorSettings compressor;
    compressor.thresholdDB = -30;
    compressor.makeupDB = 3;
    compressor.style = CompressorStyle::bus;
    compressor.holdMS = 12;
    compressor.sidechainHPFHz = 90;
    compressor.mix = 0.5;
    compressor.busRelease = CompressorBusRelease::automatic;
    const QJsonObject compressorJson = RecipeJson::toJson(compressor);
    // The stored word is shorter than the enumerator, automatic. Stored recipes depend on these
    // words, not on the names in the code.
    EXPECT_EQ(compressorJson.value("busRelease"), "auto");
    EXPECT_EQ(compressorJson.value("style"), "bus");
    EXPECT_EQ(RecipeJson::compressorSettingsFromJson(compressorJson), compressor);

    TapeSettings tape;
    tape.speed = TapeSpeed::ips7_5;
    tape.biasDB = -2;
    tape.mode = TapeMode::lofi;
    tape.wowFlutter = 0.3;
    tape.hiss = 0.2;
    tape.dropouts = 0.5;
    const QJsonObject tapeJson = RecipeJson::toJson(tape);
    EXPECT_EQ(tapeJson.value("speed"), "ips7_5");
    EXPECT_EQ(RecipeJson::tapeSettingsFromJson(tapeJson), tape);
}

TEST(DynamicsSettingsTest, EnumerationsReadLenientlyButNumbersDoNot)
{
    // An unknown word, a value of the wrong type and null all leave an optional unset, so one odd
    // choice doesn't make a whole recipe unreadable.
    const CompressorSettings compressor = RecipeJson::compressorSettingsFromJson(
        QJsonObject{{"style", "opto"}, {"busRelease", 300}, {"holdMS", QJsonValue::Null}});
    EXPECT_FALSE(compressor.style);
    EXPECT_FALSE(compressor.busRelease);
    EXPECT_FALSE(compressor.holdMS);
    // With no style set the hold falls back to 20 ms, as for the clean style.
    EXPECT_EQ(compressor.effectiveHoldMS(), 20);

    const TapeSettings tape =
        RecipeJson::tapeSettingsFromJson(QJsonObject{{"speed", "ips60"}, {"mode", true}});
    EXPECT_FALSE(tape.speed);
    EXPECT_FALSE(tape.mode);

    // A number given as text is refused, not converted.
    EXPECT_THROW(RecipeJson::compressorSettingsFromJson(QJsonObject{{"ratio", "4"}}),
                 RecipeJsonError);
    EXPECT_THROW(RecipeJson::tapeSettingsFromJson(QJsonObject{{"hiss", false}}), RecipeJsonError);

    CompressorSettings broken;
    // JSON has no form for NaN, so writing has to fail before a recipe that can't be read back is
    // made.
    broken.mix = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(RecipeJson::toJson(broken), RecipeJsonError);
}

TEST(DynamicsSettingsTest, StaticCurveFollowsThresholdRatioAndKnee)
{
    struct Case {
        double threshold, ratio, knee, level, reduction;
    };
    const Case cases[] = {
        {-20, 4, 0, -30, 0},      {-20, 4, 0, -10, 7.5},  {-20, 4, 6, -23, 0},
        {-20, 4, 6, -20, 0.5625}, {-20, 4, 6, -17, 2.25}, {-20, 4, 6, -26, 0},
        {5, 0.5, 6, 10, 0},       {5, 0.5, 6, -3, 0},     {-80, 40, -3, -50, 9.5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.threshold << "/" << c.ratio << "/" << c.knee << " at " << c.level);
        CompressorSettings settings;
        settings.thresholdDB = c.threshold;
        settings.ratio = c.ratio;
        settings.kneeDB = c.knee;
        EXPECT_DOUBLE_EQ(settings.clampedCurve(c.level), c.reduction);
    }
}

TEST(DynamicsSettingsTest, EffectiveHoldClampsOrFollowsTheStyle)
{
    CompressorSettings settings;
    EXPECT_EQ(settings.effectiveHoldMS(), 20);
    settings.style = CompressorStyle::bus;
    EXPECT_EQ(settings.effectiveHoldMS(), 0);
    // A hold that is set wins over the style, even the bus style with its default of 0, and is
    // then kept between 0 and 50 ms.
    settings.holdMS = 80;
    EXPECT_EQ(settings.effectiveHoldMS(), 50);
    settings.holdMS = -3;
    EXPECT_EQ(settings.effectiveHoldMS(), 0);
}

TEST(DynamicsSettingsTest, BusChoicesSnapOnALogScale)
{
    EXPECT_EQ(SampleProcessor::nearestOnLogScale(CompressorSettings::busRatios(), 3), 4);
    EXPECT_EQ(SampleProcessor::nearestOnLogScale(CompressorSettings::busAttacksMS(), 2), 3);
    EXPECT_EQ(SampleProcessor::nearestOnLogScale(CompressorSettings::busRatios(), 100), 10);
    // 2 lies halfway between 1 and 4 on a log scale: the earlier choice wins.
    EXPECT_EQ(SampleProcessor::nearestOnLogScale(std::vector<double>{1, 4}, 2), 1);
    // The same two choices in reverse order give the other answer, so a tie is settled by position
    // and not by size.
    EXPECT_EQ(SampleProcessor::nearestOnLogScale(std::vector<double>{4, 1}, 2), 4);
    EXPECT_EQ(CompressorSettings::busRatios().size(), 4u);
    EXPECT_EQ(CompressorSettings::busAttacksMS().size(), 6u);
}

TEST(DynamicsSettingsTest, HashAgreesWithEquality)
{
    CompressorSettings a;
    a.makeupDB = 0.0;
    CompressorSettings b;
    // 0.0 and -0.0 compare equal but differ in their bits, so a hash taken over the raw bits would
    // break the rule that equal values hash alike.
    b.makeupDB = -0.0;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<CompressorSettings>{}(a), std::hash<CompressorSettings>{}(b));
    // A make-up of 0 dB is not the same as none set, and the hash is expected to tell them apart.
    EXPECT_NE(std::hash<CompressorSettings>{}(a), std::hash<CompressorSettings>{}({}));

    TapeSettings clean;
    TapeSettings nan;
    nan.hiss = std::numeric_limits<double>::quiet_NaN();
    // NaN is unequal even to itself, so settings that hold one don't equal their own copy.
    EXPECT_NE(nan, nan);
    EXPECT_NE(std::hash<TapeSettings>{}(clean), std::hash<TapeSettings>{}(nan));
}

} // namespace
} // namespace quillo
