#pragma once

#include <algorithm>

// The compressor's static curve: a soft-knee gain computer and the automatic
// makeup derived from it. The audio path and the compressor display both call
// these, so the curve that is drawn is the curve that is heard.

namespace yq {

inline constexpr double kKneeDb = 20.0;        // knee width
inline constexpr double kMaxRatio = 100.0;     // ratios above this behave as 100:1
inline constexpr double kMakeupProbeDb = -8.0; // makeup restores part of this level's reduction
inline constexpr double kMakeupShare = 0.6;    // ... namely 60 % of it

// The ratio in force: at most 100:1, and never below 1:1 (no expansion).
inline double effectiveRatio(double ratio) { return std::clamp(ratio, 1.0, kMaxRatio); }

// The curve at one input level: the gain and its derivative with respect to the input.
struct CurvePoint
{
    double gainDb;   // 0 or negative
    double slope;    // 0 below the knee, 1/ratio - 1 above it
};

// Soft knee of width kneeDb centred on the threshold: 0 below it, a quadratic
// through it, (1/ratio - 1) dB per dB above it. The constants are worked out
// once, so evaluating the curve divides by nothing: measured from the knee's
// start, the quadratic is curvature · d² and its slope slopeRate · d.
struct SoftKnee
{
    enum Region { kBelow, kInKnee, kAbove };

    double threshDb = 0;
    double slope = 0;                   // 1/ratio - 1
    double kneeStart = -0.5 * kKneeDb;  // threshold - width / 2
    double kneeWidth = kKneeDb;
    double slopeRate = 0;               // slope / width
    double curvature = 0;               // slopeRate / 2

    SoftKnee() = default;
    SoftKnee(double thresh, double ratio, double kneeDb = kKneeDb)
        : threshDb(thresh), slope(1.0 / ratio - 1.0), kneeStart(thresh - 0.5 * kneeDb), kneeWidth(kneeDb),
          slopeRate(slope / kneeDb), curvature(0.5 * slopeRate)
    {
    }

    Region regionOf(double inputDb) const
    {
        const double inKnee = inputDb - kneeStart;
        return inKnee <= 0.0 ? kBelow : inKnee < kneeWidth ? kInKnee : kAbove;
    }

    CurvePoint at(double inputDb) const
    {
        const double inKnee = inputDb - kneeStart;
        if (inKnee <= 0.0)
            return { 0.0, 0.0 };
        if (inKnee < kneeWidth)
            return { curvature * (inKnee * inKnee), slopeRate * inKnee };
        return { (inputDb - threshDb) * slope, slope };
    }
};

// Gain in dB (0 or negative) for an input level in dBFS.
inline double staticGainDb(double inputDb, double threshDb, double ratio, double kneeDb = kKneeDb)
{
    return SoftKnee(threshDb, ratio, kneeDb).at(inputDb).gainDb;
}

// Automatic makeup in dB: 60 % of the reduction a -8 dBFS level receives.
inline double autoMakeupDb(double threshDb, double ratio, double kneeDb = kKneeDb)
{
    return -kMakeupShare * staticGainDb(kMakeupProbeDb, threshDb, ratio, kneeDb);
}

// Output level of the static curve, as the compressor display draws it.
inline double staticOutputDb(double inputDb, double threshDb, double ratio, bool makeup)
{
    const double r = effectiveRatio(ratio);
    return inputDb + staticGainDb(inputDb, threshDb, r) + (makeup ? autoMakeupDb(threshDb, r) : 0.0);
}

} // namespace yq
