/*
 * Works out the analog-prototype magnitude in dB of one EQ band at a frequency, and of a whole
 * curve by summing its enabled bands.
 */
#include "fj/Analog.h"

#include <algorithm>
#include <cmath>

namespace fj {

double analogMagnitudeDb(const Band& band, double freqHz)
{
    // A gain-type band at exactly 0 dB is flat, so the formulas are skipped.
    if (isGainType(band.type) && band.gainDb == 0.0)
        return 0.0;

    // w is the frequency relative to the band's; a band frequency below 1 Hz leaves it unscaled.
    const double w = band.freq < 1.0 ? freqHz : freqHz / band.freq;
    const double w2 = w * w;
    // A is the square root of the linear gain (12 dB gives about 1.995). The sign mirrors a cut of
    // the same size as the boost.
    const double A = std::pow(10.0, std::fabs(band.gainDb) / 40.0);
    const double sign = band.gainDb < 0.0 ? -1.0 : 1.0;

    const bool shelf = band.type == kLowShelf || band.type == kHighShelf;
    const double q = std::max(0.1, std::min(band.q, shelf ? 2.0 : 40.0));
    // Slope 12 gives order 2 and 24 order 4; 5 or less gives 1, above 53 gives 8.
    const int order = band.slope <= 5 ? 1 : (band.slope > 53 ? 8 : band.slope / 6);

    const double dip2 = (1.0 - w2) * (1.0 - w2);
    const auto lowShelf = [&] {
        const double bw = A * (w / q) * (w / q);
        return A * A * ((A - w2) * (A - w2) + bw) / ((1.0 - A * w2) * (1.0 - A * w2) + bw);
    };

    switch (band.type) {
    case kBell: {
        const double wide = (A * w / q) * (A * w / q);
        const double narrow = (w / (A * q)) * (w / (A * q));
        // At w = 1, dip2 is 0 and the ratio is A^4, so the peak is exactly the band's gain.
        return 10.0 * sign * std::log10((dip2 + wide) / (dip2 + narrow));
    }
    case kLowShelf:
        return 10.0 * sign * std::log10(lowShelf());
    case kHighShelf:
        // Mirrors the low shelf: 0 dB far below the band and the full gain far above it.
        return sign * (std::fabs(band.gainDb) - 10.0 * std::log10(lowShelf()));
    case kHighPass: {
        const double p = std::pow(w, 2.0 * order);
        // At w = 1 this is -3.01 dB. The 1e-30 floor gives -300 dB at 0 Hz instead of the log of
        // zero.
        return 10.0 * std::log10(std::max(1e-30, p / (p + 1.0)));
    }
    case kLowPass:
        return -10.0 * std::log10(std::pow(w, 2.0 * order) + 1.0);
    default:
        return 0.0;
    }
}

double analogMagnitudeDb(const Curve& curve, double freqHz)
{
    double db = 0.0;
    for (const Band& b : curve.bands)
        if (b.on)
            db += analogMagnitudeDb(b, freqHz);
    return db;
}

} // namespace fj
