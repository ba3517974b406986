#pragma once

// The plug-in's audio ports as a CLAP host sees them. Inputs: the main input
// ("Input", port 0) and the key ("Key", port 1, see the README's key input);
// output: the main output ("Output", port 0), paired with the main input for
// processing in place. Two configurations: stereo (the default) and mono, each
// port as wide as the main. The key is on unless the host switches its port off
// (audio-ports-activation), as a VST3 host switches the Key bus on: with the
// port off, a KEY switch listens to the track itself.

#include "ClapAbi.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace vovuza::clap {

struct PortConfig
{
    clap_id id;
    const char* name;
    int channels;   // of every port
};

inline constexpr std::array<PortConfig, 2> kPortConfigs { {
    { 0, "Stereo", 2 },
    { 1, "Mono", 1 },
} };

inline constexpr uint32_t kInputPorts = 2, kOutputPorts = 1;
inline constexpr uint32_t kMainPort = 0, kKeyPort = 1;

struct PortLayout
{
    int channels = 2;
    bool keyActive = true;

    juce::AudioProcessor::BusesLayout buses() const
    {
        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(set);
        layout.inputBuses.add(keyActive ? set : juce::AudioChannelSet::disabled());
        layout.outputBuses.add(set);
        return layout;
    }

    const char* portType() const { return channels == 1 ? kClapPortMono : kClapPortStereo; }
};

inline const PortConfig* findPortConfig(clap_id id)
{
    for (const auto& config : kPortConfigs)
        if (config.id == id)
            return &config;
    return nullptr;
}

// A port's description under the layout; false for a port there is not.
inline bool describePort(const PortLayout& layout, uint32_t index, bool isInput, const juce::String& name,
                         clap_audio_port_info& info)
{
    if (index >= (isInput ? kInputPorts : kOutputPorts))
        return false;
    info = {};
    info.id = index;
    name.copyToUTF8(info.name, kClapNameSize);
    info.flags = index == kMainPort ? kClapAudioPortIsMain : 0u;
    info.channel_count = static_cast<uint32_t>(layout.channels);
    info.port_type = layout.portType();
    info.in_place_pair = index == kMainPort ? kMainPort : kClapInvalidId;
    return true;
}

inline void describeConfig(const PortConfig& config, clap_audio_ports_config& out)
{
    out = {};
    out.id = config.id;
    juce::String(config.name).copyToUTF8(out.name, kClapNameSize);
    out.input_port_count = kInputPorts;
    out.output_port_count = kOutputPorts;
    out.has_main_input = out.has_main_output = true;
    out.main_input_channel_count = out.main_output_channel_count = static_cast<uint32_t>(config.channels);
    out.main_input_port_type = out.main_output_port_type = config.channels == 1 ? kClapPortMono : kClapPortStereo;
}

} // namespace vovuza::clap
