#pragma once

#include "Decibels.h"
#include "KeyInput.h"
#include "StageSwitch.h"
#include "StripSettings.h"

#include <algorithm>
#include <cmath>

// The gate/expander: a stereo-linked peak detector with a 10 ms hold and a
// 20 ms fall, a threshold with hysteresis, and a gain that glides in dB
// between 0 and -range (attack 0.75 ms, or 0.12 ms with FAST; release from
// the RELEASE knob). Its floor is exactly -range dB. Switching it on or off
// moves a 5 ms blend; switched on from fully off, it comes in closed. With
// KEY the detector hears the key input instead of the track (a 5 ms
// cross-fade when switched).

namespace vaz {

class Gate
{
public:
    // The rate-dependent coefficients and the largest block; then reset().
    void prepare(double sampleRate, int maxBlock);

    // Takes the gate settings, ON and KEY through its StageSwitch. Coefficients
    // and linear thresholds are recomputed only for the values that changed;
    // the gain glides toward the new range, except in the first set() after
    // reset(), which starts the gate closed at the new range's floor.
    void set(const GateSettings& s);

    // Clears the detector, closes the gate (it opens with its attack) and
    // resets the switch.
    void reset();

    // Runs the gate in place on n <= maxBlock samples, its detector hearing
    // the key where KEY asks for it and one arrives. Returns the smallest gain
    // of the block in dB (0 when switched off and faded out).
    double process(double* left, double* right, int n, const KeyInput& key = {});

    // While given two buffers of maxBlock samples, each process() also writes
    // there what the detector hears, per channel, before its rectifier: the
    // track at the gate, or the key, or their cross-fade. nullptr stops it.
    void capture(double* left, double* right)
    {
        captureL = left;
        captureR = right;
    }

    // Switched on, fully faded in, listening to the track and not capturing:
    // the gate may share a pass with later stages, one sample() at a time.
    bool sharesPass() const;

    // One sample while sharesPass(), as process() takes it. Returns the gain in dB.
    double sample(double& left, double& right)
    {
        step(levelOf(left, right), left, right, 1.0);
        return smoothedDb;
    }

    bool isOpen() const { return open; }
    double gainDb() const { return smoothedDb; }

private:
    void updateThresholds();
    void updateTimes();
    // The detector cleared and the gain at the floor.
    void close();
    double linearGain();
    // The linked detector's input: the louder channel.
    static double levelOf(double left, double right) { return std::max(std::abs(left), std::abs(right)); }
    // The block with the detector hearing level(i) at sample i.
    template <typename Level>
    double run(double* left, double* right, int n, Level&& level);
    // What the detector hears this block, into the capture buffers.
    void captureDetector(const double* left, const double* right, int n, const KeyInput& key) const;
    // The detector fed with level, the gain and its application with the
    // on/off blend.
    void step(double level, double& left, double& right, double blendNow);

    static constexpr double kMinLevel = 1e-9;
    static constexpr double kSnapDb = 1e-6;

    // Settings
    double sampleRate = 48000;
    int maxBlock = 512;
    double threshDb = -20, rangeDb = 40, hystDb = 0, releaseMs = 100;
    bool fast = false;
    StageSwitch switches;
    double* captureL = nullptr;
    double* captureR = nullptr;

    // Derived
    double openAbove = 0.1;     // linear level the envelope must exceed to open
    double closeBelow = 0.1;    // linear level below which it closes
    double attackCoef = 0, releaseCoef = 0, envReleaseCoef = 0;
    int holdSamples = 480;

    // Signal state
    double env = 0;
    int hold = 0;
    bool open = false;
    double smoothedDb = 0;
    double gainForDb = 0, gain = 1;   // 10^(gainForDb/20), cached while the gain rests
};

// In the header: a call per sample would cost about as much as the step.
inline double Gate::linearGain()
{
    if (smoothedDb != gainForDb)
    {
        gainForDb = smoothedDb;
        gain = dbToGain(smoothedDb);
    }
    return gain;
}

inline void Gate::step(double m, double& left, double& right, double blendNow)
{
    // Linked peak detector with hold, then a 20 ms fall.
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

    // At its target the gain stays there (the step below would give the
    // target again); skipping it keeps the step's chain off the next sample's.
    if (smoothedDb != target)
    {
        const double coef = target > smoothedDb ? attackCoef : releaseCoef;
        smoothedDb = target + (smoothedDb - target) * coef;
        if (std::abs(smoothedDb - target) < kSnapDb)
            smoothedDb = target;
    }

    if (smoothedDb != 0.0)
    {
        const double g = linearGain();
        left += blendNow * (left * g - left);
        right += blendNow * (right * g - right);
    }
}

} // namespace vaz
