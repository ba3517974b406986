#pragma once

#include "StripSettings.h"
#include "yq/Compressor.h"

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

    const yq::Compressor& core() const { return comp; }
    const yq::Compressor::Channel& channel(int index) const { return channels[index]; }

private:
    void updateMakeup();
    void updateSidechainFilter();
    double detect(int channel, double x);
    double feedForward(double* left, double* right, const double* detectL, const double* detectR, int n, bool linked);

    double sampleRate = 48000;
    yq::Compressor comp;
    yq::Compressor::Channel channels[2];

    // Settings the derived values were last computed from.
    bool makeupOn = false, autoRelease = false;
    double hpscHz = 0;

    double rmsCoef = 0;
    double hpCoef = 0;                   // 0: sidechain filter off
    double hpState[2] = {}, meanSquare[2] = {};
    double appliedGain[2] = { 1, 1 };    // 10^(appliedGainDb/20) per channel
    double makeupTarget = 1, makeupGain = 1, mix = 1;
};

} // namespace vaz
