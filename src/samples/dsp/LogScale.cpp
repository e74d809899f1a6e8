/*
 * Compares ratios instead of differences: for x = 40, 100 (2.5 times) beats 10 (4 times).
 */
#include "samples/dsp/LogScale.h"

#include <cassert>
#include <cmath>

namespace quillo::SampleProcessor {

double nearestOnLogScale(std::span<const double> values, double x)
{
    assert(!values.empty());
    double best = values.front();
    // With x zero or negative no later distance compares smaller, so the first element is
    // returned.
    double bestDistance = std::abs(std::log(best / x));
    for (const double v : values.subspan(1)) {
        const double distance = std::abs(std::log(v / x));
        if (distance < bestDistance) {
            best = v;
            bestDistance = distance;
        }
    }
    return best;
}

} // namespace quillo::SampleProcessor
