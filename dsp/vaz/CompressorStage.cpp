#include "CompressorStage.h"

#include "Ramps.h"

#include <algorithm>
#include <cmath>

namespace vaz {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kNepersPerDb = 0.11512925464970229;   // ln 10 / 20
constexpr double kHpscOffHz = 20.5;                    // at or below: sidechain filter off
constexpr double kLinkedAbove = 0.999;                 // the right channel follows the left

double dbToGain(double db) { return std::exp(db * kNepersPerDb); }

} // namespace

void CompressorStage::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;
    comp.sampleRate = sampleRate;
    comp.updateCoefficients();
    rmsCoef = 1.0 - std::exp(-1.0 / (0.001 * comp.rmsMs * sampleRate));
    updateSidechainFilter();
}

void CompressorStage::set(const StripSettings& s)
{
    const double ratio = yq::effectiveRatio(s.compRatio);
    const bool makeupChanged = s.compMakeup != makeupOn || s.compThreshDb != comp.threshDb || ratio != comp.ratio;
    comp.threshDb = s.compThreshDb;
    comp.ratio = ratio;
    comp.attackMs = s.compSlow ? yq::Compressor::kSlowAttackMs : yq::Compressor::kAttackMs;
    comp.releaseMs = s.compAuto ? yq::Compressor::kAutoReleaseMs : s.compReleaseMs;
    comp.autoSlowReleaseMs = s.compAuto ? yq::Compressor::kAutoSlowReleaseMs : 0.0;
    comp.mixTarget = s.compMix;
    comp.link = s.compLink;
    comp.eqSidechain = s.scInt;
    comp.feedback = ! s.compFeedForward;
    comp.updateCoefficients();

    makeupOn = s.compMakeup;
    if (makeupChanged)
        updateMakeup();

    if (s.compHpscHz != hpscHz)
    {
        hpscHz = s.compHpscHz;
        updateSidechainFilter();
    }

    // Switching AUTO restarts both envelopes from the gain in force: no jump.
    if (s.compAuto != autoRelease)
    {
        autoRelease = s.compAuto;
        for (auto& ch : channels)
            ch.gainDb = ch.slowGainDb = ch.appliedGainDb;
    }
}

void CompressorStage::updateMakeup()
{
    comp.makeupDb = makeupOn ? yq::autoMakeupDb(comp.threshDb, comp.ratio, comp.kneeDb) : 0.0;
    makeupTarget = dbToGain(comp.makeupDb);
}

void CompressorStage::updateSidechainFilter()
{
    hpCoef = hpscHz > kHpscOffHz ? 1.0 - std::exp(-2.0 * kPi * hpscHz / sampleRate) : 0.0;
}

void CompressorStage::reset()
{
    for (auto& ch : channels)
        ch.clear();
    for (int c = 0; c < 2; ++c)
    {
        hpState[c] = 0;
        meanSquare[c] = 0;
        appliedGain[c] = 1;
    }
    makeupGain = makeupTarget;
    mix = comp.mixTarget;
}

// Sidechain high-pass (one pole), then RMS over 5 ms, read so that a sine
// shows its peak.
double CompressorStage::detect(int channel, double x)
{
    hpState[channel] += (x - hpState[channel]) * hpCoef;
    if (hpCoef > 0)
        x -= hpState[channel];
    meanSquare[channel] += (x * x - meanSquare[channel]) * rmsCoef;
    return std::sqrt(2.0 * meanSquare[channel]);
}

double CompressorStage::process(double* left, double* right, const double* sidechainL, const double* sidechainR,
                                int n, bool sidechainFromEq, bool on, double& blend, double rampStep)
{
    const bool useSidechain = sidechainFromEq && comp.eqSidechain;
    const bool feedbackMode = comp.feedback && ! useSidechain;
    const bool linked = comp.link > kLinkedAbove;

    if (! feedbackMode && on && blend == 1.0)
        return feedForward(left, right, useSidechain ? sidechainL : left, useSidechain ? sidechainR : right, n, linked);

    double lowestDb = 0;
    for (int i = 0; i < n; ++i)
    {
        if (on)
        {
            if (blend == 0.0)
            {
                // Switched on from fully off: start from rest, makeup and mix in place.
                reset();
            }
            rampToward(blend, 1.0, rampStep);
        }
        else
        {
            if (blend == 0.0)
                break;   // off, and stays off for the rest of the block
            rampToward(blend, 0.0, rampStep);
        }

        smoothToward(makeupGain, makeupTarget, comp.paramCoef);
        smoothToward(mix, comp.mixTarget, comp.paramCoef);

        const double dryL = left[i], dryR = right[i];
        double xL, xR;
        if (useSidechain)
        {
            xL = sidechainL[i];
            xR = sidechainR[i];
        }
        else if (feedbackMode)
        {
            xL = dryL * appliedGain[0];
            xR = dryR * appliedGain[1];
        }
        else
        {
            xL = dryL;
            xR = dryR;
        }
        xL = detect(0, xL);
        xR = detect(1, xR);

        const double loudest = std::max(xL, xR);
        comp.envelope(channels[0], xL + comp.link * (loudest - xL), feedbackMode);
        appliedGain[0] = dbToGain(channels[0].appliedGainDb);
        if (linked)
        {
            channels[1] = channels[0];
            appliedGain[1] = appliedGain[0];
        }
        else
        {
            comp.envelope(channels[1], xR + comp.link * (loudest - xR), feedbackMode);
            appliedGain[1] = dbToGain(channels[1].appliedGainDb);
        }

        const double wetL = dryL * appliedGain[0] * makeupGain;
        const double wetR = dryR * appliedGain[1] * makeupGain;
        const double outL = dryL + mix * (wetL - dryL);
        const double outR = dryR + mix * (wetR - dryR);
        left[i] += blend * (outL - left[i]);
        right[i] += blend * (outR - right[i]);

        lowestDb = std::min({ lowestDb, channels[0].appliedGainDb, channels[1].appliedGainDb });
    }
    return lowestDb;
}

// Feed-forward and fully on: what process() does, in three passes over each
// chunk. The detector levels and their logarithms depend on the input alone,
// the envelopes only on those levels, and the gains' exponentials only on the
// envelopes, so each pass runs without waiting on the others.
double CompressorStage::feedForward(double* left, double* right, const double* detectL, const double* detectR, int n,
                                    bool linked)
{
    constexpr int kChunk = 64;
    double levelL[kChunk], levelR[kChunk], gainDbL[kChunk], gainDbR[kChunk], makeup[kChunk], wetMix[kChunk];
    double lowestDb = 0;
    for (int start = 0; start < n; start += kChunk)
    {
        const int m = std::min(kChunk, n - start);
        double* l = left + start;
        double* r = right + start;
        for (int i = 0; i < m; ++i)
        {
            smoothToward(makeupGain, makeupTarget, comp.paramCoef);
            smoothToward(mix, comp.mixTarget, comp.paramCoef);
            makeup[i] = makeupGain;
            wetMix[i] = mix;
            const double xL = detect(0, detectL[start + i]);
            const double xR = detect(1, detectR[start + i]);
            const double loudest = std::max(xL, xR);
            levelL[i] = yq::Compressor::levelDb(xL + comp.link * (loudest - xL));
            if (! linked)
                levelR[i] = yq::Compressor::levelDb(xR + comp.link * (loudest - xR));
        }
        for (int i = 0; i < m; ++i)
        {
            gainDbL[i] = comp.envelopeAt(channels[0], levelL[i], false);
            if (linked)
                channels[1] = channels[0];
            else
                comp.envelopeAt(channels[1], levelR[i], false);
            gainDbR[i] = channels[1].appliedGainDb;
            lowestDb = std::min({ lowestDb, channels[0].appliedGainDb, channels[1].appliedGainDb });
        }
        for (int i = 0; i < m; ++i)
        {
            appliedGain[0] = dbToGain(gainDbL[i]);
            appliedGain[1] = linked ? appliedGain[0] : dbToGain(gainDbR[i]);
            const double dryL = l[i], dryR = r[i];
            const double wetL = dryL * appliedGain[0] * makeup[i];
            const double wetR = dryR * appliedGain[1] * makeup[i];
            const double outL = dryL + wetMix[i] * (wetL - dryL);
            const double outR = dryR + wetMix[i] * (wetR - dryR);
            l[i] += 1.0 * (outL - l[i]);
            r[i] += 1.0 * (outR - r[i]);
        }
    }
    return lowestDb;
}

} // namespace vaz
