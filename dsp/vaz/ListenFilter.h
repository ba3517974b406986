#pragma once

#include "Listen.h"
#include "StripSettings.h"
#include "fj/Band.h"
#include "fj/Cascade.h"

// The band listen's filter: what one EQ band works on, designed from the EQ
// settings in force. A bell is heard through a band-pass at its frequency
// (four identical sections, unity at the centre, no wider than the band's Q
// and at least an octave wide per section); a low shelf through a low-pass at
// its frequency, a high shelf through a high-pass; the HPF through a low-pass
// at its frequency, the LPF through a high-pass, each what that filter
// removes. A pass filter switched off removes nothing: its listen is silence.
// The band's boost or cut is never applied.

namespace vaz {

enum class ListenKind { silence, bandPass, lowPass, highPass };

// What the listen of target t plays for the EQ's curve (buildEqCurve).
struct ListenShape
{
    ListenKind kind = ListenKind::silence;
    double freq = 1000;
    double q = 1;
};

inline constexpr int kListenSlope = 24;            // dB per octave of the shelf and pass-filter listens
inline constexpr int kListenBellSections = 4;      // band-pass sections in cascade
inline constexpr double kOneOctaveQ = 1.4142135623730951;   // √2: a band-pass an octave wide

// For a detector target, or none: silence.
ListenShape listenShape(ListenTarget t, const fj::Curve& eqCurve);

// The designed sections of a shape (none for silence): the pass filters
// Butterworth of kListenSlope, the band-pass kListenBellSections identical
// sections.
fj::Sections designListen(const ListenShape& shape, double sampleRate);

class ListenFilter
{
public:
    void prepare(double sampleRate);

    // Cleared; the next aim() puts the filter at its shape at once.
    void reset();

    // The shape to play, once per sub-block. The frequency and Q glide there
    // (a short one-pole on the logarithm of the frequency, coefficients
    // redesigned every kControlPeriod samples, the state carried over), so a
    // band dragged while listened to moves the filter without clicks.
    void aim(const ListenShape& shape);

    // Both channels in place.
    void process(double* left, double* right, int n);

    static constexpr int kControlPeriod = 32;

private:
    void redesign();

    double sampleRate = 48000;
    double glideCoef = 1;
    bool landed = false;   // false after reset(): the next aim() lands
    ListenShape target, now;
    double logFreq = 0, logFreqTarget = 0;
    fj::Filter filter;
};

} // namespace vaz
