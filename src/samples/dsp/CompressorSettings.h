#pragma once

#include "samples/dsp/RawCases.h"
#include "samples/dsp/RecordHasher.h"

#include <array>
#include <functional>
#include <optional>
#include <span>

namespace quillo {

enum class CompressorStyle { clean, bus };
inline constexpr std::array<RawCase<CompressorStyle>, 2> kCompressorStyles{{
    {CompressorStyle::clean, "clean"},
    {CompressorStyle::bus, "bus"},
}};

enum class CompressorBusRelease { ms100, ms300, ms600, ms1200, automatic, autoFast };
inline constexpr std::array<RawCase<CompressorBusRelease>, 6> kCompressorBusReleases{{
    {CompressorBusRelease::ms100, "ms100"},
    {CompressorBusRelease::ms300, "ms300"},
    {CompressorBusRelease::ms600, "ms600"},
    {CompressorBusRelease::ms1200, "ms1200"},
    {CompressorBusRelease::automatic, "auto"},
    {CompressorBusRelease::autoFast, "autoFast"},
}};

// The user's settings of the compressor; absent from a recipe means the stage is off. Stores
// any value; the compressor clamps each to the range it uses. A plain value; any thread.
struct CompressorSettings {
    double thresholdDB = -18;             // dBFS, used -60 … 0
    double ratio = 4;                     // used 1 … 20
    double attackMS = 10;                 // used 0.1 … 100
    double releaseMS = 120;               // used 10 … 1000 (clean style)
    double kneeDB = 6;                    // used 0 … 12; 0 is a hard knee
    std::optional<double> makeupDB;       // absent: automatic make-up
    std::optional<CompressorStyle> style; // absent: clean
    std::optional<double> holdMS;
    std::optional<double> sidechainHPFHz;           // absent: no filter
    std::optional<double> mix;                      // absent: 1
    std::optional<CompressorBusRelease> busRelease; // absent: auto

    // Every field absent: threshold -18 dB, ratio 4, attack 10 ms, release 120 ms, knee 6 dB.
    static CompressorSettings defaults() { return {}; }

    // The bus style's choices, in knob order.
    static std::span<const double> busRatios();
    static std::span<const double> busAttacksMS();

    // The static curve: the gain reduction in dB (0 or more) at input level `levelDB` dBFS, with
    // threshold, ratio and knee clamped to their ranges. Real-time safe.
    double clampedCurve(double levelDB) const noexcept;

    // The hold in ms: `holdMS` clamped to 0 … 50, else 0 for the bus style and 20 otherwise.
    double effectiveHoldMS() const noexcept;

    friend bool operator==(const CompressorSettings &, const CompressorSettings &) = default;
};

void hashInto(RecordHasher &hasher, const CompressorSettings &settings);

} // namespace quillo

template <> struct std::hash<quillo::CompressorSettings> {
    std::size_t operator()(const quillo::CompressorSettings &settings) const noexcept
    {
        quillo::RecordHasher hasher;
        quillo::hashInto(hasher, settings);
        return static_cast<std::size_t>(hasher.value());
    }
};
