#pragma once

namespace vaz {

// The larger of peak and the largest |x[i]|, as a sample-by-sample
// std::max(peak, |x[i]|) finds it (NaN never wins).
double peakOf(const double* x, int n, double peak);

} // namespace vaz
