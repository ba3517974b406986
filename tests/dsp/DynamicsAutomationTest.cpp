// Every dynamics parameter jumping between its extremes while a sine plays.
//
// The measure: the left and right inputs are a sine and a cosine of the same
// amplitude, and every dynamics stage applies one gain to both channels, so
// g = sqrt(outL² + outR²) / amplitude is the strip's gain at every sample, and
// a click is a step in g. What a parameter sets in motion bounds how far g may
// move in one sample:
//   - a linear ramp or smoother with per-sample coefficient k (switch blends,
//     order fade, makeup, mix) moves g by at most k · (gmax - gmin);
//   - a one-pole in dB with coefficient k (gate gain, shaper gain, compressor
//     envelope) moves by at most k · D dB, D being the farthest its target can
//     be from it (the gate's range, the shaper's clamps, the compressor's
//     largest reduction for this input); the feedback loop speeds the
//     compressor's envelope by up to sqrt(ratio), so k is scaled by that.
// The largest measured step must stay within 1.25 times the sum of the bounds.
#include "DynamicsSignals.h"
#include "StripHarness.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace dyntest;

constexpr double kRate = 48000;
constexpr int kBlock = 64;

double perSample(double seconds) { return 1.0 - std::exp(-1.0 / (seconds * kRate)); }

const double kRamp = 1.0 / 240;                        // 5 ms switch ramps and the order fade
const double kGateAttack = perSample(0.00075);
const double kGateFastAttack = perSample(0.00012);
const double kShaperNatural = perSample(0.0003);
const double kShaperSharp = perSample(0.0001);
const double kCompEnvelope = perSample(0.085);         // the fastest compressor envelope
const double kCompLoop4 = 2 * kCompEnvelope;           // ... in feedback at ratio 4
const double kCompLoop100 = 10 * kCompEnvelope;        // ... and at ratio 100
const double kParamSmooth = perSample(0.02);           // makeup and mix

using Setter = void (*)(vaz::StripSettings&, bool high);

struct AutomationCase
{
    const char* id;
    Setter set;
    double kLinear, kDb, reachDb;
    Setter base = nullptr;   // adjusts the common setting so the parameter matters
};

// The compressor below: ratio 4, threshold -30 dB, a -12 dBFS input.
constexpr double kCompReach = 13.5;          // (-12 + 30) · 3/4
constexpr double kCompReachRatio100 = 17.82; // (-12 + 30) · 99/100
constexpr double kCompReachThresh50 = 28.5;  // (-12 + 50) · 3/4
constexpr double kShaperReach = 48;

void closedGate(vaz::StripSettings& s, bool) { s.gate.threshDb = 0; }

const AutomationCase kCases[] = {
    { "gate_on", [](vaz::StripSettings& s, bool h) { s.gate.on = h; }, kRamp, kGateAttack, 40 },
    { "gate_thresh", [](vaz::StripSettings& s, bool h) { s.gate.threshDb = h ? 0 : -60; }, 0, kGateAttack, 40 },
    { "gate_range", [](vaz::StripSettings& s, bool h) { s.gate.rangeDb = h ? 60 : 0; }, 0, kGateAttack, 60, closedGate },
    { "gate_release", [](vaz::StripSettings& s, bool h) { s.gate.releaseMs = h ? 4000 : 100; }, 0, kGateAttack, 40,
      closedGate },
    { "gate_hyst", [](vaz::StripSettings& s, bool h) { s.gate.hystDb = h ? 12 : 0; }, 0, kGateAttack, 40,
      [](vaz::StripSettings& s, bool) { s.gate.threshDb = -13; } },
    { "gate_fast", [](vaz::StripSettings& s, bool h) { s.gate.fast = h; }, 0, kGateFastAttack, 40 },
    { "tr_attack", [](vaz::StripSettings& s, bool h) { s.transient.attack = h ? 1 : -1; }, 0, kShaperNatural, kShaperReach },
    { "tr_sustain", [](vaz::StripSettings& s, bool h) { s.transient.sustain = h ? 1 : -1; }, 0, kShaperNatural, kShaperReach },
    { "tr_shape", [](vaz::StripSettings& s, bool h) { s.transient.shape = h ? vaz::kRound : vaz::kSharp; }, 0,
      kShaperSharp, kShaperReach },
    { "tr_det_hp", [](vaz::StripSettings& s, bool h) { s.transient.detectHpHz = h ? 20000 : 20; }, 0, kShaperNatural,
      kShaperReach },
    { "tr_det_lp", [](vaz::StripSettings& s, bool h) { s.transient.detectLpHz = h ? 20000 : 20; }, 0, kShaperNatural,
      kShaperReach },
    { "comp_on", [](vaz::StripSettings& s, bool h) { s.comp.on = h; }, kRamp, kCompLoop4, kCompReach },
    { "comp_channel", [](vaz::StripSettings& s, bool h) { s.comp.feedForward = h; }, 0, kCompLoop4, kCompReach },
    { "comp_ratio", [](vaz::StripSettings& s, bool h) { s.comp.ratio = h ? 100 : 1; }, 0, kCompLoop100, kCompReachRatio100 },
    { "comp_thresh", [](vaz::StripSettings& s, bool h) { s.comp.threshDb = h ? 0 : -50; }, 0, kCompLoop4, kCompReachThresh50 },
    { "comp_release", [](vaz::StripSettings& s, bool h) { s.comp.releaseMs = h ? 4000 : 100; }, 0, kCompLoop4, kCompReach },
    { "comp_auto", [](vaz::StripSettings& s, bool h) { s.comp.autoRelease = h; }, 0, kCompLoop4, kCompReach },
    { "comp_slow", [](vaz::StripSettings& s, bool h) { s.comp.slowAttack = h; }, 0, kCompLoop4, kCompReach },
    { "comp_mix", [](vaz::StripSettings& s, bool h) { s.comp.mix = h ? 1 : 0; }, kParamSmooth, 0, 0 },
    { "comp_link", [](vaz::StripSettings& s, bool h) { s.comp.link = h ? 1 : 0; }, 0, kCompLoop4, kCompReach },
    { "comp_hpsc", [](vaz::StripSettings& s, bool h) { s.comp.hpscHz = h ? 250 : 0; }, 0, kCompLoop4, kCompReach },
    { "comp_makeup", [](vaz::StripSettings& s, bool h) { s.comp.makeup = h; }, kParamSmooth, 0, 0 },
    { "sc_int", [](vaz::StripSettings& s, bool h) { s.scInt = h; }, kRamp, kCompLoop4, kCompReach },
    { "dyn_before_eq", [](vaz::StripSettings& s, bool h) { s.dynBeforeEq = h; }, kRamp, 0, 0 },
};

// Gate open, shaper and compressor working on a -12 dBFS sine.
vaz::StripSettings common()
{
    vaz::StripSettings s;
    s.gate.on = true;
    s.gate.threshDb = -60;
    s.gate.hystDb = 3;
    s.transient.attack = 0.5;
    s.transient.sustain = 0.5;
    s.comp.on = true;
    s.comp.threshDb = -30;
    s.comp.ratio = 4;
    return s;
}

class Automation : public ::testing::TestWithParam<AutomationCase> {};

TEST_P(Automation, ExtremeJumpsMoveNoFasterThanTheirOwnRamp)
{
    const auto c = GetParam();
    auto low = common();
    if (c.base)
        c.base(low, false);
    auto high = low;
    c.set(low, false);
    c.set(high, true);

    // low for 1.5 s, high for 1 s, low again for 1 s; changes at block starts.
    const size_t up = 72000, down = 120000, total = 168000;
    const double amplitude = 0.25;
    std::vector<double> left(total), right(total);
    for (size_t i = 0; i < total; ++i)
    {
        const double phase = 2 * kPi * 1000 * static_cast<double>(i) / kRate;
        left[i] = amplitude * std::sin(phase);
        right[i] = amplitude * std::cos(phase);
    }
    StripHarness h(kRate, kBlock, low);
    for (size_t start = 0; start < total; start += kBlock)
    {
        h.strip.set(start >= up && start < down ? high : low);
        h.strip.process(left.data() + start, right.data() + start, kBlock);
    }

    const size_t lat = static_cast<size_t>(h.strip.latency());
    const size_t from = up - 4800;
    std::vector<double> g;
    for (size_t i = from + lat; i < total; ++i)
    {
        ASSERT_TRUE(std::isfinite(left[i]) && std::isfinite(right[i])) << i;
        g.push_back(std::sqrt(left[i] * left[i] + right[i] * right[i]) / amplitude);
    }
    double gMax = 0, gMin = 1e9, step = 0;
    for (size_t i = 0; i < g.size(); ++i)
    {
        gMax = std::max(gMax, g[i]);
        gMin = std::min(gMin, g[i]);
        if (i > 0)
            step = std::max(step, std::abs(g[i] - g[i - 1]));
    }
    const double dbStep = c.kDb * c.reachDb;   // dB per sample
    const double bound = 1.25 * (c.kLinear * (gMax - gMin) + gMax * (dbToGain(dbStep) - 1)) + 2e-5;
    EXPECT_LE(step, bound) << c.id << ": gain " << gMin << " .. " << gMax;
}

INSTANTIATE_TEST_SUITE_P(EveryParameter, Automation, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<AutomationCase>& info) { return std::string(info.param.id); });

} // namespace
