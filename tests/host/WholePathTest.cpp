// Every stage engaged at once, through the VST3 interface, at the four usual
// rates, mono and stereo, with host blocks of every size from 1 to 4096.
#include "../TruePeakMeter.h"
#include "PluginHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <random>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Maps a plain value linearly onto the normalised range, so that lo gives 0 and hi gives 1. For
// example, linPos(12, -24, 24) = 36 / 48 = 0.75.
float linPos(double x, double lo, double hi) { return static_cast<float>((x - lo) / (hi - lo)); }
// Maps a plain value logarithmically so that a gives 0.05 and b gives 1. It also works when a > b.
// For example, offPos(60, 20, 350) = 0.95 · ln 3 / ln 17.5 + 0.05 ≈ 0.415, and offPos(9000, 12000,
// 3000) = 0.95 · ln 0.75 / ln 0.25 + 0.05 ≈ 0.247.
float offPos(double x, double a, double b) { return static_cast<float>(0.95 * std::log(x / a) / std::log(b / a) + 0.05); }

// A kick (decaying 55 Hz sine) and a snare (decaying noise) every 250 ms, near full scale.
std::vector<float> drums(double rate, size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<float> x(n);
    // At 48 kHz a beat is 12000 samples. Because t restarts at each beat, every hit decays from
    // its own start.
    const auto beat = static_cast<size_t>(0.25 * rate);
    for (size_t i = 0; i < n; ++i)
    {
        const double t = static_cast<double>(i % beat) / rate;
        // The kick plays on every beat, and the noise is added only on odd beats. Their sum can
        // reach 0.8 + 0.5 = 1.3, above full scale.
        const bool snare = (i / beat) % 2 == 1;
        const double kick = std::sin(2 * kPi * 55 * t) * std::exp(-t / 0.08);
        // The generator is drawn only on snare beats, so a given seed and rate always give the
        // same signal.
        const double hit = snare ? unit(rng) * std::exp(-t / 0.05) : 0.0;
        x[i] = static_cast<float>(0.8 * kick + 0.5 * hit);
    }
    return x;
}

// The rate is unused; it is taken only so the function fits the Source signature that drums also
// has.
std::vector<float> whiteNoise(double, size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::vector<float> x(n);
    for (auto& v : x)
        v = unit(rng);
    return x;
}

class WholePath : public ::testing::TestWithParam<double>
{
protected:
    void SetUp() override
    {
        juce::String error;
        juce::PluginDescription description;
        // Loads the plug-in at the suite's rate with 512-sample blocks. Each run then prepares it
        // again through process.
        plugin = probe::loadPlugin(juce::File(VOVUZA_BUNDLE), GetParam(), 512, description, error);
        ASSERT_NE(plugin, nullptr) << error;
    }

    void TearDown() override
    {
        if (plugin)
            plugin->releaseResources();
    }

    // Looks parameters up by their displayed name, truncated to 100 characters. FAIL returns from
    // set only, so the test goes on with that parameter unchanged.
    void set(const juce::String& name, float normalised)
    {
        for (auto* p : plugin->getParameters())
            if (p->getName(100) == name)
            {
                p->setValueNotifyingHost(normalised);
                return;
            }
        FAIL() << "no parameter " << name;
    }

    void engageEverything()
    {
        set("Input", linPos(12, -24, 24));
        set("HPF", offPos(60, 20, 350));
        set("LPF", offPos(9000, 12000, 3000));
        set("LF Gain", linPos(4, -17, 17));
        set("LMF Gain", linPos(-3, -17, 17));
        set("HMF Gain", linPos(5, -17, 17));
        set("HF Gain", linPos(6, -17, 17));
        set("Gate On", 1);
        set("Gate Threshold", linPos(-50, -60, 0));
        set("Attack", linPos(40, -100, 100));
        set("Sustain", linPos(-30, -100, 100));
        set("Comp On", 1);
        set("Comp Channel", 0);
        set("Comp Auto Release", 1);
        set("Comp Threshold", linPos(-20, -50, 0));
        set("Console", 1);
        set("Drive", linPos(24, 0, 36));
        set("Output", linPos(6, -24, 24));
        set("Level Match", 1);
        set("Safety", 1);
    }

    // Processes the channels in host blocks whose sizes follow the pattern.
    std::vector<std::vector<float>> process(std::vector<std::vector<float>> audio, const std::vector<int>& blocks,
                                            int prepared)
    {
        const int channels = static_cast<int>(audio.size());
        // The pattern's prepared size is the block size the plug-in is told to expect. Only the
        // "changing sizes" pattern feeds blocks smaller than that.
        EXPECT_TRUE(probe::prepareLayout(*plugin, channels, GetParam(), prepared));
        // Allocated at 4096, the largest block any pattern uses. With avoidReallocating set,
        // setSize then only changes the visible length.
        juce::AudioBuffer<float> buffer(channels, 4096);
        juce::MidiBuffer midi;
        const size_t total = audio[0].size();
        for (size_t start = 0, b = 0; start < total; ++b)
        {
            // The sizes cycle through the pattern, and the last block is cut to what remains. For
            // example, 0.1 s at 44100 Hz in single samples gives 4410 calls.
            const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(blocks[b % blocks.size()]), total - start));
            buffer.setSize(channels, n, false, false, true);
            for (int ch = 0; ch < channels; ++ch)
                std::copy_n(audio[static_cast<size_t>(ch)].data() + start, n, buffer.getWritePointer(ch));
            plugin->processBlock(buffer, midi);
            for (int ch = 0; ch < channels; ++ch)
                std::copy_n(buffer.getReadPointer(ch), n, audio[static_cast<size_t>(ch)].data() + start);
            start += static_cast<size_t>(n);
        }
        // Releasing after every run lets the next prepareLayout start from a fresh state.
        plugin->releaseResources();
        return audio;
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
};

TEST_P(WholePath, EveryStageAtOnceGivesFiniteOutputUnderTheCeiling)
{
    const double rate = GetParam();
    engageEverything();
    const tptest::TruePeakMeter meter;
    // Above 100 kHz the detector interpolates the plain stream 2x with 16 taps,
    // made for the audio band: the console's ultrasonic harmonics of a signal
    // driven this hard are followed less exactly, and the full-band true peak
    // may pass the ceiling by a few hundredths of a dB. Below that, the only
    // allowance is the host's 32-bit float rounding of samples at the ceiling.
    const double allowedDb = rate > 100000 ? 0.1 : 1e-6;

    struct Pattern { const char* name; std::vector<int> blocks; int prepared; double seconds; };
    const Pattern patterns[] = {
        { "single samples", { 1 }, 1, 0.1 },
        { "4096 blocks", { 4096 }, 4096, 0.6 },
        { "changing sizes", { 512, 1, 4096, 37, 2, 1000, 64, 3000, 5 }, 4096, 0.6 },
    };
    using Source = std::vector<float> (*)(double, size_t, unsigned);
    const struct { const char* name; Source make; } signals[] = { { "drums", drums }, { "noise", whiteNoise } };

    for (const int channels : { 1, 2 })
        for (const auto& signal : signals)
            for (const auto& pattern : patterns)
            {
                // The length is in seconds, so higher rates process proportionally more samples.
                const auto n = static_cast<size_t>(pattern.seconds * rate);
                std::vector<std::vector<float>> audio;
                for (int ch = 0; ch < channels; ++ch)
                    audio.push_back(signal.make(rate, n, 7u + static_cast<unsigned>(ch)));
                const auto out = process(audio, pattern.blocks, pattern.prepared);

                const std::string what = std::to_string(static_cast<int>(rate)) + " Hz, " + std::to_string(channels)
                                         + " ch, " + signal.name + ", " + pattern.name;
                double peak = 0;
                for (const auto& ch : out)
                {
                    // Any NaN or infinity stops the test here, before metering.
                    ASSERT_TRUE(std::all_of(ch.begin(), ch.end(), [](float v) { return std::isfinite(v); })) << what;
                    peak = std::max(peak, meter.peak(ch));
                }
                std::cout << "[ margin   ] " << what << ": " << tptest::TruePeakMeter::toDb(peak) << " dBTP\n";
                // A peak above 0.5 (about −6 dBTP) shows the signal was loud enough to exercise
                // the ceiling.
                EXPECT_GT(peak, 0.5) << what;   // the material does reach the limiter
                EXPECT_LE(tptest::TruePeakMeter::toDb(peak), allowedDb) << what;
            }
}

// Every test in the suite runs once for each of these four rates.
INSTANTIATE_TEST_SUITE_P(Rates, WholePath, ::testing::Values(44100.0, 48000.0, 96000.0, 192000.0));

} // namespace
