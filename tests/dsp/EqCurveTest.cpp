/*
 * Checks how buildEqCurve turns EqSettings and a sample rate into its fixed band list: each
 * entry's defaults, the filters switching on, the LMF divide and HMF multiply by three under a
 * 0.45·rate ceiling, the gain-dependent proportional Q, shelf or bell shapes and the master
 * switch. Most tests read stored entries by their named index; halfGainQ instead measures a mid
 * band's width from the analog magnitude of the whole curve, so it checks the Q that the band list
 * actually produces rather than the stored number.
 */
#include "fj/Analog.h"
#include "vaz/EqCurve.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using vaz::EqSettings;

TEST(EqCurve, DefaultSettingsGiveFlatBandsAndParkedFilters)
{
    const auto curve = vaz::buildEqCurve(EqSettings {}, 48000);

    // With no frequency set, the filters stay off and sit parked at 1000 Hz, so a later switch-on
    // starts from there.
    const auto& hpf = curve.bands[vaz::kHpfEntry];
    EXPECT_FALSE(hpf.on);
    EXPECT_EQ(hpf.type, 4);
    EXPECT_EQ(hpf.freq, 1000);
    EXPECT_EQ(hpf.slope, 18);
    const auto& lpf = curve.bands[vaz::kLpfEntry];
    EXPECT_FALSE(lpf.on);
    EXPECT_EQ(lpf.type, 5);
    EXPECT_EQ(lpf.slope, 12);

    // Both mid bands get proportionalQ(1.5, 0) = 0.2·1.5^0.86 ≈ 0.283, as checked at 244; the HF
    // companion sits at 0.386 times the HF frequency.
    const struct { int entry, type; double freq, q; } bands[] = {
        { vaz::kLfEntry, 1, 100, 0.528 },
        { vaz::kLmfEntry, 0, 1000, 0.2 * std::pow(1.5, 0.86) },
        { vaz::kHmfEntry, 0, 3000, 0.2 * std::pow(1.5, 0.86) },
        { vaz::kHfEntry, 2, 8000, 0.513 },
        { vaz::kHfCompanionEntry, 0, 0.386 * 8000, 0.65 },
    };
    for (const auto& b : bands)
    {
        const auto& band = curve.bands[static_cast<size_t>(b.entry)];
        EXPECT_TRUE(band.on) << b.entry;
        EXPECT_EQ(band.type, b.type) << b.entry;
        EXPECT_DOUBLE_EQ(band.freq, b.freq) << b.entry;
        EXPECT_DOUBLE_EQ(band.q, b.q) << b.entry;
        EXPECT_EQ(band.gainDb, 0.0) << b.entry;
    }
    EXPECT_NEAR(curve.bands[vaz::kLmfEntry].q, 0.283, 5e-4);

    // Entries from kEqEntries onward are spare slots and must all stay off with neutral values.
    for (size_t i = vaz::kEqEntries; i < curve.bands.size(); ++i)
    {
        const auto& b = curve.bands[i];
        EXPECT_FALSE(b.on);
        EXPECT_EQ(b.type, 0);
        EXPECT_EQ(b.freq, 1000);
        EXPECT_EQ(b.gainDb, 0);
        EXPECT_EQ(b.q, 1);
        EXPECT_EQ(b.slope, 24);
    }
}

// Setting a filter frequency is enough to switch that filter on.
TEST(EqCurve, FiltersSwitchOnAtTheirFrequency)
{
    EqSettings eq;
    eq.hpfHz = 20;
    eq.lpfHz = 3000;
    const auto curve = vaz::buildEqCurve(eq, 48000);
    EXPECT_TRUE(curve.bands[vaz::kHpfEntry].on);
    EXPECT_EQ(curve.bands[vaz::kHpfEntry].freq, 20);
    EXPECT_TRUE(curve.bands[vaz::kLpfEntry].on);
    EXPECT_EQ(curve.bands[vaz::kLpfEntry].freq, 3000);
}

TEST(EqCurve, FrequencyMultipliersAndNyquistLimit)
{
    // Worked cases: at 48 kHz LMF 600/3 = 200 and HMF 3000·3 = 9000; at 44.1 kHz HMF 7000·3 =
    // 21000 exceeds 0.45·44100 = 19845 and is clamped; at 32 kHz HF 16000 is clamped to 14400; at
    // 22.05 kHz both HF 16000 and HMF 4000·3 = 12000 land on 9922.5, while HF 1500 passes.
    const struct { double rate, lmfHz; bool div3; double hmfHz; bool mul3; double hfHz;
                   double lmfOut, hmfOut, hfOut; } cases[] = {
        { 48000, 600, true, 3000, true, 8000, 200, 9000, 8000 },
        { 44100, 2500, false, 7000, true, 16000, 2500, 0.45 * 44100, 16000 },
        { 32000, 1000, false, 7000, false, 16000, 1000, 7000, 14400 },
        { 22050, 1000, false, 6000, false, 16000, 1000, 6000, 0.45 * 22050 },
        { 22050, 1000, false, 4000, true, 1500, 1000, 0.45 * 22050, 1500 },
    };
    for (const auto& c : cases)
    {
        EqSettings eq;
        eq.lmfHz = c.lmfHz;
        eq.lmfDiv3 = c.div3;
        eq.hmfHz = c.hmfHz;
        eq.hmfMul3 = c.mul3;
        eq.hfHz = c.hfHz;
        const auto curve = vaz::buildEqCurve(eq, c.rate);
        EXPECT_DOUBLE_EQ(curve.bands[vaz::kLmfEntry].freq, c.lmfOut) << c.rate;
        EXPECT_DOUBLE_EQ(curve.bands[vaz::kHmfEntry].freq, c.hmfOut) << c.rate;
        EXPECT_DOUBLE_EQ(curve.bands[vaz::kHfEntry].freq, c.hfOut) << c.rate;
        EXPECT_DOUBLE_EQ(curve.bands[vaz::kHfCompanionEntry].freq, 0.386 * c.hfOut) << c.rate;
    }
    // 16 kHz at 32 kHz: HF at 14.4 kHz and its companion at 5558.4 Hz.
    EqSettings eq;
    eq.hfHz = 16000;
    EXPECT_NEAR(vaz::buildEqCurve(eq, 32000).bands[vaz::kHfCompanionEntry].freq, 5558.4, 1e-9);
}

TEST(EqCurve, ProportionalQNarrowsWithGain)
{
    // Cut and boost widen alike: at ±17 dB the factor is 10^(0.364·17/40) ≈ 1.428.
    for (const double gain : { -17.0, 17.0 })
        EXPECT_NEAR(vaz::proportionalQ(1.5, gain) / vaz::proportionalQ(1.5, 0), 1.43, 0.005) << gain;
    EXPECT_NEAR(vaz::proportionalQ(1.5, 0), 0.283, 5e-4);
    EXPECT_DOUBLE_EQ(vaz::proportionalQ(0.5, 8), 0.2 * std::pow(0.5, 0.86) * std::pow(10.0, 0.364 * 8 / 40));

    EqSettings eq;
    eq.lmfGainDb = -17;
    eq.lmfQ = 3;
    eq.hmfGainDb = 9;
    const auto curve = vaz::buildEqCurve(eq, 48000);
    EXPECT_DOUBLE_EQ(curve.bands[vaz::kLmfEntry].q, vaz::proportionalQ(3, -17));
    EXPECT_DOUBLE_EQ(curve.bands[vaz::kHmfEntry].q, vaz::proportionalQ(1.5, 9));
    EXPECT_EQ(curve.bands[vaz::kLmfEntry].gainDb, -17);
}

// The width a mid band's knob gives, read off the band list's curve: a bell
// reaches half its gain in dB where |1 - w²| = w/Q (w = f/f0), so at two
// frequencies f1·f2 = f0² apart by exactly f0/Q, whatever the gain.
double halfGainQ(const EqSettings& eq, int entry, double f0, double gainDb)
{
    const auto curve = vaz::buildEqCurve(eq, 48000);
    // Positive inside the bell, where the curve's magnitude exceeds half the band's gain; the
    // absolute values let one test serve cuts and boosts.
    const auto excess = [&](double f) { return std::abs(fj::analogMagnitudeDb(curve, f)) - std::abs(gainDb) / 2; };
    // Bisection in log frequency between a point inside the bell and one outside.
    const auto crossing = [&](double outside, double inside) {
        // A hundred halvings of the log interval shrink it far below double precision, so the
        // result is the crossing to rounding.
        for (int k = 0; k < 100; ++k)
        {
            const double mid = std::sqrt(outside * inside);
            (excess(mid) > 0 ? inside : outside) = mid;
        }
        return std::sqrt(outside * inside);
    };
    // The centre must reach the full gain, which holds only while every other band stays flat
    // there.
    EXPECT_NEAR(std::abs(fj::analogMagnitudeDb(curve, f0)), std::abs(gainDb), 1e-9) << entry;
    // The upper crossing minus the lower one is the bandwidth f0/Q; both are sought within a
    // factor of 20 of f0.
    return f0 / (crossing(f0 * 20, f0) - crossing(f0 / 20, f0));
}

TEST(EqCurve, MidBandWidthsAreTheWorkedProportionalQ)
{
    // Knob 1.5: Q 0.283 at 0 dB (measured at a thousandth of a dB), 1.428
    // times that at +-17 dB.
    for (const int entry : { vaz::kLmfEntry, vaz::kHmfEntry })
    {
        const double f0 = entry == vaz::kLmfEntry ? 1000 : 3000;
        const auto at = [&](double gainDb) {
            EqSettings eq;
            (entry == vaz::kLmfEntry ? eq.lmfHz : eq.hmfHz) = f0;
            (entry == vaz::kLmfEntry ? eq.lmfQ : eq.hmfQ) = 1.5;
            (entry == vaz::kLmfEntry ? eq.lmfGainDb : eq.hmfGainDb) = gainDb;
            return halfGainQ(eq, entry, f0, gainDb);
        };
        for (const double sign : { 1.0, -1.0 })
        {
            // A bell of exactly 0 dB has no half-gain points, so a thousandth of a dB stands in
            // for flat.
            const double flat = at(sign * 0.001);
            EXPECT_NEAR(flat, 0.283, 5e-4) << entry << ", sign " << sign;
            EXPECT_NEAR(at(sign * 17) / flat, 1.428, 5e-4) << entry << ", sign " << sign;
        }
    }
}

TEST(EqCurve, ShelfAndBellShapes)
{
    EqSettings eq;
    eq.lfGainDb = 6;
    eq.hfGainDb = 10;
    auto curve = vaz::buildEqCurve(eq, 48000);
    EXPECT_EQ(curve.bands[vaz::kLfEntry].type, 1);
    EXPECT_EQ(curve.bands[vaz::kHfEntry].type, 2);
    // With HF as a +10 dB shelf its companion bell carries -2.31 dB; as a bell, the companion
    // stays at 0 dB.
    EXPECT_DOUBLE_EQ(curve.bands[vaz::kHfCompanionEntry].gainDb, -2.31);

    eq.lfBell = true;
    eq.hfBell = true;
    curve = vaz::buildEqCurve(eq, 48000);
    EXPECT_EQ(curve.bands[vaz::kLfEntry].type, 0);
    EXPECT_EQ(curve.bands[vaz::kLfEntry].q, 0.75);
    EXPECT_EQ(curve.bands[vaz::kHfEntry].type, 0);
    EXPECT_EQ(curve.bands[vaz::kHfEntry].q, 0.82);
    EXPECT_EQ(curve.bands[vaz::kHfCompanionEntry].gainDb, 0.0);
}

TEST(EqCurve, EqOffSwitchesEveryEntryOff)
{
    EqSettings eq;
    eq.on = false;
    eq.hpfHz = 80;
    eq.lfGainDb = 5;
    const auto curve = vaz::buildEqCurve(eq, 48000);
    for (const auto& b : curve.bands)
        EXPECT_FALSE(b.on);
    EXPECT_EQ(curve.bands[vaz::kLfEntry].gainDb, 5);   // the values stay, so the bands glide back
}

} // namespace
