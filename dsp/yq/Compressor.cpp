#include "Compressor.h"

#include <algorithm>
#include <cmath>

namespace yq {
namespace {

// One-pole coefficient of the form y += (x - y) · k for a time constant in seconds.
double approachCoef(double seconds, double sampleRate) { return 1.0 - std::exp(-1.0 / (seconds * sampleRate)); }

constexpr double kMinLevel = 1e-9;
constexpr double kMinSquare = kMinLevel * kMinLevel;
constexpr double kDbPerNeper = 8.685889638065035;   // 20 / ln 10
constexpr double kPowerDbPerNeper = 4.342944819032518;   // 10 / ln 10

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
    {
        knee = SoftKnee(threshDb, ratio, kneeDb);
        linearStepScale = 1.0 / std::max(0.001, 1.0 + knee.slope);
        linearLoopScale = std::sqrt(1.0 + knee.slope);
    }

    lastThreshDb = threshDb;
    lastRatio = ratio;
    lastKneeDb = kneeDb;
    lastRate = sampleRate;
    lastAttackMs = attackMs;
    lastReleaseMs = releaseMs;
    lastAutoSlowMs = autoSlowReleaseMs;
}

double Compressor::envelope(Channel& ch, double level, bool feedbackMode) const
{
    return envelopeAt(ch, levelDb(level), feedbackMode);
}

double Compressor::levelDb(double level) { return kDbPerNeper * std::log(std::max(level, kMinLevel)); }

double Compressor::levelDbOfSquare(double power) { return kPowerDbPerNeper * std::log(std::max(power, kMinSquare)); }

} // namespace yq
