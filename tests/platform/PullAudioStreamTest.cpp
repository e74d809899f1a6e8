/*
 * Drives a PullAudioStream by hand: pull and pullInto make the render callback produce frames, and
 * push hands frames to the capture callback. Either direction moves frames only after an open and
 * then a start, and splits a request into blocks of at most the configured size. A refused open
 * and a lost device are brought about by calls on the stream itself.
 */
#include "platform/AudioStream.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace quillo {
namespace {

TEST(PullAudioStreamTest, RendersInConfiguredBlocksOnlyWhileRunning)
{
    PullAudioStream stream;
    std::vector<int> blocks;
    float next = 0.0f;
    ASSERT_TRUE(stream.open(
        {48000.0, 2, 4},
        [&](float *const *channels, int channelCount, int frames) {
            blocks.push_back(frames);
            for (int f = 0; f < frames; ++f) {
                // The offset of 100 per channel tells the channels apart, and the ramp carries on
                // from one block to the next.
                for (int c = 0; c < channelCount; ++c)
                    channels[c][f] = next + static_cast<float>(c) * 100.0f;
                next += 1.0f;
            }
        },
        nullptr));
    EXPECT_TRUE(stream.pull(8)[0].empty()) << "not started";
    ASSERT_TRUE(stream.start(nullptr));
    const auto out = stream.pull(10);
    // Ten frames in blocks of 4 leave 2 for the last. Frame 9 then holds 9 on channel 0 and 9 +
    // 100 = 109 on channel 1, which also shows that the pull before the start did not advance the
    // ramp.
    EXPECT_EQ(blocks, (std::vector<int>{4, 4, 2}));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_FLOAT_EQ(out[0][9], 9.0f);
    EXPECT_FLOAT_EQ(out[1][9], 109.0f);
}

TEST(PullAudioStreamTest, LosingTheDeviceClosesAndSignalsOnce)
{
    PullAudioStream stream;
    QSignalSpy lost(&stream, &AudioStream::lost);
    // The refusal holds for one open only: the same settings succeed on the second try.
    stream.failNextOpen(QStringLiteral("no device"));
    QString whyNot;
    EXPECT_FALSE(stream.open(
        {}, [](float *const *, int, int) {}, &whyNot));
    EXPECT_EQ(whyNot, QStringLiteral("no device"));
    ASSERT_TRUE(stream.open(
        {}, [](float *const *, int, int) {}, nullptr));
    ASSERT_TRUE(stream.start(nullptr));
    stream.loseDevice();
    stream.loseDevice();
    EXPECT_EQ(lost.count(), 1);
    EXPECT_FALSE(stream.isOpen());
    EXPECT_FALSE(stream.isRunning());
}

TEST(PullAudioStreamTest, CapturePushesBlocksOfTheConfiguredSize)
{
    PullAudioStream stream;
    std::vector<std::pair<int, float>> blocks; // frames, first right-channel sample
    const float left[] = {1, 2, 3, 4, 5, 6, 7};
    const float right[] = {-1, -2, -3, -4, -5, -6, -7};
    const float *channels[] = {left, right};
    EXPECT_FALSE(stream.push(channels, 7)) << "not open";
    ASSERT_TRUE(stream.openCapture(
        QStringLiteral("M8"), {44100.0, 2, 3},
        [&](const float *const *in, int count, int frames) {
            ASSERT_EQ(count, 2);
            blocks.emplace_back(frames, in[1][0]);
        },
        nullptr));
    EXPECT_EQ(stream.captureDevice(), QStringLiteral("M8"));
    EXPECT_FALSE(stream.push(channels, 7)) << "not started";
    ASSERT_TRUE(stream.start(nullptr));
    EXPECT_TRUE(stream.push(channels, 7));
    // Seven frames in blocks of 3 begin at frames 0, 3 and 6, where the right channel holds -1, -4
    // and -7.
    EXPECT_EQ(blocks, (std::vector<std::pair<int, float>>{{3, -1.0f}, {3, -4.0f}, {1, -7.0f}}));
    EXPECT_TRUE(stream.pull(4)[0].empty()) << "a capture stream renders nothing";

    // An output stream takes no pushes; pullInto fills the caller's buffers.
    ASSERT_TRUE(stream.open(
        {44100.0, 1, 2},
        [](float *const *out, int, int frames) { std::fill_n(out[0], frames, 0.5f); }, nullptr));
    ASSERT_TRUE(stream.start(nullptr));
    EXPECT_FALSE(stream.push(channels, 2));
    float mono[5] = {};
    float *outChannels[] = {mono};
    // The callback fills only the block it is given, so five samples of 0.5 show that blocks of at
    // most 2 frames were laid one after another.
    EXPECT_TRUE(stream.pullInto(outChannels, 5));
    EXPECT_EQ(std::vector<float>(mono, mono + 5), std::vector<float>(5, 0.5f));
}

} // namespace
} // namespace quillo
