/*
 * Pins down with plain numbers how a stereo sample ring starts, stalls, drops frames and recovers,
 * and how the controllers above it use its fill and counters. Numbered frames go in and come out,
 * so a lost, repeated or swapped frame shows as a wrong value. The drift and step controllers are
 * first fed bare fills and counts, then driven together through the control tick. Time is passed
 * in as an argument, so nothing here waits.
 */
#include "remote/M8AudioRing.h"

#include "remote/M8DriftControl.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace quillo {
namespace {

// Frames numbered from `first` on the left channel, negated on the right.
struct Block {
    std::vector<float> left;
    std::vector<float> right;

    // Whole numbers of this size are exact in float, so the tests can compare without a tolerance.
    // counting(3) gives 1, 2, 3 on the left and -1, -2, -3 on the right.
    static Block counting(int count, float first = 1.0f)
    {
        Block block{std::vector<float>(static_cast<size_t>(count)),
                    std::vector<float>(static_cast<size_t>(count))};
        std::iota(block.left.begin(), block.left.end(), first);
        for (size_t i = 0; i < block.left.size(); ++i)
            block.right[i] = -block.left[i];
        return block;
    }
};

void write(M8AudioRing &ring, int count, float first = 1.0f)
{
    const Block block = Block::counting(count, first);
    ring.write(block.left.data(), block.right.data(), count);
}

Block read(M8AudioRing &ring, int count)
{
    // The buffers start at 99 so that silence counts only if the ring really writes zeros; an
    // untouched frame would fail the comparison.
    Block block{std::vector<float>(static_cast<size_t>(count), 99.0f),
                std::vector<float>(static_cast<size_t>(count), 99.0f)};
    ring.read(block.left.data(), block.right.data(), count);
    return block;
}

TEST(M8AudioRingTest, NewRingReadsSilenceAndConsumesNothing)
{
    M8AudioRing ring(22050);
    const Block out = read(ring, 512);
    EXPECT_EQ(out.left, std::vector<float>(512, 0.0f));
    EXPECT_EQ(out.right, std::vector<float>(512, 0.0f));
    EXPECT_EQ(ring.indices(), M8AudioRing::Indices{});
}

TEST(M8AudioRingTest, PrimesWhenTheFillReachesTheTarget)
{
    M8AudioRing ring(22050);
    ring.reset(1000, 256);
    for (int i = 0; i < 3; ++i) {
        // The first three writes bring the fill to 256, 512 and 768, below 1000; the fourth makes
        // 1024. That full sum also shows that the silent reads in between consumed nothing.
        write(ring, 256);
        EXPECT_FALSE(ring.primed()) << "after write " << i + 1;
        EXPECT_EQ(read(ring, 64).left, std::vector<float>(64, 0.0f)) << "waits while unprimed";
    }
    write(ring, 256);
    EXPECT_TRUE(ring.primed());
    EXPECT_EQ(ring.fill(), 1024);
}

TEST(M8AudioRingTest, OverflowDropsTheWholeBlock)
{
    M8AudioRing ring(22050);
    write(ring, 21900);
    // 21900 + 300 = 22200 exceeds the capacity of 22050, so none of the 300 frames go in, not even
    // the 150 that would fit, and the write index stays put.
    write(ring, 300);
    const M8AudioRing::Indices after = ring.indices();
    EXPECT_EQ(after.overflows, 1);
    EXPECT_EQ(after.write, 21900);
    // A block that fits exactly is kept.
    write(ring, 150);
    EXPECT_EQ(ring.fill(), 22050);
    EXPECT_EQ(ring.overflows(), 1);
}

TEST(M8AudioRingTest, FramesWrapAroundTheCapacityInOrder)
{
    M8AudioRing ring(1000);
    ring.reset(0, 0);
    float next = 1.0f;
    float expected = 1.0f;
    // Seven rounds move 2100 frames through 1000 places, so the blocks of round 4 (frames 900 to
    // 1199) and round 7 (1800 to 2099) are split across the end of the buffer.
    for (int round = 0; round < 7; ++round) {
        write(ring, 300, next);
        next += 300;
        const Block out = read(ring, 300);
        for (int i = 0; i < 300; ++i, expected += 1.0f) {
            ASSERT_EQ(out.left[static_cast<size_t>(i)], expected);
            ASSERT_EQ(out.right[static_cast<size_t>(i)], -expected);
        }
    }
    EXPECT_EQ(ring.underruns(), 0);
}

TEST(M8AudioRingTest, UnderrunPlaysWhatIsThereThenSilenceUntilTheRaisedTarget)
{
    M8AudioRing ring(22050);
    ring.reset(100, 256);
    write(ring, 100);
    ASSERT_TRUE(ring.primed());
    // Asking for 256 with 100 in the ring is the underrun: the target grows by one step, 100 + 256
    // = 356, and the ring has to prime again.
    const Block out = read(ring, 256);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(out.left[static_cast<size_t>(i)], float(i + 1));
    for (int i = 100; i < 256; ++i)
        ASSERT_EQ(out.left[static_cast<size_t>(i)], 0.0f);
    EXPECT_EQ(ring.underruns(), 1);
    EXPECT_EQ(ring.target(), 356);
    EXPECT_FALSE(ring.primed());

    write(ring, 300);
    EXPECT_EQ(read(ring, 64).left, std::vector<float>(64, 0.0f)) << "below the new target";
    write(ring, 56);
    EXPECT_EQ(read(ring, 1).left[0], 1.0f) << "primed again at 356";
}

TEST(M8AudioRingTest, TargetNeverPassesHalfTheCapacityAndRaiseNeverLowers)
{
    M8AudioRing ring(22050);
    ring.reset(20000, 64);
    EXPECT_EQ(ring.target(), 11025);

    ring.reset(1000, 256);
    ring.raiseTarget(500, 64);
    EXPECT_EQ(ring.target(), 1000);
    EXPECT_EQ(ring.step(), 256);
    ring.raiseTarget(30000, 512);
    EXPECT_EQ(ring.target(), 11025);
    EXPECT_EQ(ring.step(), 512);

    // Underruns stop growing the target at the cap too.
    ring.reset(11000, 512);
    write(ring, 11000);
    // 1000 frames short: 11000 + 512 would be 11512, which is cut to 22050 / 2 = 11025.
    read(ring, 12000);
    EXPECT_EQ(ring.target(), 11025);
}

TEST(M8AudioRingTest, RaiseAboveTheFillPausesTheReader)
{
    M8AudioRing ring(22050);
    ring.reset(100, 64);
    write(ring, 200);
    ASSERT_TRUE(ring.primed());
    // 200 frames were enough for a target of 100 but not for 300, so playback stops while the
    // frames stay in the ring.
    ring.raiseTarget(300, 64);
    EXPECT_FALSE(ring.primed());
    EXPECT_EQ(read(ring, 10).left, std::vector<float>(10, 0.0f));
    EXPECT_EQ(ring.fill(), 200);
}

TEST(M8AudioRingTest, ResyncDropsTheOldestSurplusAtTheNextRead)
{
    struct Case {
        int fill;
        int readFrom; // first frame read after the resync; 0: silence, the ring is not primed
        int resyncs;
    };
    // With 5000 frames and a target of 1000 the oldest 4000 go, so frame 4001 comes out first. 800
    // frames are below the target: there is no surplus, and the request is used up without being
    // counted.
    for (const Case c : {Case{5000, 4001, 1}, Case{800, 0, 0}}) {
        M8AudioRing ring(22050);
        ring.reset(1000, 64);
        write(ring, c.fill);
        ring.requestResync();
        EXPECT_TRUE(ring.indices().resyncRequested);
        const Block out = read(ring, 10);
        EXPECT_EQ(out.left[0], float(c.readFrom)) << "fill " << c.fill;
        EXPECT_EQ(ring.resyncs(), c.resyncs) << "fill " << c.fill;
        EXPECT_FALSE(ring.indices().resyncRequested);
    }
}

TEST(M8AudioRingTest, ResetStartsANewStreamWithoutClearingSamples)
{
    M8AudioRing ring(22050);
    ring.reset(10, 4);
    write(ring, 5);
    // 5 frames are below the target of 10, so this read consumes nothing. What the reset has to
    // undo here is the write index and the pending resync request.
    read(ring, 20);
    ring.requestResync();
    ring.reset(300, 128);
    M8AudioRing::Indices expected;
    expected.target = 300;
    expected.step = 128;
    EXPECT_EQ(ring.indices(), expected);
}

TEST(M8DriftControlTest, RateClimbsByOneStepPerUpdateToItsBound)
{
    M8DriftControl drift;
    for (int tick = 1; tick <= 15; ++tick) {
        // 20 % above the target asks for 0.01 × 0.2 = 0.002, twice the bound, so the rate moves
        // 0.0001 per call and stays at 1.001 from the tenth on.
        const double rate = drift.update(1200, 1000);
        EXPECT_NEAR(rate, 1.0 + 0.0001 * std::min(tick, 10), 1e-12) << "tick " << tick;
    }
    M8DriftControl slow;
    for (int tick = 0; tick < 30; ++tick)
        slow.update(0, 1000);
    EXPECT_NEAR(slow.currentRate, 0.999, 1e-12);
}

TEST(M8DriftControlTest, SmoothsTheFillAndHoldsTheRateWithoutATarget)
{
    M8DriftControl drift;
    drift.update(1200, 1000);
    // With a target of 0 there is no relative error to work with, so the rate stays where the
    // first call left it, while the fill still enters the average: 1100.
    drift.update(200, 0);
    EXPECT_NEAR(*drift.smoothedFill, 0.9 * 1200 + 0.1 * 200, 1e-9) << "stored even so";
    EXPECT_NEAR(drift.currentRate, 1.0001, 1e-12);
    // A small error settles at a proportionally small rate change.
    M8DriftControl near;
    for (int tick = 0; tick < 20; ++tick)
        near.update(1050, 1000);
    EXPECT_NEAR(near.currentRate, 1.0 + 0.01 * 0.05, 1e-12);
}

TEST(M8AudioStepsTest, StepsOnRepeatedUnderrunsUpToTheLastSize)
{
    struct Note {
        // The running total of underruns, not the number of new ones. One object takes the rows in
        // order, so a row's result depends on those above it.
        int count;
        double now;
        bool grows;
        int frames;
    };
    M8AudioSteps steps;
    const Note notes[] = {
        {0, 0.0, false, 64},    // nothing new
        {1, 1.0, false, 64},    // a first single underrun
        {2, 5.0, true, 128},    // another 4 s later
        {3, 16.0, false, 128},  // 11 s after the previous one
        {6, 16.1, true, 256},   // three between two ticks
        {6, 16.2, false, 256},  // nothing new
        {7, 20.0, true, 512},   // within 10 s again
        {9, 20.1, false, 512},  // the last size is reached
        {10, 21.0, false, 512}, //
    };
    for (const Note &note : notes) {
        EXPECT_EQ(steps.noteUnderruns(note.count, note.now), note.grows) << "at " << note.now;
        EXPECT_EQ(steps.frames(), note.frames) << "at " << note.now;
    }
}

TEST(M8AudioControlTest, WatchdogResyncsAfterThreeOverFullTicksInARow)
{
    M8AudioRing ring(22050);
    ring.reset(1000, 100);
    M8AudioControl control;
    write(ring, 2101); // above 2 × 1000 + 100
    control.tick(ring, 0.0);
    control.tick(ring, 0.1);
    ASSERT_TRUE(control.drift.smoothedFill);
    EXPECT_FALSE(ring.indices().resyncRequested);

    // One tick at the line starts the count again.
    read(ring, 1);
    control.tick(ring, 0.2);
    EXPECT_EQ(control.highTicks, 0);
    write(ring, 1);
    control.tick(ring, 0.3);
    control.tick(ring, 0.4);
    EXPECT_FALSE(ring.indices().resyncRequested);
    control.tick(ring, 0.5);
    EXPECT_TRUE(ring.indices().resyncRequested);
    EXPECT_EQ(control.highTicks, 0);
    // The smoothing started again from this tick's fill.
    EXPECT_DOUBLE_EQ(*control.drift.smoothedFill, 2101.0);
    // The drop to the target comes first, 2101 to 1000, and then this read takes one frame.
    read(ring, 1);
    EXPECT_EQ(ring.resyncs(), 1);
    EXPECT_EQ(ring.fill(), 999);
}

TEST(M8AudioControlTest, UnprimedRingKeepsTheRateAndUnderrunsGrowTheBuffers)
{
    M8AudioRing ring(22050);
    ring.reset(500, 64);
    M8AudioControl control;
    const M8AudioControl::Tick idle = control.tick(ring, 0.0);
    EXPECT_EQ(idle.rate, 1.0);
    EXPECT_FALSE(control.drift.smoothedFill) << "not fed while unprimed";

    write(ring, 500);
    read(ring, 1000);
    // The first underrun raised the target to 500 + 64 = 564, so this write must reach that to
    // prime the ring; otherwise the next read would be plain silence and not a second underrun.
    write(ring, 1000);
    read(ring, 2000); // a second underrun before the next tick
    const M8AudioControl::Tick tick = control.tick(ring, 0.1);
    EXPECT_EQ(tick.bufferFrames, 128);
}

TEST(M8AudioTimingTest, BaseTargetAndLatencyFormulas)
{
    const M8AudioTiming input{10, 20, 64, 30, 44100.0};
    const M8AudioTiming output{100, 16, 128, 8, 48000.0};
    // 64 + 20 + ceil(44100 / 48000 × 144) + 44 + 64
    EXPECT_EQ(M8AudioTiming::ringBaseTarget(input, output), 64 + 20 + 133 + 44 + 64);
    // A rate of 0 is divided as if it were 1: 44100 / 1 × (0 + 10) = 441000.
    const M8AudioTiming zeroRate{0, 0, 10, 0, 0.0};
    EXPECT_EQ(M8AudioTiming::ringBaseTarget(input, zeroRate), 64 + 20 + 441000 + 44 + 64);

    // The ring's 441 frames and the input's 10 + 20 + 64 + 30 are timed at the input rate, the
    // output's 100 + 16 + 128 + 8 at the output rate: 10 + 2.81 + 5.25 ms.
    const double expected = 441.0 / 44100 * 1000 + 124.0 / 44100 * 1000 + 252.0 / 48000 * 1000;
    EXPECT_NEAR(M8AudioTiming::totalLatencyMS(441.0, input, output), expected, 1e-9);
}

} // namespace
} // namespace quillo
