/*
 * Checks PeakLimiter from outside by feeding it known signals and comparing the gain, the delayed
 * samples and the frame counts with worked-out or pinned values. A limiter keeps delayed samples
 * and gain state between calls, so the order of feeds within a test matters: the two helpers at
 * the top continue from whatever state the previous feed left. Per-frame tests pass one value per
 * channel and get the output back in the same place. The buffer tests instead pass channel
 * pointers with a frame length and a latency count, both of which the call updates.
 */
#include "samples/dsp/PeakLimiter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace quillo {
namespace {

// Feeds `frames` frames of the constant `level` to every channel; returns the gain after each.
std::vector<float> feedConstant(PeakLimiter &limiter, float level, int frames)
{
    std::vector<float> gains;
    std::vector<float> frame(limiter.channelCount());
    for (int i = 0; i < frames; ++i) {
        // process() writes its output into the frame, so the level has to be put back each time;
        // otherwise the limiter would be fed its own delayed output.
        std::fill(frame.begin(), frame.end(), level);
        limiter.process(frame);
        gains.push_back(limiter.gain());
    }
    return gains;
}

// Frames after the end of a loud passage until the gain is back within 0.1 dB of unity.
int recoveryFrames(PeakLimiter &limiter, int loudFrames)
{
    feedConstant(limiter, 1.0f, loudFrames);
    // Counting starts at the first silent frame, while the loud passage is still leaving the
    // delay, so the latency is part of the result. If the gain never gets back, find_if returns
    // end() and the result is 48000, the length of the silent run.
    const std::vector<float> gains = feedConstant(limiter, 0.0f, 48000);
    const auto back = std::find_if(gains.begin(), gains.end(),
                                   [](float gain) { return gain > 0.98855f; }); // -0.1 dB
    return static_cast<int>(back - gains.begin());
}

TEST(PeakLimiterTest, FrameCountsFollowRateAndStyle)
{
    struct Case {
        double rate;
        LimiterStyle style;
        std::int64_t lookAhead, latency, maximumHold, attack, hold;
    };
    // Times turn into frames by rounding to the nearest: a look-ahead of 5 ms is 240 frames at 48
    // kHz and 220.5, hence 221, at 44.1 kHz. The latency is 12 frames longer than the look-ahead
    // at both rates. The style changes attack and hold alone: clean has 5 and 12 ms, punch 2.5 and
    // 4 ms, loud 1.5 and 2 ms.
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
        // The third value lies beyond the limiter's two channels, so it must come back at once and
        // unchanged, neither delayed nor scaled.
        std::array<float, 3> frame{input[i], -input[i], 7.0f};
        limiter.process(frame);
        // Exact comparison works because a gain of exactly 1 changes no bits. The first 252 frames
        // are the empty delay; frame 252 then carries input[0]. The right channel's -0.0f compares
        // equal to zero.
        const float expected = i >= 252 ? input[i - 252] : 0.0f;
        ASSERT_EQ(frame[0], expected) << i;
        ASSERT_EQ(frame[1], -expected) << i;
        ASSERT_EQ(frame[2], 7.0f);
    }
}

// With a latency of 252, an attack of 240 and a hold of 576, the impulse fed at frame 100 leaves
// at 352. The gain must still be 1 at frame 109, be below 1 by 113, have the same value at 352 and
// 928, and have risen again by 1128.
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
        // The link acts on the log gain: with the left near ln 0.5 = -0.693, a link of 0.8 puts
        // the right near -0.555, a gain of about 0.57, and a link of 0 leaves it at 1. The bound
        // of -0.6 makes sure the left is limited at all, since two zeros would satisfy the check
        // after it.
        const double left = std::log(limiter.channelGain(0));
        const double right = std::log(limiter.channelGain(1));
        EXPECT_LT(left, -0.6);
        EXPECT_NEAR(right, link * left, 1e-4) << link;
    }
}

TEST(PeakLimiterTest, DisengagingGlidesBackToUnityWithAFiveMillisecondTimeConstant)
{
    PeakLimiter limiter(1, LimiterStyle::loud, DynamicsTuning::standard(), 48000);
    limiter.setCeiling(0.5f);
    EXPECT_NEAR(feedConstant(limiter, 1.0f, 48000).back(), 0.5f, 1e-4f);

    limiter.setEngaged(false);
    const std::vector<float> gains = feedConstant(limiter, 1.0f, 4800);
    EXPECT_LT(gains[0], 0.51f); // no jump
    // Once the smoothing has taken the decay in, the log gain falls by 1/e every 240 frames.
    const double ratio = std::log(gains[740]) / std::log(gains[500]);
    // Dividing two logs taken 240 frames apart cancels the depth at which the glide began. A pure
    // decay from ln 0.5 = -0.693 would give about -0.086 at frame 500 and -0.032 at 740, a ratio
    // of 0.368.
    EXPECT_NEAR(ratio, std::exp(-1.0), 2e-3);
    EXPECT_GT(gains.back(), 0.9999f);

    // Engaging again acts at once: the pipeline kept running.
    limiter.setEngaged(true);
    EXPECT_NEAR(feedConstant(limiter, 1.0f, 600).back(), 0.5f, 1e-3f);
}

TEST(PeakLimiterTest, StyleSwitchWhileLimitingContinuesAtThePresentDepth)
{
    struct Case {
        LimiterStyle from, to;
    };
    for (const Case &c : std::initializer_list<Case>{{LimiterStyle::clean, LimiterStyle::loud},
                                                     {LimiterStyle::loud, LimiterStyle::punch},
                                                     {LimiterStyle::punch, LimiterStyle::clean}}) {
        PeakLimiter limiter(2, c.from, DynamicsTuning::standard(), 48000);
        limiter.setCeiling(0.5f);
        feedConstant(limiter, 1.0f, 48000); // past the release from the onset's overshoot
        limiter.setStyle(c.to);
        const std::vector<float> gains = feedConstant(limiter, 1.0f, 2400);
        // Both extremes count: a switch that restarted the envelope would push the gain towards 1
        // and show up in the maximum, while one that stacked old and new reduction would show up
        // in the minimum. The 2400 frames run well past the 252 of latency.
        const auto [low, high] = std::minmax_element(gains.begin(), gains.end());
        EXPECT_NEAR(*low, 0.5f, 1e-3f) << static_cast<int>(c.to);
        EXPECT_NEAR(*high, 0.5f, 1e-3f) << static_cast<int>(c.to);
    }
}

TEST(PeakLimiterTest, AutomaticReleaseFollowsTheProgrammeAndReturnsExactlyToUnity)
{
    const auto limiter = [](bool automatic) {
        PeakLimiter result(1, LimiterStyle::clean, DynamicsTuning::standard(), 48000);
        result.setCeiling(0.5f);
        result.setAutoRelease(automatic);
        return result;
    };
    // A short burst leaves the slow envelope almost untouched, so the fast one releases; a long
    // passage has charged the slow one, which holds the gain down longer.
    PeakLimiter shortBurst = limiter(true);
    PeakLimiter longPassage = limiter(true);
    const int afterShort = recoveryFrames(shortBurst, 480);
    const int afterLong = recoveryFrames(longPassage, 96000);
    EXPECT_LT(afterShort + 4800, afterLong);
    // The manual release does not depend on the length of the passage.
    PeakLimiter manualShort = limiter(false);
    PeakLimiter manualLong = limiter(false);
    EXPECT_NEAR(recoveryFrames(manualShort, 4800), recoveryFrames(manualLong, 96000), 2);

    // Released envelopes snap to zero, so the gain ends at exactly 1 (the slow envelope needs
    // about 27 of its time constants to get there).
    for (PeakLimiter *released : {&shortBurst, &longPassage, &manualShort}) {
        // These limiters have already had a second of silence in recoveryFrames(); this adds ten
        // more. The comparison is exact, which a decay that merely approaches zero would not be
        // sure to meet.
        EXPECT_EQ(feedConstant(*released, 0.0f, 480000).back(), 1.0f);
    }
}

TEST(PeakLimiterTest, BufferPassTrimsTheLatencyAcrossBuffersAndClampsWhenAsked)
{
    PeakLimiter limiter(2, LimiterStyle::clean, DynamicsTuning::standard(), 48000);
    limiter.setCeiling(4.0f); // never limits: what comes out is the input, delayed and clamped
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> input{0.25f, 1.5f, -3.0f, nan, -0.5f};
    std::int64_t pending = limiter.latency();

    struct Pass {
        std::size_t frames;
        bool clamp;
        std::size_t framesLeft;
    };
    std::vector<float> outLeft;
    std::vector<float> outRight;
    std::size_t fed = 0;
    // The latency of 252 uses up the first pass and 152 frames of the second, leaving 300 - 152 =
    // 148. The third pass returns frames that went in during a clamped pass yet expects them
    // unclamped, and the fourth the reverse, so clamping must act on what leaves, according to the
    // flag of the present call.
    for (const Pass &pass : std::initializer_list<Pass>{
             {100, true, 0}, {300, true, 148}, {252, false, 252}, {252, true, 252}}) {
        std::vector<float> left(pass.frames);
        std::vector<float> right(pass.frames);
        for (std::size_t i = 0; i < pass.frames; ++i, ++fed) {
            left[i] = input[fed % input.size()];
            right[i] = -0.5f * static_cast<float>(fed % 7);
        }
        const std::array<float *, 2> channels{left.data(), right.data()};
        // The length goes in as the frames offered and comes back as the frames kept, which sit at
        // the front of each buffer.
        std::size_t frameLength = pass.frames;
        limiter.process(channels, frameLength, pass.clamp, pending);
        ASSERT_EQ(frameLength, pass.framesLeft);
        for (std::size_t i = 0; i < frameLength; ++i) {
            // With the latency trimmed, output frame k is input frame k, so the number of frames
            // collected so far is the index to compare with.
            const std::size_t source = outLeft.size();
            const float original = input[source % input.size()];
            const float originalRight = -0.5f * static_cast<float>(source % 7);
            if (pass.clamp) {
                const float expected =
                    std::isnan(original) ? 0.0f : std::clamp(original, -1.f, 1.f);
                ASSERT_EQ(left[i], expected) << source;
                ASSERT_EQ(right[i], std::max(originalRight, -1.0f)) << source;
            } else if (std::isnan(original)) {
                ASSERT_TRUE(std::isnan(left[i])) << source;
            } else {
                ASSERT_EQ(left[i], original) << source;
                ASSERT_EQ(right[i], originalRight) << source;
            }
            outLeft.push_back(left[i]);
            outRight.push_back(right[i]);
        }
    }
    EXPECT_EQ(pending, 0);
    EXPECT_EQ(outLeft.size(), fed - 252);
}

TEST(PeakLimiterTest, BufferPassWithoutChannelsStillAdvancesTheLimiter)
{
    PeakLimiter limiter(2, LimiterStyle::clean, DynamicsTuning::standard(), 48000);
    std::int64_t pending = limiter.latency();
    std::size_t frameLength = 300;
    // No buffers are handed over, yet both counts are updated as for real ones: 300 - 252 = 48
    // frames kept and nothing pending.
    limiter.process(std::span<float *const>{}, frameLength, true, pending);
    EXPECT_EQ(frameLength, 48U);
    EXPECT_EQ(pending, 0);
    // 300 frames of nothing went through: a quiet sample now leaves after the latency as usual.
    std::vector<float> out;
    for (int i = 0; i < 253; ++i) {
        std::array<float, 2> frame{i == 0 ? 0.25f : 0.0f, 0.0f};
        limiter.process(frame);
        out.push_back(frame[0]);
    }
    EXPECT_EQ(out[252], 0.25f);
}

TEST(PeakLimiterTest, ResetReturnsToTheStartingStateAndKeepsTheParameters)
{
    const auto configured = [] {
        PeakLimiter limiter(2, LimiterStyle::punch, DynamicsTuning::standard(), 44100);
        limiter.setCeiling(0.3f);
        limiter.setReleaseSeconds(0.2);
        limiter.setAutoRelease(true);
        return limiter;
    };
    const auto run = [](PeakLimiter &limiter) {
        std::vector<float> out;
        for (int i = 0; i < 6000; ++i) {
            const float x = static_cast<float>(std::sin(0.031 * i) * (i % 900 < 300 ? 1.0 : 0.2));
            std::array<float, 2> frame{x, -0.5f * x};
            limiter.process(frame);
            out.push_back(frame[0]);
            out.push_back(frame[1]);
            out.push_back(limiter.gain());
        }
        return out;
    };
    PeakLimiter used = configured();
    const std::vector<float> first = run(used);
    used.reset();
    EXPECT_EQ(used.gain(), 1.0f);
    EXPECT_EQ(used.ceiling(), 0.3f);
    EXPECT_EQ(used.attack(), configured().attack());
    // Compares every sample and gain exactly, so anything of the first run that outlived reset()
    // and affects the output would show.
    EXPECT_EQ(run(used), first);
    float lowestGain = 1;
    // Each frame stored left, right and gain, so the gains sit at indices 2, 5, 8 and so on. Had
    // the limiter stayed idle, equal runs would prove little.
    for (std::size_t i = 2; i < first.size(); i += 3)
        lowestGain = std::min(lowestGain, first[i]);
    EXPECT_LT(lowestGain, 0.5f); // it did limit
}

// Outputs of a fixed signal, pinned: faster forms of the limiter must keep them up to float
// rounding. Covers each style, manual and automatic release, the output limiter, a lone channel
// and three linked channels.
struct PinnedLimiterCase {
    const char *name;
    std::size_t channels;
    double rate;
    LimiterStyle style;
    float ceiling;
    bool autoRelease;
    std::array<std::array<float, 4>, 3> samples; // per channel, at kPinnedFrames
    double rms;                                  // over every channel and frame
    // Set by the lone spike of 2.0: a ceiling of 0.5 needs 0.5 / 2.0 = 0.25, and one of 0.8 needs
    // 0.4.
    float lowestGain;
};

// At a latency of 252, as at 48 kHz, these outputs come from input frames 448, 1018, 2303 and
// 3768: noise, the sine shortly after its start and before its end, and noise ahead of the spike.
// The spike at 4000 leaves at 4252, so with an attack of 240 frames output 4020 already lies on
// the ramp towards it.
constexpr std::array<std::size_t, 4> kPinnedFrames{700, 1270, 2555, 4020};

// Noise, a loud sine passage and a lone spike, different on every channel; the same on every
// machine.
std::vector<std::vector<float>> pinnedSignal(std::size_t channels, double rate)
{
    std::vector<std::vector<float>> signal(channels, std::vector<float>(6000));
    std::uint32_t seed = 777;
    for (std::size_t n = 0; n < 6000; ++n) {
        for (std::size_t c = 0; c < channels; ++c) {
            // Unsigned arithmetic wraps modulo 2^32, which makes the sequence well defined. The
            // seed advances once per channel within each frame, so swapping the loops or changing
            // the channel count gives different noise and breaks the pinned values.
            seed = seed * 1664525u + 1013904223u;
            const double white = static_cast<double>(seed >> 8) / 8388608.0 - 1;
            const double t = static_cast<double>(n) / rate;
            double x = 0.3 * white;
            if (n >= 1000 && n < 2500)
                x += 1.4 * std::sin(2 * 3.141592653589793 * 440 * t + static_cast<double>(c));
            if (n == 4000 + 7 * c)
                x = 2.0;
            signal[c][n] = static_cast<float>(x);
        }
    }
    return signal;
}

TEST(PeakLimiterTest, OutputOfAFixedSignalIsPinned)
{
    const std::array<PinnedLimiterCase, 4> cases{{
        {"stereo clean 48k",
         2,
         48000,
         LimiterStyle::clean,
         0.9661f,
         false,
         {{{0.120268606, 0.51337564, 0.413005531, 0.0428113826},
           {0.264472425, 0.168613061, 0.758616507, 0.128515437}}},
         0.282511894,
         0.483049989f},
        {"stereo punch automatic",
         2,
         48000,
         LimiterStyle::punch,
         0.5f,
         true,
         {{{0.120268606, 0.265694857, 0.220979452, 0.0449879132},
           {0.264472425, 0.0934515297, 0.408591986, 0.136508495}}},
         0.1666969714,
         0.25f},
        {"mono loud 44.1k",
         1,
         44100,
         LimiterStyle::loud,
         0.8f,
         false,
         {{{-0.196799427, 0.520916581, 0.638731003, 0.0656830817}}},
         0.2433031766,
         0.400000006f},
        {"three channels 96k",
         3,
         96000,
         LimiterStyle::clean,
         0.7f,
         true,
         {{{0.0371595398, -0.050720308, 0.2428395, -0.0819713175},
           {-0.276991844, 0.080429472, -0.449365228, -0.0314314552},
           {0.146236435, 0.00167226628, -0.482567728, -0.0266966969}}},
         0.2124623193,
         0.347501576f},
    }};
    for (const PinnedLimiterCase &pinned : cases) {
        SCOPED_TRACE(pinned.name);
        PeakLimiter limiter(pinned.channels, pinned.style, DynamicsTuning::standard(), pinned.rate);
        limiter.setCeiling(pinned.ceiling);
        limiter.setAutoRelease(pinned.autoRelease);
        std::vector<std::vector<float>> signal = pinnedSignal(pinned.channels, pinned.rate);
        std::vector<float> frame(pinned.channels);
        double sum = 0;
        float lowestGain = 1;
        for (std::size_t n = 0; n < 6000; ++n) {
            for (std::size_t c = 0; c < pinned.channels; ++c)
                frame[c] = signal[c][n];
            limiter.process(frame);
            lowestGain = std::min(lowestGain, limiter.gain());
            for (std::size_t c = 0; c < pinned.channels; ++c) {
                signal[c][n] = frame[c];
                sum += static_cast<double>(frame[c]) * frame[c];
            }
        }
        const double level = std::sqrt(sum / static_cast<double>(6000 * pinned.channels));
        EXPECT_NEAR(level, pinned.rms, 1e-7);
        EXPECT_NEAR(lowestGain, pinned.lowestGain, 1e-6);
        for (std::size_t c = 0; c < pinned.channels; ++c) {
            for (std::size_t i = 0; i < kPinnedFrames.size(); ++i)
                EXPECT_NEAR(signal[c][kPinnedFrames[i]], pinned.samples[c][i], 1e-6)
                    << "channel " << c << ", frame " << kPinnedFrames[i];
        }
    }
}

} // namespace
} // namespace quillo
