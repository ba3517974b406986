// Vovuza.clap as a CLAP host runs it, next to the VST3 built from the same
// processor: what it declares (identity, ports, parameters), how it sounds
// (sample for sample the VST3's), where parameter changes land, its latency,
// bypass and key input.

#include "ClapSupport.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <optional>
#include <set>

using namespace claptest;
using lv2test::largestDifference;
using lv2test::setVst3Plain;
using lv2test::testSignal;

namespace {

// Both plug-ins in every test run at this rate and block size, so their outputs can be compared
// sample for sample.
constexpr double kRate = 48000;
constexpr uint32_t kBlock = 512;

// The VST3 prepared for the main width (1 or 2) and key width (0: off).
std::unique_ptr<juce::AudioPluginInstance> loadVst3(int channels, int keyChannels = 0)
{
    juce::PluginDescription description;
    juce::String error;
    // A load failure is recorded with the loader's error but still returns null, as does a layout
    // the VST3 refuses, so callers catch both with their own null check.
    auto plugin = probe::loadPlugin(lv2test::kVst3Bundle, kRate, static_cast<int>(kBlock), description, error);
    EXPECT_NE(plugin, nullptr) << error;
    if (plugin != nullptr && ! probe::prepareLayout(*plugin, channels, kRate, static_cast<int>(kBlock), keyChannels))
        return nullptr;
    return plugin;
}

// A named group of parameter values that a test applies to both plug-ins before any audio.
struct Setting
{
    const char* name;
    std::vector<std::pair<const char*, double>> values;   // string ID, plain value
};

// Each setting moves the sound audibly, which EachSettingSoundsAsTheVst3BitForBit checks, so a
// setting that reached neither plug-in cannot pass as a match.
const Setting kSettings[] = {
    { "output and console", { { "output", -4.5 }, { "console", 1 }, { "drive", 35 } } },
    { "compressor with makeup and mix", { { "comp_on", 1 }, { "comp_thresh", -18 }, { "comp_ratio", 6 }, { "comp_mix", 70 } } },
    { "filters and bells", { { "hpf", 120 }, { "lpf", 12000 }, { "lmf_gain", 6 }, { "lmf_freq", 400 }, { "hmf_gain", -4 } } },
    { "gate and transients", { { "gate_on", 1 }, { "gate_thresh", -35 }, { "tr_attack", -30 }, { "tr_sustain", 25 } } },
    { "delta and level match", { { "delta", 1 }, { "level_match", 1 }, { "input", 5 } } },
};

// Maps each string ID to its CLAP ID through ids (at() throws on an ID missing from the map) and
// puts every change at offset 0, so it holds from the block's first sample.
std::vector<probe::ClapParamChange> changesOf(const Setting& setting, const std::map<juce::String, clap_id>& ids)
{
    std::vector<probe::ClapParamChange> changes;
    for (const auto& [id, value] : setting.values)
        changes.push_back({ 0, ids.at(id), value });
    return changes;
}

} // namespace

TEST(Clap, DescribesItselfAsTheVst3Does)
{
    auto clap = loadClap(kRate, kBlock);
    ASSERT_NE(clap, nullptr);
    // The CLAP's descriptor is compared with the first class the VST3's factory lists.
    const auto& d = clap->descriptor();
    probe::FactoryInfo factory;
    juce::String error;
    ASSERT_TRUE(probe::readFactory(lv2test::kVst3Bundle, factory, error)) << error;
    ASSERT_FALSE(factory.classes.empty());
    const auto& vst3 = factory.classes.front();

    EXPECT_EQ(d.id, "com.vezuzuzo.vovuza");
    EXPECT_EQ(juce::String(d.name), vst3.name);
    EXPECT_EQ(juce::String(d.vendor), vst3.vendor);
    EXPECT_EQ(juce::String(d.version), vst3.version);
    EXPECT_EQ(d.version, VOVUZA_VERSION);
    EXPECT_EQ(juce::String(d.url), factory.url);
    EXPECT_EQ(d.features, (std::vector<std::string> { "audio-effect", "stereo", "mono" }));
}

TEST(Clap, PortsAreMainAndKeyInStereoOrMono)
{
    // The callback gets the instance before loadClap hands it back active, which is when
    // configurations and port activity may still change; the check after the call shows they no
    // longer can.
    auto clap = loadClap(kRate, kBlock, [](probe::ClapInstance& plugin) {
        const auto configs = plugin.configs();
        ASSERT_EQ(configs.size(), 2u);
        EXPECT_EQ(configs[0].name, "Stereo");
        EXPECT_EQ(configs[0].mainInputChannels, 2u);
        EXPECT_EQ(configs[1].name, "Mono");
        EXPECT_EQ(configs[1].mainOutputChannels, 1u);
        for (const auto& config : configs)
        {
            EXPECT_EQ(config.inputPorts, 2u);
            EXPECT_EQ(config.outputPorts, 1u);
        }

        // Selects each configuration in turn (the first is Stereo, the second Mono) and checks
        // that all three ports take its width and type.
        for (const uint32_t channels : { 2u, 1u })
        {
            ASSERT_TRUE(plugin.selectConfig(channels == 2 ? configs[0].id : configs[1].id));
            const auto inputs = plugin.ports(true), outputs = plugin.ports(false);
            ASSERT_EQ(inputs.size(), 2u);
            ASSERT_EQ(outputs.size(), 1u);
            const std::string type = channels == 2 ? "stereo" : "mono";
            EXPECT_EQ(inputs[0].name, "Input");
            EXPECT_EQ(inputs[1].name, "Key");
            EXPECT_EQ(outputs[0].name, "Output");
            EXPECT_NE(inputs[0].flags & kClapAudioPortIsMain, 0u);
            EXPECT_EQ(inputs[1].flags & kClapAudioPortIsMain, 0u);
            EXPECT_NE(outputs[0].flags & kClapAudioPortIsMain, 0u);
            for (const auto* port : { &inputs[0], &inputs[1], &outputs[0] })
            {
                EXPECT_EQ(port->channels, channels) << port->name;
                EXPECT_EQ(port->type, type) << port->name;
            }
            // The main input pairs with the output for in-place processing; the key has no
            // partner.
            EXPECT_EQ(inputs[0].inPlacePair, outputs[0].id);
            EXPECT_EQ(inputs[1].inPlacePair, kClapInvalidId);
        }
        // 7 is no configuration's ID, so the selection fails.
        EXPECT_FALSE(plugin.selectConfig(7));
        // The main input cannot be switched off, while the key port switches off and back on.
        EXPECT_FALSE(plugin.setPortActive(true, 0, false)) << "the main input stays on";
        EXPECT_TRUE(plugin.setPortActive(true, 1, false));
        EXPECT_TRUE(plugin.setPortActive(true, 1, true));
    });
    ASSERT_NE(clap, nullptr);
    EXPECT_FALSE(clap->selectConfig(0)) << "no configuration changes while active";
}

TEST(Clap, ParametersAreTheVst3sWithItsIdsRangesDefaultsTextsAndFlags)
{
    auto clap = loadClap(kRate, kBlock);
    auto vst3 = loadVst3(2);
    ASSERT_TRUE(clap && vst3);
    const auto ids = clapIds(*clap, *vst3);
    // 53 is the parameter count both formats must share; the set below also proves no two string
    // IDs share a CLAP ID.
    ASSERT_EQ(ids.size(), 53u);

    std::map<juce::String, double> defaults;
    juce::String error;
    ASSERT_TRUE(probe::plainValues(*vst3, defaults, error)) << error;
    std::vector<probe::NamedParameter> named;
    ASSERT_TRUE(probe::namedParameters(*vst3, named, error)) << error;

    std::set<clap_id> unique;
    for (const auto& [stringId, hosted] : named)
    {
        const auto id = ids.at(stringId);
        unique.insert(id);
        const auto& p = *std::find_if(clap->parameters().begin(), clap->parameters().end(),
                                      [id](const probe::ClapParameter& q) { return q.id == id; });
        const auto where = stringId.toStdString();

        EXPECT_NE(p.flags & kClapParamIsAutomatable, 0u) << where;
        const int steps = hosted->getNumSteps();
        // A parameter counts as stepped only when discrete with 2 to 999 steps; e.g. a switch with
        // 2 steps is stepped with range 0 to 1, while one with 1000 steps is treated as
        // continuous.
        const bool stepped = hosted->isDiscrete() && steps >= 2 && steps < 1000;
        EXPECT_EQ((p.flags & kClapParamIsStepped) != 0, stepped) << where;
        EXPECT_EQ((p.flags & kClapParamIsBypass) != 0, stringId == "bypass") << where;
        const bool onOff = hosted->getText(0.0f, 100) == "Off" && hosted->getText(1.0f, 100) == "On";
        // A stepped parameter is an enum unless its texts at the ends read Off and On, which makes
        // it a plain toggle.
        EXPECT_EQ((p.flags & kClapParamIsEnum) != 0, stepped && ! onOff) << where;
        if (stepped)
        {
            EXPECT_EQ(p.minimum, 0.0) << where;
            EXPECT_EQ(p.maximum, steps - 1.0) << where;
        }

        // The tolerance scales with the value: 1e-4 for defaults up to magnitude 1, 0.002 for a
        // default of 20.
        EXPECT_NEAR(p.defaultValue, defaults.at(stringId), 1e-4 * std::max(1.0, std::abs(p.defaultValue))) << where;
        double now = 0;
        ASSERT_TRUE(clap->value(id, now)) << where;
        EXPECT_DOUBLE_EQ(now, p.defaultValue) << where;

        // Every text the VST3 shows along the knob's travel (every step of a
        // stepped one) reads back in the CLAP as a plain value that it writes as
        // the same text; the lowest and highest of them are the CLAP's range
        // (not always at the knob's ends: a filter's knob may start at OFF and
        // sweep downwards).
        const int points = stepped ? steps : 21;
        // Starting each bound at the opposite end of the range lets the first text read set both.
        double lowest = p.maximum, highest = p.minimum;
        for (int i = 0; i < points; ++i)
        {
            // With 21 points the knob is sampled every 0.05 from 0 to 1; a stepped one at every
            // step.
            const float normalised = static_cast<float>(i) / static_cast<float>(points - 1);
            const auto shown = hosted->getText(normalised, 1024).toStdString();
            double plain = 0;
            ASSERT_TRUE(clap->textToValue(id, shown, plain)) << where << " " << shown;
            lowest = std::min(lowest, plain);
            highest = std::max(highest, plain);
            std::string text;
            ASSERT_TRUE(clap->valueToText(id, plain, text)) << where;
            EXPECT_EQ(text, shown) << where << " at " << normalised;
        }
        // One percent of the range, at least 0.01: a range of 20 to 20000 allows about 199.8.
        const double tolerance = 0.01 * std::max(1.0, p.maximum - p.minimum);
        EXPECT_NEAR(lowest, p.minimum, tolerance) << where;
        EXPECT_NEAR(highest, p.maximum, tolerance) << where;
    }
    EXPECT_EQ(unique.size(), 53u);
    std::string text;
    // 12345 is not among the IDs, so formatting fails rather than inventing text.
    EXPECT_FALSE(clap->valueToText(12345, 0, text)) << "an unknown ID";
}

TEST(Clap, DefaultsSoundAsTheVst3BitForBitAndAsTheInputDelayed)
{
    // 24077 samples is 47 full blocks and 13 samples, so the last block is a partial one.
    const auto input = testSignal(24000 + 77, kRate, 21);
    auto clap = loadClap(kRate, kBlock);
    auto vst3 = loadVst3(2);
    ASSERT_TRUE(clap && vst3);
    const auto clapOut = render(*clap, input, kBlock);
    const auto vst3Out = lv2test::render(*vst3, input, static_cast<int>(kBlock));
    EXPECT_TRUE(sameSamples(clapOut, vst3Out));
    EXPECT_EQ(clap->latency(), static_cast<uint32_t>(vst3->getLatencySamples()));
    // At defaults the processing is transparent: the output is the input shifted by the reported
    // latency.
    EXPECT_TRUE(sameSamples(clapOut, delayed(input, clap->latency())));
}

TEST(Clap, EachSettingSoundsAsTheVst3BitForBit)
{
    const auto input = testSignal(24000, kRate, 11);
    for (const auto& setting : kSettings)
    {
        // Fresh instances for each setting, so no setting's values carry into the next.
        auto clap = loadClap(kRate, kBlock);
        auto vst3 = loadVst3(2);
        ASSERT_TRUE(clap && vst3);
        const auto ids = clapIds(*clap, *vst3);
        ASSERT_FALSE(ids.empty());
        for (const auto& [id, value] : setting.values)
            ASSERT_TRUE(setVst3Plain(*vst3, id, value)) << id;
        const auto changes = changesOf(setting, ids);
        // The changes arrive only with the block starting at sample 0.
        const auto clapOut = render(*clap, input, kBlock, [&](size_t start) {
            return start == 0 ? changes : std::vector<probe::ClapParamChange>();
        });
        const auto vst3Out = lv2test::render(*vst3, input, static_cast<int>(kBlock));

        // Each value the host sent must read back from the plug-in before the sound is compared.
        for (const auto& change : changes)
        {
            double now = 0;
            ASSERT_TRUE(clap->value(change.id, now));
            EXPECT_NEAR(now, change.value, 1e-4 * std::max(1.0, std::abs(change.value))) << setting.name;
        }
        // A difference above 1e-3 from the delayed input proves the setting was heard.
        EXPECT_GT(largestDifference(clapOut, delayed(input, clap->latency())), 1e-3f)
            << setting.name << " leaves the audio as it was";
        EXPECT_TRUE(sameSamples(clapOut, vst3Out)) << setting.name;
    }
}

// Changes delivered inside a block take effect at their sample: the output is
// the VST3's with its block split at that sample and the change made between
// the pieces, and differs from a split one sample earlier or later.
TEST(Clap, ParameterChangesLandAtTheirSampleOffset)
{
    // Four blocks, 2048 samples; changes go into the third, which starts at sample 1024.
    const auto input = testSignal(4 * static_cast<int>(kBlock), kRate, 8);
    constexpr size_t block = 2 * kBlock;   // the third block carries the changes
    // Each action is keyed by its absolute sample, block plus offset; the init-capture copies
    // value because a lambda cannot capture a structured binding directly before C++20.
    const auto vst3At = [&](std::vector<std::pair<size_t, double>> outputAt) {
        auto vst3 = loadVst3(2);
        std::map<size_t, std::function<void()>> actions;
        for (const auto& [offset, value] : outputAt)
            actions[block + offset] = [&vst3, value = value] { setVst3Plain(*vst3, "output", value); };
        return renderVst3(*vst3, input, static_cast<int>(kBlock), actions);
    };
    // The VST3 loaded here serves only to map string IDs to CLAP IDs.
    const auto clapAt = [&](std::vector<std::pair<size_t, double>> outputAt) {
        auto clap = loadClap(kRate, kBlock);
        auto vst3 = loadVst3(2);
        const auto ids = clapIds(*clap, *vst3);
        return render(*clap, input, kBlock, [&](size_t start) {
            std::vector<probe::ClapParamChange> changes;
            if (start == block)
                for (const auto& [offset, value] : outputAt)
                    changes.push_back({ static_cast<uint32_t>(offset), ids.at("output"), value });
            return changes;
        });
    };

    // Offset 0 skips the one-earlier check, since offset - 1 would wrap around as an unsigned
    // value.
    for (const size_t offset : { size_t(0), size_t(17), size_t(300) })
    {
        const auto clapOut = clapAt({ { offset, 9.0 } });
        EXPECT_TRUE(sameSamples(clapOut, vst3At({ { offset, 9.0 } }))) << "at " << offset;
        // Moving Output to 9 a single sample later changes the output, so a match proves the exact
        // sample.
        EXPECT_FALSE(sameSamples(clapOut, vst3At({ { offset + 1, 9.0 } }))) << "at " << offset << ", not one later";
        if (offset > 0)
            EXPECT_FALSE(sameSamples(clapOut, vst3At({ { offset - 1, 9.0 } }))) << "at " << offset << ", not one earlier";
    }
    // All three in one block.
    const std::vector<std::pair<size_t, double>> three { { 0, -6.0 }, { 17, 4.0 }, { 300, -12.0 } };
    // Three changes in one block, each landing at its own sample.
    EXPECT_TRUE(sameSamples(clapAt(three), vst3At(three)));
}

TEST(Clap, LatencyIsTheVst3sAtEachRateAndTheHostHearsOfIt)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        auto clap = loadClap(rate, kBlock);
        auto vst3 = lv2test::loadVst3(rate, static_cast<int>(kBlock));
        ASSERT_TRUE(clap && vst3);
        EXPECT_GT(clap->latency(), 0u);
        EXPECT_EQ(clap->latency(), static_cast<uint32_t>(vst3->getLatencySamples())) << rate;
        // The host must have been told of the latency at least once at every rate.
        EXPECT_GE(clap->requests().latencyChanged, 1) << rate;
    }
}

TEST(Clap, BypassIsTheHostsBypassAndPassesTheInputDelayedBitForBit)
{
    auto clap = loadClap(kRate, kBlock);
    ASSERT_NE(clap, nullptr);
    std::vector<const probe::ClapParameter*> bypass;
    for (const auto& p : clap->parameters())
        if ((p.flags & kClapParamIsBypass) != 0)
            bypass.push_back(&p);
    // Exactly one parameter may carry the bypass flag.
    ASSERT_EQ(bypass.size(), 1u);
    EXPECT_EQ(bypass.front()->name, "Bypass");
    EXPECT_EQ(bypass.front()->maximum, 1.0);
    const auto* output = clap->parameter("Output");
    ASSERT_NE(output, nullptr);

    const auto input = testSignal(12000, kRate, 4);
    // Bypass is switched on together with Output at +12; the output must still be the delayed
    // input, so bypass overrides the other parameters.
    const auto out = render(*clap, input, kBlock, [&](size_t start) {
        return start == 0 ? std::vector<probe::ClapParamChange> { { 0, bypass.front()->id, 1.0 }, { 0, output->id, 12.0 } }
                          : std::vector<probe::ClapParamChange>();
    });
    EXPECT_TRUE(sameSamples(out, delayed(input, clap->latency())));
}

TEST(Clap, MonoSoundsAsTheVst3InMono)
{
    const auto stereo = testSignal(12000, kRate, 2);
    // The mono input is the stereo signal's first channel.
    const Signal input { stereo[0] };
    // Configuration 1 is Mono, as PortsAreMainAndKeyInStereoOrMono checks.
    auto clap = loadClap(kRate, kBlock, [](probe::ClapInstance& plugin) { ASSERT_TRUE(plugin.selectConfig(1)); });
    auto vst3 = loadVst3(1);
    ASSERT_TRUE(clap && vst3);
    const auto ids = clapIds(*clap, *vst3);
    ASSERT_FALSE(ids.empty());
    ASSERT_TRUE(setVst3Plain(*vst3, "comp_on", 1));
    ASSERT_TRUE(setVst3Plain(*vst3, "comp_thresh", -20));
    const auto clapOut = render(*clap, input, kBlock, [&](size_t start) {
        return start == 0 ? std::vector<probe::ClapParamChange> { { 0, ids.at("comp_on"), 1 }, { 0, ids.at("comp_thresh"), -20 } }
                          : std::vector<probe::ClapParamChange>();
    });
    ASSERT_EQ(clapOut.size(), 1u);
    EXPECT_TRUE(sameSamples(clapOut, lv2test::render(*vst3, input, static_cast<int>(kBlock))));
}

// The key as the VST3's Key bus: with Comp KEY on, bursts on the key duck the
// track as they do in the VST3 with its key switched on; with the key port
// switched off, the compressor hears the track, as in the VST3 with no key.
TEST(Clap, TheKeyPortIsTheVst3sKeyInput)
{
    const auto track = testSignal(24000, kRate, 6);
    Signal withKey = track;
    // Two key channels follow the track: a 0.5-amplitude sine at 0.04 radians per sample in bursts
    // of 4800 samples (0.1 s at 48 kHz), sounding in even bursts and silent in odd ones.
    for (int c = 0; c < 2; ++c)
    {
        withKey.emplace_back(track[0].size());
        for (size_t i = 0; i < track[0].size(); ++i)
            withKey.back()[i] = (i / 4800) % 2 == 0 ? 0.5f * static_cast<float>(std::sin(0.04 * static_cast<double>(i))) : 0.0f;
    }
    const Setting ducking { "comp key", { { "comp_on", 1 }, { "comp_thresh", -30 }, { "comp_ratio", 8 }, { "comp_key", 1 } } };

    for (const bool keyOn : { true, false })
    {
        // With its key port off the CLAP still receives all four channels, while the VST3 gets the
        // track alone, so a match shows the key is ignored.
        auto clap = loadClap(kRate, kBlock, [keyOn](probe::ClapInstance& plugin) {
            if (! keyOn)
                ASSERT_TRUE(plugin.setPortActive(true, 1, false));
        });
        auto vst3 = loadVst3(2, keyOn ? 2 : 0);
        ASSERT_TRUE(clap && vst3);
        const auto ids = clapIds(*clap, *vst3);
        ASSERT_FALSE(ids.empty());
        for (const auto& [id, value] : ducking.values)
            ASSERT_TRUE(setVst3Plain(*vst3, id, value));
        const auto changes = changesOf(ducking, ids);
        const auto clapOut = render(*clap, withKey, kBlock, [&](size_t start) {
            return start == 0 ? changes : std::vector<probe::ClapParamChange>();
        });
        auto vst3Out = lv2test::render(*vst3, keyOn ? withKey : track, static_cast<int>(kBlock));
        // Only the first two channels, the main output, are compared.
        vst3Out.resize(2);
        EXPECT_TRUE(sameSamples(clapOut, vst3Out)) << (keyOn ? "key on" : "key off");
    }
}

TEST(Clap, ALoadedStateIsRescannedNotEchoedAndChangesWithoutAudioAreFlushed)
{
    auto clap = loadClap(kRate, kBlock);
    ASSERT_NE(clap, nullptr);
    const auto* output = clap->parameter("Output");
    ASSERT_NE(output, nullptr);
    // Deactivated, the plug-in takes the host's changes through flush, with no audio processed.
    clap->deactivate();
    clap->flush({ { 0, output->id, 7.5 } });
    double now = 0;
    ASSERT_TRUE(clap->value(output->id, now));
    EXPECT_NEAR(now, 7.5, 1e-4);
    EXPECT_TRUE(clap->outputEvents().empty()) << "the host's own change is not sent back";

    std::vector<char> state;
    // The state holds Output at 7.5; it is moved to -3 and then loaded again.
    ASSERT_TRUE(clap->saveState(state));
    clap->flush({ { 0, output->id, -3.0 } });
    const int rescansBefore = clap->requests().rescans;
    ASSERT_TRUE(clap->loadState(state));
    ASSERT_TRUE(clap->value(output->id, now));
    EXPECT_NEAR(now, 7.5, 1e-4);
    EXPECT_GT(clap->requests().rescans, rescansBefore);
    // Loading asks the host to rescan, with the values flag set, instead of sending each value as
    // an event.
    EXPECT_NE(clap->requests().rescanFlags & kClapParamRescanValues, 0u);
    clap->flush({});
    EXPECT_TRUE(clap->outputEvents().empty()) << "a loaded state's values are not sent as changes";
}

// The audio thread's work allocates nothing: blocks of every size up to the
// largest, parameter events inside them (the block processed in pieces), the
// key port on.
TEST(Clap, ProcessingAllocatesNothing)
{
    auto clap = loadClap(kRate, kBlock);
    ASSERT_NE(clap, nullptr);
    const auto* output = clap->parameter("Output");
    const auto* comp = clap->parameter("Comp On");
    ASSERT_TRUE(output && comp);
    long made = 0;
    std::optional<testing_support::AllocationCount> count;
    // Counting opens as process is entered and is totalled as it returns, so only allocations
    // inside processing are counted.
    clap->watchProcess = [&](bool inside) {
        if (inside)
            count.emplace();
        else
        {
            made += count->made();
            count.reset();
        }
    };
    Signal input = testSignal(48000, kRate, 5);
    // Key channels 2 and 3 are the main channels swapped, right then left.
    input.push_back(input[1]);
    input.push_back(input[0]);
    uint32_t block = 1;
    size_t blocks = 0;
    // Block sizes run 1, 39, 77 and on, each 38 more wrapped into 1 to 512; the loop stops while a
    // full 512 still fits, so every block lies within the signal.
    for (size_t start = 0; start + kBlock <= input[0].size(); start += block, block = (block + 37) % kBlock + 1)
    {
        std::vector<std::vector<const float*>> in { { input[0].data() + start, input[1].data() + start },
                                                    { input[2].data() + start, input[3].data() + start } };
        std::vector<float> left(block), right(block);
        // Comp On toggles each block, and Output changes at a third of the block and at its last
        // sample; for a one-sample block all three fall at offset 0.
        const std::vector<probe::ClapParamChange> changes { { 0, comp->id, static_cast<double>(blocks % 2) },
                                                            { block / 3, output->id, -6.0 + static_cast<double>(blocks % 12) },
                                                            { block - 1, output->id, 3.0 } };
        ASSERT_EQ(clap->process(in, { { left.data(), right.data() } }, block, changes), kClapProcessContinue);
        ++blocks;
    }
    std::cout << "[ blocks   ] " << blocks << " blocks, " << made << " allocations\n";
    EXPECT_GT(blocks, 100u);
    EXPECT_EQ(made, 0);
}
