#include "DynamicsSignals.h"
#include "StripHarness.h"
#include "vaz/Gate.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace dyntest;

constexpr double kRate = 48000;

vaz::StripSettings gateSettings(double threshDb, double hystDb, double rangeDb = 40)
{
    vaz::StripSettings s;
    s.gate.on = true;
    s.gate.threshDb = threshDb;
    s.gate.hystDb = hystDb;
    s.gate.rangeDb = rangeDb;
    return s;
}

// The gate on its own, fully switched in, run over a mono signal copied to both channels.
struct GateRig
{
    static constexpr int kWholeSignal = 1 << 24;   // every signal is handed over at once
    vaz::Gate gate;

    explicit GateRig(const vaz::StripSettings& s, double rate = kRate)
    {
        gate.prepare(rate, kWholeSignal);
        gate.set(s.gate);
        gate.reset();
    }

    // Returns the gain applied to every sample (output over input).
    std::vector<double> run(const std::vector<double>& in)
    {
        auto left = in, right = in;
        gate.process(left.data(), right.data(), static_cast<int>(left.size()));
        std::vector<double> gain(in.size());
        for (size_t i = 0; i < in.size(); ++i)
            gain[i] = left[i] / in[i];
        return gain;
    }
};

struct HysteresisCase
{
    double fromDb, toLevel, hystDb;
    bool open;
};

class GateHysteresis : public ::testing::TestWithParam<HysteresisCase> {};

// Threshold -40 dB: the gate opens above it and closes below threshold - hysteresis.
TEST_P(GateHysteresis, StateAfterTheLevelSettles)
{
    const auto c = GetParam();
    GateRig rig(gateSettings(-40, c.hystDb));
    rig.run(dc(14400, dbToGain(c.fromDb)));
    const auto gain = rig.run(dc(3 * 48000, c.toLevel));   // long enough for a 100 ms release to land
    EXPECT_EQ(rig.gate.isOpen(), c.open);
    EXPECT_NEAR(gain.back(), c.open ? 1.0 : 0.01, 1e-12);   // range 40 dB
}

INSTANTIATE_TEST_SUITE_P(
    Table, GateHysteresis,
    ::testing::Values(HysteresisCase { -30, dbToGain(-41), 3, true },     // inside the hysteresis: stays open
                      HysteresisCase { -30, dbToGain(-43.1), 3, false },  // below -43 dB: closes
                      HysteresisCase { -30, dbToGain(-40.1), 0, false },  // no hysteresis: below threshold closes
                      HysteresisCase { -30, 0.01, 0, true },              // exactly -40 dB keeps it open ...
                      HysteresisCase { -60, 0.01, 0, false },             // ... and keeps it closed
                      HysteresisCase { -60, dbToGain(-41), 3, false },    // closed stays closed below threshold
                      HysteresisCase { -60, dbToGain(-39.9), 3, true }));

struct HoldCase
{
    double threshDb, rate;
};

class GateHoldAndFall : public ::testing::TestWithParam<HoldCase> {};

// After the level drops, the envelope holds for 10 ms (480 samples at 48 kHz),
// then falls toward the new level with a 20 ms time constant; the gate closes
// on the first sample whose envelope is below the threshold.
TEST_P(GateHoldAndFall, ClosesWhereTheHeldEnvelopeCrossesTheThreshold)
{
    const auto c = GetParam();
    const double high = 0.1, low = 0.001, thresh = dbToGain(c.threshDb);
    GateRig rig(gateSettings(c.threshDb, 0), c.rate);
    rig.run(dc(4800, high));
    ASSERT_TRUE(rig.gate.isOpen());
    const auto gain = rig.run(dc(19200, low));

    // envelope after j + 1 falling steps: low + (high - low) · exp(-(j + 1) / (0.02 · fs))
    const int hold = static_cast<int>(std::lround(0.01 * c.rate));
    const int falls = static_cast<int>(std::ceil(0.02 * c.rate * std::log((high - low) / (thresh - low))));
    int firstCut = -1;
    for (size_t i = 0; i < gain.size() && firstCut < 0; ++i)
        if (gain[i] < 1.0)
            firstCut = static_cast<int>(i);
    EXPECT_EQ(firstCut, hold + falls - 1);
}

INSTANTIATE_TEST_SUITE_P(Thresholds, GateHoldAndFall,
                         ::testing::Values(HoldCase { -20.5, 48000 }, HoldCase { -26, 48000 },
                                           HoldCase { -26, 44100 }, HoldCase { -26, 96000 }));

struct TimingCase
{
    bool fast;
    double releaseMs;
    double attackTau, releaseTau;   // samples
};

class GateTiming : public ::testing::TestWithParam<TimingCase> {};

// The gain glides in dB: opening as -range · e^(-t/ta), closing as -range · (1 - e^(-t/tr)).
TEST_P(GateTiming, AttackAndReleaseAreOnePolesInDecibels)
{
    const auto c = GetParam();
    auto s = gateSettings(-40, 0);
    s.gate.fast = c.fast;
    s.gate.releaseMs = c.releaseMs;
    GateRig rig(s);   // starts closed at -40 dB
    const double loud = 0.1, quiet = dbToGain(-70);

    const auto opening = rig.run(dc(2000, loud));
    for (const double t : { 0.5, 1.0, 2.0, 4.0 })
    {
        const int k = static_cast<int>(t * c.attackTau);
        EXPECT_NEAR(gainToDb(opening[static_cast<size_t>(k) - 1]), -40 * std::exp(-k / c.attackTau), 1e-6) << t;
    }

    const auto closing = rig.run(dc(200000, quiet));
    size_t first = 0;
    while (closing[first] == 1.0)
        ++first;
    for (const double t : { 0.5, 1.0, 2.0 })
    {
        const int k = static_cast<int>(t * c.releaseTau);
        EXPECT_NEAR(gainToDb(closing[first + static_cast<size_t>(k) - 1]), -40 * (1 - std::exp(-k / c.releaseTau)), 1e-6)
            << t;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, GateTiming,
                         ::testing::Values(TimingCase { false, 100, 0.00075 * kRate, 0.1 * kRate },
                                           TimingCase { true, 100, 0.00012 * kRate, 0.1 * kRate },
                                           TimingCase { false, 1000, 0.00075 * kRate, 1.0 * kRate }));

TEST(Gate, FloorIsExactlyMinusRange)
{
    for (const double range : { 60.0, 40.0, 0.0 })
    {
        GateRig rig(gateSettings(-40, 3, range));
        rig.run(dc(4800, 0.1));   // open first, then let it close and settle
        const auto quiet = dc(96000, dbToGain(-70));
        const auto gain = rig.run(quiet);
        EXPECT_NEAR(gain.back(), dbToGain(-range), 1e-15) << range;
        if (range == 0)
            for (const double g : gain)
                ASSERT_EQ(g, 1.0);   // an inaudible gate leaves the signal bit-exact
    }
}

// Through the strip, with the gate switched at a block boundary of a steady
// DC level; returns the strip's gain from the switch on (latency removed).
std::vector<double> gainAcrossSwitch(const vaz::StripSettings& before, const vaz::StripSettings& after, double level)
{
    StripHarness h(kRate, 480, before);
    const size_t change = 24000, total = 48000;
    std::vector<double> left(total, level), right = left;
    for (size_t start = 0; start < total; start += 480)
    {
        h.strip.set(start < change ? before : after);
        h.strip.process(left.data() + start, right.data() + start, 480);
    }
    std::vector<double> gain;
    for (size_t i = change + static_cast<size_t>(h.strip.latency()); i < total; ++i)
        gain.push_back(left[i] / level);
    return gain;
}

TEST(Gate, SwitchedOnWhilePlayingComesInClosedAndOpensAtOnce)
{
    for (const bool fast : { false, true })
    {
        vaz::StripSettings off;
        off.gate.threshDb = -40;
        off.gate.fast = fast;
        auto on = off;
        on.gate.on = true;
        const auto gain = gainAcrossSwitch(off, on, 0.25);

        // The 5 ms blend rises while the gate opens from -40 dB with its attack.
        const double tau = (fast ? 0.00012 : 0.00075) * kRate;
        double deepest = 1;
        for (int k = 0; k < 480; ++k)
        {
            const double blend = std::min(1.0, (k + 1) / 240.0);
            double gateDb = -40 * std::exp(-(k + 1) / tau);
            if (std::abs(gateDb) < 1e-6)
                gateDb = 0;   // the glide lands on its target
            const double gateGain = dbToGain(gateDb);
            ASSERT_NEAR(gain[static_cast<size_t>(k)], 1 + blend * (gateGain - 1), 1e-12) << k;
            deepest = std::min(deepest, gain[static_cast<size_t>(k)]);
        }
        // Never more than a shallow dip, and open within about a millisecond.
        EXPECT_GT(gainToDb(deepest), fast ? -0.25 : -1.5);
        EXPECT_GT(gainToDb(gain[48]), fast ? -0.01 : -1.5);
        EXPECT_NEAR(gain[240], 1.0, fast ? 1e-12 : 0.01);
    }
}

TEST(Gate, SwitchedOffWhileClosedFadesBackInOver5ms)
{
    auto on = gateSettings(-40, 3);
    auto off = on;
    off.gate.on = false;
    const auto gain = gainAcrossSwitch(on, off, dbToGain(-70));
    for (int k = 0; k < 240; ++k)
        ASSERT_NEAR(gain[static_cast<size_t>(k)], 1 - (1 - (k + 1) / 240.0) * (1 - 0.01), 1e-12) << k;
    for (size_t k = 240; k < gain.size(); ++k)
        ASSERT_EQ(gain[k], 1.0) << k;
}

TEST(Gate, MeterShowsTheDeepestGainAndNothingWhenOff)
{
    auto s = gateSettings(-40, 3, 30);
    StripHarness h(kRate, 512, s);
    std::vector<double> left(48000, dbToGain(-70)), right = left;
    h.run(left, right, s);
    h.strip.feed.gateGainDb.exchange(0);
    h.run(left, right, s);
    EXPECT_FLOAT_EQ(h.strip.feed.gateGainDb.exchange(0), -30.0f);

    s.gate.on = false;
    h.run(left, right, s);                  // fades out within the first block
    h.strip.feed.gateGainDb.exchange(0);
    h.run(left, right, s);
    EXPECT_EQ(h.strip.feed.gateGainDb.load(), 0.0f);
}

} // namespace
