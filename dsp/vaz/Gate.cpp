#include "Gate.h"

#include "Ramps.h"

#include <algorithm>
#include <cmath>

namespace vaz {
namespace {

constexpr double kAttackSeconds = 0.00075;
constexpr double kFastAttackSeconds = 0.00012;
constexpr double kEnvelopeFallSeconds = 0.02;
constexpr double kHoldSeconds = 0.01;
constexpr double kMinLevel = 1e-9;
constexpr double kSnapDb = 1e-6;

double decayCoef(double seconds, double sampleRate) { return std::exp(-1.0 / (seconds * sampleRate)); }
double dbToGain(double db) { return std::pow(10.0, db / 20.0); }

} // namespace

void Gate::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;
    envReleaseCoef = decayCoef(kEnvelopeFallSeconds, sampleRate);
    holdSamples = static_cast<int>(std::lround(kHoldSeconds * sampleRate));
    updateTimes();
    updateThresholds();
}

void Gate::set(const StripSettings& s)
{
    const bool thresholdsChanged = s.gate.threshDb != threshDb || s.gate.hystDb != hystDb;
    const bool timesChanged = s.gate.releaseMs != releaseMs || s.gate.fast != fast;
    threshDb = s.gate.threshDb;
    hystDb = s.gate.hystDb;
    rangeDb = s.gate.rangeDb;
    releaseMs = s.gate.releaseMs;
    fast = s.gate.fast;
    if (thresholdsChanged)
        updateThresholds();
    if (timesChanged)
        updateTimes();
}

// The decision compares the envelope with the thresholds in the linear domain:
// lev > T exactly when env > 10^(T/20), without a logarithm per sample.
void Gate::updateThresholds()
{
    openAbove = dbToGain(threshDb);
    closeBelow = dbToGain(hystDb > 0 ? threshDb - hystDb : threshDb);
}

void Gate::updateTimes()
{
    attackCoef = decayCoef(fast ? kFastAttackSeconds : kAttackSeconds, sampleRate);
    releaseCoef = decayCoef(releaseMs > 0.01 ? releaseMs * 0.001 : 1e-5, sampleRate);
}

void Gate::reset()
{
    env = 0;
    hold = 0;
    open = false;
    smoothedDb = -rangeDb;
}

double Gate::linearGain()
{
    if (smoothedDb != gainForDb)
    {
        gainForDb = smoothedDb;
        gain = dbToGain(smoothedDb);
    }
    return gain;
}

void Gate::step(double& left, double& right, double blend)
{
    // Linked peak detector with hold, then a 20 ms fall.
    const double m = std::max(std::abs(left), std::abs(right));
    if (m >= env)
    {
        env = m;
        hold = holdSamples;
    }
    else if (hold > 0)
        --hold;
    else
        env = m + (env - m) * envReleaseCoef;

    const double level = std::max(env, kMinLevel);
    if (level > openAbove)
        open = true;
    else if (level < closeBelow)
        open = false;
    const double target = open ? 0.0 : -rangeDb;

    const double coef = target > smoothedDb ? attackCoef : releaseCoef;
    smoothedDb = target + (smoothedDb - target) * coef;
    if (std::abs(smoothedDb - target) < kSnapDb)
        smoothedDb = target;

    if (smoothedDb != 0.0)
    {
        const double g = linearGain();
        left += blend * (left * g - left);
        right += blend * (right * g - right);
    }
}

double Gate::process(double* left, double* right, int n, bool on, double& blend, double rampStep)
{
    double lowestDb = 0;
    for (int i = 0; i < n; ++i)
    {
        if (on)
        {
            if (blend == 0.0)
                reset();   // comes in closed
            rampToward(blend, 1.0, rampStep);
        }
        else
        {
            if (blend == 0.0)
                break;     // off, and stays off for the rest of the block
            rampToward(blend, 0.0, rampStep);
        }

        step(left[i], right[i], blend);
        lowestDb = std::min(lowestDb, smoothedDb);
    }
    return lowestDb;
}

} // namespace vaz
