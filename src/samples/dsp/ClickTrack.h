#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace quillo {

// The meter the user picks for a sample: `beats` per bar of `unit` notes (4 = quarter, 8 =
// eighth). A plain value.
struct TimeSignature {
    int beats = 4;
    int unit = 4;

    // The signatures the editor offers, in menu order.
    static const std::array<TimeSignature, 8> &choices() noexcept;

    friend bool operator==(const TimeSignature &, const TimeSignature &) = default;
};

// Where a click sounds: `offset` frames into the beat; `isDownbeat` for a bar's first beat.
struct ClickBeat {
    std::int64_t offset = 0;
    bool isDownbeat = false;

    friend bool operator==(const ClickBeat &, const ClickBeat &) = default;
};

// The metronome: beats counted from frame 0, each starting at its exact position truncated to
// a whole frame, so the grid does not drift. A plain value; `beat` is real-time safe.
struct ClickTrack {
    double bpmQuarter = 120; // quarter notes per minute
    int beatsPerBar = 4;
    int unit = 4;
    bool enabled = false;
    float volume = 1; // linear gain of the click sound

    // The click at `frame`, or none when no click sounds there (disabled, a tempo, meter, rate
    // or frame out of range, or past the click's 30 ms).
    std::optional<ClickBeat> beat(std::int64_t frame, double sampleRate) const noexcept;

    friend bool operator==(const ClickTrack &, const ClickTrack &) = default;
};

// The click sound: 30 ms (at least one sample) of a sine at `frequency` decaying with a 6 ms
// time constant, scaled to a peak of −3 dBFS. The engine plays 1000 Hz on ordinary beats and
// 1500 Hz on downbeats. Allocates; build it before the audio runs.
std::vector<float> clickTone(double frequency, double sampleRate);

inline constexpr double kClickBeatHz = 1000;
inline constexpr double kClickAccentHz = 1500;

} // namespace quillo

template <> struct std::hash<quillo::TimeSignature> {
    std::size_t operator()(const quillo::TimeSignature &signature) const noexcept
    {
        return std::hash<std::int64_t>{}((static_cast<std::int64_t>(signature.beats) << 32) ^
                                         static_cast<std::uint32_t>(signature.unit));
    }
};
