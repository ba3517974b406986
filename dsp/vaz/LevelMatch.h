#pragma once

// LEVEL MATCH: automatic loudness compensation. The K-weighted (ITU-R BS.1770)
// power of the raw input and of the processed signal are smoothed over 1.5 s;
// every 32 samples their ratio in dB, clamped to ±12 dB, moves the compensation
// with a 0.4 s time constant, and the gain glides linearly across the next 32
// samples. Where there is too little signal to compare, the compensation holds.
// Switched off, it glides back to 0 dB.

#include "fj/Band.h"

namespace vaz {

// The two sections of the BS.1770 K-weighting, designed for the sample rate: a
// +4 dB high shelf near 1.7 kHz and a high-pass near 38 Hz, each run in
// transposed direct form II.
struct KWeighting
{
    fj::Section shelf, highPass;
    static KWeighting design(double sampleRate);
};

class LevelMatch
{
public:
    static constexpr int kUpdatePeriod = 32;
    static constexpr double kMaxDb = 12.0;

    // The filters and time constants for the sample rate, and the largest
    // block; then reset().
    void prepare(double sampleRate, int maxBlock);

    // LEVEL MATCH on or off.
    void set(bool on) { enabled = on; }

    // Clears the filters and powers; the compensation returns to 0 dB.
    void reset();

    // Clears the filters only: after a pause the loudness measurement and the
    // compensation carry on where they were.
    void restartFilters() { filtersLive = false; }

    // Compensates n <= maxBlock samples of both channels of the processed
    // signal x in place, measuring them against the raw input d.
    void process(double* xL, double* xR, const double* dL, const double* dR, int n);

    double compensationDb() const { return lmDb; }
    const KWeighting& weighting() const { return k; }

private:
    void updatePoint();
    void compensate(double* xL, double* xR, const double* dL, const double* dR, int n);

    bool enabled = false;
    int maxBlock = 512;
    KWeighting k;
    double powerCoef = 0.0;
    double lmDbCoef = 0.0;

    // Filter states, [section][s1, s2][signal]: signals dry L, dry R, out L, out R.
    double state[2][2][4] = {};
    bool filtersLive = false;
    double inPower = 0.0, outPower = 0.0;

    double lmDb = 0.0;
    double gainFrom = 1.0, gainTo = 1.0;
    int counter = 0;
};

} // namespace vaz
