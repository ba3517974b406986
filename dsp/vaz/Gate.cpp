/*
 * Handles the gate's control side. prepare() derives coefficients from the sample rate, and set()
 * recomputes only the thresholds or times whose inputs changed. process() chooses what the
 * detector hears and hands a matching level function to run(). run() walks the block through the
 * StageSwitch and the per-sample step(). When capture buffers are set, they receive the detector's
 * input before any gating.
 */
#include "Gate.h"

#include "Decibels.h"
#include "Ramps.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace vaz {
namespace {

constexpr double kAttackSeconds = 0.00075;
constexpr double kFastAttackSeconds = 0.00012;
constexpr double kEnvelopeFallSeconds = 0.02;
constexpr double kHoldSeconds = 0.01;

} // namespace

void Gate::prepare(double newSampleRate, int newMaxBlock)
{
    sampleRate = newSampleRate;
    maxBlock = newMaxBlock;
    switches.prepare(sampleRate);
    envReleaseCoef = decayCoef(kEnvelopeFallSeconds, sampleRate);
    // The hold counts whole samples: 10 ms at 48 kHz is 480.
    holdSamples = static_cast<int>(std::lround(kHoldSeconds * sampleRate));
    updateTimes();
    updateThresholds();
    reset();
}

void Gate::set(const GateSettings& s)
{
    // The changes are detected before the new values are stored, since the comparison needs the
    // old ones.
    const bool thresholdsChanged = s.threshDb != threshDb || s.hystDb != hystDb;
    const bool timesChanged = s.releaseMs != releaseMs || s.fast != fast;
    threshDb = s.threshDb;
    hystDb = s.hystDb;
    rangeDb = s.rangeDb;
    releaseMs = s.releaseMs;
    fast = s.fast;
    if (thresholdsChanged)
        updateThresholds();
    if (timesChanged)
        updateTimes();
    // This comes after rangeDb is stored, so close() puts the gain at the new range's floor.
    if (switches.set(s.on, s.key))
        close();
}

// The decision compares the envelope with the thresholds in the linear domain:
// lev > T exactly when env > 10^(T/20), without a logarithm per sample.
void Gate::updateThresholds()
{
    openAbove = dbToGain(threshDb);
    // Hysteresis lowers only the closing level. Threshold -20 dB with 6 dB of hysteresis opens
    // above 0.1 and closes below 10^(-26/20) ≈ 0.050.
    closeBelow = dbToGain(hystDb > 0 ? threshDb - hystDb : threshDb);
}

void Gate::updateTimes()
{
    attackCoef = decayCoef(fast ? kFastAttackSeconds : kAttackSeconds, sampleRate);
    // Release times of 0.01 ms or less use a floor of 1e-5 s.
    releaseCoef = decayCoef(releaseMs > 0.01 ? releaseMs * 0.001 : 1e-5, sampleRate);
}

void Gate::reset()
{
    close();
    switches.reset();
}

void Gate::close()
{
    env = 0;
    hold = 0;
    open = false;
    smoothedDb = -rangeDb;
}

bool Gate::sharesPass() const { return switches.steadyOnTrack() && captureL == nullptr; }

double Gate::process(double* left, double* right, int n, const KeyInput& key)
{
    assert(n <= maxBlock);
    switches.begin(key);
    KeyFade& keyFade = switches.key();
    // Capture runs first, with its own copy of the fade, so it sees the ungated block from the
    // fade's start position.
    if (captureL != nullptr)
        captureDetector(left, right, n, key);
    // Steady track or steady key listening skips the per-sample fade. Only the mixed path advances
    // keyFade.
    if (keyFade.hearsTrack())
        return run(left, right, n, [left, right](int i) { return levelOf(left[i], right[i]); });
    if (keyFade.hearsKey())
        return run(left, right, n, [&key](int i) { return levelOf(key.left[i], key.right[i]); });
    return run(left, right, n, [&](int i) {
        const double k = keyFade.next();
        return KeyFade::mix(levelOf(left[i], right[i]), levelOf(key.left[i], key.right[i]), k);
    });
}

// The detector's input is known before the block runs: the track as it
// arrives, the key, or the key fade's mix of the two (the fade copied, so
// that the block moves the real one).
void Gate::captureDetector(const double* left, const double* right, int n, const KeyInput& key) const
{
    KeyFade fade = switches.key();
    if (fade.hearsTrack())
    {
        std::copy(left, left + n, captureL);
        std::copy(right, right + n, captureR);
        return;
    }
    for (int i = 0; i < n; ++i)
    {
        // Once the copied fade reaches the key, k stays 1 without further next() calls.
        const double k = fade.hearsKey() ? 1.0 : fade.next();
        captureL[i] = KeyFade::mix(left[i], key.left[i], k);
        captureR[i] = KeyFade::mix(right[i], key.right[i], k);
    }
}

template <typename Level>
double Gate::run(double* left, double* right, int n, Level&& level)
{
    double lowestDb = 0;
    for (int i = 0; i < n; ++i)
    {
        // A false return ends the loop, and the rest of the block passes through unchanged.
        if (! switches.next([this] { close(); }))   // comes in closed
            break;
        step(level(i), left[i], right[i], switches.amount());
        // lowestDb starts at 0, so a block with no samples run reports 0.
        lowestDb = std::min(lowestDb, smoothedDb);
    }
    return lowestDb;
}

} // namespace vaz
