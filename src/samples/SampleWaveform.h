#pragma once

#include <vector>

namespace quillo {

// The peak overview of one audio file, one value per bin; bins are equal slices of the file in
// time, first bin first. `lows` and `highs` are both empty (peaks only) or both as long as
// `peaks`. A plain value; any thread.
struct SampleWaveform {
    std::vector<float> peaks; // largest absolute sample per bin, 0 … 1
    double durationSeconds = 0;
    std::vector<float> lows;  // smallest sample per bin, -1 … 1
    std::vector<float> highs; // largest sample per bin, -1 … 1

    bool hasMinMax() const { return lows.size() == peaks.size() && highs.size() == peaks.size(); }

    // The overview reduced or enlarged to `count` bins: each output bin takes the extremes of
    // the input bins it covers, at least one. Fewer than 1 bin, or no input, gives empty arrays;
    // the duration stays.
    SampleWaveform resampled(int count) const;

    friend bool operator==(const SampleWaveform &, const SampleWaveform &) = default;
};

} // namespace quillo
