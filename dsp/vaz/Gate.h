#pragma once

#include "StripSettings.h"

// The gate/expander: a stereo-linked peak detector with a 10 ms hold and a
// 20 ms fall, a threshold with hysteresis, and a gain that glides in dB
// between 0 and -range (attack 0.75 ms, or 0.12 ms with FAST; release from
// the RELEASE knob). Its floor is exactly -range dB.

namespace vaz {

class Gate
{
public:
    void prepare(double sampleRate);

    // Copies the gate settings; coefficients and linear thresholds are
    // recomputed only for the values that changed.
    void set(const StripSettings& s);

    // Clears the detector and closes the gate: it opens with its attack.
    void reset();

    // Runs the gate in place. blend is the strip's 5 ms on/off ramp, moved here
    // by rampStep per sample; switching on from fully off starts closed.
    // Returns the smallest gain of the block in dB (0 when skipped).
    double process(double* left, double* right, int n, bool on, double& blend, double rampStep);

    // One sample while the gate is fully on (on, blend at 1), as process()
    // takes it, so that the gate can share a pass with later stages. Returns
    // the gain in dB.
    double sample(double& left, double& right)
    {
        step(left, right, 1.0);
        return smoothedDb;
    }

    bool isOpen() const { return open; }
    double gainDb() const { return smoothedDb; }

private:
    void updateThresholds();
    void updateTimes();
    double linearGain();
    // The detector, the gain and its application with the on/off blend.
    void step(double& left, double& right, double blend);

    // Settings
    double sampleRate = 48000;
    double threshDb = -20, rangeDb = 40, hystDb = 0, releaseMs = 100;
    bool fast = false;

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

} // namespace vaz
