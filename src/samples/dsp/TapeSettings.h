#pragma once

#include "samples/dsp/RawCases.h"
#include "samples/dsp/RecordHasher.h"

#include <array>
#include <functional>
#include <optional>

namespace quillo {

// Tape speed: slower is warmer, with more low bump and less top.
enum class TapeSpeed { ips7_5, ips15, ips30 };
inline constexpr std::array<RawCase<TapeSpeed>, 3> kTapeSpeeds{{
    {TapeSpeed::ips7_5, "ips7_5"},
    {TapeSpeed::ips15, "ips15"},
    {TapeSpeed::ips30, "ips30"},
}};

enum class TapeMode { clean, lofi };
inline constexpr std::array<RawCase<TapeMode>, 2> kTapeModes{{
    {TapeMode::clean, "clean"},
    {TapeMode::lofi, "lofi"},
}};

// The user's settings of the tape saturator; absent from a recipe means the stage is off.
// Stores any value; the tape clamps each to the range it uses. A plain value; any thread.
struct TapeSettings {
    double driveDB = 6;               // at most 24; at or below 0 the tape is not driven
    double tone = 0;                  // -1 darker … +1 brighter
    double mix = 1;                   // share of the tape signal, 0 … 1
    std::optional<TapeSpeed> speed;   // absent: 15 ips
    std::optional<double> biasDB;     // absent: 0; used -6 … +4
    std::optional<TapeMode> mode;     // absent: clean
    std::optional<double> wowFlutter; // lo-fi only; absent or not above 0: none
    std::optional<double> hiss;       // lo-fi only
    std::optional<double> dropouts;   // lo-fi only

    // Every field absent: drive 6 dB, tone 0, mix 1.
    static TapeSettings defaults() { return {}; }

    friend bool operator==(const TapeSettings &, const TapeSettings &) = default;
};

void hashInto(RecordHasher &hasher, const TapeSettings &settings);

inline bool isLoFi(const TapeSettings &settings) noexcept
{
    return settings.mode == TapeMode::lofi;
}

} // namespace quillo

template <> struct std::hash<quillo::TapeSettings> {
    std::size_t operator()(const quillo::TapeSettings &settings) const noexcept
    {
        quillo::RecordHasher hasher;
        quillo::hashInto(hasher, settings);
        return static_cast<std::size_t>(hasher.value());
    }
};
