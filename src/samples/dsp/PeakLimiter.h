#pragma once

#include "samples/dsp/CpuFeatures.h"
#include "samples/dsp/DynamicsTuning.h"
#include "samples/dsp/SampleProcessing.h"
#include "samples/dsp/TruePeak.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quillo {

// Holds the true peaks of a signal under a ceiling: a fixed 5 ms look-ahead, a sliding minimum
// of the gain need over ramp + hold, manual or automatic release, three cascaded moving
// averages. Gains are natural logarithms. Construction allocates everything; the per-frame and
// per-buffer calls are real-time safe. One thread at a time.
class PeakLimiter
{
public:
    PeakLimiter(std::size_t channelCount, LimiterStyle style, DynamicsTuning tuning,
                double sampleRate);

    // The limiter of the render output: clean, 1 ms ramp, no hold, automatic release off.
    static PeakLimiter outputLimiter(std::size_t channelCount, double sampleRate, float ceiling);
    // The recipe's ceiling (linear; 0.9661 when absent) and release (0.08 s when absent).
    static float recipeCeiling(const SampleProcessing &recipe) noexcept;
    static double recipeReleaseSeconds(const SampleProcessing &recipe) noexcept;

    std::size_t channelCount() const noexcept { return m_channelCount; }
    std::int64_t lookAhead() const noexcept { return m_lookAhead; }
    std::int64_t latency() const noexcept { return m_latency; }
    std::int64_t maximumHold() const noexcept { return m_maximumHold; }
    std::int64_t attack() const noexcept { return m_attack; }
    std::int64_t hold() const noexcept { return m_hold; }
    // The smallest channel gain of the last frame (linear).
    float gain() const noexcept { return m_gain; }
    float channelGain(std::size_t channel) const noexcept { return m_channelGains[channel]; }

    float ceiling() const noexcept { return m_ceiling; }
    void setCeiling(float ceiling) noexcept;
    void setReleaseSeconds(double seconds) noexcept;
    void setAutoRelease(bool on) noexcept { m_autoRelease = on; }
    void setEngaged(bool on) noexcept { m_engaged = on; }
    LimiterStyle style() const noexcept { return m_style; }
    void setStyle(LimiterStyle style) noexcept;
    const DynamicsTuning &tuning() const noexcept { return m_tuning; }
    // Copies the curves map: call between blocks, not per frame.
    void setTuning(const DynamicsTuning &tuning);

    void reset() noexcept;

    // One frame, rewritten in place; channels beyond `channelCount` are left as they came. Built
    // twice, the AVX2 build chosen when the processor has it.
    void process(std::span<float> frame) noexcept;

    // A non-interleaved buffer of `frameLength` frames, then `trimLeading`. With `clamp`, the
    // written samples are clamped to -1 … 1 and NaN becomes 0.
    void process(std::span<float *const> channels, std::size_t &frameLength, bool clamp,
                 std::int64_t &pending) noexcept;
    // Drops up to `pending` leading frames (the latency) from every channel.
    static void trimLeading(std::span<float *const> channels, std::size_t &frameLength,
                            std::int64_t &pending) noexcept;

private:
    // The body of the one-frame `process`, inlined into each of its builds.
    [[gnu::always_inline]] inline void processFrame(std::span<float> frame) noexcept;
    // The same with AVX2; leaves the upper register halves clear.
    __attribute__((target("avx2"))) void processAvx2(std::span<float> frame) noexcept;

    struct Channel {
        std::vector<double> needRing;
        std::vector<double> windowValues;
        std::vector<std::int64_t> windowStamps;
        std::size_t head = 0;
        std::size_t count = 0;
        std::array<std::vector<double>, 3> boxes;
        std::array<double, 3> sums{};
        double ownNeed = 0;
        double previousRawNeed = 0;
        double envelope = 0;
        double fast = 0;
        double slow = 0;
        double smoothed = 0;
        std::vector<float> delay;
    };

    void applyTuning() noexcept;
    void refillWindow() noexcept;
    // Inlined, as the frame body that calls them, into each build.
    [[gnu::always_inline]] inline void pushNeed(Channel &channel, double need,
                                                std::int64_t stamp) noexcept;
    void rebuildBoxes() noexcept;
    [[gnu::always_inline]] inline double windowFront(const Channel &channel) const noexcept;

    std::size_t m_channelCount;
    double m_sampleRate;
    std::int64_t m_lookAhead;
    std::int64_t m_latency;
    std::int64_t m_maximumHold;
    std::size_t m_needCapacity;
    float m_ceiling = 0.9661f;
    double m_logCeiling;
    double m_releaseSeconds = 0.08;
    bool m_autoRelease = false;
    bool m_engaged = true;
    bool m_avx2 = cpuHasAvx2();
    LimiterStyle m_style;
    DynamicsTuning m_tuning;
    float m_gain = 1;
    TruePeakInterpolator<8> m_truePeak;
    std::size_t m_delayIndex = 0;
    std::int64_t m_frameCount = 0;
    std::size_t m_needSlot = 0;
    std::array<std::int64_t, 3> m_boxLengths{1, 1, 1};
    std::array<double, 3> m_boxScales{1, 1, 1};
    std::array<std::size_t, 3> m_boxIndices{};
    std::int64_t m_attack = 0;
    std::int64_t m_hold = -1;
    double m_link = 1;
    double m_releaseCoefficient;
    double m_fastCoefficient = 1;
    double m_slowAttackCoefficient = 1;
    double m_slowReleaseCoefficient = 1;
    double m_disengageCoefficient;
    std::vector<Channel> m_channels;
    std::vector<float> m_channelGains;
    std::vector<float> m_frame; // the buffer pass's frame
};

} // namespace quillo
