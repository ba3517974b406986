#pragma once

#include <algorithm>
#include <cmath>

// The two movement rules used everywhere in the strip, and the two times they
// run at: every switch moves a 5 ms linear blend, every level a 20 ms one-pole
// smoother. Both rules land exactly on their targets, so later steps can test
// ramps for exact equality with 0 and 1.

namespace vaz {

constexpr double kBlendSeconds = 0.005;       // a switch's blend, from end to end
constexpr double kSmoothingSeconds = 0.02;    // a level's smoother, time constant

// The coefficient e^(-1/(seconds·rate)) of a one-pole decay with that time
// constant.
inline double decayCoef(double seconds, double sampleRate) { return std::exp(-1.0 / (seconds * sampleRate)); }

// The step per sample of a blend that crosses from 0 to 1 in kBlendSeconds.
constexpr double blendStep(double sampleRate) { return 1.0 / (kBlendSeconds * sampleRate); }

// The coefficient k of smoothToward() for kSmoothingSeconds.
inline double smoothingCoef(double sampleRate) { return 1.0 - decayCoef(kSmoothingSeconds, sampleRate); }

// Linear ramp toward target by at most step per call.
inline void rampToward(double& value, double target, double step)
{
    value = value < target ? std::min(value + step, target) : std::max(value - step, target);
}

// One-pole smoother toward target with coefficient k; snaps when within 1e-9.
inline void smoothToward(double& value, double target, double k)
{
    if (std::abs(target - value) < 1e-9)
        value = target;
    else
        value += k * (target - value);
}

} // namespace vaz
