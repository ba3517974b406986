// Settings a host sets before it starts rendering reach the plug-in with its
// first block. Measured through the VST3 interface: that block sounds as the
// settings ask from the first output sample, nothing gliding in from the
// factory values, while the same settings changed during playback still glide.
#include "HostedPlugin.h"
#include "vaz/Decibels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using hostedtest::kBlock;
using hostedtest::kRate;

using vaz::dbToGain;

// Knob positions of the parameter ranges, from their mapping formulas.
float linPos(double x, double lo, double hi) { return static_cast<float>((x - lo) / (hi - lo)); }
float logPos(double x, double lo, double hi) { return static_cast<float>(std::log(x / lo) / std::log(hi / lo)); }

using Params = std::vector<std::pair<const char*, float>>;
using Stereo = std::vector<std::vector<float>>;

// Noise between 0.2 and 1 times the amplitude: never near zero, so that every
// sample shows the gain it was given.
std::vector<float> positiveNoise(size_t n, unsigned seed, double amplitude)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> dist(0.2, 1.0);
    std::vector<float> x(n);
    for (auto& v : x)
        v = static_cast<float>(amplitude * dist(rng));
    return x;
}

// Each test loads its instances itself, one per case.
class FirstBlockThroughHost : public hostedtest::HostedPlugin
{
protected:
    void SetUp() override {}

    void apply(const Params& params)
    {
        for (const auto& [name, value] : params)
            EXPECT_TRUE(probe::setParameter(*plugin, name, value)) << "no parameter " << name;
    }

    // Prepares the plug-in and renders the stereo signal in host blocks; before
    // block `changeBlock` (if any) the host sets `change`, which arrives with
    // that block. Returns the output with the reported latency removed.
    Stereo render(const Stereo& in, int changeBlock = -1, const Params& change = {})
    {
        EXPECT_TRUE(probe::prepareLayout(*plugin, 2, kRate, kBlock));
        const auto latency = static_cast<size_t>(plugin->getLatencySamples());
        const size_t n = in[0].size();
        Stereo out(2);
        juce::AudioBuffer<float> buffer(2, kBlock);
        juce::MidiBuffer midi;
        for (size_t start = 0, block = 0; start < n + latency; start += kBlock, ++block)
        {
            if (static_cast<int>(block) == changeBlock)
                apply(change);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < kBlock; ++i)
                {
                    const size_t t = start + static_cast<size_t>(i);
                    buffer.setSample(ch, i, t < n ? in[static_cast<size_t>(ch)][t] : 0.0f);
                }
            plugin->processBlock(buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < kBlock; ++i)
                    out[static_cast<size_t>(ch)].push_back(buffer.getSample(ch, i));
        }
        plugin->releaseResources();
        for (auto& ch : out)
            ch = std::vector<float>(ch.begin() + static_cast<long>(latency), ch.begin() + static_cast<long>(latency + n));
        return out;
    }
};

// How far a change has come, 0 to 1, after k + 1 samples of its glide.
using Progress = std::function<double(int k)>;

// A 5 ms linear ramp.
double linearRamp(int k) { return std::min(1.0, (k + 1) / (0.005 * kRate)); }
// A 20 ms one-pole smoother.
double onePole(int k) { return 1.0 - std::exp(-(k + 1) / (0.02 * kRate)); }
// A gate gain gliding in dB from -fromDb to -toDb with time constant tau,
// measured as the linear gain's progress.
Progress gateGlide(double fromDb, double toDb, double tau)
{
    return [=](int k) {
        const double db = -toDb + (toDb - fromDb) * std::exp(-(k + 1) / (tau * kRate));
        return (dbToGain(db) - dbToGain(-fromDb)) / (dbToGain(-toDb) - dbToGain(-fromDb));
    };
}

struct StartRow
{
    const char* name;
    Params common;     // in force throughout
    Params before;     // what the setting is changed from during playback
    Params after;      // the setting under test
    double amplitude;  // of the noise fed in
    double gain;       // output over input, with `after` set before the first block
    Progress glide;    // how a change from `before` to `after` during playback moves
};

// Figures from the settings alone. A bypassed strip outputs its input; DELTA of
// a strip that changes nothing is silence; a closed gate sits at -range; MIX 0
// outputs the dry signal, whatever the compressor does; the automatic makeup at
// threshold -20 dB, ratio 4 is 60 % of 12·(1 - 1/4) dB, +5.4 dB, on a signal far
// below the knee. Bypass and delta switch with 5 ms ramps; mix, makeup and
// gains glide with 20 ms; the gate's gain glides in dB with its release (100 ms)
// down and its attack (0.75 ms) up.
std::vector<StartRow> rows()
{
    const Params heavy = { { "Input", linPos(6, -24, 24) },      { "Console", 1 },
                           { "Drive", linPos(30, 0, 36) },       { "Polarity", 1 },
                           { "LF Gain", linPos(9, -17, 17) },    { "Gate On", 1 },
                           { "Comp On", 1 },                     { "Comp Threshold", linPos(-30, -50, 0) },
                           { "Attack", linPos(50, -100, 100) } };
    // SAFETY off: its limiting would bend the compressor's wet signal and so
    // the mix's glide between it and the dry one.
    const Params squeeze = { { "Comp On", 1 },          { "Comp Threshold", linPos(-30, -50, 0) },
                             { "Comp Ratio", logPos(10, 1, 100) }, { "Comp Auto Makeup", 1 },
                             { "Safety", 0 } };
    auto feedForward = squeeze;
    feedForward.push_back({ "Comp Channel", 1 });
    const float range40 = linPos(40, 0, 60);
    return {
        { "bypass over heavy processing", heavy, { { "Bypass", 0 } }, { { "Bypass", 1 } }, 0.5, 1.0, linearRamp },
        { "delta of a neutral strip", {}, { { "Delta", 0 } }, { { "Delta", 1 } }, 0.5, 0.0, linearRamp },
        { "gate closed at a 60 dB range", { { "Gate On", 1 } }, { { "Gate Range", range40 } },
          { { "Gate Range", 1 } }, 0.005, dbToGain(-60), gateGlide(40, 60, 0.1) },
        { "gate closed at a 0 dB range", { { "Gate On", 1 } }, { { "Gate Range", range40 } },
          { { "Gate Range", 0 } }, 0.005, 1.0, gateGlide(40, 0, 0.00075) },
        { "compressor MIX 0, feedback", squeeze, { { "Comp Mix", 1 } }, { { "Comp Mix", 0 } }, 0.5, 1.0, onePole },
        { "compressor MIX 0, feed-forward", feedForward, { { "Comp Mix", 1 } }, { { "Comp Mix", 0 } }, 0.5, 1.0,
          onePole },
        { "compressor auto makeup",
          { { "Comp On", 1 }, { "Comp Threshold", linPos(-20, -50, 0) }, { "Comp Ratio", logPos(4, 1, 100) } },
          { { "Comp Auto Makeup", 0 } }, { { "Comp Auto Makeup", 1 } }, 0.005, dbToGain(5.4), onePole },
        { "input and output gains", { { "Input", linPos(6, -24, 24) } }, { { "Output", 0.5f } },
          { { "Output", linPos(-9, -24, 24) } }, 0.25, dbToGain(-3), onePole },
    };
}

TEST_F(FirstBlockThroughHost, SettingsSetBeforeRenderingHoldFromTheFirstSampleAndChangesStillGlide)
{
    constexpr int changeBlock = 24;   // half a second in
    const size_t n = static_cast<size_t>(changeBlock) * kBlock + 16 * kBlock;
    for (const auto& row : rows())
    {
        SCOPED_TRACE(row.name);
        load();
        const Stereo in = { positiveNoise(n, 51, row.amplitude), positiveNoise(n, 52, row.amplitude) };

        // The settings in force from the first block, the plug-in having run
        // at `before`: set before the host prepares it again, or after that,
        // arriving with the first block.
        apply(row.common);
        apply(row.before);
        const Stereo stayed = render(in);
        apply(row.after);
        const Stereo started = render(in);
        apply(row.before);
        const Stereo withFirstBlock = render(in, 0, row.after);
        for (const auto* out : { &withFirstBlock, &started })
            for (size_t ch = 0; ch < 2; ++ch)
                for (size_t i = 0; i < n; ++i)
                {
                    const double want = row.gain * in[ch][i];
                    const auto where = [&] {
                        return std::string(out == &started ? "set before preparing" : "with the first block")
                               + ", channel " + std::to_string(ch) + ", output sample " + std::to_string(i);
                    };
                    if (row.gain == 0.0 || row.gain == 1.0)
                        ASSERT_EQ((*out)[ch][i], static_cast<float>(want)) << where();
                    else
                        ASSERT_NEAR((*out)[ch][i], want, 1e-6 * want) << where();
                }

        // The same setting changed during playback, against the output that
        // stays at `before`: it departs at one sample and gets half way along
        // its glide's law, no sooner.
        apply(row.before);
        const Stereo changed = render(in, changeBlock, row.after);
        const auto& a = stayed[0];
        const auto& b = started[0];
        const auto& c = changed[0];
        size_t departure = 0;
        while (departure < n && c[departure] == a[departure])
            ++departure;
        ASSERT_LT(departure, n) << "the change was never heard";
        size_t halfway = departure;
        while (halfway < n && (c[halfway] - a[halfway]) / (b[halfway] - a[halfway]) < 0.5)
            ++halfway;
        int expected = 0;
        while (row.glide(expected) < 0.5)
            ++expected;
        std::cout << "[ glide    ] " << row.name << ": half way after " << halfway - departure << " samples (law "
                  << expected << ")\n";
        EXPECT_NEAR(static_cast<double>(halfway - departure), expected, 2.0);
        plugin.reset();
    }
}

// The gain LEVEL MATCH applies, measured from the audio: output over input level
// in dB over `window` samples from `from`.
double levelChangeDb(const std::vector<float>& in, const std::vector<float>& out, size_t from, size_t window)
{
    double a = 0, b = 0;
    for (size_t i = from; i < from + window; ++i)
    {
        a += static_cast<double>(in[i]) * in[i];
        b += static_cast<double>(out[i]) * out[i];
    }
    return 10.0 * std::log10(b / a);
}

TEST_F(FirstBlockThroughHost, LevelMatchKeepsItsGainOverAPause)
{
    // Three seconds of noise, two of digital silence (the plug-in sleeps after
    // one), then noise again, with LEVEL MATCH compensating a +6 dB output gain.
    load();
    apply({ { "Level Match", 1 }, { "Output", linPos(6, -24, 24) } });
    const auto sound = static_cast<size_t>(3 * kRate), pause = static_cast<size_t>(2 * kRate);
    const auto after = sound + pause;
    Stereo in(2);
    for (unsigned ch = 0; ch < 2; ++ch)
    {
        std::mt19937 rng(61 + ch);
        std::uniform_real_distribution<float> dist(-0.25f, 0.25f);
        in[ch].resize(after + static_cast<size_t>(kRate / 2), 0.0f);
        for (size_t i = 0; i < in[ch].size(); ++i)
            if (i < sound || i >= after)
                in[ch][i] = dist(rng);
    }
    const Stereo out = render(in);

    const size_t window = 480;   // 10 ms
    for (size_t ch = 0; ch < 2; ++ch)
    {
        const double before = levelChangeDb(in[ch], out[ch], sound - window, window);
        const double justAfter = levelChangeDb(in[ch], out[ch], after, window);
        std::cout << "[ level    ] channel " << ch << ": " << before << " dB before the pause, " << justAfter
                  << " dB just after\n";
        EXPECT_NEAR(before, 0.0, 0.1) << "settled on the input's loudness";
        EXPECT_NEAR(justAfter, before, 0.1) << "channel " << ch;
    }
}

} // namespace
