#pragma once

#include <algorithm>

// The level scale the gate and compressor displays share: -60 dBFS and below
// at 0, 0 dBFS and above at 1, linear in dB, with grid lines every 12 dB.

namespace levelscale {

inline constexpr float gridDb[] = { -48.0f, -36.0f, -24.0f, -12.0f };

inline float fraction(float db) { return std::clamp(db + 60.0f, 0.0f, 60.0f) / 60.0f; }

} // namespace levelscale
