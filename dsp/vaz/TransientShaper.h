#pragma once

#include "StripSettings.h"

#include <algorithm>
#include <cassert>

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
//
// Each stage is written in terms of v = x - sb (input minus the low-pass
// state), which is the classic form expanded:
//   band = d·(g·v + sa), low = g·band + sb, high = x - k·band - low
//   high = d·(v - (g + k)·sa), low = (sb + g·d·sa) + g²·d·v
//   sa' = 2·band - sa = 2·g·d·v + (2·d - 1)·sa
//   sb' = 2·low - sb = (sb + 2·g·d·sa) + 2·g²·d·v
// so that a state depends on the previous one through two or three operations
// instead of eight.
class ShaperDetector
{
public:
    // Frequencies above 0.49 · fs are designed at 0.49 · fs, below 5 Hz at 5 Hz.
    void design(double highPassHz, double lowPassHz, double sampleRate);
    void reset();

    // Filters one sample of each channel in place, stage after stage.
    void process(double& left, double& right);

    // Filters n samples of both channels and hands each one's detector level
    // max(|left|, |right|) to each(i, level), in order; the input is left as
    // it is. The stages work across time: while stage k filters sample i,
    // stage k + 1 filters sample i - 1, all eight stage-channel pairs side by
    // side, with the same arithmetic as process().
    template <typename Each>
    void levels(const double* left, const double* right, int n, Each&& each);

    // One stage's constants, derived from g = tan(π·f/fs), k = √2 and
    // d = 1 / (1 + g·(g + k)).
    struct Coefs
    {
        double d = 1;          // d
        double gk = 0;         // g + k
        double gd = 0;         // g·d
        double ggd = 0;        // g²·d
        double twoGd = 0;      // 2·g·d
        double twoDm1 = 1;     // 2·d - 1
        double twoGgd = 0;     // 2·g²·d
    };
    static Coefs coefsFor(double hz, double sampleRate);

private:
    Coefs stages[4];                      // two high-pass, then two low-pass
    double sa[4][2] = {}, sb[4][2] = {};  // [stage][channel]
};

class TransientShaper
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
        void reset();

    };

    // The rate-dependent coefficients and the largest block; then reset().
    void prepare(double sampleRate, int maxBlock);

    // Amounts, hit shape and detector band; coefficients are recomputed only
    // for the values that changed.
    void set(const TransientSettings& t);

    // Clears the detector, the envelopes and the gain.
    void reset();

    // Applies the shaper in place to n <= maxBlock samples. With both amounts
    // and the gain at 0 the signal passes bit-exactly (the detector keeps
    // running).
    void process(double* left, double* right, int n)
    {
        process(left, right, n, [](int) {});
    }

    // The same, calling then(i) as soon as sample i has its gain, so that a
    // later stage that goes sample by sample can work in the same pass.
    template <typename Then>
    void process(double* left, double* right, int n, Then&& then);

    double gainDb() const { return shaperGainDb; }

    static constexpr int kChunk = 64;   // samples detected ahead of their gains

private:
    void updateShape();
    void updateDetector();
    // Runs the detector and moves the followers over n samples. When trace is
    // given, the four followers' values after sample i are left in
    // trace[4i .. 4i + 3] (fast, slow, long, short).
    void track(const double* left, const double* right, int n, double* trace);
    // Detects up to kChunk samples ahead; false when the shaper rests through
    // them (both amounts and the gain at 0), so that they need no gain.
    bool detectChunk(const double* left, const double* right, int n);
    bool resting() const;
    // The gain of sample i of the chunk detectChunk() took; moves the smoothed gain.
    double nextGain(int i);

    double sampleRate = 48000;
    int maxBlock = 512;
    TransientSettings settings;

    double attackAmount = 0, sustainAmount = 0;
    ShaperDetector detector;
    Followers envelopes;
    double shaperGainDb = 0;
    double shaperSmoothCoef = 0;
    double trace[4 * kChunk] = {};
};

template <typename Then>
void TransientShaper::process(double* left, double* right, int n, Then&& then)
{
    // The detector and the envelopes depend only on the input: each chunk is
    // detected first, then its gains are computed from the recorded envelopes.
    assert(n <= maxBlock);
    for (int start = 0; start < n; start += kChunk)
    {
        const int m = std::min(kChunk, n - start);
        double* l = left + start;
        double* r = right + start;
        const bool shaping = detectChunk(l, r, m);
        for (int i = 0; i < m; ++i)
        {
            if (shaping && ! resting())
            {
                const double gain = nextGain(i);
                l[i] *= gain;
                r[i] *= gain;
            }
            then(start + i);
        }
    }
}

} // namespace vaz
