// The key input through the VST3 interface: a second input bus, "Key", that the
// host activates and feeds like a sidechain; the gate's and the compressor's
// KEY switches make their detectors hear it instead of the track.
#include "HostedPlugin.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

namespace sv = Steinberg::Vst;
using hostedtest::gainDb;
using hostedtest::kBlock;
using hostedtest::kRate;

constexpr double kPi = 3.14159265358979323846;

// The track: a steady sine at -20 dBFS. The key: bursts at -6 dBFS, 400 ms of
// sound and 600 ms of silence, three times.
constexpr double kTrackPeak = 0.1;
constexpr double kKeyPeak = 0.5;
constexpr size_t kBurst = 19200, kGap = 28800, kCycle = kBurst + kGap, kCycles = 3;
constexpr size_t kLength = kCycles * kCycle;

double db(double x) { return 20.0 * std::log10(x); }

// The compressor's static curve (soft knee of 20 dB): the gain in dB at a
// detector level in dBFS.
double curveDb(double levelDb, double threshDb, double ratio)
{
    constexpr double knee = 20;
    const double u = levelDb - threshDb;
    if (2 * u <= -knee)
        return 0;
    if (2 * u < knee)
        return (u + knee / 2) * (u + knee / 2) * (1 / ratio - 1) / (2 * knee);
    return u * (1 / ratio - 1);
}

std::vector<double> trackSignal()
{
    std::vector<double> x(kLength);
    for (size_t i = 0; i < kLength; ++i)
        x[i] = kTrackPeak * std::sin(2 * kPi * 1000 * static_cast<double>(i) / kRate);
    return x;
}

std::vector<double> keyBursts()
{
    std::vector<double> x(kLength);
    for (size_t i = 0; i < kLength; ++i)
        if (i % kCycle < kBurst)
            x[i] = kKeyPeak * std::sin(2 * kPi * 300 * static_cast<double>(i % kCycle) / kRate);
    return x;
}

// A bus arrangement: the track's channels and the key's (0: the key bus off).
struct Layout
{
    const char* name;
    int track, key;
};

class KeyInput : public hostedtest::HostedPlugin
{
protected:
    // Runs the track (the same on each of its channels) and the key through the
    // plug-in in the given arrangement; a stereo key carries the key signal on
    // its right channel only and silence on its left. Returns every output
    // channel, the reported latency removed.
    std::vector<std::vector<double>> process(const Layout& layout, const std::vector<double>& track,
                                             const std::vector<double>& key)
    {
        plugin->releaseResources();
        EXPECT_TRUE(probe::prepareLayout(*plugin, layout.track, kRate, kBlock, layout.key)) << layout.name;
        EXPECT_EQ(plugin->getTotalNumInputChannels(), layout.track + layout.key) << layout.name;
        const size_t latency = static_cast<size_t>(plugin->getLatencySamples());
        std::vector<std::vector<double>> out(static_cast<size_t>(layout.track));
        juce::AudioBuffer<float> buffer(layout.track + layout.key, kBlock);
        juce::MidiBuffer midi;
        for (size_t start = 0; start < track.size() + latency; start += kBlock)
        {
            buffer.clear();
            for (int i = 0; i < kBlock; ++i)
            {
                const size_t t = start + static_cast<size_t>(i);
                if (t >= track.size())
                    break;
                for (int ch = 0; ch < layout.track; ++ch)
                    buffer.setSample(ch, i, static_cast<float>(track[t]));
                if (layout.key > 0)
                    buffer.setSample(layout.track + layout.key - 1, i, static_cast<float>(key[t]));
            }
            plugin->processBlock(buffer, midi);
            for (int ch = 0; ch < layout.track; ++ch)
                for (int i = 0; i < kBlock; ++i)
                    if (start + static_cast<size_t>(i) >= latency)
                        out[static_cast<size_t>(ch)].push_back(buffer.getSample(ch, i));
        }
        for (auto& channel : out)
            channel.resize(track.size());
        return out;
    }

    // The track at -20 dBFS and the key's bursts through the stereo track with a
    // mono key and the mono track with a stereo key, with the switch off and on:
    // check(keyOn, channel) takes each output channel.
    template <typename Check>
    void eachKeyedRun(const juce::String& keySwitch, Check&& check)
    {
        const Layout keyed[] = { { "stereo track, mono key", 2, 1 }, { "mono track, stereo key", 1, 2 } };
        const auto track = trackSignal(), key = keyBursts();
        for (const auto& layout : keyed)
            for (const bool keyOn : { true, false })
            {
                SCOPED_TRACE(std::string(layout.name) + (keyOn ? ", KEY on" : ", KEY off"));
                set(keySwitch, keyOn ? 1.0f : 0.0f);
                for (const auto& channel : process(layout, track, key))
                    check(keyOn, track, channel);
            }
    }
};

TEST(KeyBus, TheSecondInputIsAnAuxiliaryNamedKeyAndOffByDefault)
{
    probe::Vst3Module module(juce::File(VOVUZA_BUNDLE));
    ASSERT_NE(module.factory(), nullptr) << module.error();
    auto* component = static_cast<sv::IComponent*>(module.createOfCategory(kVstAudioEffectClass, sv::IComponent::iid));
    ASSERT_NE(component, nullptr);
    EXPECT_EQ(component->getBusCount(sv::kAudio, sv::kInput), 2);
    EXPECT_EQ(component->getBusCount(sv::kAudio, sv::kOutput), 1);

    const struct { sv::BusDirection direction; int index; const char16_t* name; sv::BusType type; bool active; } buses[] = {
        { sv::kInput, 0, u"Input", sv::kMain, true },
        { sv::kInput, 1, u"Key", sv::kAux, false },
        { sv::kOutput, 0, u"Output", sv::kMain, true },
    };
    for (const auto& bus : buses)
    {
        sv::BusInfo info {};
        ASSERT_EQ(component->getBusInfo(sv::kAudio, bus.direction, bus.index, info), Steinberg::kResultTrue);
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(info.name)), bus.name);
        EXPECT_EQ(info.busType, bus.type) << bus.index;
        EXPECT_EQ((info.flags & sv::BusInfo::kDefaultActive) != 0, bus.active) << bus.index;
        EXPECT_EQ(info.channelCount, 2) << bus.index;
    }
    component->release();
}

// The compressor 10 dB under a -10 dB threshold hears nothing to compress in the
// track; with KEY it hears the bursts, and the track's gain follows them.
TEST_F(KeyInput, CompressorKeyDucksTheTrackWhileTheKeyPlays)
{
    constexpr double threshDb = -10, ratio = 4;
    set("Comp On", 1);
    set("Comp Threshold", static_cast<float>((threshDb + 50) / 50));
    // The detector reads a sine at its peak: the bursts at -6.02 dBFS.
    const double duckedDb = curveDb(db(kKeyPeak), threshDb, ratio);
    ASSERT_LT(duckedDb, -3.5);
    ASSERT_EQ(curveDb(db(kTrackPeak), threshDb, ratio), 0.0);

    eachKeyedRun("Comp Key", [&](bool keyOn, const auto& track, const auto& channel) {
        for (size_t cycle = 0; cycle < kCycles; ++cycle)
        {
            // The last 100 ms of each burst (the 85 ms attack has settled) and of
            // each gap (the 100 ms release has).
            const size_t burstEnd = cycle * kCycle + kBurst, gapEnd = (cycle + 1) * kCycle;
            EXPECT_NEAR(gainDb(track, channel, burstEnd - 4800, burstEnd), keyOn ? duckedDb : 0.0, keyOn ? 0.2 : 1e-4)
                << "burst " << cycle;
            EXPECT_NEAR(gainDb(track, channel, gapEnd - 4800, gapEnd), 0.0, keyOn ? 0.1 : 1e-4) << "gap " << cycle;
        }
    });
}

// The gate at -30 dB lets the -20 dBFS track through; with KEY it opens only
// while the key plays and closes to its 40 dB range in between.
TEST_F(KeyInput, GateKeyOpensOnlyWhileTheKeyPlays)
{
    set("Gate On", 1);
    set("Gate Threshold", 0.5f);   // -30 dB
    eachKeyedRun("Gate Key", [](bool keyOn, const auto& track, const auto& channel) {
        for (size_t cycle = 0; cycle < kCycles; ++cycle)
        {
            // After the 0.75 ms attack; after the 10 ms hold, the envelope's fall
            // and five 100 ms release time constants.
            const size_t burstStart = cycle * kCycle, gapEnd = (cycle + 1) * kCycle;
            EXPECT_NEAR(gainDb(track, channel, burstStart + 480, burstStart + kBurst), 0.0, 0.05) << "burst " << cycle;
            EXPECT_NEAR(gainDb(track, channel, gapEnd - 4800, gapEnd), keyOn ? -40.0 : 0.0, keyOn ? 1.0 : 1e-4)
                << "gap " << cycle;
        }
    });
}

// Nothing but the detectors hears the key, and only while a switch asks for it:
// without a key bus, with a key the switches ignore, and with switches on but no
// key (they listen to the track), the output is the same, bit for bit.
TEST_F(KeyInput, AKeyNobodyListensToChangesNothing)
{
    set("Gate On", 1);
    set("Gate Threshold", 0.7f);   // -18 dB: the gate closes and opens on the track's bursts
    set("Comp On", 1);
    set("Comp Threshold", 0.5f);   // -25 dB
    set("Attack", 0.8f);
    set("SC Int", 1);
    std::vector<double> track = trackSignal();
    const auto key = keyBursts();
    for (size_t i = 0; i < track.size(); ++i)
        track[i] *= (i / 12000) % 2 == 0 ? 4.0 : 0.5;

    for (const int channels : { 2, 1 })
    {
        set("Gate Key", 0);
        set("Comp Key", 0);
        const auto alone = process({ "no key bus", channels, 0 }, track, key);
        const auto ignored = process({ "a key nobody hears", channels, 3 - channels }, track, key);
        set("Gate Key", 1);
        set("Comp Key", 1);
        const auto unkeyed = process({ "KEY on without a key bus", channels, 0 }, track, key);
        EXPECT_EQ(ignored, alone) << channels << " channels";
        EXPECT_EQ(unkeyed, alone) << channels << " channels";
        EXPECT_LT(gainDb(track, alone.front(), 9600, 12000), -1.0) << "the compressor did work";
    }
}

// A faulty key source: NaN and infinities count as silence, and the track's
// own signal is not touched by them.
TEST_F(KeyInput, NonFiniteKeySamplesAreSilence)
{
    set("Comp On", 1);
    set("Comp Threshold", 0.8f);   // -10 dB
    set("Comp Key", 1);
    const auto track = trackSignal();
    auto key = keyBursts();
    auto broken = key;
    for (size_t i = 0; i < broken.size(); i += 7)
        broken[i] = i % 2 == 0 ? std::numeric_limits<double>::quiet_NaN() : -std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < key.size(); i += 7)
        key[i] = 0;
    const Layout layout { "stereo track, mono key", 2, 1 };
    const auto clean = process(layout, track, key);
    const auto faulty = process(layout, track, broken);
    EXPECT_EQ(faulty, clean);
}

} // namespace
