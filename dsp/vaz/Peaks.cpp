#include "Peaks.h"

#include "WideVectors.h"

#include <cmath>

namespace vaz {

namespace {

// Four samples at a time in as many lanes: a lane never takes a NaN (the
// comparison fails), so the largest value of the lanes is the largest of all.
// (Cloned functions stay inside this file: some compilers dispatch them only
// for calls they see.)
VOVUZA_WIDE_VECTORS
double widePeak(const double* x, int n, double peak)
{
    typedef double Quad __attribute__((vector_size(32)));
    Quad acc = { peak, peak, peak, peak };
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const Quad v = { std::abs(x[i]), std::abs(x[i + 1]), std::abs(x[i + 2]), std::abs(x[i + 3]) };
        acc = acc < v ? v : acc;
    }
    double result = peak;
    for (int k = 0; k < 4; ++k)
        result = result < acc[k] ? acc[k] : result;
    for (; i < n; ++i)
        result = result < std::abs(x[i]) ? std::abs(x[i]) : result;
    return result;
}

} // namespace

double peakOf(const double* x, int n, double peak) { return widePeak(x, n, peak); }

} // namespace vaz
