#pragma once

#include <algorithm>
#include <cmath>
#include <optional>

namespace quillo {

// One reading of the editor's output meter. Peaks and RMS in dBFS, floored at -160; loudness
// in LUFS, absent while there is nothing to measure. A plain value; any thread.
struct SampleEditorMeter {
    float peakL = -160;
    float peakR = -160;
    float rmsL = -160;
    float rmsR = -160;
    std::optional<float> truePeakMaxL; // dBTP; present in every reading of a meter
    std::optional<float> truePeakMaxR;
    std::optional<float> momentaryLUFS;
    std::optional<float> shortTermLUFS;
    std::optional<float> integratedLUFS;

    friend bool operator==(const SampleEditorMeter &, const SampleEditorMeter &) = default;
};

// The level of the amplitude `linear` in dBFS, floored at -160 as the meter's readings are.
inline float meterDecibels(double linear)
{
    return linear > 0 ? static_cast<float>(std::max(20 * std::log10(linear), -160.0)) : -160.0f;
}

} // namespace quillo
