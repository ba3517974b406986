#pragma once

#include "GainComputer.h"

#include <algorithm>
#include <cmath>

// The compressor core: the soft-knee gain computer driven by a detector level,
// and the attack/release envelopes that turn the static gain into the applied
// gain, in feed-forward or in feedback (where the detector hears the output and
// the input level is solved for). One Channel per audio channel holds the
// envelope state; the compressor itself only holds settings and coefficients.

namespace yq {

class Compressor
{
public:
    struct Channel
    {
        double gainDb = 0;         // fast envelope
        double slowGainDb = 0;     // auto-release envelope
        double appliedGainDb = 0;  // the gain actually applied (and shown)

        void clear() { *this = {}; }
    };

    static constexpr double kAttackMs = 85;
    static constexpr double kSlowAttackMs = 255;
    static constexpr double kAutoReleaseMs = 150;
    static constexpr double kAutoSlowReleaseMs = 1500;

    // Settings, written by the owner; call updateCoefficients() after changing
    // the sample rate or a time.
    double makeupDb = 0;
    double threshDb = 0;
    double ratio = 4;               // already limited with effectiveRatio()
    double kneeDb = kKneeDb;
    double attackMs = kAttackMs;
    double releaseMs = 100;
    double autoSlowReleaseMs = 0;   // 0: no auto release
    double mixTarget = 1;
    double link = 1;
    bool eqSidechain = false;
    double rmsMs = 5;
    bool feedback = true;
    double sampleRate = 48000;

    // Derived from the times above (one-pole coefficients).
    double paramCoef = 0;
    double attackCoef = 0;
    double releaseCoef = 0;
    double autoAttackCoef = 0;
    double autoReleaseCoef = 1;

    Compressor() { updateCoefficients(); }

    // Recomputes the curve and the coefficients whose settings changed since
    // the last call; an unchanged compressor costs no exponential.
    void updateCoefficients();

    // Takes the linear detector level of one channel, moves its envelopes and
    // returns the gain to apply in dB (also left in appliedGainDb).
    double envelope(Channel& ch, double level, bool feedbackMode) const;

    // envelope() in two steps: the detector level in dB, then the envelopes
    // moved with it. In feed-forward the first needs nothing from the second,
    // so a block's levels can be taken ahead.
    static double levelDb(double level);
    // levelDb(√power), without the square root: 10·log10(power).
    static double levelDbOfSquare(double power);
    double envelopeAt(Channel& ch, double levelDb, bool feedbackMode) const;

    // Input level whose output level through the static curve is outputDb: the
    // solution of t + G(t) = outputDb, started from guessDb (up to four Newton
    // steps), with the curve at that level and the loop's slope 1 + G'(t) there.
    struct Solution
    {
        double inputDb;
        CurvePoint point;
        double loopSlope;
    };
    Solution solveInput(double outputDb, double guessDb) const;

    const SoftKnee& curve() const { return knee; }

private:
    SoftKnee knee;
    // Above the knee the loop's slope 1 + G' is constant: the Newton step's
    // divisor max(0.001, 1 + G') as a factor, and √(1 + G') for the envelopes.
    double linearStepScale = 1, linearLoopScale = 1;
    double lastRate = -1, lastAttackMs = -1, lastReleaseMs = -1, lastAutoSlowMs = -1;
    double lastThreshDb = 1, lastRatio = -1, lastKneeDb = -1;
};

// Newton's method on f(t) = t + G(t) - y, whose derivative is the loop's slope
// 1 + G'(t). Within one region of the curve, the error after a step follows
// from the step itself: 0 where G is linear, and curvature·δ² in the knee,
// where the slope also moves by slopeRate·δ. So a step that stays in its region needs no new
// evaluation of the curve, only one that crosses into another; each step waits
// on little more than its division.
inline Compressor::Solution Compressor::solveInput(double outputDb, double guessDb) const
{
    constexpr double kTolerance = 1e-6;
    constexpr double kMinLoopSlope = 0.001;   // the step's divisor is at least this
    double t = guessDb;
    CurvePoint p = knee.at(t);
    double error = (t - outputDb) + p.gainDb;
    double loopSlope = 1.0 + p.slope;
    bool evaluated = true;   // p is the curve at t
    SoftKnee::Region region = knee.regionOf(t);
    for (int step = 0; step < 4 && std::abs(error) >= kTolerance; ++step)
    {
        double delta;
        if (region == SoftKnee::kBelow)
            delta = -error;
        else if (region == SoftKnee::kAbove)
            delta = -(error * linearStepScale);
        else
            delta = -(error / std::max(kMinLoopSlope, loopSlope));
        t += delta;

        const SoftKnee::Region next = knee.regionOf(t);
        if (next != region)
        {
            p = knee.at(t);
            error = (t - outputDb) + p.gainDb;
            loopSlope = 1.0 + p.slope;
            evaluated = true;
        }
        else if (region == SoftKnee::kInKnee)
        {
            error = knee.curvature * (delta * delta);
            loopSlope += knee.slopeRate * delta;
            evaluated = false;
        }
        else
        {
            error = 0.0;
            evaluated = false;
        }
        region = next;
    }
    if (! evaluated)
    {
        p = knee.at(t);
        if (region != SoftKnee::kInKnee)
            loopSlope = 1.0 + p.slope;
    }
    return { t, p, loopSlope };
}

inline double Compressor::envelopeAt(Channel& ch, double y, bool feedbackMode) const
{
    double target, cap = 1.0, scale = 1.0;
    if (! feedbackMode)
        target = knee.at(y).gainDb;
    else
    {
        // The detector hears the output: find the input level that produced it.
        const Solution s = solveInput(y, std::max(y, y - ch.appliedGainDb));
        target = s.point.gainDb;
        cap = 0.5 * s.loopSlope;
        scale = s.point.slope == 0.0 ? 1.0 : s.point.slope == knee.slope ? linearLoopScale : std::sqrt(s.loopSlope);
    }

    const double k = target < ch.gainDb ? attackCoef : releaseCoef;
    ch.gainDb += (target - ch.gainDb) * std::min(cap, k * scale);

    double result = ch.gainDb;
    if (autoSlowReleaseMs > 0)
    {
        const double k2 = target < ch.slowGainDb ? autoAttackCoef : autoReleaseCoef;
        ch.slowGainDb += (target - ch.slowGainDb) * std::min(cap, k2 * scale);
        result = 0.5 * (ch.gainDb + ch.slowGainDb);
    }
    ch.appliedGainDb = result;
    return result;
}

} // namespace yq
