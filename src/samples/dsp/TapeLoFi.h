#pragma once

#include "samples/dsp/DynamicsTuning.h"
#include "samples/dsp/RawCases.h"
#include "samples/dsp/TapeFilters.h"
#include "samples/dsp/TapeSettings.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace quillo {

// The lo-fi tape: Jiles–Atherton hysteresis, wow and flutter locked to the loop, dropouts and
// hiss. Every random choice is a hash of the source frame position, so renders repeat and every
// pass of a loop sounds the same. Records are plain values; the Langevin table is built once,
// on first use, from any thread.

// The loop of the rendered sample, in the frame positions the saturator receives.
struct TapeLoop {
    std::int64_t start = 0;
    std::int64_t length = 0;
    friend bool operator==(const TapeLoop &, const TapeLoop &) = default;
};

enum class TapeLoopStatus { normal, wowOff, bothOff };
inline constexpr std::array<RawCase<TapeLoopStatus>, 3> kTapeLoopStatuses{{
    {TapeLoopStatus::normal, "normal"},
    {TapeLoopStatus::wowOff, "wowOff"},
    {TapeLoopStatus::bothOff, "bothOff"},
}};

// Parameters of the normalised hysteresis model (saturation 1, shape 1).
struct TapeJilesAtherton {
    double k = 1.227;        // pinning: width of the loop
    double alpha = 0.0255;   // inter-domain coupling
    double c = 0.95;         // share of reversible magnetisation
    double floor = 0.006135; // least magnitude of the irreversible term's denominator

    // The lo-fi parameters for the tape tuning and the clamped bias (under-bias is grittier).
    static TapeJilesAtherton lofi(const TapeTuning &tuning, double bias) noexcept;

    // Moves the field of two lanes from `h0` to `h1` in midpoint sub-steps shared by both lanes
    // (at most 32) and updates their magnetisations `m`; returns the sub-step count (0 when
    // neither field moves). A lane whose field stays keeps its value; a non-finite result
    // restarts at the anhysteretic value of the new field.
    int step(const std::array<double, 2> &h0, const std::array<double, 2> &h1,
             std::array<double, 2> &m) const noexcept;

    friend bool operator==(const TapeJilesAtherton &, const TapeJilesAtherton &) = default;
};

// The RMS magnetisation of the model for sines of 141 amplitudes, 0.01 … 31.6, 40 per decade:
// the lo-fi level compensation. Immutable once built and shared; building runs 141 model runs,
// so the live engine builds it away from its audio thread.
class TapeLoFiLevels
{
public:
    static constexpr std::size_t kSize = 141;

    TapeLoFiLevels(const TapeTuning &tuning, double bias);

    const TapeJilesAtherton &key() const noexcept { return m_key; }
    const std::array<double, kSize> &table() const noexcept { return m_table; }
    // RMS magnetisation for a sine of `amplitude`; linear below 0.01.
    double level(double amplitude) const noexcept;

private:
    TapeJilesAtherton m_key;
    std::array<double, kSize> m_table{};
};

// Wow and flutter: a delay swing of two sines, whole cycles per loop when there is one.
struct TapeWow {
    TapeLoopStatus status = TapeLoopStatus::normal;
    std::int64_t start = 0;
    std::int64_t length = 0; // 0: no loop, free-running sines
    std::int64_t wowCycles = 0;
    std::int64_t flutterCycles = 0;
    double wowRate = 0; // cycles per frame without a loop
    double flutterRate = 0;
    double wowDepth = 0; // peak swing in frames
    double flutterDepth = 0;

    static TapeWow off() noexcept { return {}; }
    // All zero unless the mode is lo-fi; `rate` is at least 1.
    static TapeWow make(const TapeSettings &settings, const TapeTuning &tuning,
                        const std::optional<TapeLoop> &loop, double rate) noexcept;
    // Whole cycles of `hz` in a loop of `length` frames, or 0 when the nearest whole count is 0
    // or lands outside half to twice `hz`.
    static std::int64_t loopCycles(std::int64_t length, double hz, double rate) noexcept;

    // Delay offset in frames at source position `position`.
    double offset(std::int64_t position) const noexcept;

    friend bool operator==(const TapeWow &, const TapeWow &) = default;
};

// Short dips at hashed positions: one candidate per 50 ms cell, none across the loop's ends.
struct TapeDropouts {
    double probability = 0;
    double depthDB = 0;
    double frames = 0;
    std::int64_t longest = 1;
    std::int64_t cellFrames = 1;
    std::int64_t lookBack = 0;
    std::optional<std::int64_t> loopStart;
    std::optional<std::int64_t> loopEnd;

    static TapeDropouts off() noexcept { return {}; }
    static TapeDropouts make(const TapeSettings &settings, const TapeTuning &tuning,
                             const std::optional<TapeLoop> &loop, double rate) noexcept;

    // Linear gain at source position `position`; 1 outside dropouts.
    double gain(std::int64_t position) const noexcept;

    friend bool operator==(const TapeDropouts &, const TapeDropouts &) = default;
};

namespace TapeLoFi {

inline constexpr std::size_t kLangevinPoints = 1025; // x = i / 32, up to 32
// 3 × kMolAmplitude / (reference level × 10^(14/20)): the model's drive at 0 dB.
inline constexpr double kDriveScale = 3.346734454052557;
inline constexpr double kMolAmplitude = 0.7038822279364568;

// L, L′ and L″ of the Langevin function at i / 32.
const std::array<std::array<double, 3>, kLangevinPoints> &langevinTable();
// L(q) (odd) and L′(q) (even) from the table, closed forms from 32 on.
void langevin(double q, double &value, double &slope) noexcept;

// splitmix64's finaliser.
std::uint64_t mix64(std::uint64_t z) noexcept;

// One tilt section, a decade apart per index (20, 200, 2000 Hz); `gainAt1k` receives its gain.
TapeFirstOrder hissTiltSection(int index, double slope, double rate, double &gainAt1k) noexcept;
// The three sections for the tuning's tilt, passing 1 kHz at 0 dB.
std::array<TapeFirstOrder, 3> hissTilt(double dbPerOctave, double rate) noexcept;
// The slope s of a tilt in dB per octave, clamped to ±6 dB.
double hissSlope(double dbPerOctave) noexcept;

// Unit-variance noise for channel `channel` at source position `position`.
double hissNoise(std::int64_t position, std::size_t channel) noexcept;

} // namespace TapeLoFi

} // namespace quillo
