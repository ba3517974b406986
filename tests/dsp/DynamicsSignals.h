#pragma once

// Signals and measures shared by the dynamics tests.

#include "../fj/TestSignals.h"
#include "vaz/Decibels.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace dyntest {

using fjtest::amplitudeAt;
using fjtest::sine;
using vaz::dbToGain;

inline double gainToDb(double gain) { return 20.0 * std::log10(gain); }

// A constant signal of n samples.
inline std::vector<double> dc(int n, double value) { return std::vector<double>(static_cast<size_t>(n), value); }

// a followed by b.
inline std::vector<double> concat(std::vector<double> a, const std::vector<double>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Level change in dB of the component at freq between in[from, to) and out
// shifted by delay samples.
inline double gainAtDb(const std::vector<double>& in, const std::vector<double>& out, int from, int to, double freq,
                       double fs, int delay = 0)
{
    std::vector<double> aligned(out.begin() + delay, out.end());
    return gainToDb(amplitudeAt(aligned, from, to, freq, fs) / amplitudeAt(in, from, to, freq, fs));
}

} // namespace dyntest
