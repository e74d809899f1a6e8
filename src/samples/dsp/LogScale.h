#pragma once

#include <span>

namespace quillo::SampleProcessor {

// The element of `values` (positive, not empty) nearest to `x` on a logarithmic scale: the
// smallest |ln(v / x)|, the earlier element on a tie.
double nearestOnLogScale(std::span<const double> values, double x);

} // namespace quillo::SampleProcessor
