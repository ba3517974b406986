// The plug-in as the worst host and the worst source drive it, through the VST3
// interface: random sample rates from 8 kHz to 384 kHz, mono and stereo, block
// sizes from 1 to 8192 samples that change on every call and exceed the size
// the host prepared for, every parameter automated at random on every block, and
// bursts of NaN, infinities, denormals and full-scale square waves at the input.
#include "StressSupport.h"
#include "TruePeakMeter.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <vector>

namespace {

using stress::expectedLatency;
using stress::latencySettlesAt;

constexpr int kLargestBlock = 8192;

// Block sizes spread evenly in octaves between 1 and 8192.
int randomBlockSize(std::mt19937& rng)
{
    std::uniform_real_distribution<double> octaves(0.0, 13.0);
    return std::clamp(static_cast<int>(std::exp2(octaves(rng))), 1, kLargestBlock);
}

enum class Source { noise, square, nan, infinity, denormals, silence };

// Fills channels [0, n) with one kind of input. The garbage kinds fill a run
// inside the block and leave noise around it, as a glitching source would.
void fill(juce::AudioBuffer<float>& buffer, int n, Source source, double rate, std::mt19937& rng)
{
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    const float level = std::pow(10.0f, -3.0f * std::abs(unit(rng)));   // 0 to -60 dB
    const double period = rate / (40.0 + 4000.0 * std::abs(unit(rng)));
    const int runStart = static_cast<int>(rng() % static_cast<unsigned>(n));
    const int runEnd = runStart + 1 + static_cast<int>(rng() % static_cast<unsigned>(n - runStart));
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        float* x = buffer.getWritePointer(ch);
        for (int i = 0; i < n; ++i)
        {
            const bool inRun = i >= runStart && i < runEnd;
            switch (source)
            {
                case Source::noise: x[i] = level * unit(rng); break;
                case Source::square: x[i] = std::fmod(static_cast<double>(i), period) < period / 2 ? 1.0f : -1.0f; break;
                case Source::nan: x[i] = inRun ? std::numeric_limits<float>::quiet_NaN() : level * unit(rng); break;
                case Source::infinity:
                    x[i] = inRun ? (unit(rng) < 0 ? -1.0f : 1.0f) * std::numeric_limits<float>::infinity() : level * unit(rng);
                    break;
                case Source::denormals:
                    x[i] = unit(rng) * std::numeric_limits<float>::denorm_min() * static_cast<float>(1 + rng() % 1000);
                    break;
                case Source::silence: x[i] = 0.0f; break;
            }
        }
    }
}

bool nonFiniteIn(const juce::AudioBuffer<float>& buffer, int n)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < n; ++i)
            if (! std::isfinite(buffer.getSample(ch, i)))
                return true;
    return false;
}

class StressHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plugin = stress::load();
        ASSERT_NE(plugin, nullptr);
        juce::String error;
        ASSERT_TRUE(probe::namedParameters(*plugin, params, error)) << error;
        ASSERT_EQ(params.size(), 53u);   // 51, then the two KEY switches
    }

    juce::AudioProcessorParameter& param(const char* id)
    {
        for (auto& p : params)
            if (p.id == id)
                return *p.parameter;
        throw std::runtime_error(std::string("no parameter ") + id);
    }

    // Host automation of every parameter, as a DAW sends it with the next block;
    // the ids in keep are left alone.
    void automateAll(std::mt19937& rng, std::initializer_list<const char*> keep = {})
    {
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (auto& p : params)
            if (std::none_of(keep.begin(), keep.end(), [&](const char* id) { return p.id == id; }))
            {
                const float r = unit(rng);
                // The ends of every range, where the OFF positions are, come often.
                p.parameter->setValueNotifyingHost(r < 0.1f ? 0.0f : r > 0.9f ? 1.0f : unit(rng));
            }
    }

    // One block through the plug-in; returns the allocations it made on this thread.
    long process(juce::AudioBuffer<float>& buffer)
    {
        const testing_support::AllocationCount count;
        plugin->processBlock(buffer, midi);
        return count.made();
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::vector<probe::NamedParameter> params;
    juce::MidiBuffer midi;
};

TEST_F(StressHost, SurvivesRandomRatesBlocksAutomationAndGarbageInput)
{
    std::mt19937 rng(2024);
    std::vector<double> rates = { 8000, 384000, 44100, 48000, 96000, 192000, 100000, 100001 };
    std::uniform_real_distribution<double> logRate(std::log(8000.0), std::log(384000.0));
    while (rates.size() < 14)
        rates.push_back(std::round(std::exp(logRate(rng))));

    const tptest::TruePeakMeter meter;
    std::map<double, int> latencies;
    long allocations = 0, nonFiniteBlocksAfterGarbage = 0, blocks = 0;
    juce::AudioBuffer<float> buffer(2, kLargestBlock);

    for (size_t round = 0; round < rates.size(); ++round)
    {
        const double rate = rates[round];
        const int channels = round % 2 == 0 ? 2 : 1;
        const std::string where = std::to_string(rate) + " Hz, " + std::to_string(channels) + " ch";

        // Random automation of everything, garbage at the input.
        plugin->releaseResources();
        ASSERT_TRUE(probe::prepareLayout(*plugin, channels, rate, randomBlockSize(rng))) << where;
        EXPECT_TRUE(latencySettlesAt(*plugin, expectedLatency(rate))) << where;
        bool garbageInLastBlock = false;
        for (int b = 0; b < 40; ++b, ++blocks)
        {
            const int n = randomBlockSize(rng);
            buffer.setSize(channels, n, false, false, true);
            const auto source = static_cast<Source>(rng() % 6);
            fill(buffer, n, source, rate, rng);
            const bool garbage = nonFiniteIn(buffer, n);
            automateAll(rng);

            allocations += process(buffer);

            // Output from garbage is allowed to be garbage, for at most the block
            // that carried it.
            if (! garbage && ! garbageInLastBlock && nonFiniteIn(buffer, n))
                ++nonFiniteBlocksAfterGarbage;
            garbageInLastBlock = garbage;
        }
        testing_support::pumpMessages(20);
        EXPECT_EQ(plugin->getLatencySamples(), expectedLatency(rate)) << where;

        // With SAFETY on (and neither BYPASS nor DELTA, which pass the input on
        // unlimited), whatever the rest of the automation does to full-scale
        // squares and loud noise: the sample peaks stay at or under 0 dBFS, and
        // the true peak under 0 dBTP within what the detector can see (below).
        // Up to 100 kHz a second pass feeds squares band-limited to 0.4 fs, the
        // content the detector is made for.
        param("guard").setValueNotifyingHost(1.0f);
        param("bypass").setValueNotifyingHost(0.0f);
        param("delta").setValueNotifyingHost(0.0f);
        for (const bool bandLimited : { false, true })
        {
            if (bandLimited && rate > 100000)
                break;
            const std::string pass = where + (bandLimited ? ", band-limited" : ", naive squares");
            plugin->releaseResources();
            ASSERT_TRUE(probe::prepareLayout(*plugin, channels, rate, randomBlockSize(rng))) << pass;
            EXPECT_TRUE(latencySettlesAt(*plugin, expectedLatency(rate))) << pass;
            std::vector<std::vector<float>> out(static_cast<size_t>(channels));
            const auto total = static_cast<size_t>(0.25 * rate);
            while (out[0].size() < total)
            {
                const int n = randomBlockSize(rng);
                buffer.setSize(channels, n, false, false, true);
                fill(buffer, n, rng() % 2 == 0 ? Source::square : Source::noise, rate, rng);
                if (bandLimited)
                    for (int ch = 0; ch < channels; ++ch)
                    {
                        const std::vector<float> x(buffer.getReadPointer(ch), buffer.getReadPointer(ch) + n);
                        const auto y = tptest::TruePeakMeter::lowPass(x, 0.4 * rate, rate);
                        for (int i = 0; i < n; ++i)
                            buffer.setSample(ch, i, static_cast<float>(y[static_cast<size_t>(i)]));
                    }
                if (rng() % 2 == 0)
                    buffer.applyGain(4.0f);
                automateAll(rng, { "guard", "bypass", "delta" });
                allocations += process(buffer);
                ++blocks;
                for (int ch = 0; ch < channels; ++ch)
                    out[static_cast<size_t>(ch)].insert(out[static_cast<size_t>(ch)].end(), buffer.getReadPointer(ch),
                                                        buffer.getReadPointer(ch) + n);
            }
            double peak = 0;
            float samplePeak = 0;
            for (const auto& ch : out)
            {
                ASSERT_TRUE(std::all_of(ch.begin(), ch.end(), [](float v) { return std::isfinite(v); })) << pass;
                peak = std::max(peak, meter.peak(ch));
                for (const float v : ch)
                    samplePeak = std::max(samplePeak, std::abs(v));
            }
            EXPECT_LE(samplePeak, 1.0f) << pass;
            // What the detector cannot see it cannot limit. Its 8x reconstruction
            // (up to 100 kHz) rolls off above about 0.46 fs, and its 2x
            // one (above) follows only the audio band. Naive squares, with the
            // console's harmonics and EQ boosts near Nyquist, put full-scale
            // content exactly there. So the allowances grow with how much such
            // content the rate leaves to the detector's blind spots:
            //  - Band-limited input from 44.1 to 100 kHz: the detector's own
            //    accuracy of 0.005 dB.
            //  - Naive squares in the same range: a few hundredths of a dB.
            //  - Below 44.1 kHz the roll-off lies in the audible band.
            //  - Above 100 kHz only the sample peaks are guaranteed, and the
            //    bound catches a limiter that is not there at all.
            const double allowedDb = rate > 100000 ? 3.0
                                     : rate < 44100 ? (bandLimited ? 0.05 : 1.0)
                                                    : (bandLimited ? 0.005 : 0.05);
            EXPECT_LE(tptest::TruePeakMeter::toDb(peak), allowedDb) << pass;
            std::cout << "[ margin   ] " << pass << ": " << tptest::TruePeakMeter::toDb(peak) << " dBTP\n";
        }

        // The latency depends on the rate alone.
        testing_support::pumpMessages(20);
        EXPECT_EQ(plugin->getLatencySamples(), expectedLatency(rate)) << where;
        const auto known = latencies.emplace(rate, plugin->getLatencySamples());
        EXPECT_EQ(known.first->second, plugin->getLatencySamples()) << where;
    }

    std::cout << "[ blocks   ] " << blocks << " blocks, " << allocations << " allocations\n";
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(nonFiniteBlocksAfterGarbage, 0);

    // The counter does see allocations made by shared libraries while it counts:
    // the C library's and the C++ library's, as a plug-in's are.
    for (const bool cpp : { false, true })
    {
        using Allocate = void* (*)(std::size_t);
        Allocate volatile allocate = cpp ? static_cast<Allocate>(&::operator new) : static_cast<Allocate>(&std::malloc);
        char* (*volatile duplicate)(const char*) = &strdup;
        const testing_support::AllocationCount count;
        void* p = allocate(64);
        char* text = duplicate("x");
        EXPECT_EQ(count.made(), 2) << (cpp ? "operator new" : "malloc");
        std::free(text);
        if (cpp)
            ::operator delete(p);
        else
            std::free(p);
    }

    // After all that, the state saved through the host loads into a fresh
    // instance that then saves exactly the same bytes and holds the same values.
    automateAll(rng);
    juce::MemoryBlock saved, again;
    plugin->getStateInformation(saved);
    auto fresh = stress::load();
    ASSERT_NE(fresh, nullptr);
    fresh->setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    fresh->getStateInformation(again);
    EXPECT_EQ(saved, again);
    const auto& a = plugin->getParameters();
    const auto& b = fresh->getParameters();
    ASSERT_EQ(a.size(), b.size());
    for (int i = 0; i < a.size(); ++i)
        EXPECT_EQ(a[i]->getCurrentValueAsText(), b[i]->getCurrentValueAsText()) << a[i]->getName(64);
}

} // namespace

namespace {

// A host that sends longer blocks than it announced (1 and 64 samples) gets
// every sample through in order: with neutral settings the output is the
// input delayed by the latency, exactly, across blocks of any length.
TEST_F(StressHost, BlocksLongerThanAnnouncedComeOutWhole)
{
    for (const int channels : { 1, 2 })
        for (const int announced : { 1, 64 })
        {
            plugin->releaseResources();
            ASSERT_TRUE(probe::prepareLayout(*plugin, channels, 48000, announced));
            ASSERT_TRUE(latencySettlesAt(*plugin, 107));
            std::mt19937 rng(static_cast<unsigned>(channels * 100 + announced));
            std::uniform_real_distribution<float> unit(-0.5f, 0.5f);
            std::vector<std::vector<float>> in(static_cast<size_t>(channels)), out(in.size());
            juce::AudioBuffer<float> buffer(channels, kLargestBlock);
            for (const int n : { 1000, 65, kLargestBlock, 3, 4097 })
            {
                buffer.setSize(channels, n, false, false, true);
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < n; ++i)
                    {
                        buffer.setSample(ch, i, unit(rng));
                        in[static_cast<size_t>(ch)].push_back(buffer.getSample(ch, i));
                    }
                EXPECT_EQ(process(buffer), 0);
                for (int ch = 0; ch < channels; ++ch)
                    out[static_cast<size_t>(ch)].insert(out[static_cast<size_t>(ch)].end(), buffer.getReadPointer(ch),
                                                        buffer.getReadPointer(ch) + n);
            }
            for (size_t ch = 0; ch < in.size(); ++ch)
                for (size_t t = 0; t < out[ch].size(); ++t)
                    ASSERT_EQ(out[ch][t], t < 107 ? 0.0f : in[ch][t - 107])
                        << channels << " ch, announced " << announced << ", sample " << t;
        }
}

} // namespace
