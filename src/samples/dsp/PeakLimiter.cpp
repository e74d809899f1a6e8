/*
 * Turns the true peaks of each frame into a logarithmic gain need, 0 or below, and applies the
 * smoothed gain to audio delayed by the latency. A need travels through a ring, a sliding minimum,
 * the release envelope and three moving averages, which spread the reduction into a ramp that ends
 * within the look-ahead. Tuning sets the ramp and hold lengths, and a change of ramp replays the
 * ring into the window before the averages restart. The slot in the need ring and the frame count
 * advance together, and reset clears both while keeping the settings.
 */
#include "samples/dsp/PeakLimiter.h"

#include <algorithm>
#include <cmath>
#include <immintrin.h>

namespace quillo {
namespace {

std::int64_t rounded(double value)
{
    return static_cast<std::int64_t>(std::llround(value));
}

} // namespace

PeakLimiter::PeakLimiter(std::size_t channelCount, LimiterStyle style, DynamicsTuning tuning,
                         double sampleRate)
    : m_channelCount(std::max<std::size_t>(channelCount, 1)), m_sampleRate(sampleRate),
      m_style(style), m_tuning(std::move(tuning)), m_truePeak(m_channelCount)
{
    const double r = std::max(sampleRate, 1.0);
    m_lookAhead = std::max<std::int64_t>(rounded(0.005 * r), 1);
    m_latency = m_lookAhead + 12;
    m_maximumHold = rounded(0.025 * r);
    // The window spans at most look-ahead + 1 + maximum hold frames, and pushNeed adds an entry
    // before it drops the expired one, hence the 2. At 48 kHz this is 240 + 1200 + 2 = 1442.
    m_needCapacity = static_cast<std::size_t>(m_lookAhead + m_maximumHold + 2);
    m_logCeiling = std::log(static_cast<double>(m_ceiling));
    m_releaseCoefficient = smoothingCoefficient(m_releaseSeconds, sampleRate);
    m_disengageCoefficient = smoothingCoefficient(0.005, sampleRate);
    // Fits the longest box rebuildBoxes can choose. With a look-ahead of 7 frames the lengths are
    // 3, 3 and 4, and 10 / 3 + 1 is 4.
    const std::size_t boxCapacity = static_cast<std::size_t>((m_lookAhead + 3) / 3 + 1);
    m_channels.resize(m_channelCount);
    for (Channel &channel : m_channels) {
        channel.needRing.assign(m_needCapacity, 0.0);
        channel.windowValues.assign(m_needCapacity, 0.0);
        channel.windowStamps.assign(m_needCapacity, 0);
        for (std::vector<double> &box : channel.boxes)
            box.assign(boxCapacity, 0.0);
        channel.delay.assign(static_cast<std::size_t>(m_latency), 0.0f);
    }
    m_channelGains.assign(m_channelCount, 1.0f);
    m_frame.assign(m_channelCount, 0.0f);
    // m_attack starts at 0 and a ramp has at least 1 frame, so this first call always sets up the
    // window and the boxes. The channel buffers must exist by now.
    applyTuning();
}

PeakLimiter PeakLimiter::outputLimiter(std::size_t channelCount, double sampleRate, float ceiling)
{
    DynamicsTuning tuning = DynamicsTuning::standard();
    tuning.limit.clean = {1, 0, 50, 300, 800, 1};
    PeakLimiter limiter(channelCount, LimiterStyle::clean, std::move(tuning), sampleRate);
    limiter.setCeiling(ceiling);
    limiter.setReleaseSeconds(0.05);
    return limiter;
}

// Keeps the setting within -12 … -0.1 dB before converting it: -6 gives about 0.501, and 0 counts
// as -0.1, about 0.989.
float PeakLimiter::recipeCeiling(const SampleProcessing &recipe) noexcept
{
    if (!recipe.limiterCeilingDB)
        return 0.9661f;
    const double d = *recipe.limiterCeilingDB;
    return d <= -12 ? 0.251188643150958f
                    : static_cast<float>(std::pow(10.0, std::min(d, -0.1) / 20));
}

// Keeps the setting within 10 … 500 ms and returns seconds, so 5 gives 0.01 and 900 gives 0.5.
double PeakLimiter::recipeReleaseSeconds(const SampleProcessing &recipe) noexcept
{
    if (!recipe.limiterReleaseMS)
        return 0.08;
    const double r = *recipe.limiterReleaseMS;
    return r <= 10 ? 0.01 : std::min(r, 500.0) / 1000;
}

// Both forms must change together: processFrame compares peaks with the linear ceiling and
// subtracts their logarithms from the other. The ceiling must be above 0 for its logarithm to be
// finite.
void PeakLimiter::setCeiling(float ceiling) noexcept
{
    m_ceiling = ceiling;
    m_logCeiling = std::log(static_cast<double>(ceiling));
}

void PeakLimiter::setReleaseSeconds(double seconds) noexcept
{
    m_releaseSeconds = seconds;
    m_releaseCoefficient = smoothingCoefficient(seconds, m_sampleRate);
}

void PeakLimiter::setStyle(LimiterStyle style) noexcept
{
    m_style = style;
    applyTuning();
}

void PeakLimiter::setTuning(const DynamicsTuning &tuning)
{
    // A copy, because the assignment below overwrites the curve. Changes to other styles' curves
    // take effect when setStyle selects them.
    const LimitTuning previous = m_tuning.limit[m_style];
    m_tuning = tuning;
    if (!(m_tuning.limit[m_style] == previous))
        applyTuning();
}

void PeakLimiter::applyTuning() noexcept
{
    const LimitTuning &t = m_tuning.limit[m_style];
    m_link = std::clamp(t.link, 0.0, 1.0);
    if (m_sampleRate > 0) {
        m_fastCoefficient = smoothingCoefficient(t.fastReleaseMS / 1000, m_sampleRate);
        m_slowAttackCoefficient = smoothingCoefficient(t.slowAttackMS / 1000, m_sampleRate);
        m_slowReleaseCoefficient = smoothingCoefficient(t.slowReleaseMS / 1000, m_sampleRate);
    } else {
        m_fastCoefficient = m_slowAttackCoefficient = m_slowReleaseCoefficient = 1;
    }
    const double r = std::max(m_sampleRate, 1.0);
    // The upper bounds are the lengths the constructor allocated for, so no tuning can outgrow the
    // rings or the boxes.
    const std::int64_t attack =
        std::clamp<std::int64_t>(rounded(t.lookAheadMS / 1000 * r), 1, m_lookAhead);
    const std::int64_t hold =
        std::clamp<std::int64_t>(rounded(t.holdMS / 1000 * r), 0, m_maximumHold);
    // The ramp length decides the need delay, the window and the box lengths. The window is
    // refilled first because rebuildBoxes reads its front. A change of hold alone leaves the boxes
    // running.
    if (attack != m_attack) {
        m_attack = attack;
        m_hold = hold;
        refillWindow();
        rebuildBoxes();
    } else if (hold != m_hold) {
        m_hold = hold;
        refillWindow();
    }
}

// Keeps the window's values rising from head to back, so the head is the minimum. A new need
// removes the entries at the back that are not below it, as they can no longer become the minimum:
// after -3 and -1, a -2 replaces the -1 and takes over once the -3 expires. Stamps must increase
// from call to call.
[[gnu::always_inline]] inline void PeakLimiter::pushNeed(Channel &channel, double need,
                                                         std::int64_t stamp) noexcept
{
    // Ring positions wrap by one subtraction: head and count stay below the capacity.
    const std::size_t capacity = m_needCapacity;
    const auto wrap = [capacity](std::size_t at) { return at >= capacity ? at - capacity : at; };
    while (channel.count > 0) {
        const std::size_t back = wrap(channel.head + channel.count - 1);
        if (need > channel.windowValues[back])
            break;
        --channel.count;
    }
    const std::size_t slot = wrap(channel.head + channel.count);
    channel.windowValues[slot] = need;
    channel.windowStamps[slot] = stamp;
    ++channel.count;
    const std::int64_t window = m_attack + 1 + m_hold;
    while (channel.count > 0 && channel.windowStamps[channel.head] <= stamp - window) {
        channel.head = wrap(channel.head + 1);
        --channel.count;
    }
}

[[gnu::always_inline]] inline double PeakLimiter::windowFront(const Channel &channel) const noexcept
{
    return channel.count > 0 ? channel.windowValues[channel.head] : 0.0;
}

// Replays the last frames from the need ring with the current delay, as if the new lengths had
// been in force all along. The oldest source lies look-ahead + 1 + hold frames back, which is
// still within the ring.
void PeakLimiter::refillWindow() noexcept
{
    const std::int64_t window = m_attack + 1 + m_hold;
    const std::int64_t d = m_lookAhead - m_attack;
    const auto capacity = static_cast<std::int64_t>(m_needCapacity);
    for (Channel &channel : m_channels) {
        channel.head = 0;
        channel.count = 0;
        for (std::int64_t f = std::max<std::int64_t>(0, m_frameCount - window); f < m_frameCount;
             ++f) {
            const std::int64_t source = f - d;
            const double need =
                source < 0 ? 0 : channel.needRing[static_cast<std::size_t>(source % capacity)];
            pushNeed(channel, need, f);
        }
    }
}

void PeakLimiter::rebuildBoxes() noexcept
{
    // The lengths add up to the ramp + 3, so the cascade spans ramp + 1 frames, the part of the
    // window that remains without a hold. A ramp of 48 gives 17, 17 and 17, spanning 49.
    const std::int64_t l1 = (m_attack + 3) / 3;
    const std::int64_t l2 = (m_attack + 3 - l1) / 2;
    const std::int64_t l3 = m_attack + 3 - l1 - l2;
    m_boxLengths = {l1, l2, l3};
    for (std::size_t j = 0; j < 3; ++j)
        m_boxScales[j] = 1.0 / static_cast<double>(m_boxLengths[j]);
    m_boxIndices = {};
    for (Channel &channel : m_channels) {
        const double m = m_engaged && channel.count > 0 ? windowFront(channel) : 0.0;
        // Old box contents do not fit the new lengths, so each box restarts at one constant level.
        // Taking the lower of the window's need and the last smoothed value keeps the gain from
        // jumping up at the change.
        const double v = std::min(m, channel.smoothed);
        channel.envelope = std::min(m, channel.envelope);
        channel.fast = std::min(m, channel.fast);
        channel.slow = std::min(m, channel.slow);
        for (std::size_t j = 0; j < 3; ++j) {
            std::fill(channel.boxes[j].begin(), channel.boxes[j].end(), v);
            channel.sums[j] = v * static_cast<double>(m_boxLengths[j]);
        }
    }
}

void PeakLimiter::reset() noexcept
{
    m_truePeak.reset();
    for (Channel &channel : m_channels) {
        std::fill(channel.needRing.begin(), channel.needRing.end(), 0.0);
        std::fill(channel.windowValues.begin(), channel.windowValues.end(), 0.0);
        std::fill(channel.windowStamps.begin(), channel.windowStamps.end(), 0);
        channel.head = channel.count = 0;
        for (std::vector<double> &box : channel.boxes)
            std::fill(box.begin(), box.end(), 0.0);
        channel.sums = {};
        channel.ownNeed = channel.previousRawNeed = channel.envelope = 0;
        channel.fast = channel.slow = channel.smoothed = 0;
        std::fill(channel.delay.begin(), channel.delay.end(), 0.0f);
    }
    std::fill(m_channelGains.begin(), m_channelGains.end(), 1.0f);
    m_delayIndex = 0;
    m_frameCount = 0;
    m_needSlot = 0;
    m_boxIndices = {};
    m_gain = 1;
}

[[gnu::always_inline]] inline void PeakLimiter::processFrame(std::span<float> frame) noexcept
{
    const std::size_t n = std::min(m_channelCount, frame.size());
    // A shorter ramp starts later by this many frames, so it still ends at the full look-ahead and
    // the latency does not depend on the tuning.
    const std::int64_t d = m_lookAhead - m_attack;

    // True peaks two channels at a time.
    std::array<float, 2> peaks{};
    double smallest = 0;
    for (std::size_t c = 0; c < n; ++c) {
        Channel &channel = m_channels[c];
        if (c % 2 == 0) {
            if (c + 1 < n)
                peaks = m_truePeak.feedPair(c, frame[c], frame[c + 1]);
            else
                peaks[0] = m_truePeak.feed(c, frame[c]);
        }
        const double peak = peaks[c % 2];
        // With a ceiling of 0.5, a peak of 1.0 needs about -0.693, and exp of that is 0.5. Peaks
        // at or under the ceiling need 0.
        const double raw =
            static_cast<double>(m_ceiling) < peak ? m_logCeiling - std::log(peak) : 0.0;
        // Each need also covers the following frame, so the reduction lasts one frame longer than
        // the peak.
        channel.ownNeed = std::min(raw, channel.previousRawNeed);
        channel.previousRawNeed = raw;
        smallest = c == 0 ? channel.ownNeed : std::min(smallest, channel.ownNeed);
    }

    for (std::size_t c = 0; c < n; ++c) {
        Channel &channel = m_channels[c];
        // A link of 0 keeps the channel's own need and 1 gives every channel the deepest. An own
        // need of -0.2 beside a deepest of -0.6 becomes -0.4 at 0.5. This takes a second loop,
        // since the deepest is known only after the first.
        channel.needRing[m_needSlot] = channel.ownNeed + m_link * (smallest - channel.ownNeed);
        double delayed = 0;
        if (m_frameCount >= d) {
            const auto back = static_cast<std::size_t>(d); // below the capacity
            delayed = channel.needRing[m_needSlot >= back ? m_needSlot - back
                                                          : m_needSlot + m_needCapacity - back];
        }
        pushNeed(channel, delayed, m_frameCount);
        double target = windowFront(channel);

        double e = channel.envelope;
        // Without engagement the envelope fades to 0 instead of jumping. Here and in manual
        // release, fast and slow follow it, so a switch to automatic release continues from the
        // same level.
        if (!m_engaged) {
            target = 0;
            e -= m_disengageCoefficient * e;
            channel.fast = channel.slow = e;
        } else if (!m_autoRelease) {
            e = target < e ? target : e + m_releaseCoefficient * (target - e);
            channel.fast = channel.slow = e;
        } else {
            double f = channel.fast;
            double s = channel.slow;
            f = target < f ? target : f + m_fastCoefficient * (target - f);
            // The slow envelope may lag behind a sudden need, but the fast one drops to it at
            // once. The lower of the two is used, so the result never lies above the target.
            s += (target - s) * (target < s ? m_slowAttackCoefficient : m_slowReleaseCoefficient);
            if (target == 0) {
                f = f > -1e-12 ? 0 : f;
                s = s > -1e-12 ? 0 : s;
            }
            channel.fast = f;
            channel.slow = s;
            e = std::min(f, s);
        }
        if (e > -1e-12 && target == 0)
            e = 0;
        channel.envelope = e;

        double value = e;
        for (std::size_t j = 0; j < 3; ++j) {
            // The shared index points at the oldest value of the box, which leaves the running sum
            // as the new one enters. Each average feeds the next box.
            double &old = channel.boxes[j][m_boxIndices[j]];
            channel.sums[j] += value - old;
            old = value;
            value = channel.sums[j] * m_boxScales[j];
        }
        // Rounding in the running sums can leave a tiny positive value; neither the stored level
        // nor the gain may exceed unity for it.
        channel.smoothed = std::min(value, 0.0);
        m_channelGains[c] = value < 0 ? std::min(static_cast<float>(std::exp(value)), 1.0f) : 1.0f;
    }

    for (std::size_t j = 0; j < 3; ++j) {
        // The indices move only after every channel has used them. At each wrap the sums are added
        // up afresh, so rounding errors cannot build up beyond one pass of the box.
        if (++m_boxIndices[j] == static_cast<std::size_t>(m_boxLengths[j])) {
            m_boxIndices[j] = 0;
            for (Channel &channel : m_channels) {
                double sum = 0;
                for (std::int64_t i = 0; i < m_boxLengths[j]; ++i)
                    sum += channel.boxes[j][static_cast<std::size_t>(i)];
                channel.sums[j] = sum;
            }
        }
    }

    m_truePeak.advance();
    ++m_frameCount;
    m_needSlot = m_needSlot + 1 == m_needCapacity ? 0 : m_needSlot + 1;
    float least = 1;
    for (std::size_t c = 0; c < n; ++c)
        least = std::min(least, m_channelGains[c]);
    m_gain = least;

    for (std::size_t c = 0; c < n; ++c) {
        // The ring holds exactly the latency in frames, so the slot contains the sample from that
        // many frames ago. It must be read before the new sample replaces it.
        float &slot = m_channels[c].delay[m_delayIndex];
        const float delayedSample = slot;
        slot = frame[c];
        frame[c] = delayedSample * m_channelGains[c];
    }
    m_delayIndex = m_delayIndex + 1 == static_cast<std::size_t>(m_latency) ? 0 : m_delayIndex + 1;
}

void PeakLimiter::process(std::span<float> frame) noexcept
{
    if (m_avx2)
        processAvx2(frame);
    else
        processFrame(frame);
}

// The same code with AVX2 (no fused multiply-add, so the same results). Its 256-bit registers
// would otherwise stay dirty after it returns and slow every SSE instruction that follows.
__attribute__((target("avx2"))) void PeakLimiter::processAvx2(std::span<float> frame) noexcept
{
    processFrame(frame);
    _mm256_zeroupper();
}

void PeakLimiter::process(std::span<float *const> channels, std::size_t &frameLength, bool clamp,
                          std::int64_t &pending) noexcept
{
    const std::size_t count = std::min(m_channelCount, channels.size());
    const std::span<float> frame(m_frame.data(), count);
    for (std::size_t i = 0; i < frameLength; ++i) {
        for (std::size_t c = 0; c < count; ++c)
            frame[c] = channels[c][i];
        process(frame);
        for (std::size_t c = 0; c < count; ++c) {
            float value = frame[c];
            // NaN is tested first because std::clamp would pass it through.
            if (clamp)
                value = std::isnan(value) ? 0.0f : std::clamp(value, -1.0f, 1.0f);
            channels[c][i] = value;
        }
    }
    trimLeading(channels, frameLength, pending);
}

void PeakLimiter::trimLeading(std::span<float *const> channels, std::size_t &frameLength,
                              std::int64_t &pending) noexcept
{
    // Returning here also keeps a negative count from becoming a huge unsigned one below.
    if (pending < 1)
        return;
    // A latency longer than the buffer is dropped over several calls: with 252 pending and buffers
    // of 100 frames, the first two come back empty and the third keeps 48.
    const std::size_t k = std::min(static_cast<std::size_t>(pending), frameLength);
    for (float *channel : channels)
        std::copy(channel + k, channel + frameLength, channel);
    frameLength -= k;
    pending -= static_cast<std::int64_t>(k);
}

} // namespace quillo
