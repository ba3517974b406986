#pragma once

#include "KeyInput.h"
#include "StageSwitch.h"
#include "StripSettings.h"
#include "yq/Compressor.h"

#include <cmath>

// The strip's compressor stage around yq::Compressor: the detector (the EQ
// sidechain copy, the compressor's own output in feedback, or its input; with
// KEY the key input instead), sidechain high-pass, RMS, stereo link,
// automatic makeup, parallel mix and the 5 ms on/off blend.

namespace vaz {

class CompressorStage
{
public:
    // The rate-dependent coefficients and the largest block; then reset().
    void prepare(double sampleRate, int maxBlock);

    // Takes the compressor settings, ON and KEY through its StageSwitch.
    // Coefficients, makeup and the sidechain filter are recomputed only for
    // the values that changed; makeup and mix glide to their new targets,
    // except in the first set() after reset(), which puts them there.
    void set(const CompressorSettings& s);

    // Clears the envelopes and detector states, puts makeup and mix at their
    // targets and resets the switch.
    void reset();

    // Runs the stage in place on n <= maxBlock samples. The detector listens
    // to sidechainL/R when given (the equalised copies; the stage then works
    // feed-forward), else to the stage's output in feedback or its input
    // feed-forward. With KEY, and a key arriving, it listens to the key
    // instead, feed-forward (the output never holds the key), cross-fading
    // over 5 ms when switched. Returns the smallest applied gain of the block
    // in dB (0 when switched off and faded out).
    double process(double* left, double* right, const double* sidechainL, const double* sidechainR, int n,
                   const KeyInput& key = {});

    // While given two buffers of maxBlock samples, each process() also writes
    // there what the detector hears, per channel, after the sidechain
    // high-pass and before the RMS: the stage takes its sample-by-sample way
    // then, whatever its mode. A stage switched off and faded out hears
    // nothing (zeros). nullptr stops it.
    void capture(double* left, double* right)
    {
        captureL = left;
        captureR = right;
    }

    // In feedback and fully on, not detecting on a sidechain nor on the key,
    // the stage must go sample by sample, each sample's detector hearing the
    // gain of the one before. A Feedback loop takes the samples one at a time,
    // so that other work can share the pass; finish() hands the state back and
    // returns the smallest applied gain in dB.
    bool runsFeedback(bool onSidechain) const;

    class Feedback
    {
    public:
        explicit Feedback(CompressorStage& stage);
        void sample(double& left, double& right);
        double finish();

    private:
        CompressorStage& stage;
        const yq::Compressor& comp;
        const double link, mixTarget;
        const bool linked;
        yq::Compressor::Channel chL, chR;
        double gainL, gainR, hpL, hpR, makeup, mix;
        double powerL, powerR;   // twice the mean squares: the detector levels squared
        double lowestDb = 0;
    };

    const yq::Compressor::Channel& channel(int index) const { return channels[index]; }

private:
    // The envelopes and detector cleared, makeup and mix at their targets.
    void restart();
    void updateMakeup();
    void updateSidechainFilter();
    // The detector of one channel: the sidechain high-pass (one pole), then
    // the mean square over 5 ms, ms + (x² - ms)·rmsCoef taken as
    // rmsKeep·ms + rmsCoef·x². filtered() is the high-pass alone.
    double filtered(double x, double& hp) const
    {
        if (hpCoef == 0)
            return x;   // off: the state would only gain zeros
        hp += (x - hp) * hpCoef;
        return x - hp;
    }
    // The detector level, at which a sine reads its peak: √(2·ms).
    double detect(int channel, double x) { return detectFiltered(channel, filtered(x, hpState[channel])); }
    // The same for x already through the high-pass.
    double detectFiltered(int channel, double x)
    {
        meanSquare[channel] = rmsKeep * meanSquare[channel] + rmsCoef * (x * x);
        return std::sqrt(2.0 * meanSquare[channel]);
    }
    double feedForward(double* left, double* right, const double* detectL, const double* detectR, int n, bool linked);

    double sampleRate = 48000;
    int maxBlock = 512;
    yq::Compressor comp;
    yq::Compressor::Channel channels[2];

    // Settings
    bool feedback = true, makeupOn = false, autoRelease = false;
    double mixTarget = 1, link = 1, hpscHz = 0;

    double paramCoef = 0;          // 20 ms smoothing of makeup and mix
    double rmsCoef = 0, rmsKeep = 1;
    double hpCoef = 0;                   // 0: sidechain filter off
    double hpState[2] = {}, meanSquare[2] = {};
    double appliedGain[2] = { 1, 1 };    // 10^(appliedGainDb/20) per channel
    double makeupTarget = 1, makeupGain = 1, mix = 1;
    StageSwitch switches;
    double* captureL = nullptr;
    double* captureR = nullptr;
};

} // namespace vaz
