#include "Compressor.h"

#include <algorithm>
#include <cmath>

namespace yq {
namespace {

// One-pole coefficient of the form y += (x - y) · k for a time constant in seconds.
double approachCoef(double seconds, double sampleRate) { return 1.0 - std::exp(-1.0 / (seconds * sampleRate)); }

constexpr double kMinLevel = 1e-9;
constexpr double kDbPerNeper = 8.685889638065035;   // 20 / ln 10

} // namespace

void Compressor::updateCoefficients()
{
    const bool rateChanged = sampleRate != lastRate;
    if (rateChanged)
        paramCoef = approachCoef(0.02, sampleRate);
    if (rateChanged || attackMs != lastAttackMs)
    {
        attackCoef = approachCoef(0.001 * attackMs, sampleRate);
        // The auto-release envelope attacks 20 times slower, but not faster than 50 ms.
        const double autoAttackMs = 20.0 * attackMs;
        autoAttackCoef = approachCoef(autoAttackMs < 50.0 ? 0.05 : 0.001 * autoAttackMs, sampleRate);
    }
    if (rateChanged || releaseMs != lastReleaseMs)
        releaseCoef = approachCoef(0.001 * releaseMs, sampleRate);
    if (rateChanged || autoSlowReleaseMs != lastAutoSlowMs)
        autoReleaseCoef = autoSlowReleaseMs > 0 ? approachCoef(0.001 * autoSlowReleaseMs, sampleRate) : 1.0;

    if (threshDb != lastThreshDb || ratio != lastRatio || kneeDb != lastKneeDb)
        knee = SoftKnee(threshDb, ratio, kneeDb);

    lastThreshDb = threshDb;
    lastRatio = ratio;
    lastKneeDb = kneeDb;
    lastRate = sampleRate;
    lastAttackMs = attackMs;
    lastReleaseMs = releaseMs;
    lastAutoSlowMs = autoSlowReleaseMs;
}

Compressor::Solution Compressor::solveInput(double outputDb, double guessDb) const
{
    double t = guessDb;
    for (int step = 0; step < 4; ++step)
    {
        const CurvePoint p = knee.at(t);
        const double error = p.gainDb + t - outputDb;
        if (std::abs(error) < 1e-6)
            return { t, p };
        // d(t + G(t))/dt is 1 below the knee and 1 + G'(t) >= 1/ratio above it.
        t -= error / std::max(0.001, 1.0 + p.slope);
    }
    return { t, knee.at(t) };
}

double Compressor::envelope(Channel& ch, double level, bool feedbackMode) const
{
    return envelopeAt(ch, levelDb(level), feedbackMode);
}

double Compressor::levelDb(double level) { return kDbPerNeper * std::log(std::max(level, kMinLevel)); }

double Compressor::envelopeAt(Channel& ch, double y, bool feedbackMode) const
{
    double target, cap = 1.0, scale = 1.0;
    if (! feedbackMode)
        target = knee.at(y).gainDb;
    else
    {
        // The detector hears the output: find the input level that produced it.
        const CurvePoint p = solveInput(y, std::max(y, y - ch.appliedGainDb)).point;
        target = p.gainDb;
        const double loopSlope = 1.0 + p.slope;
        cap = 0.5 * loopSlope;
        scale = std::sqrt(loopSlope);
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
