#pragma once

// Magnitude responses of the analog prototypes that the digital sections of
// Design.h are matched to. The EQ display draws these: they show the intended
// curve without the cramping a digital response has near Nyquist.
//
// Pure computation: no state, no allocation.

#include "fj/Band.h"

namespace fj {

// Magnitude in dB of one band's prototype at freqHz. The band's `on` field is
// not looked at; a cut is the mirror image of the boost.
double analogMagnitudeDb(const Band& band, double freqHz);

// Sum over the curve's switched-on bands.
double analogMagnitudeDb(const Curve& curve, double freqHz);

} // namespace fj
