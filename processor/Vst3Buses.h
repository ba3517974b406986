#pragma once

// Compiled into the plug-in's VST3 client (see cmake/Vst3Client.cmake): how it
// takes a host's bus arrangements now that there is a second input bus, the key.

#include "Vst3Pieces.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>

#include <algorithm>
#include <array>

namespace vovuza {

// The arrangement a host asks for, completed from the current layout for the
// buses it does not name: a host that knows only the main buses asks for those
// alone, and the key input stays as it is.
inline juce::AudioProcessor::BusesLayout withUnnamedBuses(juce::AudioProcessor::BusesLayout requested,
                                                          const juce::AudioProcessor::BusesLayout& current)
{
    for (const bool isInput : { true, false })
    {
        auto& buses = isInput ? requested.inputBuses : requested.outputBuses;
        const auto& now = isInput ? current.inputBuses : current.outputBuses;
        for (int i = buses.size(); i < now.size(); ++i)
            buses.add(now[i]);
    }
    return requested;
}

// Some hosts size their buffers from getBusInfo once and keep passing them
// after the plug-in took a narrower arrangement: Ardour, on a mono track with
// strict I/O and the key input beside it, asks for mono in / mono out and goes
// on passing two channels each way. The framework's client takes wider input
// buses as they come (it reads the channels it has) but clears every output
// of a block whose output bus is wider than the plug-in's. fitOutputs hands
// the client each output bus cut to the plug-in's width (widthOf(bus); 0 for a
// bus the plug-in has switched off, which stays as the host passed it), then
// silences the host's channels beyond it. Allocates nothing.
template <typename Sample, typename WidthOf, typename Process>
void fitOutputs(Steinberg::Vst::ProcessData& data, WidthOf&& widthOf, Process&& process)
{
    using Steinberg::int32;
    constexpr int32 kMaxBuses = 16;
    const int32 numOutputs = data.outputs != nullptr ? data.numOutputs : 0;

    bool wider = false;
    for (int32 b = 0; b < numOutputs && b < kMaxBuses; ++b)
    {
        const int32 width = widthOf(b);
        wider = wider || (width > 0 && data.outputs[b].numChannels > width);
    }
    if (! wider || numOutputs > kMaxBuses)
    {
        process(data);
        return;
    }

    std::array<Steinberg::Vst::AudioBusBuffers, kMaxBuses> fitted;
    for (int32 b = 0; b < numOutputs; ++b)
    {
        fitted[static_cast<size_t>(b)] = data.outputs[b];
        const int32 width = widthOf(b);
        if (width > 0)
            fitted[static_cast<size_t>(b)].numChannels = std::min(data.outputs[b].numChannels, width);
    }
    Steinberg::Vst::ProcessData narrowed = data;
    narrowed.outputs = fitted.data();
    process(narrowed);

    for (int32 b = 0; b < numOutputs; ++b)
        if (Sample** channels = channelsOf<Sample>(data.outputs[b]))
            for (int32 c = fitted[static_cast<size_t>(b)].numChannels; c < data.outputs[b].numChannels; ++c)
                if (channels[c] != nullptr)
                    std::fill_n(channels[c], std::max<int32>(0, data.numSamples), Sample(0));
}

} // namespace vovuza
