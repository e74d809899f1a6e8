
/*
 * Feeds readings for three effect slots into one meter model and checks the level dots built on
 * it. The dots share that model, so a click on one dot, or a change of availability, shows on
 * others without a further update.
 */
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
    // Declared before the dots, so it is destroyed after them.
    SampleEditorEffectMeters meters;
    meters.update(slotReadings(), 10.0);
    EffectSlotLevel in0(meters, 0, M8LevelDot::Side::input(-12));
    EffectSlotLevel out0(meters, 0, M8LevelDot::Side::output());
    EffectSlotLevel in1(meters, 1, M8LevelDot::Side::input(-12));
    EffectSlotLevel in2(meters, 2, M8LevelDot::Side::input(-12));
    EffectSlotLevel out2(meters, 2, M8LevelDot::Side::output());
    // Slot 7 lies past the three readings and must read as having no level.
    EffectSlotLevel beyond(meters, 7, M8LevelDot::Side::output());

    ASSERT_TRUE(in0.peakDB());
    // Linear peaks become decibels: 0.5 is about -6.02 and 0.25 about -12.04.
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

} // namespace quillo::test
