#pragma once

#include "StripSettings.h"
#include "yq/Compressor.h"

#include <cmath>

// The strip's compressor stage around yq::Compressor: the detector (the EQ
// sidechain copy, the compressor's own output in feedback, or its input),
// sidechain high-pass, RMS, stereo link, automatic makeup, parallel mix and
// the 5 ms on/off blend.

namespace vaz {

class CompressorStage
{
public:
    void prepare(double sampleRate);

    // Copies the compressor settings into the core; coefficients, makeup and
    // the sidechain filter are recomputed only for the values that changed.
    void set(const StripSettings& s);

    // Clears the envelopes and detector states; makeup and mix at their targets.
    void reset();

    // Runs the stage in place. sidechainL/R hold the equalised copies when
    // sidechainFromEq is set. blend is the strip's on/off ramp, moved here by
    // rampStep per sample. Returns the smallest applied gain of the block in dB
    // (0 when skipped).
    double process(double* left, double* right, const double* sidechainL, const double* sidechainR, int n,
                   bool sidechainFromEq, bool on, double& blend, double rampStep);

    // In feedback and fully on (and not detecting on the EQ sidechain) the
    // stage must go sample by sample, each sample's detector hearing the gain
    // of the one before. A Feedback loop takes the samples one at a time, so
    // that other work can share the pass; finish() hands the state back and
    // returns the smallest applied gain in dB.
    bool runsFeedback(bool sidechainFromEq, bool on, double blend) const;

    class Feedback
    {
    public:
        explicit Feedback(CompressorStage& stage);
        void sample(double& left, double& right);
        double finish();

    private:
        CompressorStage& stage;
        const yq::Compressor& comp;
        const double link;
        const bool linked;
        yq::Compressor::Channel chL, chR;
        double gainL, gainR, hpL, hpR, makeup, mix;
        double powerL, powerR;   // twice the mean squares: the detector levels squared
        double lowestDb = 0;
    };

    const yq::Compressor& core() const { return comp; }
    const yq::Compressor::Channel& channel(int index) const { return channels[index]; }

private:
    void updateMakeup();
    void updateSidechainFilter();
    // The detector of one channel: the sidechain high-pass (one pole), then
    // the mean square over 5 ms, ms + (x² - ms)·rmsCoef taken as
    // rmsKeep·ms + rmsCoef·x². filtered() is the high-pass alone.
    double filtered(double x, double& hp) const
    {
        hp += (x - hp) * hpCoef;
        return hpCoef > 0 ? x - hp : x;
    }
    // The detector level, at which a sine reads its peak: √(2·ms).
    double detect(int channel, double x)
    {
        x = filtered(x, hpState[channel]);
        meanSquare[channel] = rmsKeep * meanSquare[channel] + rmsCoef * (x * x);
        return std::sqrt(2.0 * meanSquare[channel]);
    }
    double feedForward(double* left, double* right, const double* detectL, const double* detectR, int n, bool linked);

    double sampleRate = 48000;
    yq::Compressor comp;
    yq::Compressor::Channel channels[2];

    // Settings the derived values were last computed from.
    bool makeupOn = false, autoRelease = false;
    double hpscHz = 0;

    double rmsCoef = 0, rmsKeep = 1;
    double hpCoef = 0;                   // 0: sidechain filter off
    double hpState[2] = {}, meanSquare[2] = {};
    double appliedGain[2] = { 1, 1 };    // 10^(appliedGainDb/20) per channel
    double makeupTarget = 1, makeupGain = 1, mix = 1;
};

} // namespace vaz
