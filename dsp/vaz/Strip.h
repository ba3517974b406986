#pragma once

#include "MeterFeed.h"
#include "CompressorStage.h"
#include "Console.h"
#include "Gate.h"
#include "KeyInput.h"
#include "LevelMatch.h"
#include "Listen.h"
#include "ListenFilter.h"
#include "Ramps.h"
#include "SafetyLimiter.h"
#include "TransientShaper.h"
#include "StereoDelay.h"
#include "StripSettings.h"
#include "fj/Band.h"
#include "fj/IirEngine.h"

#include <cstdint>
#include <vector>

// The channel-strip engine: every bit of signal state, from the input gain to
// the aligned dry path. The owner prepares it, hands it one settings snapshot per
// host block and runs it on sub-blocks of at most maxBlock samples.
//
// Its life: constructed, it is unprepared (nothing allocated). prepare() and
// reset() leave it waiting, every signal state cleared. The next set() starts
// it: every ramp, blend, smoother and stage state (gains, switch blends, the
// gate's floor, the compressor's makeup and mix, the console's drive, the EQ
// curve) stands at that snapshot at once, whatever the snapshot before it
// said; from then on it runs, gliding to each new snapshot. Asked to process
// while still waiting, it starts at the last snapshot it was given.
// After a second of exact digital silence it sleeps; the first sound wakes
// it, every stage cleared and started at the snapshot in force, except LEVEL
// MATCH, which keeps its loudness measurement and its gain over the pause.
//
// A listen (listen()) replaces the strip's result, after console, fader and
// LEVEL MATCH and before the safety limiter, with what one EQ band works on
// or what one detector hears; it comes and goes with a 5 ms cross-fade, a
// change of target fading out, switching and fading back in. While one is
// on, DELTA fades out; BYPASS still wins. Without one, no stage takes a
// different path.

namespace vaz {

class Strip
{
public:
    MeterFeed feed;   // first member: the editor's meter values

    enum class Lifecycle { unprepared, waiting, running, asleep };

    Strip();

    // Sizes every buffer for sub-blocks of up to maxBlock samples and
    // recomputes every rate-dependent constant, then reset(). Allocates; call
    // before processing, never concurrently with it.
    void prepare(double sampleRate, int maxBlock);

    // Takes the snapshot for the coming host block. While waiting, the strip
    // starts at it.
    void set(const StripSettings& settings);

    // Takes the listen target for the coming host block, next to set().
    void listen(ListenTarget target) { listenWanted = target; }

    // Clears all signal state and waits for the next set() to start at its
    // snapshot.
    void reset();

    // Runs the whole strip on n <= maxBlock samples of both channels, in place.
    // keyLeft and keyRight are the key input's samples of the same stretch (a
    // mono key in both), or nullptr when the host sends no key; NaN and the
    // infinities in them are replaced by zeros in place.
    void process(double* left, double* right, int n, double* keyLeft = nullptr, double* keyRight = nullptr);

    // Gate, transient shaper and compressor on the signal; with sidechainFromEq
    // (and SC INT set) the compressor detects on the equalised sidechain
    // copies; with KEY the gate or the compressor detects on the key.
    void dynamics(double* left, double* right, int n, bool sidechainFromEq, const KeyInput& key = {});

    int latency() const { return SafetyLimiter::latencyAt(sampleRate); }
    Lifecycle lifecycle() const { return state; }
    bool isAsleep() const { return state == Lifecycle::asleep; }
    const fj::IirEngine& getEqEngine() const { return eqEngine; }

private:
    // Hands the snapshot in `current` to every stage.
    void apply();
    // The one way into running: every ramp, blend and smoother starts at the
    // snapshot in force. The stages have just been reset, so their set() in
    // apply() starts them at it.
    void start();
    // Out of sleep: everything cleared and started as after reset(), except
    // LEVEL MATCH's measurement and gain.
    void wake();
    // Every stage's signal state cleared, but LEVEL MATCH's.
    void resetStages();
    // The strip's own ramps and smoothers at the targets of `current`.
    void landRamps();
    void inputStage(double* left, double* right, int n, double peaks[2]);
    void eqAndDynamics(double* left, double* right, int n, const KeyInput& key);
    void outputStage(double* left, double* right, int n, double peaks[2], bool listening);
    // At a sub-block's start while a listen plays or fades: a faded-out one
    // switches to the wanted target, the detectors capture for the one that
    // plays and the band filter aims at its band.
    void beginListen();
    // A copy of the signal entering the EQ, for a band listen.
    void tapEqInput(const double* left, const double* right, int n);
    // The listen signal (the band filtered, or the detector's capture) in
    // place of the result, with its blend.
    void blendListen(double* left, double* right, int n);
    void stopListen();
    void dryPath(double* left, double* right, int n, double peaks[2]);

    double sampleRate = 48000;
    double rampStep = blendStep(48000);
    double smoothCoef = smoothingCoef(48000);
    int maxBlock = 512;
    Lifecycle state = Lifecycle::unprepared;
    std::int64_t silentRun = 0;

    double inGainTarget = 1, inGain = 1;
    double outGainTarget = 1, outGain = 1;
    double inGainTargetDb = 0, outGainTargetDb = 0;   // the levels the targets were converted from
    double polaritySign = 1;
    double monoBlend = 0;
    double bypassBlend = 0, deltaBlend = 0;
    double orderFade = 1;
    bool dynFirst = false, eqInSidechain = false;

    // The listen: the target asked for, the one playing (it changes only
    // once faded out) and its blend with the strip's result.
    ListenTarget listenWanted = ListenTarget::none, listenPlaying = ListenTarget::none;
    double listenBlend = 0;
    ListenFilter listenFilter;
    std::vector<double> listenL, listenR;

    StripSettings current;
    EqSettings currentEq;
    fj::Curve eqCurve;
    fj::IirEngine eqEngine;

    // Dynamics, in signal order.
    Gate gate;
    TransientShaper shaper;
    CompressorStage compressor;

    std::vector<double> sidechainL, sidechainR, dryL, dryR;

    // Output stage: console around the fader, level match, safety limiter and
    // the dry path aligned with it.
    std::vector<double> faderGain;   // outGain × orderFade per sample of a sub-block
    Console console;
    LevelMatch levelMatch;
    SafetyLimiter limiter;
    StereoDelay dryDelay;
};

} // namespace vaz
