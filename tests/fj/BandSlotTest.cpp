// One band of the IIR engine on its own: the round trip to the form it glides
// in, the glide by equal ratios, the cross-fade of a structural change and
// what waits for what.

#include "TestSignals.h"

#include "fj/BandSlot.h"
#include "fj/Design.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

using namespace fjtest;

namespace {

constexpr double kFs = 48000;

double controlCoef() { return std::exp(-16.0 / (0.02 * kFs)); }   // 20 ms, every 16 samples

fj::BandSlot slotAt(const fj::Band& band)
{
    fj::BandSlot slot;
    slot.prepare(kFs);
    slot.startAt(band);
    slot.controlPoint(controlCoef());   // designs it
    return slot;
}

} // namespace

// A band goes to its glide form and comes back as the band that is designed:
// frequency within 1 Hz .. 1 GHz, Q within 0.1 .. 2 for shelves and 0.1 .. 40
// otherwise, and the gain of a switched-on bell or shelf (0 dB otherwise).
TEST(BandSlot, GlideFormRoundTrip)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::string name;
        fj::Band band;
        double freq, q, gainDb;
    };
    const Case cases[] = {
        {"bell", makeBand(fj::kBell, 1234.5, -7.25, 0.75), 1234.5, 0.75, -7.25},
        {"bell q 0.05", makeBand(fj::kBell, 2000, 6, 0.05), 2000, 0.1, 6},
        {"bell q 100", makeBand(fj::kBell, 2000, 6, 100), 2000, 40, 6},
        {"low shelf q 5", makeBand(fj::kLowShelf, 80, 9, 5), 80, 2, 9},
        {"high shelf q 0.513", makeBand(fj::kHighShelf, 8000, 3, 0.513), 8000, 0.513, 3},
        {"0.5 Hz", makeBand(fj::kBell, 0.5, 6, 1), 1, 1, 6},
        {"NaN Hz", makeBand(fj::kBell, nan, 6, 1), 1, 1, 6},
        {"2 GHz", makeBand(fj::kLowPass, 2e9, 0, 1, 12), 1e9, 1, 0},
        {"switched-off bell", makeBand(fj::kBell, 500, 6, 1, 24, false), 500, 1, 0},
        {"NaN gain", makeBand(fj::kBell, 500, nan, 1), 500, 1, 0},
        {"high-pass with a gain", makeBand(fj::kHighPass, 40, 6, 1, 18), 40, 1, 0},
    };
    for (const Case& c : cases) {
        const fj::GlideForm form = fj::toGlide(c.band);
        EXPECT_NEAR(form.logFreq, std::log(c.freq), 1e-15) << c.name;
        EXPECT_NEAR(form.logQ, std::log(c.q), 1e-15) << c.name;
        EXPECT_EQ(form.gainDb, c.gainDb) << c.name;

        const fj::Band back = fj::fromGlide(form, c.band.type, c.band.slope);
        EXPECT_TRUE(back.on) << c.name;
        EXPECT_EQ(back.type, c.band.type) << c.name;
        EXPECT_EQ(back.slope, c.band.slope) << c.name;
        EXPECT_NEAR(back.freq, c.freq, 1e-12 * c.freq) << c.name;
        EXPECT_NEAR(back.q, c.q, 1e-12 * c.q) << c.name;
        EXPECT_EQ(back.gainDb, c.gainDb) << c.name;
    }
}

// Frequency and Q glide in the log domain, so they move by equal ratios: from
// 100 Hz, Q 0.5 toward 1600 Hz, Q 2, after k control points a share c^k of
// the way is left in ratio (half way in ratio, c^k = 1/2, would be 400 Hz and
// Q 1). The filter is redesigned at every control point until the values land.
TEST(BandSlot, FrequencyAndQGlideByEqualRatios)
{
    const double c = controlCoef();
    fj::BandSlot slot = slotAt(makeBand(fj::kBell, 100, 6, 0.5));
    ASSERT_TRUE(slot.settled());
    ASSERT_TRUE(slot.take(makeBand(fj::kBell, 1600, 6, 2)));
    EXPECT_EQ(slot.fadeLeft(), 0.0);   // not a structural change: no fade

    const int halfWay = static_cast<int>(std::lround(std::log(0.5) / std::log(c)));
    for (int k = 1; k <= halfWay; ++k) {
        const long long designs = slot.designs();
        EXPECT_TRUE(slot.controlPoint(c));
        EXPECT_EQ(slot.designs(), designs + 1);
        const double left = std::pow(c, k);
        EXPECT_NEAR(slot.freq(), 1600 * std::pow(100.0 / 1600, left), 1e-9 * slot.freq()) << k;
        EXPECT_NEAR(slot.q(), 2 * std::pow(0.25, left), 1e-12) << k;
    }
    EXPECT_NEAR(slot.freq(), 400, 400 * 0.02);   // c^k is within 1 % of 1/2 there
    EXPECT_NEAR(slot.q(), 1, 0.02);

    int more = 0;
    while (!slot.settled() && more < 10000) {
        slot.controlPoint(c);
        ++more;
    }
    EXPECT_EQ(slot.freq(), std::exp(std::log(1600.0)));   // landed on its target exactly
    EXPECT_NEAR(slot.q(), 2, 1e-15);
    // Lands once within 1e-6 of the target's logarithm: ln(16) c^k < 1e-6.
    EXPECT_EQ(halfWay + more, static_cast<int>(std::ceil(std::log(1e-6 / std::log(16.0)) / std::log(c))));
    const long long designs = slot.designs();
    EXPECT_FALSE(slot.controlPoint(c));   // settled: nothing to redesign
    EXPECT_EQ(slot.designs(), designs);
}

// A structural change cross-fades linearly from the filter the slot had to the
// new one over 10 ms; another structural change waits for the fade to end, then
// starts a fade of its own.
TEST(BandSlot, StructuralChangeCrossFadesAndTheNextOneWaits)
{
    const fj::Band bell = makeBand(fj::kBell, 1000, 9, 1);
    const fj::Band lowPass = makeBand(fj::kLowPass, 2000, 0, 1, 12);
    fj::BandSlot slot = slotAt(bell);
    ASSERT_TRUE(slot.take(lowPass));
    EXPECT_EQ(slot.fadeLeft(), 1.0);
    EXPECT_TRUE(slot.isLive());
    EXPECT_TRUE(slot.isPreviousLive());

    RefFilter oldL, oldR, newL, newR;
    oldL.sections = oldR.sections = fj::design(bell, kFs);
    newL.sections = newR.sections = fj::design(lowPass, kFs);
    std::vector<double> l = noise(600, 7), r = noise(600, 8);
    const std::vector<double> inL = l, inR = r;
    int endedAt = -1;
    for (int start = 0; start < 600; start += 50) {
        if (slot.runFading(l.data() + start, r.data() + start, 50) && endedAt < 0)
            endedAt = start;
        if (start == 100) {
            EXPECT_FALSE(slot.take(bell));   // during the fade: waits
        }
    }
    for (int j = 0; j < 600; ++j) {
        const double fade = std::max(0.0, 1.0 - j / 480.0);
        const double yNewL = newL.tick(inL[j]), yNewR = newR.tick(inR[j]);
        const double yOldL = oldL.tick(inL[j]), yOldR = oldR.tick(inR[j]);
        ASSERT_NEAR(l[j], yNewL + fade * (yOldL - yNewL), 1e-12) << j;
        ASSERT_NEAR(r[j], yNewR + fade * (yOldR - yNewR), 1e-12) << j;
    }
    EXPECT_EQ(endedAt, 450);   // the run holding sample 479, the fade's last
    EXPECT_EQ(slot.fadeLeft(), 0.0);
    EXPECT_FALSE(slot.isPreviousLive());
    EXPECT_EQ(slot.type(), fj::kLowPass);

    EXPECT_TRUE(slot.take(bell));   // the fade over, the change is taken up
    EXPECT_EQ(slot.type(), fj::kBell);
    EXPECT_EQ(slot.fadeLeft(), 1.0);
}

// A bell switched off glides to 0 dB and drops out, as the bell it was; until
// it is out, the slot keeps asking for the band again.
TEST(BandSlot, SwitchedOffBellGlidesOutBeforeItChanges)
{
    const double c = controlCoef();
    fj::BandSlot slot = slotAt(makeBand(fj::kBell, 700, -6, 1.2));
    const fj::Band offShelf = makeBand(fj::kLowShelf, 300, 4, 0.7, 24, false);
    int k = 0;
    while (!slot.take(offShelf) && k < 10000) {
        EXPECT_EQ(slot.type(), fj::kBell);
        EXPECT_EQ(slot.fadeLeft(), 0.0);
        slot.controlPoint(c);
        ++k;
        const double expected = -6 * std::pow(c, k);
        if (std::abs(expected) >= 0.001) {
            ASSERT_NEAR(slot.gainDb(), expected, 1e-9) << k;
        }
    }
    // Out once within 0.001 dB of 0 dB: 6 c^k < 0.001.
    EXPECT_EQ(k, static_cast<int>(std::ceil(std::log(0.001 / 6) / std::log(c))));
    EXPECT_FALSE(slot.isLive());
    EXPECT_FALSE(slot.audible());
    EXPECT_EQ(slot.type(), fj::kLowShelf);   // taken once out, silently (no fade)
    EXPECT_EQ(slot.fadeLeft(), 0.0);
    EXPECT_TRUE(slot.settled());
}
