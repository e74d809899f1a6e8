#pragma once

#include "samples/dsp/SampleProcessing.h"

#include <optional>
#include <vector>

namespace quillo {

// Everything the waveform draws from the stored overview, shaped by the edit recipe: bins in
// source order, the display order of the bins, the trim window, fades and the amplitude factors
// of the whole drawing and of each slice. Built by WaveformGeometryBuilder; a plain value.
struct WaveformGeometry {
    std::vector<float> peaks; // one magnitude per bin over the whole file, source order
    std::vector<float> lows;  // signed extremes per bin in signed mode, else both empty
    std::vector<float> highs;
    std::vector<int> binMap; // the source bin drawn at each display bin
    int windowStartBin = 0;  // the trim window in display bins
    int windowEndBin = 0;
    double duration = 0;    // seconds of the file
    double windowStart = 0; // the trim window in display seconds
    double windowEnd = 0;
    double fadeIn = 0;
    double fadeOut = 0;
    double fadeInCurve = 0;
    double fadeOutCurve = 0;
    double baseFactor = 1; // input gain and whole-sample normalisation
    double gainDB = 0;     // 20·log10(baseFactor); 0 when baseFactor ≤ 0
    std::vector<SampleProcessing::SliceRegion> regions; // of the trimmed length
    std::vector<double> regionFactors;                  // per region: gain × own normalisation
    std::optional<int> selected;                        // the selected slice

    friend bool operator==(const WaveformGeometry &, const WaveformGeometry &) = default;
};

} // namespace quillo
