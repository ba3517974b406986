#pragma once

// One band of the IIR engine as it moves. Its frequency, Q and gain glide
// toward their targets and its sections are redesigned while they move; a
// change of structure (on/off, type, slope) cross-fades linearly over 10 ms
// from the filter the band had to the new one.

#include "fj/Band.h"
#include "fj/Cascade.h"

#include <cmath>

namespace fj {

// The form a band's continuous values glide in: frequency and Q as natural
// logarithms, so that they move by equal ratios, and the gain in dB.
struct GlideForm {
    double logFreq = 0.0, logQ = 0.0, gainDb = 0.0;
};

// The natural logarithm, remembered for the last argument: a value that did
// not move costs no logarithm.
class LogMemo {
public:
    double operator()(double x);

private:
    double in = -1.0, out = 0.0;
};

// The round trip between a band and its glide form. toGlide() keeps the
// frequency within 1 Hz .. 1 GHz and the Q within its type's range (0.1 .. 2
// for shelves, 0.1 .. 40 otherwise); the gain is that of a switched-on bell or
// shelf, and 0 dB for a pass filter, a switched-off band or a gain that is not
// finite. fromGlide() gives back the switched-on band to design.
GlideForm toGlide(const Band& band, LogMemo& freqLog, LogMemo& qLog);
inline GlideForm toGlide(const Band& band)
{
    LogMemo freqLog, qLog;
    return toGlide(band, freqLog, qLog);
}
Band fromGlide(const GlideForm& form, int type, int slope);

class BandSlot {
public:
    // The sample rate the sections are designed for, and the 10 ms fade.
    void prepare(double sampleRate);

    // Stands at the band at once: structure, targets and values alike, no
    // fade, every state cleared. The next control point designs it.
    void startAt(const Band& band);

    // Takes the band as the new target. A bell or shelf switched off glides to
    // 0 dB and drops out before anything else about it changes, and a
    // structural change waits for a cross-fade in progress to end; then it
    // returns false, and the band must be taken again later for the rest.
    // Otherwise a structural change starts a cross-fade (a bell or shelf that
    // was silent just appears) and the new structure stands at its targets.
    bool take(const Band& band);

    // One control point: the values glide one step of coef toward their
    // targets (frequency and Q landing within 1e-6 of them in the log domain,
    // the gain within 0.001 dB), and the filter is redesigned when they moved,
    // or switched off when the band is silent. True when the filter changed.
    bool controlPoint(double coef);

    // True when a control point would change nothing.
    bool settled() const;

    // Runs n samples through the slot while it cross-fades, in place; right
    // may be nullptr. True when the fade ends within them.
    bool runFading(double* left, double* right, int n);

    // Zeroes the state of the filter and of the one it fades from.
    void zeroStates();

    // The slot must be run: its filter is applied or it is fading.
    bool audible() const { return current.live || fade > 0.0; }
    bool fading() const { return fade > 0.0; }
    Filter& filter() { return current; }

    bool isLive() const { return current.live; }
    bool isPreviousLive() const { return previous.live; }
    double fadeLeft() const { return fade; }
    double gainDb() const { return value.gainDb; }
    double freq() const { return std::exp(value.logFreq); }
    double q() const { return std::exp(value.logQ); }
    int type() const { return bandType; }
    const Sections& sections() const { return current.sections; }
    long long designs() const { return designCount; }

private:
    // Off, or a bell or shelf at exactly 0 dB: the filter is the identity.
    bool silent() const;
    void redesign();

    double sampleRate = 48000.0;
    double fadeStep = 1.0 / 480.0;   // per sample

    // Structure in force; bells and shelves are stored as on with slope 0.
    int bandType = kBell;
    int slope = 0;
    bool on = true;

    GlideForm target, value, designedAt;
    bool designed = false;   // the sections match the structure
    LogMemo freqLog, qLog;

    Filter current;
    Filter previous;
    double fade = 0.0;   // 1 -> 0 while cross-fading previous -> current
    long long designCount = 0;
};

} // namespace fj
