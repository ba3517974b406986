// The bundle's life cycle in a host process: preparation over and over with
// other rates, sizes and layouts, many instances processing at once, and the
// module loaded and unloaded again and again without leaking memory or threads.
#include "StressSupport.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <random>
#include <thread>
#include <vector>

namespace {

using stress::expectedLatency;
using stress::kBundle;
using stress::load;

using Audio = std::vector<std::vector<float>>;

Audio noise(int channels, size_t n, unsigned seed, float amplitude = 0.25f)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-amplitude, amplitude);
    Audio a(static_cast<size_t>(channels), std::vector<float>(n));
    for (auto& ch : a)
        for (auto& x : ch)
            x = dist(rng);
    return a;
}

// Runs audio through a prepared plug-in in blocks of the given size.
Audio run(juce::AudioPluginInstance& plugin, Audio audio, int block)
{
    const int channels = static_cast<int>(audio.size());
    juce::AudioBuffer<float> buffer(channels, block);
    juce::MidiBuffer midi;
    for (size_t start = 0; start < audio[0].size(); start += static_cast<size_t>(block))
    {
        const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(block), audio[0].size() - start));
        buffer.setSize(channels, n, false, false, true);
        for (int ch = 0; ch < channels; ++ch)
            std::copy_n(audio[static_cast<size_t>(ch)].data() + start, n, buffer.getWritePointer(ch));
        plugin.processBlock(buffer, midi);
        for (int ch = 0; ch < channels; ++ch)
            std::copy_n(buffer.getReadPointer(ch), n, audio[static_cast<size_t>(ch)].data() + start);
    }
    return audio;
}

void setByName(juce::AudioPluginInstance& plugin, const char* name, float normalised)
{
    ASSERT_TRUE(probe::setParameter(plugin, name, normalised)) << name;
}

TEST(Lifecycle, PreparedAgainAndAgainItStartsCleanAtTheNewRateSizeAndLayout)
{
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    std::mt19937 rng(5);
    const double rates[] = { 44100, 48000, 96000, 192000, 8000, 384000, 22050, 48000 };
    int channels = 2;
    for (int cycle = 0; cycle < 24; ++cycle)
    {
        const double rate = rates[cycle % 8];
        const int block = 1 + static_cast<int>(rng() % 1024);
        const std::string where = "cycle " + std::to_string(cycle) + ", " + std::to_string(rate) + " Hz";
        if (cycle % 3 == 1)
        {
            // Prepared again while running, with the same layout: the host
            // deactivates, sets up and activates the plug-in in one go.
            plugin->prepareToPlay(rate, block);
        }
        else
        {
            // Released, then prepared with a layout of its own (a layout changes
            // only while the plug-in is inactive).
            channels = 1 + static_cast<int>(rng() % 2);
            plugin->releaseResources();
            ASSERT_TRUE(probe::prepareLayout(*plugin, channels, rate, block)) << where;
        }
        ASSERT_TRUE(stress::latencySettlesAt(*plugin, expectedLatency(rate))) << where;

        // Neutral settings: the input comes out exactly, delayed by the latency,
        // with nothing left over from the cycles before.
        const auto input = noise(channels, 3000, static_cast<unsigned>(cycle));
        const auto output = run(*plugin, input, block);
        const auto latency = static_cast<size_t>(expectedLatency(rate));
        for (size_t ch = 0; ch < input.size(); ++ch)
            for (size_t i = 0; i < input[ch].size(); ++i)
                ASSERT_EQ(output[ch][i], i < latency ? 0.0f : input[ch][i - latency]) << where << ", sample " << i;
    }
}

// Instances share one module but nothing else: each of 64, processing the same
// input on two audio threads at once, gives exactly what one alone would give
// with its settings.
TEST(Lifecycle, SixtyFourInstancesProcessIndependently)
{
    constexpr int kInstances = 64, kVariants = 4, kBlock = 256;
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> plugins;
    for (int i = 0; i < kInstances; ++i)
    {
        plugins.push_back(load());
        ASSERT_NE(plugins.back(), nullptr) << i;
        auto& p = *plugins.back();
        switch (i % kVariants)
        {
            case 1: setByName(p, "Comp On", 1.0f); setByName(p, "Comp Threshold", 0.4f); break;
            case 2: setByName(p, "LF Gain", 0.9f); setByName(p, "Gate On", 1.0f); break;
            case 3: setByName(p, "Console", 1.0f); setByName(p, "Drive", 0.9f); setByName(p, "Output", 0.3f); break;
            default: break;
        }
        ASSERT_TRUE(probe::prepareLayout(p, 2, 48000, kBlock)) << i;
    }

    const auto input = noise(2, 48000 / 4, 99, 0.7f);
    std::vector<Audio> outputs(kInstances);
    auto work = [&](int first, int last) {
        for (int i = first; i < last; ++i)
            outputs[static_cast<size_t>(i)] = run(*plugins[static_cast<size_t>(i)], input, kBlock);
    };
    std::thread other(work, kInstances / 2, kInstances);
    work(0, kInstances / 2);
    other.join();

    for (int v = 1; v < kVariants; ++v)
        EXPECT_NE(outputs[static_cast<size_t>(v)], outputs[0]) << "variant " << v << " changes the sound";
    for (int i = kVariants; i < kInstances; ++i)
        ASSERT_EQ(outputs[static_cast<size_t>(i)], outputs[static_cast<size_t>(i % kVariants)]) << "instance " << i;
    for (const auto& out : outputs)
        for (const auto& ch : out)
            ASSERT_TRUE(std::all_of(ch.begin(), ch.end(), [](float x) { return std::isfinite(x); }));

    for (auto& p : plugins)
        p->releaseResources();
}

int threadsInProcess()
{
    return juce::File("/proc/self/task").getNumberOfChildFiles(juce::File::findDirectories);
}

bool moduleLoaded()
{
    const auto library = kBundle.getChildFile("Contents/x86_64-linux/Vovuza.so").getFullPathName();
    void* handle = dlopen(library.toRawUTF8(), RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr)
        dlclose(handle);
    return handle != nullptr;
}

// Scanned, instantiated, used and destroyed twelve times: every round sounds
// and saves the same, and neither memory nor threads pile up. (A build made with
// gcc keeps the library mapped after its last instance, as its C++ runtime's
// unique symbols ask; the module is still exited and entered again each round.
// Under AddressSanitizer the leak check at exit covers what unloading drops.)
TEST(Lifecycle, LoadedAndUnloadedAgainAndAgainLeavesNothingBehind)
{
    const auto input = noise(2, 4096, 7);
    Audio reference;
    juce::MemoryBlock referenceState;
    int threadsAfterWarmUp = 0;
    size_t heapAfterWarmUp = 0;
    bool everUnloaded = false;
    for (int round = 0; round < 12; ++round)
    {
        {
            auto plugin = load();
            ASSERT_NE(plugin, nullptr) << round;
            setByName(*plugin, "Comp On", 1.0f);
            setByName(*plugin, "Comp Threshold", 0.5f);
            ASSERT_TRUE(probe::prepareLayout(*plugin, 2, 48000, 256));
            const auto output = run(*plugin, input, 256);
            juce::MemoryBlock state;
            plugin->getStateInformation(state);
            plugin->releaseResources();
            if (round == 0)
            {
                reference = output;
                referenceState = state;
            }
            EXPECT_EQ(output, reference) << round;
            EXPECT_EQ(state, referenceState) << round;
        }
        // The host takes up what the plug-in posted to its message thread.
        testing_support::pumpMessages(20);
        everUnloaded = everUnloaded || ! moduleLoaded();
        if (round == 3)
        {
            heapAfterWarmUp = testing_support::heapBytesInUse();
            threadsAfterWarmUp = threadsInProcess();
        }
        // No round leaves a thread of its own running (the plug-in's message
        // thread stops with its last instance).
        if (round > 3)
            EXPECT_EQ(threadsInProcess(), threadsAfterWarmUp) << round;
    }
    const size_t heapAtEnd = testing_support::heapBytesInUse();
    std::cout << "[ heap     ] " << heapAfterWarmUp << " bytes after round 4, " << heapAtEnd << " after round 12; module "
              << (everUnloaded ? "unloaded" : "kept mapped") << " between rounds\n";
    // Eight more rounds leave the heap where it was, give or take what the
    // allocator and the framework's caches move around.
    EXPECT_LT(heapAtEnd, heapAfterWarmUp + 256 * 1024);
}

} // namespace
