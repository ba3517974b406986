#pragma once

#include <cmath>

namespace vaz {

// The linear gain of a level in dB: 10^(db/20).
inline double dbToGain(double db) { return std::pow(10.0, db / 20.0); }

} // namespace vaz
