/*
 * Resizes a waveform overview by mapping each output bin to a run of input bins and keeping that
 * run's extremes, so a short spike survives a reduction.
 */
#include "samples/SampleWaveform.h"

#include <algorithm>
#include <cstddef>

namespace quillo {

SampleWaveform SampleWaveform::resampled(int count) const
{
    const std::size_t n = peaks.size();
    if (count < 1 || n == 0)
        return SampleWaveform{{}, durationSeconds, {}, {}};
    const auto wanted = static_cast<std::size_t>(count);
    if (wanted == n)
        return *this;

    const bool minMax = hasMinMax();
    SampleWaveform result;
    result.durationSeconds = durationSeconds;
    result.peaks.resize(wanted);
    if (minMax) {
        result.lows.resize(wanted);
        result.highs.resize(wanted);
    }
    const double ratio = static_cast<double>(n) / static_cast<double>(wanted);
    for (std::size_t i = 0; i < wanted; ++i) {
        const auto s = static_cast<std::size_t>(ratio * static_cast<double>(i));
        // `s + 1` keeps the run from being empty when enlarging, as max_element would then have no
        // value to read. 5 bins to 2 cover 0-1 and 2-4; 2 bins to 4 read 0, 0, 1, 1.
        const std::size_t e = std::min(
            n, std::max(s + 1, static_cast<std::size_t>(ratio * static_cast<double>(i + 1))));
        result.peaks[i] = *std::max_element(peaks.begin() + s, peaks.begin() + e);
        if (minMax) {
            result.lows[i] = *std::min_element(lows.begin() + s, lows.begin() + e);
            result.highs[i] = *std::max_element(highs.begin() + s, highs.begin() + e);
        }
    }
    return result;
}

} // namespace quillo
