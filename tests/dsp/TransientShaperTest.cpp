#include "DynamicsSignals.h"
#include "vaz/TransientShaper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using namespace dyntest;

constexpr double kRate = 48000;

vaz::TransientSettings amounts(double attack, double sustain, int shape = vaz::kNatural)
{
    vaz::TransientSettings t;
    t.attack = attack;
    t.sustain = sustain;
    t.shape = shape;
    return t;
}

vaz::TransientSettings focus(const vaz::FocusBand& band, double attack)
{
    auto t = amounts(attack, 0);
    t.detectHpHz = band.highPassHz;
    t.detectLpHz = band.lowPassHz;
    return t;
}

struct ShaperRig
{
    static constexpr int kWholeSignal = 1 << 24;   // every signal is handed over at once
    vaz::TransientShaper shaper;

    explicit ShaperRig(const vaz::TransientSettings& t, double rate = kRate)
    {
        shaper.prepare(rate, kWholeSignal);
        shaper.set(t);
        shaper.reset();
    }

    std::vector<double> run(const std::vector<double>& in)
    {
        auto left = in, right = in;
        shaper.process(left.data(), right.data(), static_cast<int>(left.size()));
        return left;
    }
};

// Drum-like hits: decaying noise bursts every 250 ms over a quiet noise floor.
std::vector<double> hits(int n, double decayMs, double floor = 1e-4)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<double> v(static_cast<size_t>(n));
    const int period = static_cast<int>(0.25 * kRate);
    for (int i = 0; i < n; ++i)
    {
        const double t = (i % period) / kRate;
        v[static_cast<size_t>(i)] = unit(rng) * (0.5 * std::exp(-t / (0.001 * decayMs)) + floor);
    }
    return v;
}

// A kick without click, twice a second: a 55 Hz sine whose amplitude rises as
// (1 - e^(-t/2 ms))² and decays with 60 ms, peaking near -14 dBFS.
std::vector<double> softKick(int n)
{
    std::vector<double> v(static_cast<size_t>(n));
    const int period = static_cast<int>(0.5 * kRate);
    for (int i = 0; i < n; ++i)
    {
        const double t = (i % period) / kRate;
        const double rise = 1 - std::exp(-t / 0.002);
        v[static_cast<size_t>(i)] = 0.25 * rise * rise * std::exp(-t / 0.06) * std::sin(2 * fjtest::kPi * 55 * t);
    }
    return v;
}

// Gain of every sample whose input is above floor, in dB.
std::vector<double> gainsDb(const std::vector<double>& in, const std::vector<double>& out, double floor, size_t from = 0)
{
    std::vector<double> g;
    for (size_t i = from; i < in.size(); ++i)
        if (std::abs(in[i]) > floor)
            g.push_back(gainToDb(out[i] / in[i]));
    return g;
}

TEST(TransientShaper, IdlePassesBitExactly)
{
    const auto in = hits(48000, 30);
    ShaperRig idle(amounts(0, 0));
    EXPECT_EQ(idle.run(in), in);

    // Back at 0 after working: the gain glides home, then the shaper idles again.
    ShaperRig worked(amounts(1, -1));
    worked.run(in);
    worked.shaper.set(amounts(0, 0));
    worked.run(in);
    EXPECT_EQ(worked.shaper.gainDb(), 0.0);
    EXPECT_EQ(worked.run(in), in);
}

// Every envelope holds while the tone keeps reaching it, so fast and slow
// agree (no attack) and long and short agree (no sustain), for as long as the
// tone lasts, from bass notes up.
TEST(TransientShaper, SteadySineGetsNoGain)
{
    for (const double f : { 40.0, 100.0, 440.0, 1000.0, 5000.0 })
        for (const auto& t : { amounts(1, 1), amounts(-1, -1), amounts(1, -1, vaz::kSharp), amounts(-1, 1, vaz::kRound) })
        {
            ShaperRig rig(t);
            const auto in = sine(3 * 48000, f, kRate, 0.3);
            const auto out = rig.run(in);
            for (size_t i = 24000; i < in.size(); ++i)
                ASSERT_NEAR(out[i], in[i], 1e-12) << f << " Hz, sample " << i;
        }
}

struct ExtremeCase
{
    double attack, sustain;
    double lowestDb, highestDb;   // limits the gain must stay within
    double reachDb;               // the gain must get at least this far from 0
};

class ShaperExtremes : public ::testing::TestWithParam<ExtremeCase> {};

// Each measure is clamped to ±24 dB, so the two together stay within ±48 dB.
TEST_P(ShaperExtremes, GainStaysWithinTheClamps)
{
    const auto c = GetParam();
    ShaperRig rig(amounts(c.attack, c.sustain, vaz::kSharp));
    const auto in = hits(96000, 15);
    const auto g = gainsDb(in, rig.run(in), 1e-6);
    const auto [lo, hi] = std::minmax_element(g.begin(), g.end());
    EXPECT_GE(*lo, c.lowestDb - 1e-9);
    EXPECT_LE(*hi, c.highestDb + 1e-9);
    EXPECT_GE(std::max(*hi, -*lo), c.reachDb);
}

INSTANTIATE_TEST_SUITE_P(Table, ShaperExtremes,
                         ::testing::Values(ExtremeCase { 1, 0, 0, 24, 23 }, ExtremeCase { -1, 0, -24, 0, 23 },
                                           ExtremeCase { 0, 1, 0, 24, 23 }, ExtremeCase { 0, -1, -24, 0, 23 },
                                           ExtremeCase { 1, 1, 0, 48, 30 }, ExtremeCase { -1, -1, -48, 0, 30 }));

TEST(TransientShaper, HighsFocusIgnoresAKickWithoutClick)
{
    const auto in = softKick(48000);
    auto detectedPeak = [&](const vaz::FocusBand& band) {
        vaz::ShaperDetector d;
        d.design(band.highPassHz, band.lowPassHz, kRate);
        double peak = 0;
        for (double x : in)
        {
            double unused = 0;
            d.process(x, unused);
            peak = std::max(peak, std::abs(x));
        }
        return peak;
    };
    auto peakBoost = [&](const vaz::FocusBand& band) {
        ShaperRig rig(focus(band, 1));
        const auto g = gainsDb(in, rig.run(in), 1e-4);
        return *std::max_element(g.begin(), g.end());
    };
    // The highs band hears the kick more than 70 dB below the other bands ...
    EXPECT_LT(gainToDb(detectedPeak(vaz::kFocus[3]) / detectedPeak(vaz::kFocus[0])), -70);
    EXPECT_LT(gainToDb(detectedPeak(vaz::kFocus[3]) / detectedPeak(vaz::kFocus[1])), -70);
    // ... so ATTACK +100 % boosts the kick in the full and low bands, not in the highs.
    EXPECT_GT(peakBoost(vaz::kFocus[0]), 6);
    EXPECT_GT(peakBoost(vaz::kFocus[1]), 6);
    EXPECT_LT(peakBoost(vaz::kFocus[3]), 0.1);
}

TEST(TransientShaper, FocusPresetsAreTheFourDetectorBands)
{
    const double expected[4][2] = { { 20, 20000 }, { 20, 200 }, { 150, 3000 }, { 2000, 20000 } };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(vaz::kFocus[i].highPassHz, expected[i][0]);
        EXPECT_EQ(vaz::kFocus[i].lowPassHz, expected[i][1]);
    }
}

TEST(TransientShaper, HitShapesSetHowFastTheBoostArrives)
{
    // A tone that starts abruptly after silence: the boost peaks sooner the sharper the shape.
    auto in = concat(dc(4800, 0.0), sine(9600, 1000, kRate, 0.5));
    int previousPeak = -1;
    for (const int shape : { vaz::kSharp, vaz::kNatural, vaz::kRound })
    {
        ShaperRig rig(amounts(1, 0, shape));
        const auto out = rig.run(in);
        int peakAt = 0;
        double peak = 0;
        for (size_t i = 4800; i < in.size(); ++i)
            if (std::abs(in[i]) > 0.05 && out[i] / in[i] > peak)
            {
                peak = out[i] / in[i];
                peakAt = static_cast<int>(i);
            }
        EXPECT_GT(gainToDb(peak), 6) << shape;
        EXPECT_GT(peakAt, previousPeak) << shape;
        previousPeak = peakAt;
    }
}

// Magnitude of the detector: a Linkwitz-Riley high-pass and low-pass, each two
// Butterworth sections, through the bilinear frequency warping.
double detectorMagnitude(double f, double hp, double lp, double fs)
{
    auto warp = [fs](double x) { return std::tan(fjtest::kPi * std::min(x, 0.49 * fs) / fs); };
    const double w = warp(f) / warp(hp), v = warp(f) / warp(lp);
    return std::pow(w, 4) / (1 + std::pow(w, 4)) / (1 + std::pow(v, 4));
}

struct DetectorCase
{
    double fs, hp, lp, f;
};

class DetectorResponse : public ::testing::TestWithParam<DetectorCase> {};

TEST_P(DetectorResponse, IsLinkwitzRileyOnBothSides)
{
    const auto c = GetParam();
    vaz::ShaperDetector d;
    d.design(c.hp, c.lp, c.fs);
    const int n = static_cast<int>(c.fs);
    const auto in = sine(n, c.f, c.fs, 0.5);
    auto out = in;
    for (auto& x : out)
    {
        double unused = 0;
        d.process(x, unused);
    }
    const int from = n / 2, periods = static_cast<int>((n - from) * c.f / c.fs);
    const int to = from + static_cast<int>(std::floor(periods * c.fs / c.f));
    const double measured = amplitudeAt(out, from, to, c.f, c.fs) / 0.5;
    EXPECT_NEAR(gainToDb(measured), gainToDb(detectorMagnitude(c.f, c.hp, c.lp, c.fs)), 0.01);
}

INSTANTIATE_TEST_SUITE_P(Table, DetectorResponse,
                         ::testing::Values(DetectorCase { 48000, 20, 20000, 1000 },     // open band: flat
                                           DetectorCase { 48000, 150, 3000, 150 },      // -6 dB at each corner
                                           DetectorCase { 48000, 150, 3000, 3000 },
                                           DetectorCase { 48000, 2000, 20000, 500 },    // 24 dB/oct below
                                           DetectorCase { 48000, 20, 200, 800 },        // and above
                                           DetectorCase { 48000, 20, 30000, 20000 },    // low-pass at 0.49 fs
                                           DetectorCase { 32000, 20, 20000, 12000 }));  // at 32 kHz: 15680 Hz

TEST(ShaperDetector, FrequenciesAbove049FsAreDesignedAt049Fs)
{
    const auto in = fjtest::noise(8000, 3);
    auto run = [&](double hp, double lp, double fs) {
        vaz::ShaperDetector d;
        d.design(hp, lp, fs);
        auto out = in;
        for (auto& x : out)
        {
            double unused = 0;
            d.process(unused, x);
        }
        return out;
    };
    EXPECT_EQ(run(20, 30000, 48000), run(20, 0.49 * 48000, 48000));
    EXPECT_EQ(run(20, 20000, 32000), run(20, 0.49 * 32000, 32000));
    EXPECT_NE(run(20, 20000, 32000), run(20, 15000, 32000));
    // and below 5 Hz at 5 Hz
    EXPECT_EQ(run(1, 20000, 48000), run(5, 20000, 48000));
}

} // namespace
