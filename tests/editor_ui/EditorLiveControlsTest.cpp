#include "editor/ui/EditorLiveControls.h"

#include "audio/EditorEngineTypes.h"
#include "editor/SampleEditorEffectMeters.h"
#include "editor/SampleEditorPlayback.h"
#include "editor/ui/EffectSlotLevel.h"
#include "samples/EffectChain.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quillo::test {

namespace {

using Shown = SampleMakeupFollower::Shown;

// Readings for slots 0 … 2: slot 1 has none yet; slot 2 went over on both sides.
std::vector<std::optional<EffectChain::SlotMeter>> slotReadings()
{
    EffectChain::SlotMeter quiet;
    quiet.inputPeak = 0.5f;
    quiet.outputPeak = 0.25f;
    EffectChain::SlotMeter loud;
    loud.inputPeak = 1.2f;
    loud.outputPeak = 1.5f;
    loud.inputClipped = true;
    loud.outputClipped = true;
    return {quiet, std::nullopt, loud};
}

} // namespace

TEST(EditorLiveControlsTest, SlotDotsShowTheirSlotsPeakAndLatch)
{
    SampleEditorEffectMeters meters;
    meters.update(slotReadings(), 10.0);
    EffectSlotLevel in0(meters, 0, M8LevelDot::Side::input(-12));
    EffectSlotLevel out0(meters, 0, M8LevelDot::Side::output());
    EffectSlotLevel in1(meters, 1, M8LevelDot::Side::input(-12));
    EffectSlotLevel in2(meters, 2, M8LevelDot::Side::input(-12));
    EffectSlotLevel out2(meters, 2, M8LevelDot::Side::output());
    EffectSlotLevel beyond(meters, 7, M8LevelDot::Side::output());

    ASSERT_TRUE(in0.peakDB());
    EXPECT_NEAR(*in0.peakDB(), 20 * std::log10(0.5), 0.01);
    EXPECT_NEAR(*out0.peakDB(), 20 * std::log10(0.25), 0.01);
    EXPECT_FALSE(in0.isLatched());
    EXPECT_FALSE(in1.peakDB()); // no readings yet
    EXPECT_FALSE(beyond.peakDB());
    EXPECT_TRUE(in2.isLatched());
    EXPECT_TRUE(out2.isLatched());

    // Clearing the input dot clears the output's latch too, and no other slot's.
    QTest::mouseClick(&in2, Qt::LeftButton, {}, in2.rect().center());
    EXPECT_FALSE(in2.isLatched());
    EXPECT_FALSE(out2.isLatched());

    meters.setAvailable(false);
    EXPECT_FALSE(in0.isAvailable());
}

TEST(EditorLiveControlsTest, MakeupShowsTheManualValueOrTheLiveAuto)
{
    struct Case {
        std::optional<double> makeup;
        std::optional<float> live;
        Shown shown;
    };
    const Case cases[] = {
        {0.0, 4.f, {0, QStringLiteral("+0.0")}},
        {3.0, std::nullopt, {3, QStringLiteral("+3.0")}},
        {std::nullopt, std::nullopt, {13.5, QStringLiteral("AUTO")}},
        {std::nullopt, 2.5f, {2.5, QStringLiteral("AUTO +2.5")}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SampleMakeupFollower::shown(c.makeup, c.live, 13.5), c.shown)
            << c.shown.caption.toStdString();

    EXPECT_EQ(SampleMakeupFollower::quantised(0.04f), 0.0f);
    EXPECT_EQ(SampleMakeupFollower::quantised(2.25f), 2.3f);
    EXPECT_EQ(SampleMakeupFollower::quantised(-2.25f), -2.3f);
    EXPECT_FALSE(SampleMakeupFollower::quantised(std::nullopt));
    EXPECT_FALSE(SampleMakeupFollower::quantised(std::numeric_limits<float>::quiet_NaN()));

    // Live make-up from the playback: repeats at a tenth are dropped.
    SampleEditorPlayback playback;
    std::vector<Shown> shown;
    SampleMakeupFollower follower(playback, [&shown](const Shown &s) { shown.push_back(s); });
    follower.setMakeup(std::nullopt, 13.5);
    EngineLevels levels;
    levels.playing = true;
    const auto feed = [&](float makeup) {
        levels.compressorMakeupDB = makeup;
        playback.apply(levels, 0, [](double seconds) { return seconds; });
    };
    feed(4.01f);
    feed(4.04f); // still 4.0
    feed(4.26f);
    ASSERT_EQ(shown.size(), 3U);
    EXPECT_EQ(shown[0], (Shown{13.5, QStringLiteral("AUTO")}));
    EXPECT_EQ(shown[1].caption, QStringLiteral("AUTO +4.0"));
    EXPECT_EQ(shown[2].caption, QStringLiteral("AUTO +4.3"));
}

} // namespace quillo::test
