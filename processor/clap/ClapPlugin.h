#pragma once

// One instance of the plug-in as a CLAP host holds it: the clap_plugin the host
// calls, over the same processor as the VST3 and the LV2.
//
// - Audio ports and their configurations: ClapPorts.h.
// - Parameters: ClapParameters.h. Parameter events are applied at their sample
//   offset: the block is processed in pieces that end where events fall.
// - State: the bytes the VST3's component state holds (the processor's blob
//   followed by the framework's trailer), so that a state saved by one format
//   loads in the other; either form loads.
// - Latency: the processor's, known from activation on.
// - Editor: ClapEditor.h.

#include "ClapAbi.h"
#include "ClapEditor.h"
#include "ClapParameters.h"
#include "ClapPorts.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace vovuza::clap {

extern const clap_plugin_descriptor kDescriptor;

class ClapPlugin
{
public:
    explicit ClapPlugin(const clap_host* host);
    ~ClapPlugin();
    const clap_plugin* plugin() const { return &clapPlugin; }

    // The state's bytes, as the VST3 component writes them; loading accepts the
    // processor's blob with or without the trailer.
    static void appendStateTrailer(juce::MemoryBlock& state);
    static size_t withoutStateTrailer(const void* data, size_t size);

private:
    static ClapPlugin& of(const clap_plugin* plugin) { return *static_cast<ClapPlugin*>(plugin->plugin_data); }

    bool init();
    bool activate(double sampleRate, uint32_t largestBlock);
    void deactivate();
    clap_process_status process(const clap_process& process);
    void processRange(int channels, uint32_t start, uint32_t end);
    const void* extension(const char* id) const;
    bool applyLayout(const PortLayout& layout);
    bool saveState(const clap_ostream& stream);
    bool loadState(const clap_istream& stream);
    bool createEditor(const char* api, bool floating);

    static const clap_plugin_params kParams;
    static const clap_plugin_state kState;
    static const clap_plugin_latency kLatency;
    static const clap_plugin_audio_ports kAudioPorts;
    static const clap_plugin_audio_ports_config kAudioPortsConfig;
    static const clap_plugin_audio_ports_activation kAudioPortsActivation;
    static const clap_plugin_gui kGui;
    static const clap_plugin_timer_support kTimerSupport;
    static const clap_plugin_posix_fd_support kPosixFdSupport;

    clap_plugin clapPlugin {};
    const clap_host* host;
    const clap_host_params* hostParams = nullptr;
    const clap_host_latency* hostLatency = nullptr;
    const clap_host_gui* hostGui = nullptr;
    HostLoop hostLoop;

    // The framework set up, and its messages on a thread of its own until an
    // editor lets the host's main thread run them (ClapMainLoop.h).
    juce::ScopedJuceInitialiser_GUI framework;
    FrameworkMessages messages;
    std::unique_ptr<juce::AudioProcessor> processor;
    std::unique_ptr<ClapParameters> parameters;
    std::unique_ptr<ClapEditor> editor;

    PortLayout layout;
    bool active = false;
    uint32_t maxFrames = 0;
    int keyChannels = 0;   // of the processor's layout while active
    std::vector<std::vector<float>> keyCopies;
    std::array<float*, 4> channelPointers {};
    juce::MidiBuffer midi;
};

} // namespace vovuza::clap
