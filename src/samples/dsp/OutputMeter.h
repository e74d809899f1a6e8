#pragma once

#include "samples/dsp/KWeighting.h"
#include "samples/dsp/SampleEditorMeter.h"
#include "samples/dsp/SlidingSum.h"
#include "samples/dsp/TruePeak.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace quillo {

// Measures output frame by frame: sample peaks, true peaks, 300 ms RMS, momentary (400 ms) and
// short-term (3 s) loudness, and integrated loudness gated in 100 ms blocks through a fixed
// histogram of 0.1 LU bins. Construction allocates everything; `feed` is real-time safe.
// One thread at a time.
class OutputMeter
{
public:
    static constexpr std::size_t kBins = 800;

    // A mono meter when `channelCount` is 1, else stereo.
    OutputMeter(std::size_t channelCount, double sampleRate);

    std::size_t channelCount() const noexcept { return m_channelCount; }

    // One output frame; a mono meter takes its true peak and loudness from `left` only.
    void feed(float left, float right) noexcept;

    // The current figures; clears the sample peaks.
    SampleEditorMeter reading() noexcept;

    // Starts the RMS and loudness measurement afresh; the peaks stay (see `clearTruePeaks`).
    void reset() noexcept;
    // Starts the true-peak maxima afresh.
    void clearTruePeaks() noexcept { m_truePeaks.clearMaxima(); }

    std::optional<double> integratedLUFS() const noexcept { return m_integrated; }
    std::int64_t gatedBlockCount() const noexcept { return m_gatedCount; }

private:
    void addBlock(double energy) noexcept;

    std::size_t m_channelCount;
    KWeighting m_weighting;
    SlidingSum m_rmsLeft;
    SlidingSum m_rmsRight;
    SlidingSum m_momentary;
    SlidingSum m_shortTerm;
    std::int64_t m_hopFrames;
    std::int64_t m_hopCount = 0;
    std::int64_t m_framesSinceReset = 0;
    std::array<float, 2> m_samplePeak{};
    TruePeakMaxima m_truePeaks;
    std::array<std::int64_t, kBins> m_binCounts{};
    std::array<double, kBins> m_binEnergies{};
    std::int64_t m_gatedCount = 0;
    double m_gatedEnergy = 0;
    std::optional<double> m_integrated;
};

} // namespace quillo
