#pragma once

#include "samples/SampleWaveform.h"
#include "samples/dsp/SampleProcessing.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace quillo {

// Everything the waveform draws from the stored overview, shaped by the edit recipe: bins in
// source order, the display order of the bins, the trim window, fades and the amplitude factors
// of the whole drawing and of each slice. Built by WaveformGeometryBuilder; a plain value.
struct WaveformGeometry {
    // The reduced overview the bins come from, shared with the builder's cache rather than
    // copied (a rebuild then touches no fresh memory for them); null without an overview.
    std::shared_ptr<const SampleWaveform> bins;
    bool isSigned = false; // signed extremes are drawn

    // One magnitude per bin over the whole file, source order.
    std::span<const float> peaks() const
    {
        return bins ? std::span<const float>(bins->peaks) : std::span<const float>();
    }
    // Signed extremes per bin in signed mode, else both empty.
    std::span<const float> lows() const
    {
        return isSigned ? std::span<const float>(bins->lows) : std::span<const float>();
    }
    std::span<const float> highs() const
    {
        return isSigned ? std::span<const float>(bins->highs) : std::span<const float>();
    }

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

    friend bool operator==(const WaveformGeometry &a, const WaveformGeometry &b)
    {
        const auto same = [](std::span<const float> x, std::span<const float> y) {
            return std::equal(x.begin(), x.end(), y.begin(), y.end());
        };
        return same(a.peaks(), b.peaks()) && same(a.lows(), b.lows()) &&
               same(a.highs(), b.highs()) && a.binMap == b.binMap &&
               a.windowStartBin == b.windowStartBin && a.windowEndBin == b.windowEndBin &&
               a.duration == b.duration && a.windowStart == b.windowStart &&
               a.windowEnd == b.windowEnd && a.fadeIn == b.fadeIn && a.fadeOut == b.fadeOut &&
               a.fadeInCurve == b.fadeInCurve && a.fadeOutCurve == b.fadeOutCurve &&
               a.baseFactor == b.baseFactor && a.gainDB == b.gainDB && a.regions == b.regions &&
               a.regionFactors == b.regionFactors && a.selected == b.selected;
    }
};

} // namespace quillo
