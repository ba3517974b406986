// Band design against the analog prototypes of AnalogPrototypes.h.

#include "AnalogPrototypes.h"
#include "TestSignals.h"

#include "fj/Design.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

using namespace fjtest;
using fj::Band;
using fj::design;

namespace {

// Limits a band's frequency to 1 Hz up to 0.49 fs, the range the design tests treat as the clamped
// corner; for example, 30 kHz at 48 kHz becomes 23520 Hz.
double clampedFreq(const Band& b, double fs) { return std::min(std::max(b.freq, 1.0), 0.49 * fs); }

// Evaluates the prototype relative to the clamped corner, so a band given out of range is compared
// with the curve its design actually aims at.
double analogDb(const Band& b, double f, double fs) { return toDb(analogMag2(b, f / clampedFreq(b, fs))); }

// Converts Hz to radians per sample, w = 2 pi f / fs, so Nyquist maps to pi and DC to 0.
double digitalMag2(const fj::Sections& s, double f, double fs) { return cascadeMag2(s, 2.0 * kPi * f / fs); }

void expectSameMag2(double digital, double analog, const std::string& where)
{
    // A prototype below 1e-20 in power (a pass filter's stopband, or exactly 0 at DC for a
    // high-pass) has no useful dB value, so the digital value only has to be just as small.
    if (analog < 1e-20) {
        EXPECT_LT(digital, 1e-20) << where;
    } else {
        // Elsewhere the two must agree to within 1e-7 dB.
        EXPECT_NEAR(toDb(digital), toDb(analog), 1e-7) << where;
    }
}

struct DesignCase {
    std::string name;
    Band band;
    double fs;
};

std::vector<DesignCase> designCases()
{
    using fj::kBell;
    using fj::kHighPass;
    using fj::kHighShelf;
    using fj::kLowPass;
    using fj::kLowShelf;
    // Bells and shelves at both gain signs, at Q limits, near Nyquist, at low frequencies and at
    // both sample rates.
    std::vector<DesignCase> cases = {
        {"bell +12 1k", makeBand(kBell, 1000, 12, 1), 48000},
        {"bell -12 1k", makeBand(kBell, 1000, -12, 1), 48000},
        {"bell +9 q 0.1", makeBand(kBell, 1000, 9, 0.1), 48000},
        {"bell -9 q 40", makeBand(kBell, 1000, -9, 40), 48000},
        {"bell +17 7k q 0.283", makeBand(kBell, 7000, 17, 0.283), 44100},
        {"bell +12 near nyquist", makeBand(kBell, 0.49 * 48000, 12, 2), 48000},
        {"bell -6 20 Hz", makeBand(kBell, 20, -6, 0.7), 48000},
        {"low shelf +12 200", makeBand(kLowShelf, 200, 12, 0.707), 48000},
        {"low shelf -12 200", makeBand(kLowShelf, 200, -12, 0.707), 48000},
        {"low shelf +15 8k (match at f0)", makeBand(kLowShelf, 8000, 15, 1), 48000},
        {"low shelf -17 30 q 0.528", makeBand(kLowShelf, 30, -17, 0.528), 44100},
        {"high shelf +12 3k", makeBand(kHighShelf, 3000, 12, 0.707), 48000},
        {"high shelf -12 3k", makeBand(kHighShelf, 3000, -12, 0.707), 48000},
        {"high shelf +6 19k", makeBand(kHighShelf, 19000, 6, 0.513), 44100},
        {"high shelf -17 16k q 2", makeBand(kHighShelf, 16000, -17, 2), 48000},
    };
    // Each slope is tried at 20 Hz, 1 kHz and 23520 Hz (0.49 of 48 kHz) as both a high-pass and a
    // low-pass. The two share a name, so the test adds " HP" to tell them apart. Slope 60 is above
    // 53, so it gives order 8.
    for (int slope : {6, 12, 18, 24, 30, 36, 48, 60}) {
        for (double f : {20.0, 1000.0, 0.49 * 48000}) {
            const std::string name = "pass slope " + std::to_string(slope) + " at " + std::to_string(f);
            cases.push_back({name, makeBand(kHighPass, f, 0, 1, slope), 48000});
            cases.push_back({name, makeBand(kLowPass, f, 0, 1, slope), 48000});
        }
    }
    return cases;
}

} // namespace

// Digital magnitude equals the analog prototype at DC, Nyquist and the matching
// frequency (high-pass cascades: DC and Nyquist).
TEST(Design, MatchesAnalogPrototypeAtDcNyquistAndMatchingFrequency)
{
    for (const DesignCase& c : designCases()) {
        const Band& b = c.band;
        const fj::Sections s = design(b, c.fs);
        const double f0 = clampedFreq(b, c.fs);
        const double nyquist = 0.5 * c.fs;
        const std::string where = c.name + (b.type == fj::kHighPass ? " HP" : "");

        // Shelves are matched above f0 by rho = 10^(|g|/80), the square root of A. For +12 dB at
        // 200 Hz, rho is about 1.413, so the match point is about 282.5 Hz.
        double match = f0;
        if (b.type == fj::kLowShelf || b.type == fj::kHighShelf) {
            const double rho = std::pow(10.0, std::fabs(b.gainDb) / 80.0);
            // The shifted point is used only while it stays below fs/4. For +15 dB at 8 kHz, rho
            // is about 1.540, which puts it at about 12320 Hz, above 12000 Hz, so that case
            // matches at f0.
            if (c.fs / 4.0 > f0 * rho)
                match = f0 * rho;
        }

        expectSameMag2(digitalMag2(s, 0.0, c.fs), analogMag2(b, 0.0), where + " at DC");
        // At Nyquist the digital value must equal the prototype at the finite omega = (fs/2) / f0,
        // not its value at infinity.
        expectSameMag2(digitalMag2(s, nyquist, c.fs), analogMag2(b, nyquist / f0), where + " at Nyquist");
        if (b.type != fj::kHighPass)
            expectSameMag2(digitalMag2(s, match, c.fs), analogMag2(b, match / f0), where + " at match point");
    }
}

// Each Butterworth section on its own: second-order sections carry the prototype
// section's value at Nyquist (low-pass also Q^2 at f0), the first-order one 1/2 at f0.
TEST(Design, ButterworthSectionsMatchTheirPrototypeSections)
{
    const double fs = 48000;
    for (int type : {fj::kHighPass, fj::kLowPass}) {
        for (int slope : {6, 12, 18, 24, 30, 36, 42, 48, 60}) {
            for (double f0 : {20.0, 1000.0, 15000.0}) {
                const fj::Sections s = design(makeBand(type, f0, 0, 1, slope), fs);
                const int order = passOrder(slope);
                const double omegaNyq = 0.5 * fs / f0;
                const cd jNyq(0.0, omegaNyq);
                const cd j1(0.0, 1.0);
                const std::string where = "type " + std::to_string(type) + " slope " + std::to_string(slope)
                                        + " f0 " + std::to_string(f0);
                int k = 0;
                for (; k < order / 2; ++k) {
                    // This gives the Butterworth pole Q of pair k for order N. For N = 2, k = 0
                    // gives 1 / (2 sin(pi/4)), about 0.707. For N = 3, k = 0 gives 1 / (2 * 0.5) =
                    // 1, and a first-order section follows.
                    const double q = 1.0 / (2.0 * std::sin((2 * k + 1) * kPi / (2.0 * order)));
                    auto proto = [&](cd x) {
                        const cd den = x * x + x / q + 1.0;
                        return type == fj::kHighPass ? x * x / den : 1.0 / den;
                    };
                    // Second-order sections come first, in pole-pair order, so section k holds
                    // pair k.
                    const fj::Section& sec = s.section[static_cast<size_t>(k)];
                    expectSameMag2(sectionMag2(sec, kPi), std::norm(proto(jNyq)), where + " section Nyquist");
                    expectSameMag2(sectionMag2(sec, 0.0), std::norm(proto(cd(0.0, 0.0))), where + " section DC");
                    // At omega = 1 the low-pass section is 1 / (j/q), with power q^2. Matching it
                    // digitally at f0 means the corner lands exactly on f0.
                    if (type == fj::kLowPass)
                        expectSameMag2(sectionMag2(sec, 2 * kPi * f0 / fs), q * q, where + " section f0");
                }
                // An odd order leaves one real pole, which is checked as the last section.
                if (order % 2 == 1) {
                    auto proto = [&](cd x) { return type == fj::kHighPass ? x / (x + 1.0) : 1.0 / (x + 1.0); };
                    const fj::Section& sec = s.section[static_cast<size_t>(k)];
                    EXPECT_EQ(sec.b2, 0.0);
                    // A first-order section must have both second-order coefficients exactly zero.
                    EXPECT_EQ(sec.a2, 0.0);
                    expectSameMag2(sectionMag2(sec, kPi), std::norm(proto(jNyq)), where + " first order Nyquist");
                    // At f0 the first-order prototype is 1 / (1 + j), with power 1/2.
                    expectSameMag2(sectionMag2(sec, 2 * kPi * f0 / fs), std::norm(proto(j1)), where + " first order f0");
                    ++k;
                }
                // The count must be floor(N/2) plus one for an odd N. For example, slope 42 gives
                // N = 7 and 4 sections.
                EXPECT_EQ(s.count, k) << where;
            }
        }
    }
}

TEST(Design, CutIsExactReciprocalOfBoost)
{
    struct Pair { int type; double freq; double gain; double q; double fs; };
    const Pair pairs[] = {
        {fj::kBell, 1000, 12, 1, 48000},        {fj::kBell, 15000, 17, 0.283, 44100},
        {fj::kLowShelf, 100, 17, 0.528, 48000}, {fj::kLowShelf, 9000, 8, 1.5, 48000},
        {fj::kHighShelf, 8000, 17, 0.513, 44100}, {fj::kHighShelf, 200, 3, 0.3, 48000},
    };
    for (const Pair& p : pairs) {
        const fj::Sections boost = design(makeBand(p.type, p.freq, p.gain, p.q), p.fs);
        const fj::Sections cut = design(makeBand(p.type, p.freq, -p.gain, p.q), p.fs);
        // Each of these gain designs must be a single section, so the product below compares one
        // biquad with one biquad.
        ASSERT_EQ(boost.count, 1);
        ASSERT_EQ(cut.count, 1);
        double peakDb = 0.0;
        // Checks 201 evenly spaced points from DC to Nyquist.
        for (int i = 0; i <= 200; ++i) {
            const double w = kPi * i / 200.0;
            const double product = cascadeMag2(boost, w) * cascadeMag2(cut, w);
            // At every point the product of the two powers must be 1 to within 1e-9.
            EXPECT_NEAR(product, 1.0, 1e-9) << "type " << p.type << " at w " << w;
            peakDb = std::max(peakDb, std::fabs(toDb(cascadeMag2(boost, w))));
        }
        // Two identity sections would also give a product of 1, so the boost must reach at least
        // 40 % of its gain in dB somewhere.
        EXPECT_GT(peakDb, 0.4 * p.gain) << "the boost really boosts, type " << p.type;
    }
}

// Out-of-range frequency and Q give the same coefficients as the clamped values,
// which in turn differ from a design just inside the range.
TEST(Design, ClampsFrequencyAndQ)
{
    // Each case has the band as given, the band already at its limit, and a band just inside the
    // limit.
    struct Clamp { const char* name; Band given; Band clamped; Band inside; double fs; };
    const Clamp clamps[] = {
        {"30 kHz at 48 kHz", makeBand(fj::kBell, 30000, 6, 1), makeBand(fj::kBell, 0.49 * 48000, 6, 1),
         makeBand(fj::kBell, 0.48 * 48000, 6, 1), 48000},
        {"0.5 Hz", makeBand(fj::kLowShelf, 0.5, 6, 1), makeBand(fj::kLowShelf, 1.0, 6, 1),
         makeBand(fj::kLowShelf, 1.5, 6, 1), 48000},
        {"low-pass 30 kHz", makeBand(fj::kLowPass, 30000, 0, 1, 24), makeBand(fj::kLowPass, 0.49 * 48000, 0, 1, 24),
         makeBand(fj::kLowPass, 0.48 * 48000, 0, 1, 24), 48000},
        {"shelf q 5", makeBand(fj::kHighShelf, 2000, 6, 5), makeBand(fj::kHighShelf, 2000, 6, 2),
         makeBand(fj::kHighShelf, 2000, 6, 1.9), 48000},
        {"bell q 0.05", makeBand(fj::kBell, 2000, 6, 0.05), makeBand(fj::kBell, 2000, 6, 0.1),
         makeBand(fj::kBell, 2000, 6, 0.11), 48000},
        {"bell q 100", makeBand(fj::kBell, 2000, 6, 100), makeBand(fj::kBell, 2000, 6, 40),
         makeBand(fj::kBell, 2000, 6, 39), 48000},
    };
    // Compares the coefficients of the first count sections with ==, so the two designs must be
    // bit-identical.
    auto same = [](const fj::Sections& a, const fj::Sections& b) {
        if (a.count != b.count)
            return false;
        for (int i = 0; i < a.count; ++i) {
            const fj::Section &x = a.section[static_cast<size_t>(i)], &y = b.section[static_cast<size_t>(i)];
            if (x.b0 != y.b0 || x.b1 != y.b1 || x.b2 != y.b2 || x.a1 != y.a1 || x.a2 != y.a2)
                return false;
        }
        return true;
    };
    for (const Clamp& c : clamps) {
        const fj::Sections given = design(c.given, c.fs);
        EXPECT_TRUE(same(given, design(c.clamped, c.fs))) << c.name;
        // The band just inside must differ. Without this, matching the clamped band could come
        // from a design that ignores the parameter.
        EXPECT_FALSE(same(given, design(c.inside, c.fs))) << c.name;
        EXPECT_GT(given.count, 0) << c.name;
    }
}

TEST(Design, SectionCount)
{
    struct Count { Band band; int count; };
    // Zero gain gives no sections for any gain type, while 0.1 dB already gives one. Type 7 gives
    // none. For pass filters the count is ceil(order / 2), with order = slope / 6 capped at 8. So
    // 6 and 12 give 1, 18 gives 2, 30 gives 3, and 60 and 96 give 4.
    const Count counts[] = {
        {makeBand(fj::kBell, 1000, 0, 1), 0},        {makeBand(fj::kLowShelf, 1000, 0, 1), 0},
        {makeBand(fj::kHighShelf, 1000, 0, 1), 0},   {makeBand(fj::kBell, 1000, 0.1, 1), 1},
        {makeBand(7, 1000, 6, 1), 0},
        {makeBand(fj::kHighPass, 100, 0, 1, 6), 1},  {makeBand(fj::kHighPass, 100, 0, 1, 12), 1},
        {makeBand(fj::kHighPass, 100, 0, 1, 18), 2}, {makeBand(fj::kLowPass, 100, 0, 1, 24), 2},
        {makeBand(fj::kLowPass, 100, 0, 1, 30), 3},  {makeBand(fj::kLowPass, 100, 0, 1, 36), 3},
        {makeBand(fj::kHighPass, 100, 0, 1, 42), 4}, {makeBand(fj::kHighPass, 100, 0, 1, 48), 4},
        {makeBand(fj::kLowPass, 100, 0, 1, 60), 4},  {makeBand(fj::kLowPass, 100, 0, 1, 96), 4},
    };
    for (const Count& c : counts) {
        const fj::Sections s = design(c.band, 48000);
        EXPECT_EQ(s.count, c.count) << "type " << c.band.type << " slope " << c.band.slope << " gain " << c.band.gainDb;
        // Sections past the count must still hold b0 = 1 and a1 = 0, so running the whole array
        // leaves the signal unchanged there.
        for (int i = s.count; i < fj::kMaxSections; ++i) {   // unused sections stay the identity
            EXPECT_EQ(s.section[static_cast<size_t>(i)].b0, 1.0);
            EXPECT_EQ(s.section[static_cast<size_t>(i)].a1, 0.0);
        }
    }
}

TEST(Design, MagnitudeHelperEvaluatesTheCascade)
{
    const double fs = 44100;
    const fj::Sections s = design(makeBand(fj::kHighPass, 350, 0, 1, 18), fs);
    for (double f : {20.0, 350.0, 1000.0, 20000.0})
        EXPECT_NEAR(fj::magnitudeDb(s, f, fs), toDb(digitalMag2(s, f, fs)), 1e-9) << f;
    // An empty Sections must read exactly 0 dB.
    EXPECT_EQ(fj::magnitudeDb(fj::Sections{}, 1000.0, fs), 0.0);
    // A high-pass has zero power at DC, and the helper must report exactly -300 dB for it.
    EXPECT_EQ(fj::magnitudeDb(s, 0.0, fs), -300.0);
}

// The strip's bands stay close to their analog prototypes from 20 Hz to 0.45 fs.
// The bounds sit just above what the matched designs reach: the pass filters and
// low shelves are within hundredths of a dB, the largest error is the 12 kHz
// low-pass and the widest high bells between the band and Nyquist.
TEST(Design, StripBandsStayCloseToAnalogUpTo045Fs)
{
    struct Group { const char* name; std::vector<Band> bands; double bound; };
    for (double fs : {44100.0, 48000.0}) {
        // The upper limit is 19845 Hz at 44.1 kHz and 21600 Hz at 48 kHz.
        const double limit = 0.45 * fs;
        // Each bound is the largest allowed deviation in dB over every band of its group.
        std::vector<Group> groups = {
            {"HPF 18 dB/oct 20/100/350", {}, 0.01},
            {"LPF 12 dB/oct 3k/12k", {}, 1.2},
            {"low shelf +-17 30/100/450 q 0.528", {}, 0.01},
            {"high shelf +-17 1.5k/8k/16k q 0.513", {}, 0.7},
            {"bell +-17 200..7k q 0.283..0.6", {}, 0.9},
        };
        for (double f : {20.0, 100.0, 350.0})
            groups[0].bands.push_back(makeBand(fj::kHighPass, f, 0, 1, 18));
        for (double f : {3000.0, 12000.0})
            groups[1].bands.push_back(makeBand(fj::kLowPass, f, 0, 1, 12));
        // Each shelf and bell setting is tried at +17 and -17 dB. The bell group crosses 7
        // frequencies with 4 Q values, giving 56 bells.
        for (double g : {17.0, -17.0}) {
            for (double f : {30.0, 100.0, 450.0})
                groups[2].bands.push_back(makeBand(fj::kLowShelf, f, g, 0.528));
            for (double f : {1500.0, 8000.0, 16000.0})
                groups[3].bands.push_back(makeBand(fj::kHighShelf, std::min(f, limit), g, 0.513));
            for (double f : {200.0, 500.0, 1000.0, 2000.0, 3500.0, 5000.0, 7000.0})
                for (double q : {0.283, 0.4, 0.5, 0.6})
                    groups[4].bands.push_back(makeBand(fj::kBell, f, g, q));
        }
        for (const Group& g : groups) {
            double worst = 0.0, worstF = 0.0;
            for (const Band& b : g.bands) {
                const fj::Sections s = design(b, fs);
                for (int i = 0; i <= 2000; ++i) {
                    // Uses 2001 log-spaced points from 20 Hz to the limit. The middle point is
                    // their geometric mean, about 657 Hz at 48 kHz.
                    const double f = 20.0 * std::pow(limit / 20.0, i / 2000.0);
                    // Measures the deviation against the prototype at the clamped corner, in dB.
                    const double dev = std::fabs(toDb(digitalMag2(s, f, fs)) - analogDb(b, f, fs));
                    if (dev > worst) {
                        worst = dev;
                        worstF = f;
                    }
                }
            }
            // Prints the worst deviation and its frequency for every group, whether or not it
            // passes.
            std::printf("[ deviation ] fs %.0f  %-38s worst %.4f dB at %.0f Hz\n", fs, g.name, worst, worstF);
            EXPECT_LT(worst, g.bound) << g.name << " at " << fs;
        }
    }
}
