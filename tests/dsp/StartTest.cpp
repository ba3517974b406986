// How the strip starts: after prepare(), after reset() and when silence has put
// it to sleep, the first block sounds as its own snapshot asks, from the first
// output sample, whatever the strip did before.
#include "StripHarness.h"
#include "vaz/Decibels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

constexpr double kRate = 48000;
constexpr int kBlock = 512;

using vaz::dbToGain;

enum class Way { prepare, reset, wake };
const char* nameOf(Way way) { return way == Way::prepare ? "prepare" : way == Way::reset ? "reset" : "wake"; }

// A strip that has run a while at `previous` and is then started the given
// way; the first block it processes after that is the caller's.
struct Restarted
{
    StripHarness h;

    Restarted(const vaz::StripSettings& previous, Way way) : h(kRate, kBlock, previous)
    {
        auto l = noise(20000, 41, 0.6), r = noise(20000, 42, 0.3);
        h.run(l, r, previous);
        if (way == Way::prepare)
            h.strip.prepare(kRate, kBlock);
        else if (way == Way::reset)
            h.strip.reset();
        else
        {
            std::vector<double> zl(static_cast<size_t>(1.5 * kRate), 0.0), zr = zl;
            h.run(zl, zr, previous);
            EXPECT_TRUE(h.strip.isAsleep());
        }
    }
};

// Settings far from the factory's and from each case's own: every ramp, blend
// and smoother has somewhere else to come from.
vaz::StripSettings elsewhere()
{
    vaz::StripSettings s;
    s.inputDb = -11;
    s.outputDb = 7;
    s.polarity = true;
    s.console = true;
    s.driveDb = 2;
    s.eq.hpfHz = 150;
    s.eq.lmfGainDb = 10;
    s.gate.on = true;
    s.gate.rangeDb = 12;
    s.gate.threshDb = -70;
    s.comp.on = true;
    s.comp.threshDb = -35;
    s.comp.mix = 0.3;
    s.comp.makeup = true;
    s.comp.feedForward = true;
    s.dynBeforeEq = true;
    s.delta = true;
    return s;
}

struct StartCase
{
    const char* name;
    vaz::StripSettings settings;
    double amplitude;   // of the noise fed in
    double gain;        // the output is the input delayed and multiplied by it
};

vaz::StripSettings bypassedHeavy()
{
    vaz::StripSettings s;
    s.bypass = true;
    s.inputDb = 6;
    s.console = true;
    s.driveDb = 30;
    s.polarity = true;
    s.eq.lfGainDb = 9;
    s.gate.on = true;
    s.comp.on = true;
    s.comp.threshDb = -30;
    s.transient.attack = 0.5;
    return s;
}

vaz::StripSettings gateAtRange(double rangeDb)
{
    vaz::StripSettings s;
    s.gate.on = true;
    s.gate.threshDb = -40;
    s.gate.hystDb = 3;
    s.gate.rangeDb = rangeDb;
    return s;
}

vaz::StripSettings compressor(double threshDb, double ratio, double mix, bool feedForward)
{
    vaz::StripSettings s;
    s.comp.on = true;
    s.comp.threshDb = threshDb;
    s.comp.ratio = ratio;
    s.comp.mix = mix;
    s.comp.makeup = true;
    s.comp.feedForward = feedForward;
    return s;
}

vaz::StripSettings delta()
{
    vaz::StripSettings s;
    s.delta = true;
    return s;
}

vaz::StripSettings gains(double inputDb, double outputDb)
{
    vaz::StripSettings s;
    s.inputDb = inputDb;
    s.outputDb = outputDb;
    return s;
}

// Figures from the settings alone: a closed gate sits at -range; makeup is 60 %
// of the reduction a -8 dBFS level gets, here -0.6·(12·(1/4 - 1)) = +5.4 dB at
// threshold -20 dB and ratio 4, on a signal far below the knee; MIX 0 is the
// dry signal whatever the compressor does.
const StartCase kCases[] = {
    { "bypass over heavy processing", bypassedHeavy(), 0.5, 1.0 },
    { "delta of a neutral strip", delta(), 0.5, 0.0 },
    { "gate closed at a 60 dB range", gateAtRange(60), 0.005, dbToGain(-60) },
    { "gate closed at a 0 dB range", gateAtRange(0), 0.005, 1.0 },
    { "compressor MIX 0, feedback", compressor(-30, 10, 0.0, false), 0.5, 1.0 },
    { "compressor MIX 0, feed-forward", compressor(-30, 10, 0.0, true), 0.5, 1.0 },
    { "compressor makeup below the knee", compressor(-20, 4, 1.0, false), 0.005, dbToGain(5.4) },
    { "input and output gains", gains(6, -9), 0.25, dbToGain(-3) },
};

class FirstBlock : public ::testing::TestWithParam<Way> {};

TEST_P(FirstBlock, SoundsAsItsSettingsAskFromTheFirstSample)
{
    const Way way = GetParam();
    for (const auto& c : kCases)
        for (const auto& previous : { vaz::StripSettings {}, elsewhere() })
        {
            Restarted strip(previous, way);
            const auto inL = noise(6000, 43, c.amplitude), inR = noise(6000, 44, c.amplitude);
            auto left = inL, right = inR;
            strip.h.run(left, right, c.settings);

            const auto lat = static_cast<size_t>(strip.h.strip.latency());
            const std::string what = std::string(c.name) + ", after " + nameOf(way);
            for (size_t i = 0; i < lat; ++i)
            {
                ASSERT_EQ(left[i], 0.0) << what << ", sample " << i;
                ASSERT_EQ(right[i], 0.0) << what << ", sample " << i;
            }
            for (size_t i = lat; i < left.size(); ++i)
            {
                const double wantL = c.gain * inL[i - lat], wantR = c.gain * inR[i - lat];
                if (c.gain == 0.0 || c.gain == 1.0)
                {
                    ASSERT_EQ(left[i], wantL) << what << ", output sample " << i - lat;
                    ASSERT_EQ(right[i], wantR) << what << ", output sample " << i - lat;
                }
                else
                {
                    ASSERT_NEAR(left[i], wantL, 1e-12 * std::abs(wantL)) << what << ", output sample " << i - lat;
                    ASSERT_NEAR(right[i], wantR, 1e-12 * std::abs(wantR)) << what << ", output sample " << i - lat;
                }
            }
        }
}

// Whatever snapshot the strip held before, a start at a given one sounds the
// same, sample for sample: nothing of the previous settings survives a start,
// be it the gate's floor, the compressor's makeup and mix, the console's
// drive, the stage order, the EQ curve or any blend.
TEST_P(FirstBlock, NothingOfThePreviousSettingsSurvives)
{
    const Way way = GetParam();
    vaz::StripSettings target;
    target.inputDb = 4;
    target.outputDb = -3;
    target.mono = true;
    target.console = true;
    target.driveDb = 30;
    target.eq.lpfHz = 5000;
    target.eq.hmfGainDb = 8;
    target.eq.lfBell = true;
    target.gate.on = true;
    target.gate.rangeDb = 60;
    target.gate.threshDb = -30;
    target.comp.on = true;
    target.comp.threshDb = -25;
    target.comp.mix = 0.6;
    target.comp.makeup = true;
    target.comp.autoRelease = true;
    target.transient.attack = 0.5;
    target.scInt = true;

    const auto inL = noise(24000, 45, 0.7), inR = noise(24000, 46, 0.4);
    std::vector<double> reference, referenceR;
    for (const auto& previous : { target, vaz::StripSettings {}, elsewhere() })
    {
        Restarted strip(previous, way);
        auto left = inL, right = inR;
        strip.h.run(left, right, target);
        if (reference.empty())
        {
            reference = left;
            referenceR = right;
            continue;
        }
        for (size_t i = 0; i < left.size(); ++i)
        {
            ASSERT_EQ(left[i], reference[i]) << nameOf(way) << ", sample " << i;
            ASSERT_EQ(right[i], referenceR[i]) << nameOf(way) << ", sample " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AfterEachStart, FirstBlock, ::testing::Values(Way::prepare, Way::reset, Way::wake),
                         [](const auto& info) { return std::string(nameOf(info.param)); });

} // namespace
