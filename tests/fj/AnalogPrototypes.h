#pragma once

// The analog prototypes of the band types, written out as transfer functions
// H(s) and evaluated at s = j*Omega, Omega = f / f0. Shared by the design tests
// and the tests of the closed-form magnitudes the display uses.

#include "fj/Band.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace fjtest {

using cd = std::complex<double>;

// Boosts; a cut is the reciprocal.
inline cd bellBoost(cd s, double A, double q) { return (s * s + s * A / q + 1.0) / (s * s + s / (A * q) + 1.0); }

inline cd lowShelfBoost(cd s, double A, double q)
{
    const double r = std::sqrt(A);
    return A * (s * s + (r / q) * s + A) / (A * s * s + (r / q) * s + 1.0);
}

// Linear gain A^2 divided by the low shelf.
inline cd highShelfBoost(cd s, double A, double q) { return A * A / lowShelfBoost(s, A, q); }

inline double butterworthLowPass2(double omega, int order) { return 1.0 / (1.0 + std::pow(omega, 2.0 * order)); }
inline double butterworthHighPass2(double omega, int order)
{
    const double p = std::pow(omega, 2.0 * order);
    return p / (1.0 + p);
}

inline int passOrder(int slope) { return slope > 53 ? 8 : std::max(1, slope / 6); }

inline double clampedQ(const fj::Band& b)
{
    const double hi = (b.type == fj::kLowShelf || b.type == fj::kHighShelf) ? 2.0 : 40.0;
    return std::min(std::max(b.q, 0.1), hi);
}

// |H(j*omega)|^2 of the band's analog prototype.
inline double analogMag2(const fj::Band& b, double omega)
{
    const double A = std::pow(10.0, std::fabs(b.gainDb) / 40.0);
    const double q = clampedQ(b);
    const cd s(0.0, omega);
    double m2 = 1.0;
    switch (b.type) {
    case fj::kBell: m2 = std::norm(bellBoost(s, A, q)); break;
    case fj::kLowShelf: m2 = std::norm(lowShelfBoost(s, A, q)); break;
    case fj::kHighShelf: m2 = std::norm(highShelfBoost(s, A, q)); break;
    case fj::kHighPass: return butterworthHighPass2(omega, passOrder(b.slope));
    case fj::kLowPass: return butterworthLowPass2(omega, passOrder(b.slope));
    default: return 1.0;
    }
    return b.gainDb < 0.0 ? 1.0 / m2 : m2;
}

} // namespace fjtest
