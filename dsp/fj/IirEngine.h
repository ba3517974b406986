#pragma once

// Runs the strip's curve of bands on one or two channels of doubles.
//
// Every band's frequency and Q glide in the log domain and its gain in dB, each
// with a 20 ms one-pole smoother sampled every 16 samples; the band's sections
// are redesigned at those control points while a value is still moving.
// Structural changes (on/off, type, slope) cross-fade linearly over 10 ms from
// the previous filter to the new one (BandSlot.h). Between control points the
// bands run in one cascade (Cascade.h).
//
// Fixed-size storage only: no allocation, no locks, no exceptions. Every member
// function may be called on the audio thread.

#include "fj/Band.h"
#include "fj/BandSlot.h"

namespace fj {

class IirEngine {
public:
    static constexpr int kControlPeriod = 16;

    // Prepared for 48 kHz and blocks of up to 512 samples.
    IirEngine();

    // Sets the sample rate and the derived smoothing and fade constants, and
    // the largest block process() takes; then resets.
    void prepare(double sampleRate, int maxBlock);

    // Zeroes every filter state, puts every band at once at the curve last
    // set (no glide, no fade) and restarts the control period.
    void reset();

    // Takes new targets and structures for all bands (once per host block).
    // The bands glide and cross-fade toward them, except in the first set()
    // after reset(), which puts them there at once.
    void set(const Curve& curve);

    // True when set() with the curve it last took would still change
    // something (after a reset, or when a band waits for a fade or a glide to
    // end); otherwise that call may be left out.
    bool wantsSet() const { return landing || deferred; }

    // Smooths and runs the curve on n <= maxBlock samples in place; right may
    // be nullptr.
    void process(double* left, double* right, int n);

    // process() on samples known to be finite: while no band sounds or moves,
    // they pass untouched and only the control period advances.
    void processFinite(double* left, double* right, int n);

    // Observers for diagnostics and tests.
    int activeCount() const { return numActive; }
    bool isLive(int slot) const { return slots[slot].isLive(); }
    bool isPreviousLive(int slot) const { return slots[slot].isPreviousLive(); }
    double fadeOf(int slot) const { return slots[slot].fadeLeft(); }
    double gainDbOf(int slot) const { return slots[slot].gainDb(); }
    double freqOf(int slot) const { return slots[slot].freq(); }
    double qOf(int slot) const { return slots[slot].q(); }
    int typeOf(int slot) const { return slots[slot].type(); }
    const Sections& sectionsOf(int slot) const { return slots[slot].sections(); }
    long long redesignCount() const;

private:
    void controlPoint();
    void rebuildActive();
    void updateMoving();
    // Runs the active slots on n samples, within one control period.
    void run(double* left, double* right, int n);
    void recoverFromNonFinite(double* left, double* right, int n);

    double sampleRate = 48000.0;
    double smoothCoef = 0.0;
    int maxBlock = 512;
    int phase = 0;   // position 0..15 inside the current control period

    Curve held;   // the curve of the last set()
    BandSlot slots[kMaxBands];
    int active[kMaxBands] = {};   // slots that must be run, in order
    int numActive = 0;
    Filter* still[kMaxBands] = {};   // their filters, when none of them was fading
    int numStill = 0;
    bool anyFading = false;

    bool landing = true;       // reset() ran and no set() since
    bool deferred = false;     // the last set() left part of a band for later
    unsigned moving = 0;       // slots whose control point would change something
    bool activeStale = false;  // a filter switched off or a fade ended since `active` was built
};

} // namespace fj
