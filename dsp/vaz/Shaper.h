#pragma once

#include "StripSettings.h"

// The transient shaper: ATTACK raises or softens each hit, SUSTAIN lengthens or
// shortens each tail. It compares envelopes of one band-limited detector signal
// with each other (never with a threshold), so it works at any level, and
// applies one linked gain to both channels.

namespace vaz {

// Detector band presets {high-pass Hz, low-pass Hz}: everything, lows, mids, highs.
struct FocusBand
{
    double highPassHz, lowPassHz;
};
inline constexpr FocusBand kFocus[4] = { { 20, 20000 }, { 20, 200 }, { 150, 3000 }, { 2000, 20000 } };

// The detector's band limit on two channels: two trapezoidal state-variable
// high-pass stages, then two low-pass stages (Butterworth each, so each side
// is a fourth-order Linkwitz-Riley slope).
class ShaperDetector
{
public:
    // Frequencies above 0.49 · fs are designed at 0.49 · fs, below 5 Hz at 5 Hz.
    void design(double highPassHz, double lowPassHz, double sampleRate);
    void clear();

    // Filters one sample of each channel in place; the two channels run side
    // by side through the same stages.
    void process(double& left, double& right);

    // Filters n samples of both channels and hands each one's detector level
    // max(|left|, |right|) to each(i, level); the input is left as it is.
    template <typename Each>
    void levels(const double* left, const double* right, int n, Each&& each);

private:
    struct Coefs
    {
        double g = 0, k = 0, d = 0;
    };
    static Coefs coefsFor(double hz, double sampleRate);

    Coefs stages[4];            // two high-pass, then two low-pass
    double sa[4][2] = {}, sb[4][2] = {};   // [stage][channel]
};

class Shaper
{
public:
    // The four envelope followers (fast, slow, long, short), side by side.
    // Each is a peak follower with hold: it rises with its attack, waits out
    // its hold after the signal last reached it, then falls with its release.
    // The signal still reaches it within 1 dB: the sampled peaks of a steady
    // tone vary slightly below the largest one, and if only a new record
    // restarted the hold, every envelope would release between those peaks at
    // its own rate and a steady tone would read as a transient.
    struct Followers
    {
        enum { kFast, kSlow, kLong, kShort };
        static constexpr double kStillReached = 0.8912509381337456;   // -1 dB

        double value[4] = {}, attackCoef[4] = {}, releaseCoef[4] = {};
        double hold[4] = {}, holdLength[4] = {};   // whole numbers of samples

        void configure(int which, double attackSeconds, double releaseSeconds, double holdSeconds, double sampleRate);
        void clear();

    };

    void prepare(double sampleRate);

    // Amounts, hit shape and detector band; coefficients are recomputed only
    // for the values that changed.
    void set(const TransientSettings& t);

    // Clears the detector, the envelopes and the gain.
    void reset();

    // Applies the shaper in place. With both amounts and the gain at 0 the
    // signal passes bit-exactly (the detector keeps running).
    void process(double* left, double* right, int n);

    double gainDb() const { return shaperGainDb; }

private:
    void updateShape();
    void updateDetector();
    // Runs the detector and moves the followers over n samples. When trace is
    // given, the four followers' values after sample i are left in
    // trace[4i .. 4i + 3] (fast, slow, long, short).
    void track(const double* left, const double* right, int n, double* trace);

    double sampleRate = 48000;
    TransientSettings settings;

    double attackAmount = 0, sustainAmount = 0;
    ShaperDetector detector;
    Followers envelopes;
    double shaperGainDb = 0;
    double shaperSmoothCoef = 0;
};

} // namespace vaz
