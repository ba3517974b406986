#include "Strip.h"

#include "Decibels.h"
#include "DynamicsPass.h"
#include "EqCurve.h"
#include "Peaks.h"
#include "Ramps.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>

namespace vaz {
namespace {

constexpr double kSleepOutputFloor = 1e-7;   // output must have decayed below this to sleep

double onOff(bool on) { return on ? 1.0 : 0.0; }

// Looks at a sub-block before any stage reads it and returns whether it is exact
// digital silence (a comparison that -0.0 passes and NaN fails). NaN and the
// infinities, which only a faulty source upstream sends, are replaced by zeros:
// a single one would poison every filter, envelope and delay line for good.
bool scanInput(double* left, double* right, int n)
{
    // Two samples at a time on their bits: a sample is zero (either sign)
    // exactly when its bits but the sign are, and finite exactly when its
    // magnitude is at most the largest double.
    typedef double Pair __attribute__((vector_size(16)));
    typedef long long Lanes __attribute__((vector_size(16)));
    constexpr double largest = std::numeric_limits<double>::max();
    const Lanes magnitude = { 0x7fffffffffffffff, 0x7fffffffffffffff };
    Lanes sounding = {};
    int i = 0;
    for (; i + 2 <= n; i += 2)
    {
        Lanes l, r;
        std::memcpy(&l, left + i, sizeof l);
        std::memcpy(&r, right + i, sizeof r);
        const Lanes absL = l & magnitude, absR = r & magnitude;
        sounding |= absL | absR;
        const Lanes keptL = l & (reinterpret_cast<Pair>(absL) <= largest);
        const Lanes keptR = r & (reinterpret_cast<Pair>(absR) <= largest);
        std::memcpy(left + i, &keptL, sizeof keptL);
        std::memcpy(right + i, &keptR, sizeof keptR);
    }
    bool silent = (sounding[0] | sounding[1]) == 0;
    for (; i < n; ++i)
    {
        const double l = left[i], r = right[i];
        silent &= (l == 0.0) & (r == 0.0);
        left[i] = std::abs(l) <= largest ? l : 0.0;
        right[i] = std::abs(r) <= largest ? r : 0.0;
    }
    return silent;
}

} // namespace

Strip::Strip() = default;

void Strip::prepare(double newSampleRate, int newMaxBlock)
{
    sampleRate = newSampleRate;
    maxBlock = std::max(1, newMaxBlock);

    eqEngine.prepare(sampleRate, maxBlock);
    eqCurve = buildEqCurve(currentEq, sampleRate);
    eqEngine.set(eqCurve);

    gate.prepare(sampleRate, maxBlock);
    shaper.prepare(sampleRate, maxBlock);
    compressor.prepare(sampleRate, maxBlock);

    limiter.prepare(sampleRate, maxBlock);
    dryDelay.prepare(SafetyLimiter::delayLineLengthAt(sampleRate));
    listenFilter.prepare(sampleRate);
    for (auto* buffer : { &sidechainL, &sidechainR, &dryL, &dryR, &faderGain, &listenL, &listenR })
        buffer->assign(static_cast<size_t>(maxBlock), 0.0);

    rampStep = blendStep(sampleRate);
    smoothCoef = smoothingCoef(sampleRate);
    console.prepare(sampleRate, maxBlock);
    levelMatch.prepare(sampleRate, maxBlock);
    reset();
}

void Strip::set(const StripSettings& s)
{
    current = s;
    if (state == Lifecycle::waiting)
        start();
    else
        apply();
}

void Strip::reset()
{
    resetStages();
    levelMatch.reset();
    landRamps();
    stopListen();
    state = Lifecycle::waiting;
}

void Strip::resetStages()
{
    eqEngine.reset();
    gate.reset();
    shaper.reset();
    compressor.reset();
    console.reset();
    limiter.reset();
    dryDelay.reset();
    listenFilter.reset();
    silentRun = 0;
}

void Strip::start()
{
    apply();
    landRamps();
    state = Lifecycle::running;
}

void Strip::wake()
{
    resetStages();
    levelMatch.restartFilters();
    start();
}

void Strip::apply()
{
    const StripSettings& s = current;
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

    gate.set(s.gate);
    compressor.set(s.comp);
    shaper.set(s.transient);
    limiter.set(s.guard);
    console.set(s.console, s.driveDb);
    levelMatch.set(s.levelMatch);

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
}

void Strip::landRamps()
{
    inGain = inGainTarget;
    outGain = outGainTarget;
    polaritySign = current.polarity ? -1.0 : 1.0;
    monoBlend = onOff(current.mono);
    bypassBlend = onOff(current.bypass);
    deltaBlend = onOff(current.delta);
    orderFade = 1.0;
    dynFirst = current.dynBeforeEq;
    eqInSidechain = current.scInt;
}

void Strip::dynamics(double* left, double* right, int n, bool sidechainFromEq, const KeyInput& key)
{
    const bool onSidechain = sidechainFromEq && current.scInt;
    const DynamicsGains gains =
        compressor.runsFeedback(onSidechain)
            ? runFused(gate, shaper, compressor, left, right, n, key)
            : runInOrder(gate, shaper, compressor, left, right, onSidechain ? sidechainL.data() : nullptr,
                         onSidechain ? sidechainR.data() : nullptr, n, key);
    feed.publishGains(gains.gateDb, gains.compDb);
}

void Strip::process(double* left, double* right, int n, double* keyLeft, double* keyRight)
{
    assert(state != Lifecycle::unprepared);
    assert(n >= 0 && n <= maxBlock);
    if (state == Lifecycle::waiting)
        start();
    assert((keyLeft == nullptr) == (keyRight == nullptr));
    bool silent = scanInput(left, right, n);
    const KeyInput key { keyLeft, keyRight };
    if (key.present())
    {
        // A key the dynamics listen to is input too: while it sounds the
        // strip stays awake, its detectors following the key.
        const bool keySilent = scanInput(keyLeft, keyRight, n);
        const bool keyHeard = (current.gate.on && current.gate.key) || (current.comp.on && current.comp.key);
        silent = silent && (keySilent || ! keyHeard);
    }
    if (silent)
    {
        if (state == Lifecycle::asleep)
        {
            feed.tick();
            return;
        }
        silentRun += n;
    }
    else if (state == Lifecycle::asleep)
        wake();   // started at the snapshot in force; the next block's set() glides
    else
        silentRun = 0;

    // A stage-order change whose fade has reached silence takes effect here, at
    // a sub-block start, so the new arrangement is heard from the rising fade on.
    if (orderFade == 0.0)
    {
        dynFirst = current.dynBeforeEq;
        eqInSidechain = current.scInt;
    }

    const bool listening = listenWanted != ListenTarget::none || listenPlaying != ListenTarget::none;
    if (listening)
        beginListen();

    double inPeaks[2] = { 0, 0 };
    double outPeaks[2] = { 0, 0 };
    inputStage(left, right, n, inPeaks);
    eqAndDynamics(left, right, n, key);
    outputStage(left, right, n, outPeaks, listening);

    feed.publishPeaks(inPeaks, outPeaks);
    feed.tick();

    if (silentRun >= std::llround(sampleRate) && std::max(outPeaks[0], outPeaks[1]) < kSleepOutputFloor)
    {
        state = Lifecycle::asleep;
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

// The samples are finite here (the input scan replaced NaN and the
// infinities, and no gain on the way reaches overflow), so a resting EQ
// need not look at them.
void Strip::eqAndDynamics(double* left, double* right, int n, const KeyInput& key)
{
    if (eqInSidechain)
    {
        tapEqInput(left, right, n);
        std::copy(left, left + n, sidechainL.begin());
        std::copy(right, right + n, sidechainR.begin());
        eqEngine.processFinite(sidechainL.data(), sidechainR.data(), n);
        dynamics(left, right, n, true, key);
    }
    else if (dynFirst)
    {
        dynamics(left, right, n, false, key);
        tapEqInput(left, right, n);
        eqEngine.processFinite(left, right, n);
    }
    else
    {
        tapEqInput(left, right, n);
        eqEngine.processFinite(left, right, n);
        dynamics(left, right, n, false, key);
    }
}

void Strip::outputStage(double* left, double* right, int n, double peaks[2], bool listening)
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
    if (listening)
        blendListen(left, right, n);
    limiter.process(left, right, n);
    dryPath(left, right, n, peaks);
}

// The raw input through a delay as long as the limiter's, then DELTA (output
// minus aligned input) and BYPASS (aligned input), each a 5 ms cross-fade.
void Strip::dryPath(double* left, double* right, int n, double peaks[2])
{
    const double bypassTarget = onOff(current.bypass);
    const double deltaTarget = onOff(current.delta && listenWanted == ListenTarget::none);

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

void Strip::beginListen()
{
    if (listenPlaying != listenWanted && listenBlend == 0.0)
    {
        listenPlaying = listenWanted;
        listenFilter.reset();
    }
    const bool gateHears = listenPlaying == ListenTarget::gateDetector;
    const bool compHears = listenPlaying == ListenTarget::compDetector;
    gate.capture(gateHears ? listenL.data() : nullptr, gateHears ? listenR.data() : nullptr);
    compressor.capture(compHears ? listenL.data() : nullptr, compHears ? listenR.data() : nullptr);
    if (isBandListen(listenPlaying))
        listenFilter.aim(listenShape(listenPlaying, eqCurve));   // the curve the EQ runs, built once per change
}

void Strip::tapEqInput(const double* left, const double* right, int n)
{
    if (! isBandListen(listenPlaying))
        return;
    std::copy(left, left + n, listenL.begin());
    std::copy(right, right + n, listenR.begin());
    listenFilter.process(listenL.data(), listenR.data(), n);
}

void Strip::blendListen(double* left, double* right, int n)
{
    if (listenPlaying == ListenTarget::none)
        return;
    const double target = listenPlaying == listenWanted ? 1.0 : 0.0;
    for (int i = 0; i < n; ++i)
    {
        rampToward(listenBlend, target, rampStep);
        left[i] += listenBlend * (listenL[static_cast<size_t>(i)] - left[i]);
        right[i] += listenBlend * (listenR[static_cast<size_t>(i)] - right[i]);
    }
}

void Strip::stopListen()
{
    listenPlaying = ListenTarget::none;
    listenBlend = 0;
    gate.capture(nullptr, nullptr);
    compressor.capture(nullptr, nullptr);
    listenFilter.reset();
}

} // namespace vaz
