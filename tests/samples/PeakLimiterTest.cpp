#include "samples/dsp/PeakLimiter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace quillo {
namespace {

TEST(PeakLimiterTest, FrameCountsFollowRateAndStyle)
{
    struct Case {
        double rate;
        LimiterStyle style;
        std::int64_t lookAhead, latency, maximumHold, attack, hold;
    };
    for (const Case &c : std::initializer_list<Case>{
             {48000, LimiterStyle::clean, 240, 252, 1200, 240, 576},
             {48000, LimiterStyle::punch, 240, 252, 1200, 120, 192},
             {48000, LimiterStyle::loud, 240, 252, 1200, 72, 96},
             {44100, LimiterStyle::clean, 221, 233, 1103, 221, 529},
         }) {
        const PeakLimiter limiter(2, c.style, DynamicsTuning::standard(), c.rate);
        EXPECT_EQ(limiter.lookAhead(), c.lookAhead) << c.rate;
        EXPECT_EQ(limiter.latency(), c.latency) << c.rate;
        EXPECT_EQ(limiter.maximumHold(), c.maximumHold) << c.rate;
        EXPECT_EQ(limiter.attack(), c.attack) << c.rate;
        EXPECT_EQ(limiter.hold(), c.hold) << c.rate;
    }
    const PeakLimiter output = PeakLimiter::outputLimiter(2, 48000, 0.9f);
    EXPECT_EQ(output.latency(), 252);
    EXPECT_EQ(output.attack(), 48);
    EXPECT_EQ(output.hold(), 0);
}

TEST(PeakLimiterTest, QuietSignalPassesDelayedAndExtraChannelsUntouched)
{
    PeakLimiter limiter(2, LimiterStyle::clean, DynamicsTuning::standard(), 48000);
    std::vector<float> input(1000);
    for (std::size_t i = 0; i < input.size(); ++i)
        input[i] = 0.5f * static_cast<float>(std::sin(0.05 * static_cast<double>(i)));
    for (std::size_t i = 0; i < input.size(); ++i) {
        std::array<float, 3> frame{input[i], -input[i], 7.0f};
        limiter.process(frame);
        const float expected = i >= 252 ? input[i - 252] : 0.0f;
        ASSERT_EQ(frame[0], expected) << i;
        ASSERT_EQ(frame[1], -expected) << i;
        ASSERT_EQ(frame[2], 7.0f);
    }
}

TEST(PeakLimiterTest, ImpulseIsHeldUnderTheCeilingWithRampAndHold)
{
    PeakLimiter limiter(2, LimiterStyle::clean, DynamicsTuning::standard(), 48000);
    limiter.setCeiling(0.5f);
    const std::int64_t impulseAt = 100;
    const std::int64_t outAt = impulseAt + limiter.latency();
    std::vector<float> gains;
    float outputPeak = 0;
    for (std::int64_t i = 0; i < 2000; ++i) {
        std::array<float, 2> frame{i == impulseAt ? 1.0f : 0.0f, 0.0f};
        limiter.process(frame);
        gains.push_back(limiter.gain());
        EXPECT_EQ(limiter.channelGain(0), limiter.channelGain(1)); // link 1
        if (i == outAt)
            outputPeak = frame[0];
    }
    EXPECT_LE(outputPeak, 0.5f + 1e-6f);
    EXPECT_GT(outputPeak, 0.45f);
    const auto gainAt = [&](std::int64_t frame) { return gains[static_cast<std::size_t>(frame)]; };
    // The interpolated peak one frame ahead of the impulse needs gain too.
    EXPECT_EQ(gainAt(outAt - limiter.attack() - 3), 1.0f);
    EXPECT_LT(gainAt(outAt - limiter.attack() + 1), 1.0f);
    EXPECT_EQ(gainAt(outAt + limiter.hold()), gainAt(outAt));
    EXPECT_GT(gainAt(outAt + limiter.hold() + 200), gainAt(outAt));
}

TEST(PeakLimiterTest, LinkSharesTheLouderChannelsNeed)
{
    for (const double link : {0.0, 0.8}) {
        DynamicsTuning tuning = DynamicsTuning::standard();
        tuning.limit.clean.link = link;
        PeakLimiter limiter(2, LimiterStyle::clean, tuning, 48000);
        limiter.setCeiling(0.5f);
        for (int i = 0; i < 600; ++i) {
            std::array<float, 2> frame{i % 2 ? 1.0f : -1.0f, 0.1f};
            limiter.process(frame);
        }
        const double left = std::log(limiter.channelGain(0));
        const double right = std::log(limiter.channelGain(1));
        EXPECT_LT(left, -0.6);
        EXPECT_NEAR(right, link * left, 1e-4) << link;
    }
}

} // namespace
} // namespace quillo
