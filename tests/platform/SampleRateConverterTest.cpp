/*
 * Checks that a converter pulling its input through a callback accepts a new ratio on each read,
 * with no reset between. The ratio is output frames per input frame, so 2.0 turns 1000 Hz into 500
 * Hz when the output is read at the input's rate.
 */
#include "platform/SampleRateConverter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace quillo {
namespace {

// Rising zero crossings per second of the left channel, at `rate`.
double frequencyOf(const std::vector<float> &interleaved, double rate)
{
    int crossings = 0;
    qint64 first = -1, last = -1;
    for (size_t f = 1; f < interleaved.size() / 2; ++f) {
        if (interleaved[2 * (f - 1)] <= 0 && interleaved[2 * f] > 0) {
            if (first < 0)
                first = static_cast<qint64>(f);
            last = static_cast<qint64>(f);
            ++crossings;
        }
    }
    // The span from first to last crossing holds one period fewer than there are crossings.
    // Crossings at frames 10, 54 and 98 at 44100 Hz give 2 * 44100 / 88, about 1002 Hz. Fewer than
    // two give 0, which avoids a division by zero.
    return crossings > 1 ? (crossings - 1) * rate / static_cast<double>(last - first) : 0.0;
}

TEST(SampleRateConverterTest, PulledStreamingTakesANewRatioPerBlock)
{
    // A 1 kHz stereo tone at 44100 Hz, counted as the converter pulls it.
    std::vector<float> chunk(2 * 100);
    qint64 pulled = 0;
    SampleRateConverter converter(2, [&](float **frames) {
        for (int f = 0; f < 100; ++f) {
            const auto value =
                static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 1000.0 *
                                                  static_cast<double>(pulled + f) / 44100.0));
            chunk[static_cast<size_t>(2 * f)] = value;
            chunk[static_cast<size_t>(2 * f + 1)] = -value;
        }
        // Carrying the count over keeps the sine's phase unbroken between chunks.
        pulled += 100;
        *frames = chunk.data();
        return 100L;
    });

    struct Block {
        double ratio;
        double frequency; // of the output, read at 44100 Hz
    };
    for (const Block block :
         {Block{1.0, 1000.0}, Block{2.0, 500.0}, Block{1.0 / 1.001, 1001.0}, Block{0.5, 2000.0}}) {
        const qint64 before = pulled;
        // A second of output in blocks of 512 frames; the first glides from the last ratio.
        std::vector<float> out(2 * 44100);
        for (qint64 at = 0; at < 44100; at += 512) {
            // 86 full blocks make 44032 frames, so the last one asks for 68.
            const qint64 frames = std::min<qint64>(512, 44100 - at);
            ASSERT_EQ(converter.read(out.data() + 2 * at, frames, block.ratio), frames);
        }
        EXPECT_EQ(converter.ratio(), block.ratio);
        // The first 4410 frames are left out, as the glide from the previous ratio would disturb
        // the measured pitch.
        const std::vector<float> settled(out.begin() + 2 * 4410, out.end());
        EXPECT_NEAR(frequencyOf(settled, 44100.0), block.frequency, block.frequency * 2e-4)
            << block.ratio;
        // Ratio 2.0 should pull about 22050 frames and 0.5 about 88200; the margin leaves room for
        // whole chunks of 100 and the glide.
        EXPECT_NEAR(static_cast<double>(pulled - before), 44100 / block.ratio, 600) << block.ratio;
        for (size_t f = 0; f < out.size(); f += 2)
            ASSERT_FLOAT_EQ(out[f], -out[f + 1]) << "channels stay apart";
    }
    EXPECT_THROW(converter.read(nullptr, 0, 1000.0), std::runtime_error);
}

} // namespace
} // namespace quillo
