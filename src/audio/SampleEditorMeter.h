#pragma once

#include <optional>

namespace quillo {

// One meter reading, dBFS floored at -160.
struct SampleEditorMeter {
    float peakL = -160; // sample peak since the previous reading
    float peakR = -160;
    float rmsL = -160; // RMS over the meter's window
    float rmsR = -160;
    std::optional<float> truePeakMaxL; // dBTP since the last reset
    std::optional<float> truePeakMaxR;
    std::optional<float> momentaryLUFS; // absent when silent
    std::optional<float> shortTermLUFS;
    std::optional<float> integratedLUFS; // absent until measured

    friend bool operator==(const SampleEditorMeter &, const SampleEditorMeter &) = default;
};

} // namespace quillo
