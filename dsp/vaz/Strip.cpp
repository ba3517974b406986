#include "Strip.h"

#include "EqCurve.h"
#include "Peaks.h"
#include "Ramps.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vaz {
namespace {

constexpr double kSleepOutputFloor = 1e-7;   // output must have decayed below this to sleep

double dbToGain(double db) { return std::pow(10.0, db / 20.0); }
double onOff(bool on) { return on ? 1.0 : 0.0; }

// Looks at a sub-block before any stage reads it and returns whether it is exact
// digital silence (a comparison that -0.0 passes and NaN fails). NaN and the
// infinities, which only a faulty source upstream sends, are replaced by zeros:
// a single one would poison every filter, envelope and delay line for good.
bool scanInput(double* left, double* right, int n)
{
    constexpr double largest = std::numeric_limits<double>::max();
    bool silent = true;
    for (int i = 0; i < n; ++i)
    {
        const double l = left[i], r = right[i];
        silent &= (l == 0.0) & (r == 0.0);
        left[i] = std::abs(l) <= largest ? l : 0.0;
        right[i] = std::abs(r) <= largest ? r : 0.0;
    }
    return silent;
}

} // namespace

Strip::Strip()
{
    prepare(sampleRate, maxBlock);
}

void Strip::prepare(double newSampleRate, int newMaxBlock)
{
    sampleRate = newSampleRate;
    maxBlock = std::max(1, newMaxBlock);

    eqEngine.prepare(sampleRate);
    eqCurve = buildEqCurve(currentEq, sampleRate);

    gate.prepare(sampleRate);
    shaper.prepare(sampleRate);
    compressor.prepare(sampleRate);

    limiter.prepare(sampleRate);
    dryDelay.prepare(delayLineLength(sampleRate));
    for (auto* buffer : { &sidechainL, &sidechainR, &dryL, &dryR, &faderGain })
        buffer->assign(static_cast<size_t>(maxBlock), 0.0);

    rampStep = 1.0 / (0.005 * sampleRate);
    smoothCoef = 1.0 - std::exp(-1.0 / (0.02 * sampleRate));
    console.prepare(rampStep, smoothCoef);
    levelMatch.prepare(sampleRate);
    asleep = false;
}

void Strip::set(const StripSettings& s)
{
    current = s;
    // eqCurve always holds the curve of currentEq at the current rate, and the
    // engine has taken it unless it changed here.
    if (s.eq != currentEq)
    {
        currentEq = s.eq;
        eqCurve = buildEqCurve(s.eq, sampleRate);
        eqEngine.set(eqCurve);
    }
    else if (eqEngine.wantsSet())
        eqEngine.set(eqCurve);
    if (! initialised)
    {
        eqEngine.clear();
        eqEngine.phase = 0;
        eqEngine.set(eqCurve);
    }

    gate.set(s);
    compressor.set(s);
    shaper.set(s.transient);
    limiter.setGuard(s.guard);
    console.set(s.console, s.driveDb);
    levelMatch.setOn(s.levelMatch);

    // set() comes every block, and the levels seldom move: no power of ten
    // for a value already converted.
    if (s.inputDb != inGainTargetDb)
    {
        inGainTargetDb = s.inputDb;
        inGainTarget = dbToGain(s.inputDb);
    }
    if (s.outputDb != outGainTargetDb)
    {
        outGainTargetDb = s.outputDb;
        outGainTarget = dbToGain(s.outputDb);
    }

    if (! initialised)
    {
        snapRampsToTargets();
        initialised = true;
    }
}

void Strip::snapRampsToTargets()
{
    inGain = inGainTarget;
    outGain = outGainTarget;
    polaritySign = current.polarity ? -1.0 : 1.0;
    monoBlend = onOff(current.mono);
    gateBlend = onOff(current.gate.on);
    compBlend = onOff(current.comp.on);
    bypassBlend = onOff(current.bypass);
    deltaBlend = onOff(current.delta);
    console.snap();
    orderFade = 1.0;
    dynFirst = current.dynBeforeEq;
    eqInSidechain = current.scInt;
}

void Strip::reset()
{
    set(current);

    eqEngine.clear();
    eqEngine.phase = 0;
    eqEngine.set(buildEqCurve(currentEq, sampleRate));

    gate.reset();
    shaper.reset();
    compressor.reset();
    console.reset();
    levelMatch.reset();
    limiter.reset();
    dryDelay.clear();
    silentRun = 0;
    asleep = false;
    initialised = false;

    set(current);
    initialised = false;
}

void Strip::dynamics(double* left, double* right, int n, bool sidechainFromEq)
{
    // Each stage runs over the whole sub-block before the next: every stage is
    // causal and reads only its own input, so this equals running the three
    // sample by sample.
    double compDb, gateDb;
    if (compressor.runsFeedback(sidechainFromEq, current.comp.on, compBlend))
    {
        // The compressor waits for each sample's gain before it can detect the
        // next; the shaper's gains are worked out in the same pass, meanwhile,
        // a sample ahead, so that the compressor does not wait for them too.
        // A fully-on gate shares the pass as well, a shaper chunk ahead: the
        // shaper detects each chunk before it applies its gains.
        constexpr int kGateAhead = Shaper::kChunk;
        const bool gateAlong = current.gate.on && gateBlend == 1.0 && n > kGateAhead;
        gateDb = gate.process(left, right, gateAlong ? kGateAhead : n, current.gate.on, gateBlend, rampStep);
        vaz::CompressorStage::Feedback loop(compressor);
        constexpr int kLag = 1;
        shaper.process(left, right, n, [&](int i) {
            if (gateAlong && i + kGateAhead < n)
                gateDb = std::min(gateDb, gate.sample(left[i + kGateAhead], right[i + kGateAhead]));
            if (i >= kLag)
                loop.sample(left[i - kLag], right[i - kLag]);
        });
        for (int i = std::max(0, n - kLag); i < n; ++i)
            loop.sample(left[i], right[i]);
        compDb = loop.finish();
    }
    else
    {
        gateDb = gate.process(left, right, n, current.gate.on, gateBlend, rampStep);
        shaper.process(left, right, n);
        compDb = compressor.process(left, right, sidechainL.data(), sidechainR.data(), n, sidechainFromEq,
                                    current.comp.on, compBlend, rampStep);
    }
    feed.publishGains(gateDb, compDb);
}

void Strip::process(double* left, double* right, int n)
{
    const bool silent = scanInput(left, right, n);
    if (silent)
    {
        if (asleep)
        {
            feed.tick();
            return;
        }
        silentRun += n;
    }
    else if (asleep)
    {
        // Wake with everything cleared and snapped (reset() has done both), but
        // initialised, so the next block's set() glides instead of clearing the
        // filters again in the middle of the signal.
        reset();
        initialised = true;
    }
    else
        silentRun = 0;

    // A stage-order change whose fade has reached silence takes effect here, at
    // a sub-block start, so the new arrangement is heard from the rising fade on.
    if (orderFade == 0.0)
    {
        dynFirst = current.dynBeforeEq;
        eqInSidechain = current.scInt;
    }

    double inPeaks[2] = { 0, 0 };
    double outPeaks[2] = { 0, 0 };
    inputStage(left, right, n, inPeaks);
    eqAndDynamics(left, right, n);
    outputStage(left, right, n, outPeaks);

    feed.publishPeaks(inPeaks, outPeaks);
    feed.tick();

    if (silentRun >= std::llround(sampleRate) && std::max(outPeaks[0], outPeaks[1]) < kSleepOutputFloor)
    {
        asleep = true;
        std::fill(left, left + n, 0.0);
        std::fill(right, right + n, 0.0);
    }
}

void Strip::inputStage(double* left, double* right, int n, double peaks[2])
{
    const double polarityTarget = current.polarity ? -1.0 : 1.0;
    const double monoTarget = onOff(current.mono);

    std::copy(left, left + n, dryL.begin());
    std::copy(right, right + n, dryR.begin());
    peaks[0] = peakOf(left, n, peaks[0]);
    peaks[1] = peakOf(right, n, peaks[1]);

    if (inGain == inGainTarget && polaritySign == polarityTarget && monoBlend == monoTarget)
    {
        // Every ramp and smoother at rest: one gain for the whole sub-block.
        const double gain = inGain * polaritySign;
        if (monoBlend == 1.0)
            for (int i = 0; i < n; ++i)
                left[i] = right[i] = gain * left[i];
        else
            for (int i = 0; i < n; ++i)
            {
                const double gL = gain * left[i];
                const double gR = gain * right[i];
                left[i] = gL;
                right[i] = gR + monoBlend * (gL - gR);
            }
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        smoothToward(inGain, inGainTarget, smoothCoef);
        rampToward(polaritySign, polarityTarget, 2.0 * rampStep);
        rampToward(monoBlend, monoTarget, rampStep);

        const double gain = inGain * polaritySign;
        const double gL = gain * left[i];
        const double gR = gain * right[i];
        left[i] = gL;
        right[i] = monoBlend == 1.0 ? gL : gR + monoBlend * (gL - gR);
    }
}

void Strip::eqAndDynamics(double* left, double* right, int n)
{
    if (eqInSidechain)
    {
        std::copy(left, left + n, sidechainL.begin());
        std::copy(right, right + n, sidechainR.begin());
        eqEngine.process(sidechainL.data(), sidechainR.data(), n);
        dynamics(left, right, n, true);
    }
    else if (dynFirst)
    {
        dynamics(left, right, n, false);
        eqEngine.process(left, right, n);
    }
    else
    {
        eqEngine.process(left, right, n);
        dynamics(left, right, n, false);
    }
}

void Strip::outputStage(double* left, double* right, int n, double peaks[2])
{
    // The order fade falls while the wanted arrangement differs from the one in
    // force, and holds at silence until the next sub-block commits it.
    const bool arranged = current.dynBeforeEq == dynFirst && current.scInt == eqInSidechain;
    const double orderTarget = arranged ? 1.0 : 0.0;
    double* fader = faderGain.data();
    if (outGain == outGainTarget && orderFade == orderTarget)
    {
        std::fill(fader, fader + n, outGain * orderFade);
        if (outGain * orderFade == 1.0)
            fader = nullptr;   // unity: nothing to multiply
    }
    else
        for (int i = 0; i < n; ++i)
        {
            smoothToward(outGain, outGainTarget, smoothCoef);
            rampToward(orderFade, orderTarget, rampStep);
            fader[i] = outGain * orderFade;
        }

    console.process(left, right, fader, n);
    levelMatch.process(left, right, dryL.data(), dryR.data(), n);
    limiter.process(left, right, n);
    dryPath(left, right, n, peaks);
}

// The raw input through a delay as long as the limiter's, then DELTA (output
// minus aligned input) and BYPASS (aligned input), each a 5 ms cross-fade.
void Strip::dryPath(double* left, double* right, int n, double peaks[2])
{
    const double bypassTarget = onOff(current.bypass);
    const double deltaTarget = onOff(current.delta);

    if (deltaBlend == 0.0 && deltaTarget == 0.0 && bypassBlend == 0.0 && bypassTarget == 0.0)
        dryDelay.write(dryL.data(), dryR.data(), n);
    else
    {
        // The aligned input replaces the raw one in dryL and dryR.
        dryDelay.process(dryL.data(), dryR.data(), n);
        for (int i = 0; i < n; ++i)
        {
            const double aL = dryL[i], aR = dryR[i];
            rampToward(deltaBlend, deltaTarget, rampStep);
            rampToward(bypassBlend, bypassTarget, rampStep);
            const double zL = left[i] - deltaBlend * aL;
            const double zR = right[i] - deltaBlend * aR;
            if (bypassBlend == 1.0)
            {
                // Fully bypassed: the aligned input exactly, so a bypassed strip nulls.
                left[i] = aL;
                right[i] = aR;
            }
            else
            {
                left[i] = zL + bypassBlend * (aL - zL);
                right[i] = zR + bypassBlend * (aR - zR);
            }
        }
    }
    peaks[0] = peakOf(left, n, peaks[0]);
    peaks[1] = peakOf(right, n, peaks[1]);
}

} // namespace vaz
