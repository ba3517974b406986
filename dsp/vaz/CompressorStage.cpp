#include "CompressorStage.h"

#include "Ramps.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace vaz {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kHpscOffHz = 20.5;                    // at or below: sidechain filter off
constexpr double kLinkedAbove = 0.999;                 // the right channel follows the left
constexpr double kRmsMs = 5;                           // the detector's mean-square window

} // namespace

void CompressorStage::prepare(double newSampleRate, int newMaxBlock)
{
    sampleRate = newSampleRate;
    maxBlock = newMaxBlock;
    comp.prepare(sampleRate);
    switches.prepare(sampleRate);
    paramCoef = smoothingCoef(sampleRate);
    rmsCoef = 1.0 - decayCoef(0.001 * kRmsMs, sampleRate);
    rmsKeep = 1.0 - rmsCoef;
    updateSidechainFilter();
    reset();
}

void CompressorStage::set(const CompressorSettings& s)
{
    yq::Compressor::Settings core;
    core.threshDb = s.threshDb;
    core.ratio = yq::effectiveRatio(s.ratio);
    core.attackMs = s.slowAttack ? yq::Compressor::kSlowAttackMs : yq::Compressor::kAttackMs;
    core.releaseMs = s.autoRelease ? yq::Compressor::kAutoReleaseMs : s.releaseMs;
    core.autoSlowReleaseMs = s.autoRelease ? yq::Compressor::kAutoSlowReleaseMs : 0.0;
    const bool makeupChanged =
        s.makeup != makeupOn || core.threshDb != comp.settings().threshDb || core.ratio != comp.settings().ratio;
    comp.set(core);

    feedback = ! s.feedForward;
    mixTarget = s.mix;
    link = s.link;
    makeupOn = s.makeup;
    if (makeupChanged)
        updateMakeup();

    if (s.hpscHz != hpscHz)
    {
        hpscHz = s.hpscHz;
        updateSidechainFilter();
    }

    // Switching AUTO restarts both envelopes from the gain in force: no jump.
    if (s.autoRelease != autoRelease)
    {
        autoRelease = s.autoRelease;
        for (auto& ch : channels)
            ch.gainDb = ch.slowGainDb = ch.appliedGainDb;
    }

    if (switches.set(s.on, s.key))
    {
        makeupGain = makeupTarget;
        mix = mixTarget;
    }
}

void CompressorStage::updateMakeup()
{
    const auto& core = comp.settings();
    makeupTarget = yq::Compressor::linearGain(makeupOn ? yq::autoMakeupDb(core.threshDb, core.ratio) : 0.0);
}

void CompressorStage::updateSidechainFilter()
{
    hpCoef = hpscHz > kHpscOffHz ? 1.0 - std::exp(-2.0 * kPi * hpscHz / sampleRate) : 0.0;
}

void CompressorStage::reset()
{
    restart();
    switches.reset();
}

void CompressorStage::restart()
{
    for (auto& ch : channels)
        ch.reset();
    for (int c = 0; c < 2; ++c)
    {
        hpState[c] = 0;
        meanSquare[c] = 0;
        appliedGain[c] = 1;
    }
    makeupGain = makeupTarget;
    mix = mixTarget;
}

double CompressorStage::process(double* left, double* right, const double* sidechainL, const double* sidechainR,
                                int n, const KeyInput& key)
{
    assert(n <= maxBlock);
    const bool useSidechain = sidechainL != nullptr;
    const bool feedbackMode = feedback && ! useSidechain;
    const bool linked = link > kLinkedAbove;
    const bool fullyOn = switches.fullyOn();

    switches.begin(key);
    KeyFade& keyFade = switches.key();
    const bool onTrack = keyFade.hearsTrack();
    const bool capturing = captureL != nullptr;
    if (capturing)
    {
        std::fill(captureL, captureL + n, 0.0);
        std::fill(captureR, captureR + n, 0.0);
    }
    else if (onTrack && fullyOn && feedbackMode)
    {
        Feedback loop(*this);
        for (int i = 0; i < n; ++i)
            loop.sample(left[i], right[i]);
        return loop.finish();
    }
    if (onTrack && fullyOn && ! capturing)
        return feedForward(left, right, useSidechain ? sidechainL : left, useSidechain ? sidechainR : right, n, linked);
    if (keyFade.hearsKey() && fullyOn && ! capturing)
        return feedForward(left, right, key.left, key.right, n, linked);

    double lowestDb = 0;
    for (int i = 0; i < n; ++i)
    {
        // Switched on from fully off: start from rest, makeup and mix in place.
        if (! switches.next([this] { restart(); }))
            break;
        const double blend = switches.amount();

        smoothToward(makeupGain, makeupTarget, paramCoef);
        smoothToward(mix, mixTarget, paramCoef);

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
        // Toward the key, the curve is solved feed-forward: the output never
        // holds the key.
        bool solveFeedback = feedbackMode;
        if (! onTrack)
        {
            const double k = keyFade.next();
            xL = KeyFade::mix(xL, key.left[i], k);
            xR = KeyFade::mix(xR, key.right[i], k);
            solveFeedback = feedbackMode && k == 0.0;
        }
        xL = filtered(xL, hpState[0]);
        xR = filtered(xR, hpState[1]);
        if (capturing)
        {
            captureL[i] = xL;
            captureR[i] = xR;
        }
        xL = detectFiltered(0, xL);
        xR = detectFiltered(1, xR);

        const double loudest = std::max(xL, xR);
        comp.envelope(channels[0], xL + link * (loudest - xL), solveFeedback);
        appliedGain[0] = yq::Compressor::linearGain(channels[0].appliedGainDb);
        if (linked)
        {
            channels[1] = channels[0];
            appliedGain[1] = appliedGain[0];
        }
        else
        {
            comp.envelope(channels[1], xR + link * (loudest - xR), solveFeedback);
            appliedGain[1] = yq::Compressor::linearGain(channels[1].appliedGainDb);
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

bool CompressorStage::runsFeedback(bool onSidechain) const
{
    return feedback && ! onSidechain && switches.steadyOnTrack() && captureL == nullptr;
}

// Feedback and fully on: what process() does, sample by sample. The chain
// from one gain to the next is kept short: the detector level in dB comes
// from the mean square without a square root where the link allows (fully
// linked: the louder channel's level; unlinked: each channel's own), and
// fully linked, the curve's solution is taken in closed form and, above the
// knee, the gain follows from the power's logarithm in a product and a sum
// (feedbackNepersOfPower()).
CompressorStage::Feedback::Feedback(CompressorStage& s)
    : stage(s), comp(s.comp), link(s.link), mixTarget(s.mixTarget), linked(link > kLinkedAbove), chL(s.channels[0]), chR(s.channels[1]),
      gainL(s.appliedGain[0]), gainR(s.appliedGain[1]), hpL(s.hpState[0]), hpR(s.hpState[1]), makeup(s.makeupGain),
      mix(s.mix), powerL(2.0 * s.meanSquare[0]), powerR(2.0 * s.meanSquare[1])
{
}

void CompressorStage::Feedback::sample(double& left, double& right)
{
    smoothToward(makeup, stage.makeupTarget, stage.paramCoef);
    smoothToward(mix, mixTarget, stage.paramCoef);

    // The detector hears the output before makeup, dry·gain. Without the
    // sidechain filter its square is dry²·gain², so the new gain enters the
    // mean square through two products.
    const double dryL = left, dryR = right;
    const double keep = stage.rmsKeep, twiceCoef = 2.0 * stage.rmsCoef;
    if (stage.hpCoef > 0)
    {
        const double xL = stage.filtered(dryL * gainL, hpL), xR = stage.filtered(dryR * gainR, hpR);
        powerL = keep * powerL + twiceCoef * (xL * xL);
        powerR = keep * powerR + twiceCoef * (xR * xR);
    }
    else
    {
        powerL = keep * powerL + (twiceCoef * (dryL * dryL)) * (gainL * gainL);
        powerR = keep * powerR + (twiceCoef * (dryR * dryR)) * (gainR * gainR);
    }
    if (link == 1.0)
    {
        // Fully linked: the louder channel's power, one envelope.
        gainL = std::exp(comp.feedbackNepersOfPower(chL, std::max(powerL, powerR)));
        chR = chL;
        gainR = gainL;
    }
    else
    {
        double levelL, levelR = 0;
        if (link == 0.0)
        {
            levelL = yq::Compressor::levelDbOfSquare(powerL);
            levelR = yq::Compressor::levelDbOfSquare(powerR);
        }
        else
        {
            // x + link·(loudest - x): the louder channel's own level, the quieter
            // one's (1 - link)·x + link·loudest, both worked out before the
            // comparison's result is known.
            const double xL = std::sqrt(powerL), xR = std::sqrt(powerR);
            const double mixedL = (1.0 - link) * xL + link * xR;
            levelL = yq::Compressor::levelDb(xL >= xR ? xL : mixedL);
            if (! linked)
            {
                const double mixedR = (1.0 - link) * xR + link * xL;
                levelR = yq::Compressor::levelDb(xR >= xL ? xR : mixedR);
            }
        }

        if (linked)
        {
            comp.envelopeAt(chL, levelL, true);
            gainL = std::exp(chL.appliedNepers);
            chR = chL;
            gainR = gainL;
        }
        else
        {
            // The two channels' chains are independent from here on: both
            // solutions, then both envelopes, then both gains, so that each
            // channel's work fills the other's wait.
            comp.followPair(chL, chR, levelL, levelR);
            gainL = std::exp(chL.appliedNepers);
            gainR = std::exp(chR.appliedNepers);
        }
    }

    const double wetL = dryL * gainL * makeup;
    const double wetR = dryR * gainR * makeup;
    const double outL = dryL + mix * (wetL - dryL);
    const double outR = dryR + mix * (wetR - dryR);
    left += 1.0 * (outL - left);   // the on/off blend, fully on
    right += 1.0 * (outR - right);
    lowestDb = std::min({ lowestDb, chL.appliedGainDb, chR.appliedGainDb });
}

double CompressorStage::Feedback::finish()
{
    stage.channels[0] = chL;
    stage.channels[1] = chR;
    stage.appliedGain[0] = gainL;
    stage.appliedGain[1] = gainR;
    stage.hpState[0] = hpL;
    stage.hpState[1] = hpR;
    stage.meanSquare[0] = 0.5 * powerL;
    stage.meanSquare[1] = 0.5 * powerR;
    stage.makeupGain = makeup;
    stage.mix = mix;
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
            smoothToward(makeupGain, makeupTarget, paramCoef);
            smoothToward(mix, mixTarget, paramCoef);
            makeup[i] = makeupGain;
            wetMix[i] = mix;
            const double xL = detect(0, detectL[start + i]);
            const double xR = detect(1, detectR[start + i]);
            const double loudest = std::max(xL, xR);
            levelL[i] = yq::Compressor::levelDb(xL + link * (loudest - xL));
            if (! linked)
                levelR[i] = yq::Compressor::levelDb(xR + link * (loudest - xR));
        }
        if (linked)
        {
            // The right channel follows the left: one envelope, copied once.
            for (int i = 0; i < m; ++i)
            {
                gainDbL[i] = comp.envelopeAt(channels[0], levelL[i], false);
                lowestDb = std::min(lowestDb, channels[0].appliedGainDb);
            }
            channels[1] = channels[0];
        }
        else
            for (int i = 0; i < m; ++i)
            {
                gainDbL[i] = comp.envelopeAt(channels[0], levelL[i], false);
                gainDbR[i] = comp.envelopeAt(channels[1], levelR[i], false);
                lowestDb = std::min({ lowestDb, channels[0].appliedGainDb, channels[1].appliedGainDb });
            }
        for (int i = 0; i < m; ++i)
        {
            appliedGain[0] = yq::Compressor::linearGain(gainDbL[i]);
            appliedGain[1] = linked ? appliedGain[0] : yq::Compressor::linearGain(gainDbR[i]);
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
