#pragma once

#include <cmath>

namespace vaz {

// The larger of peak and the largest |x[i]|, as a sample-by-sample
// std::max(peak, |x[i]|) finds it (NaN never wins), two samples at a time.
inline double peakOf(const double* x, int n, double peak)
{
    typedef double Pair __attribute__((vector_size(16)));
    Pair acc = { peak, peak };
    int i = 0;
    for (; i + 2 <= n; i += 2)
    {
        const Pair v = { std::abs(x[i]), std::abs(x[i + 1]) };
        acc = acc < v ? v : acc;
    }
    double result = acc[0] < acc[1] ? acc[1] : acc[0];
    for (; i < n; ++i)
        result = result < std::abs(x[i]) ? std::abs(x[i]) : result;
    return result;
}

} // namespace vaz
