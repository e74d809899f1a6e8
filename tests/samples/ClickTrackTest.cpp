/*
 * Checks the click of a metronome in three parts: which frames of a track carry a click, the tone
 * that is played there, and the time signatures offered and stored. The first test walks a table
 * of single frames and then ten seconds frame by frame, counting both clicks and heap allocations.
 * The tone test checks length, peak and decay, and the last test takes time signatures through
 * JSON and back.
 */
#include "samples/dsp/ClickTrack.h"

#include "samples/RecipeJson.h"
#include "support/AllocationCounter.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace quillo {
namespace {

// The braces fill ClickTrack by position, so the order here must follow its members. The tempo
// counts quarter notes whatever the unit: at 120 and 48000 Hz a quarter lasts 24000 frames, and an
// eighth in 6/8 lasts 12000.
ClickTrack click(double bpm, int beats, int unit)
{
    return {bpm, beats, unit, true, 0.5f};
}

TEST(ClickTrackTest, BeatsFollowTheTruncatedGrid)
{
    struct Case {
        ClickTrack track;
        double rate;
        std::int64_t frame;
        // Empty means silence at that frame; otherwise the number is the offset into the click and
        // the flag marks the first beat of a bar.
        std::optional<ClickBeat> expected;
    };
    const ClickTrack fourFour = click(120, 4, 4);
    const ClickTrack sixEight = click(120, 6, 8);
    // A beat here lasts 44100 * 60 / 137 = 19313.87 frames. Frame 19313 still belongs to beat 0,
    // while beat 1 counts from the truncated 19313, so its first audible frame, 19314, already has
    // offset 1.
    const ClickTrack odd = click(137, 4, 4);
    for (const Case &c : std::initializer_list<Case>{
             {fourFour, 48000, 0, ClickBeat{0, true}},
             {fourFour, 48000, 1439, ClickBeat{1439, true}},
             {fourFour, 48000, 1440, std::nullopt},
             {fourFour, 48000, 24000, ClickBeat{0, false}},
             {fourFour, 48000, 96000, ClickBeat{0, true}},
             {sixEight, 48000, 12000, ClickBeat{0, false}},
             {sixEight, 48000, 72000, ClickBeat{0, true}},
             {odd, 44100, 19313, std::nullopt},
             {odd, 44100, 19314, ClickBeat{1, false}},
             {odd, 44100, 38628, ClickBeat{1, false}},
             // 33 Hz: no 30 ms of frames, so only each beat's first frame clicks.
             {fourFour, 33, 0, ClickBeat{0, true}},
             {fourFour, 33, 1, std::nullopt},
             {fourFour, 33, 16, std::nullopt},
             {fourFour, 33, 17, std::nullopt},
             {fourFour, 33, 33, ClickBeat{0, false}},
             {fourFour, 48000, -1, std::nullopt},
             {click(0, 4, 4), 48000, 0, std::nullopt},
             {click(120, 0, 4), 48000, 0, std::nullopt},
             {click(120, 4, 0), 48000, 0, std::nullopt},
             {fourFour, 0, 0, std::nullopt},
             {click(1e9, 4, 4), 48000, 0, std::nullopt}, // a beat shorter than a frame
         }) {
        SCOPED_TRACE(testing::Message()
                     << c.track.bpmQuarter << " bpm " << c.track.beatsPerBar << "/" << c.track.unit
                     << " at " << c.rate << " Hz, frame " << c.frame);
        EXPECT_EQ(c.track.beat(c.frame, c.rate), c.expected);
    }

    ClickTrack off = fourFour;
    off.enabled = false;
    // The counter starts after the table, whose trace messages may allocate, and is read straight
    // after the loop.
    const test::AllocationCounter counter;
    int clicks = 0;
    for (std::int64_t frame = 0; frame < 480000; ++frame) {
        EXPECT_FALSE(off.beat(frame, 48000));
        clicks += fourFour.beat(frame, 48000) ? 1 : 0;
    }
    EXPECT_EQ(counter.count(), 0);
    // Ten seconds at 120 bpm hold 20 beats, each with 30 ms or 1440 frames of click.
    EXPECT_EQ(clicks, 20 * 1440);
}

TEST(ClickTrackTest, ClickToneIsThirtyMillisecondsAtMinusThreeDB)
{
    const std::vector<float> beat = clickTone(kClickBeatHz, 48000);
    ASSERT_EQ(beat.size(), 1440u);
    EXPECT_EQ(beat[0], 0.0f);
    float peak = 0;
    for (const float sample : beat)
        peak = std::max(peak, std::abs(sample));
    EXPECT_EQ(peak, static_cast<float>(0.7079457843841379));
    // It decays: the last millisecond is far below the peak.
    EXPECT_LT(std::abs(beat.back()), peak * 0.01f);
    EXPECT_EQ(clickTone(kClickAccentHz, 44100).size(), 1323u);
    // At 20 Hz, 30 ms is 0.6 of a frame, yet one sample comes back. It is silent, and it must stay
    // 0 although there is no peak to scale by.
    EXPECT_EQ(clickTone(1000, 20), std::vector<float>{0.0f});
}

TEST(ClickTrackTest, TimeSignatureJsonAndChoices)
{
    // Keep the texts below valid JSON: Qt turns text it can't parse into an empty object, which
    // would throw for lack of keys and not for the reason under test.
    const auto decode = [](const char *text) {
        return RecipeJson::timeSignatureFromJson(QJsonDocument::fromJson(text).object());
    };
    EXPECT_EQ(decode(R"({"beats": 7, "unit": 8})"), (TimeSignature{7, 8}));
    for (const char *bad : {R"({"beats": 7})", R"({"unit": 8})", R"({"beats": 7, "unit": null})",
                            R"({"beats": 7.5, "unit": 8})", R"({"beats": "7", "unit": 8})"})
        EXPECT_THROW(decode(bad), RecipeJsonError) << bad;
    EXPECT_THROW(RecipeJson::timeSignatureFromJson(QJsonValue(3)), RecipeJsonError);
    const QJsonObject written = RecipeJson::toJson(TimeSignature{12, 8});
    EXPECT_EQ(QJsonDocument(written).toJson(QJsonDocument::Compact), R"({"beats":12,"unit":8})");
    EXPECT_EQ(RecipeJson::timeSignatureFromJson(written), (TimeSignature{12, 8}));

    // The order counts as well as the content, since the arrays are compared element by element.
    const std::array<TimeSignature, 8> expected{
        {{4, 4}, {3, 4}, {2, 4}, {5, 4}, {6, 8}, {7, 8}, {9, 8}, {12, 8}}};
    EXPECT_EQ(TimeSignature::choices(), expected);
    std::unordered_set<TimeSignature> distinct(expected.begin(), expected.end());
    EXPECT_EQ(distinct.size(), expected.size());
    EXPECT_EQ(TimeSignature{}, (TimeSignature{4, 4}));
}

} // namespace
} // namespace quillo
