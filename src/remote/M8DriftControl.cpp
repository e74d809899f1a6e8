/*
 * Keeps the audio ring near its target fill. On each tick M8AudioControl passes the ring's
 * underrun count to the step policy, counts over-full ticks in a row and returns the playback rate
 * from the drift control. Averages, step and counters persist between ticks; the timing functions
 * are stateless arithmetic.
 */
#include "remote/M8DriftControl.h"

#include "remote/M8AudioRing.h"

#include <algorithm>
#include <cmath>

namespace quillo {

double M8DriftControl::update(int fill, int target)
{
    smoothedFill = smoothedFill ? 0.9 * *smoothedFill + 0.1 * fill : double(fill);
    if (target < 1)
        return currentRate;
    const double error = (*smoothedFill - target) / target;
    // The limit is reached at a 10% deviation. With target 1000 and a smoothed fill of 1050 the
    // error is 0.05 and the wanted rate 1.0005, about five updates away from 1.0.
    const double wanted = 1.0 + std::clamp(0.01 * error, -0.001, 0.001);
    currentRate += std::clamp(wanted - currentRate, -0.0001, 0.0001);
    return currentRate;
}

bool M8AudioSteps::noteUnderruns(int count, double now)
{
    if (count <= seen)
        return false;
    const int delta = count - seen;
    seen = count;
    // A burst qualifies without an earlier underrun; a single one needs a predecessor at most 10 s
    // old.
    if (delta >= 2) {
        lastUnderrun = now;
    } else {
        if (!lastUnderrun) {
            lastUnderrun = now;
            return false;
        }
        const double gap = now - *lastUnderrun;
        lastUnderrun = now;
        if (gap > 10.0)
            return false;
    }
    if (index > 2)
        return false;
    ++index;
    return true;
}

M8AudioControl::Tick M8AudioControl::tick(M8AudioRing &ring, double now)
{
    Tick result;
    if (steps.noteUnderruns(ring.underruns(), now))
        result.bufferFrames = steps.frames();

    const int fill = ring.fill();
    if (fill > 2 * ring.target() + ring.step()) {
        if (++highTicks >= 3) {
            ring.requestResync();
            // The average still carries the over-full readings, so the next update seeds it
            // afresh.
            drift.smoothedFill.reset();
            highTicks = 0;
        }
    } else {
        highTicks = 0;
    }

    result.rate = ring.primed() ? drift.update(ring.fill(), ring.target()) : drift.currentRate;
    return result;
}

int M8AudioTiming::ringBaseTarget(const M8AudioTiming &input, const M8AudioTiming &output)
{
    // Converted to ring frames and rounded up: 128 output frames at 48000 Hz are 117.6, so 118.
    const double outputFrames = M8AudioRing::kSampleRate / std::max(output.sampleRate, 1.0) *
                                (output.bufferFrames + output.safetyOffset);
    return input.bufferFrames + input.safetyOffset + static_cast<int>(std::ceil(outputFrames)) +
           44 + input.bufferFrames;
}

double M8AudioTiming::totalLatencyMS(double ringFill, const M8AudioTiming &input,
                                     const M8AudioTiming &output)
{
    const auto side = [](const M8AudioTiming &t) {
        return (t.latency + t.safetyOffset + t.bufferFrames + t.streamLatency) /
               std::max(t.sampleRate, 1.0) * 1000.0;
    };
    return ringFill / M8AudioRing::kSampleRate * 1000.0 + side(input) + side(output);
}

} // namespace quillo
