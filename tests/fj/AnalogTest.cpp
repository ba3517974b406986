// The closed-form prototype magnitudes against the transfer functions of
// AnalogPrototypes.h and against worked numbers.

#include "AnalogPrototypes.h"
#include "TestSignals.h"

#include "fj/Analog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace fjtest;

namespace {

struct AnalogCase {
    std::string name;
    fj::Band band;
};

std::vector<AnalogCase> analogCases()
{
    return {
        {"bell +12", makeBand(fj::kBell, 1000, 12, 1)},
        {"bell -12", makeBand(fj::kBell, 1000, -12, 1)},
        {"bell +17 q 0.283", makeBand(fj::kBell, 7000, 17, 0.283)},
        {"bell -6 q below 0.1", makeBand(fj::kBell, 300, -6, 0.05)},
        {"bell +9 q above 40", makeBand(fj::kBell, 2000, 9, 60)},
        {"low shelf +17 q 0.528", makeBand(fj::kLowShelf, 100, 17, 0.528)},
        {"low shelf -9", makeBand(fj::kLowShelf, 450, -9, 0.528)},
        {"low shelf q above 2", makeBand(fj::kLowShelf, 200, 6, 5)},
        {"high shelf +12 q 0.513", makeBand(fj::kHighShelf, 8000, 12, 0.513)},
        {"high shelf -17", makeBand(fj::kHighShelf, 16000, -17, 0.513)},
        {"high-pass 18 dB/oct", makeBand(fj::kHighPass, 100, 0, 1, 18)},
        {"high-pass slope 5 is first order", makeBand(fj::kHighPass, 80, 0, 1, 5)},
        {"high-pass slope 60 is eighth order", makeBand(fj::kHighPass, 300, 0, 1, 60)},
        {"low-pass 12 dB/oct", makeBand(fj::kLowPass, 12000, 0, 1, 12)},
        {"low-pass 48 dB/oct", makeBand(fj::kLowPass, 3000, 0, 1, 48)},
        {"bell below 1 Hz reads f as omega", makeBand(fj::kBell, 0.5, 6, 1)},
    };
}

TEST(AnalogMagnitude, MatchesThePrototypeTransferFunctions)
{
    for (const auto& c : analogCases()) {
        const double f0 = c.band.freq < 1.0 ? 1.0 : c.band.freq;
        for (double f = 10.0; f < 30000.0; f *= 1.07) {
            const double m2 = analogMag2(c.band, f / f0);
            if (m2 < 1e-25 || f == f0)
                continue;
            EXPECT_NEAR(fj::analogMagnitudeDb(c.band, f), toDb(m2), 1e-9) << c.name << " at " << f << " Hz";
        }
    }
}

TEST(AnalogMagnitude, WorkedNumbers)
{
    const auto hpf = makeBand(fj::kHighPass, 100, 0, 1, 18);
    EXPECT_NEAR(fj::analogMagnitudeDb(hpf, 100), -3.0103, 1e-4);
    // Third order two octaves and a bit below the corner: 10 log10(0.2^6 / (0.2^6 + 1)).
    EXPECT_NEAR(fj::analogMagnitudeDb(hpf, 20), -41.938, 1e-3);

    // Bells and shelves reach their full gain: at the centre and far into the shelf.
    EXPECT_NEAR(fj::analogMagnitudeDb(makeBand(fj::kBell, 1000, 12, 1), 1000), 12.0, 1e-12);
    EXPECT_NEAR(fj::analogMagnitudeDb(makeBand(fj::kLowShelf, 100, 17, 0.528), 0.1), 17.0, 1e-3);
    EXPECT_NEAR(fj::analogMagnitudeDb(makeBand(fj::kHighShelf, 8000, -17, 0.513), 1e7), -17.0, 1e-3);
}

TEST(AnalogMagnitude, CutsMirrorBoostsAndZeroGainIsFlat)
{
    for (int type : {fj::kBell, fj::kLowShelf, fj::kHighShelf}) {
        for (double f : {30.0, 400.0, 1000.0, 5000.0}) {
            const double boost = fj::analogMagnitudeDb(makeBand(type, 1000, 11, 0.7), f);
            const double cut = fj::analogMagnitudeDb(makeBand(type, 1000, -11, 0.7), f);
            EXPECT_NEAR(cut, -boost, 1e-12) << type << " at " << f;
            EXPECT_EQ(fj::analogMagnitudeDb(makeBand(type, 1000, 0, 0.7), f), 0.0) << type;
        }
    }
}

TEST(AnalogMagnitude, CurveSumsSwitchedOnBands)
{
    fj::Curve curve;
    curve.bands[0] = makeBand(fj::kBell, 1000, 6, 1);
    curve.bands[1] = makeBand(fj::kHighPass, 100, 0, 1, 12);
    curve.bands[2] = makeBand(fj::kLowShelf, 200, 10, 0.7, 24, false);

    for (double f : {25.0, 100.0, 1000.0, 9000.0}) {
        const double expected = toDb(analogMag2(makeBand(fj::kBell, 1000, 6, 1), f / 1000))
                              + toDb(butterworthHighPass2(f / 100, 2));
        EXPECT_NEAR(fj::analogMagnitudeDb(curve, f), expected, 1e-9) << f;
    }
}

} // namespace
