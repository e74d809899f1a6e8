#pragma once

#include <array>
#include <optional>

namespace quillo {

class M8AudioRing;

// Turns the smoothed ring fill into a playback rate in 0.999 … 1.001 that keeps the fill near
// the target; the rate moves at most 0.0001 per update.
struct M8DriftControl {
    std::optional<double> smoothedFill;
    double currentRate = 1.0;

    double update(int fill, int target);
};

// When repeated underruns call for larger I/O buffers: two within 10 s, or a burst between two
// ticks, move one step through `sizes`, up to the last.
struct M8AudioSteps {
    static constexpr std::array<int, 4> sizes{64, 128, 256, 512};

    int index = 0;
    int seen = 0;
    std::optional<double> lastUnderrun;

    int frames() const { return sizes[static_cast<size_t>(index)]; }
    // `count` is the ring's cumulative underrun count, `now` the uptime in seconds. True when the
    // buffers should grow (`index` has then moved).
    bool noteUnderruns(int count, double now);
};

// The 0.1 s tick: the step policy, the drift control and a watchdog that asks for a resync after
// three ticks in a row with the ring over-full.
struct M8AudioControl {
    struct Tick {
        std::optional<int> bufferFrames; // grow the I/O buffers to this
        double rate = 1.0;
    };

    M8DriftControl drift;
    M8AudioSteps steps;
    int highTicks = 0;

    Tick tick(M8AudioRing &ring, double now);
};

// The latency figures of one I/O side, in frames of that side.
struct M8AudioTiming {
    int latency = 0;
    int safetyOffset = 0;
    int bufferFrames = 0;
    int streamLatency = 0;
    double sampleRate = 44100.0;

    friend bool operator==(const M8AudioTiming &, const M8AudioTiming &) = default;

    // The ring fill that covers both sides' buffering, in ring frames (44100 Hz).
    static int ringBaseTarget(const M8AudioTiming &input, const M8AudioTiming &output);
    // From capture to sound, with `ringFill` frames waiting in the ring.
    static double totalLatencyMS(double ringFill, const M8AudioTiming &input,
                                 const M8AudioTiming &output);
};

} // namespace quillo
