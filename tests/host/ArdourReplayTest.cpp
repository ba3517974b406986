// Replays, through the bare VST3 interfaces, the calls and buffer shapes Ardour 7
// uses for a plug-in on its tracks (recorded from Ardour 7.3 with a debugger, and
// from Ardour 7 with the plug-in's key input logging what it was asked), and checks
// that the channels Ardour reads back carry the processed audio.
#include "PluginHost.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>
#include <pluginterfaces/vst/vstspeaker.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <ostream>
#include <random>

namespace {

namespace sv = Steinberg::Vst;
using Steinberg::kResultOk;
using Steinberg::kResultTrue;

constexpr double kRate = 48000;
constexpr int kBlock = 1024;   // the block size of Ardour's Dummy backend
constexpr int kBlocks = 8;
constexpr int kLatency = 107;  // samples at 48 kHz

// Ardour's host context; the plug-in only keeps it.
struct HostApplication : sv::IHostApplication
{
    Steinberg::tresult PLUGIN_API getName(sv::String128 name) override
    {
        const char16_t text[] = u"Replay";
        std::copy(std::begin(text), std::end(text), name);
        return kResultOk;
    }
    Steinberg::tresult PLUGIN_API createInstance(Steinberg::TUID, Steinberg::TUID, void** obj) override
    {
        *obj = nullptr;
        return Steinberg::kNotImplemented;
    }
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override
    {
        if (Steinberg::FUnknownPrivate::iidEqual(iid, sv::IHostApplication::iid)
            || Steinberg::FUnknownPrivate::iidEqual(iid, Steinberg::FUnknown::iid))
        {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    // Lives on the test's stack.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }
};

enum class SecondInput { silent, copyOfFirst, ownSignal };

// One kind of Ardour track: what Ardour asks for after inserting the plug-in (the
// main input, the key input beside it and the output), and the buffers it then
// passes (always as wide as the buses getBusInfo reported, the key's silent when
// nothing is routed to it).
struct Track
{
    const char* name;
    sv::SpeakerArrangement requestedIn, requestedKey, requestedOut;
    bool keyActive;
    bool accepted;
    SecondInput secondInput;
    int channelsRead;   // Ardour takes this many output channels back
};

const Track kTracks[] = {
    // Strict I/O (Ardour's default) on a mono track: the plug-in shows as 1 in / 1 out,
    // the unused second input is silent and the second output goes to a scratch buffer.
    // Ardour asks for stereo in / mono out, or, depending on the session, for mono in /
    // mono out, and passes stereo buffers either way.
    { "mono track, strict I/O", sv::SpeakerArr::kStereo, sv::SpeakerArr::kStereo, sv::SpeakerArr::kMono, true, false,
      SecondInput::silent, 1 },
    { "mono track, strict I/O, asked for mono", sv::SpeakerArr::kMono, sv::SpeakerArr::kStereo, sv::SpeakerArr::kMono,
      true, true, SecondInput::silent, 1 },
    { "mono track, no strict I/O", sv::SpeakerArr::kStereo, sv::SpeakerArr::kStereo, sv::SpeakerArr::kStereo, true, true,
      SecondInput::copyOfFirst, 2 },
    // A stereo track switches the key input off.
    { "stereo track", sv::SpeakerArr::kStereo, sv::SpeakerArr::kEmpty, sv::SpeakerArr::kStereo, false, true,
      SecondInput::ownSignal, 2 },
};

void PrintTo(const Track& track, std::ostream* os) { *os << track.name; }

class ArdourReplay : public ::testing::TestWithParam<Track>
{
protected:
    void SetUp() override
    {
        ASSERT_NE(module.factory(), nullptr) << module.error();
        component = static_cast<sv::IComponent*>(module.createOfCategory(kVstAudioEffectClass, sv::IComponent::iid));
        ASSERT_NE(component, nullptr);
        ASSERT_EQ(component->initialize(&host), kResultOk);
        ASSERT_EQ(component->queryInterface(sv::IAudioProcessor::iid, reinterpret_cast<void**>(&processor)), kResultOk);
    }

    void TearDown() override
    {
        if (processor != nullptr)
            processor->release();
        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }
    }

    void activate(sv::SpeakerArrangement in, sv::SpeakerArrangement key, bool keyActive, sv::SpeakerArrangement out,
                  Steinberg::tresult& arrangementResult)
    {
        component->activateBus(sv::kAudio, sv::kInput, 0, true);
        component->activateBus(sv::kAudio, sv::kInput, 1, keyActive);
        component->activateBus(sv::kAudio, sv::kOutput, 0, true);
        sv::SpeakerArrangement ins[] = { in, key };
        arrangementResult = processor->setBusArrangements(ins, 2, &out, 1);
        component->setActive(true);
        processor->setProcessing(true);
    }

    void deactivate()
    {
        processor->setProcessing(false);
        component->setActive(false);
    }

    probe::Vst3Module module { juce::File(VOVUZA_BUNDLE) };
    HostApplication host;
    sv::IComponent* component = nullptr;
    sv::IAudioProcessor* processor = nullptr;
};

TEST_P(ArdourReplay, ChannelsArdourReadsCarryTheProcessedInput)
{
    const Track& track = GetParam();

    // Instantiation: Ardour sizes its buffers from the bus info, once.
    ASSERT_EQ(component->getBusCount(sv::kAudio, sv::kInput), 2);
    ASSERT_EQ(component->getBusCount(sv::kAudio, sv::kOutput), 1);
    sv::BusInfo inInfo {}, keyInfo {}, outInfo {};
    ASSERT_EQ(component->getBusInfo(sv::kAudio, sv::kInput, 0, inInfo), kResultTrue);
    ASSERT_EQ(component->getBusInfo(sv::kAudio, sv::kInput, 1, keyInfo), kResultTrue);
    ASSERT_EQ(component->getBusInfo(sv::kAudio, sv::kOutput, 0, outInfo), kResultTrue);
    ASSERT_EQ(inInfo.channelCount, 2);
    ASSERT_EQ(keyInfo.channelCount, 2);
    ASSERT_EQ(outInfo.channelCount, 2);

    sv::ProcessSetup setup { sv::kRealtime, sv::kSample32, kBlock, kRate };
    ASSERT_EQ(processor->setupProcessing(setup), kResultOk);

    Steinberg::tresult result {};
    activate(sv::SpeakerArr::kStereo, sv::SpeakerArr::kStereo, true, sv::SpeakerArr::kStereo, result);
    EXPECT_EQ(result, kResultTrue);
    EXPECT_EQ(processor->getLatencySamples(), static_cast<Steinberg::uint32>(kLatency));
    deactivate();

    // The track's own configuration once the plug-in is inserted. Ardour ignores the
    // answer and goes on with the buffers it has.
    activate(track.requestedIn, track.requestedKey, track.keyActive, track.requestedOut, result);
    EXPECT_EQ(result == kResultTrue, track.accepted);
    if (! track.accepted)
    {
        // A refused request leaves the arrangement matching those buffers.
        sv::SpeakerArrangement in = 0, out = 0;
        processor->getBusArrangement(sv::kInput, 0, in);
        processor->getBusArrangement(sv::kOutput, 0, out);
        EXPECT_EQ(in, sv::SpeakerArr::kStereo);
        EXPECT_EQ(out, sv::SpeakerArr::kStereo);
    }

    std::mt19937 rng(7);
    std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
    std::array<std::vector<float>, 2> source;
    for (auto& ch : source)
        for (int i = 0; i < kBlock * kBlocks; ++i)
            ch.push_back(dist(rng));
    if (track.secondInput == SecondInput::copyOfFirst)
        source[1] = source[0];
    if (track.secondInput == SecondInput::silent)
        std::fill(source[1].begin(), source[1].end(), 0.0f);

    // Ardour processes in place on the channels it reads and hands a scratch buffer
    // for an output it does not use.
    std::array<std::vector<float>, 2> io { std::vector<float>(kBlock), std::vector<float>(kBlock) };
    std::vector<float> scratch(kBlock);
    std::vector<float> silence(kBlock);
    float* inputs[2] = { io[0].data(), io[1].data() };
    float* keyInputs[2] = { silence.data(), silence.data() };
    float* outputs[2] = { io[0].data(), track.channelsRead > 1 ? io[1].data() : scratch.data() };
    sv::AudioBusBuffers inBuses[2] {}, outBus {};
    inBuses[0].numChannels = 2;
    inBuses[0].channelBuffers32 = inputs;
    inBuses[1].numChannels = 2;
    inBuses[1].channelBuffers32 = keyInputs;
    outBus.numChannels = 2;
    outBus.channelBuffers32 = outputs;

    sv::ProcessContext context {};
    context.sampleRate = kRate;
    sv::ProcessData data {};
    data.processMode = sv::kRealtime;
    data.symbolicSampleSize = sv::kSample32;
    data.numSamples = kBlock;
    data.numInputs = 2;
    data.numOutputs = 1;
    data.inputs = inBuses;
    data.outputs = &outBus;
    data.processContext = &context;

    for (int block = 0; block < kBlocks; ++block)
    {
        for (size_t ch = 0; ch < 2; ++ch)
            std::copy_n(source[ch].begin() + block * kBlock, kBlock, io[ch].begin());
        context.projectTimeSamples = block * kBlock;
        ASSERT_EQ(processor->process(data), kResultOk);

        for (int ch = 0; ch < track.channelsRead; ++ch)
            for (int i = 0; i < kBlock; ++i)
            {
                const int t = block * kBlock + i;
                const float expected = t < kLatency ? 0.0f : source[static_cast<size_t>(ch)][static_cast<size_t>(t - kLatency)];
                ASSERT_EQ(outputs[ch][i], expected) << track.name << ", channel " << ch << ", sample " << t;
            }
    }
    deactivate();
}

INSTANTIATE_TEST_SUITE_P(Ardour7, ArdourReplay, ::testing::ValuesIn(kTracks),
                         [](const ::testing::TestParamInfo<Track>& info)
                         {
                             std::string name = info.param.name;
                             for (auto& c : name)
                                 if (! std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

} // namespace
