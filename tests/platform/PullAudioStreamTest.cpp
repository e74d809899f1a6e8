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
                for (int c = 0; c < channelCount; ++c)
                    channels[c][f] = next + static_cast<float>(c) * 100.0f;
                next += 1.0f;
            }
        },
        nullptr));
    EXPECT_TRUE(stream.pull(8)[0].empty()) << "not started";
    ASSERT_TRUE(stream.start(nullptr));
    const auto out = stream.pull(10);
    EXPECT_EQ(blocks, (std::vector<int>{4, 4, 2}));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_FLOAT_EQ(out[0][9], 9.0f);
    EXPECT_FLOAT_EQ(out[1][9], 109.0f);
}

TEST(PullAudioStreamTest, LosingTheDeviceClosesAndSignalsOnce)
{
    PullAudioStream stream;
    QSignalSpy lost(&stream, &AudioStream::lost);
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

} // namespace
} // namespace quillo
