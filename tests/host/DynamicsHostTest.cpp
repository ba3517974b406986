// The gate, transient shaper and compressor measured through the VST3
// interface: parameters set as a host sets them, signals in, levels out.
#include "HostedPlugin.h"
#include "vaz/Decibels.h"

#include <cmath>
#include <vector>

namespace {

using hostedtest::gainDb;
using hostedtest::kBlock;
using hostedtest::kRate;

constexpr double kPi = 3.14159265358979323846;

using vaz::dbToGain;

// Knob positions of the parameter ranges, from their mapping formulas.
float linPos(double x, double lo, double hi) { return static_cast<float>((x - lo) / (hi - lo)); }
float logPos(double x, double lo, double hi) { return static_cast<float>(std::log(x / lo) / std::log(hi / lo)); }

// A sine of peak amplitude `peak` from sample `from` to `to` (silence elsewhere).
void addSine(std::vector<double>& v, size_t from, size_t to, double freq, double peak)
{
    for (size_t i = from; i < to && i < v.size(); ++i)
        v[i] += peak * std::sin(2 * kPi * freq * static_cast<double>(i - from) / kRate);
}

class DynamicsThroughHost : public hostedtest::HostedPlugin
{
protected:
    // Runs a signal (both channels) through the plug-in; returns the output
    // with the reported latency removed.
    std::vector<double> process(const std::vector<double>& in)
    {
        EXPECT_TRUE(probe::prepareLayout(*plugin, 2, kRate, kBlock));
        const size_t latency = static_cast<size_t>(plugin->getLatencySamples());
        std::vector<double> out;
        juce::AudioBuffer<float> buffer(2, kBlock);
        juce::MidiBuffer midi;
        for (size_t start = 0; start < in.size() + latency; start += kBlock)
        {
            for (int i = 0; i < kBlock; ++i)
            {
                const size_t t = start + static_cast<size_t>(i);
                const float x = t < in.size() ? static_cast<float>(in[t]) : 0.0f;
                buffer.setSample(0, i, x);
                buffer.setSample(1, i, x);
            }
            plugin->processBlock(buffer, midi);
            for (int i = 0; i < kBlock; ++i)
                out.push_back(buffer.getSample(0, i));
        }
        plugin->releaseResources();
        return { out.begin() + static_cast<long>(latency), out.begin() + static_cast<long>(latency + in.size()) };
    }
};

TEST_F(DynamicsThroughHost, CompressorSettlesOnItsCurveInBothTopologies)
{
    // Threshold -20 dB, ratio 4: a sine peaking at -10 dBFS is reduced by 7.5 dB.
    for (const float feedForward : { 0.0f, 1.0f })
    {
        set("Comp On", 1.0f);
        set("Comp Threshold", linPos(-20, -50, 0));
        set("Comp Ratio", logPos(4, 1, 100));
        set("Comp Channel", feedForward);
        std::vector<double> in(3 * 48000, 0.0);
        addSine(in, 0, in.size(), 1000, dbToGain(-10));
        const auto out = process(in);
        EXPECT_NEAR(gainDb(in, out, in.size() - 4800, in.size()), -7.5, 0.05) << feedForward;
    }
}

TEST_F(DynamicsThroughHost, GatePassesLoudPassagesAndDropsQuietOnesByItsRange)
{
    // Defaults: threshold -40 dB, range 40 dB, hysteresis 3 dB.
    set("Gate On", 1.0f);
    std::vector<double> in(2 * 48000, 0.0);
    addSine(in, 0, 48000, 1000, dbToGain(-30));
    addSine(in, 48000, in.size(), 1000, dbToGain(-50));
    const auto out = process(in);
    EXPECT_NEAR(gainDb(in, out, 24000, 48000), 0.0, 0.01);
    EXPECT_NEAR(gainDb(in, out, in.size() - 4800, in.size()), -40.0, 0.05);
}

TEST_F(DynamicsThroughHost, ShaperAttackRaisesOnsetsAndLeavesTheToneAlone)
{
    // Tone bursts after silence, ATTACK +100 %: the onset is boosted (by up to
    // 24 dB), the steady part of each burst is not. The boosted onsets go past
    // 0 dBFS, so SAFETY is off: its release would still be recovering.
    set("Attack", linPos(100, -100, 100));
    set("Safety", 0.0f);
    std::vector<double> in(48000, 0.0);
    for (size_t burst = 0; burst < 2; ++burst)
        addSine(in, burst * 24000 + 4800, burst * 24000 + 19200, 1000, dbToGain(-12));
    const auto out = process(in);
    for (size_t burst = 0; burst < 2; ++burst)
    {
        const size_t onset = burst * 24000 + 4800;
        const double onsetGain = gainDb(in, out, onset, onset + 96);   // first 2 ms
        EXPECT_GT(onsetGain, 6.0) << burst;
        EXPECT_LT(onsetGain, 24.0) << burst;
        EXPECT_NEAR(gainDb(in, out, onset + 4800, onset + 14400), 0.0, 0.01) << burst;
    }
}

} // namespace
