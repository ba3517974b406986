#pragma once

// One instance of the LV2 plug-in: the processor the VST3 runs, driven through
// LV2's C interface. Every parameter is a control port the host owns: each
// block reads the ports and applies the ones the host moved (HostControls.h);
// the plug-in never writes its input ports. The enable port is the strip's
// Bypass. The state is the processor's blob under the property the framework's
// LV2 client saved it as, so that sessions saved by it load here.

#include "HostControls.h"
#include "Lv2Ports.h"
#include "VovuzaAudioProcessor.h"

#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace vovuza::lv2 {

class Lv2Instance : private juce::Timer
{
public:
    // map may be null: the state interface then fails.
    Lv2Instance(double sampleRate, int maxBlock, const LV2_URID_Map* map);
    ~Lv2Instance() override;

    void connect(std::uint32_t port, void* data);
    void activate();
    void run(std::uint32_t samples);

    LV2_State_Status save(LV2_State_Store_Function store, LV2_State_Handle handle);
    LV2_State_Status restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

    VovuzaAudioProcessor& processor() { return *plugin; }
    juce::RangedAudioParameter& parameter(std::size_t row) { return *parameters[row]; }

    // The host's port values since the last call, handed to the parameters
    // (any thread but the audio thread; the message thread calls it regularly).
    void handOverHostValues();
    // Whether the calling thread is handing the host's values over now: the
    // parameter changes it makes came from the host.
    static bool handingOverOnThisThread();

private:
    void timerCallback() override { handOverHostValues(); }
    void runChunk(std::uint32_t offset, std::uint32_t samples);

    struct MessageLoop;
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    std::unique_ptr<MessageLoop> messageLoop;
    std::unique_ptr<VovuzaAudioProcessor> plugin;
    std::array<juce::RangedAudioParameter*, vaz::param::kCount> parameters {};
    std::array<std::atomic<float>*, vaz::param::kCount> parameterValues {};
    HostControls<vaz::param::kCount> host;
    juce::CriticalSection handOverLock;
    std::atomic<bool> stateRestored { false };

    std::array<void*, kPortCount> ports {};
    std::vector<float> silence;
    std::array<std::vector<float>, 4> work;   // main L, R, key L, R

    double sampleRate = 0;
    int maxBlock = 0;
    LV2_URID stateKey = 0, stringType = 0;
};

} // namespace vovuza::lv2
