#pragma once

// Compiled into the plug-in's VST3 client (see cmake/Vst3Client.cmake). The
// framework's client copies every host block into buffers of the size the host
// announced in setupProcessing, so a longer block overruns them. The VST3 rules
// forbid such a block, yet hosts send them: processInPieces hands it to the
// client in consecutive pieces of at most the announced size instead.

#include <pluginterfaces/vst/ivstaudioprocessor.h>

#include <algorithm>
#include <array>
#include <cstddef>

namespace vovuza {

template <typename Sample>
Sample**& channelsOf(Steinberg::Vst::AudioBusBuffers& bus);

template <>
inline float**& channelsOf<float>(Steinberg::Vst::AudioBusBuffers& bus) { return bus.channelBuffers32; }

template <>
inline double**& channelsOf<double>(Steinberg::Vst::AudioBusBuffers& bus) { return bus.channelBuffers64; }

// Calls process(data), or, when data holds more than maxSamples samples,
// process(piece) for each run of at most maxSamples samples in order: the same
// buses and channels, their pointers moved on to the run. Parameter changes and
// events stay with data (the client takes them before it processes audio).
// Allocates nothing. A bus layout too large for the pointer tables here, which
// no layout of this plug-in comes near, leaves the outputs silent.
template <typename Sample, typename Process>
void processInPieces(Steinberg::Vst::ProcessData& data, Steinberg::int32 maxSamples, Process&& process)
{
    using Steinberg::int32;
    using Steinberg::Vst::AudioBusBuffers;

    if (maxSamples <= 0 || data.numSamples <= maxSamples)
    {
        process(data);
        return;
    }

    constexpr int32 kMaxBuses = 16;
    constexpr std::size_t kMaxChannels = 256;
    const int32 numInputs = data.inputs != nullptr ? std::max<int32>(0, data.numInputs) : 0;
    const int32 numOutputs = data.outputs != nullptr ? std::max<int32>(0, data.numOutputs) : 0;

    std::size_t channels = 0;
    for (int32 b = 0; b < numInputs; ++b)
        channels += static_cast<std::size_t>(std::max<int32>(0, data.inputs[b].numChannels));
    for (int32 b = 0; b < numOutputs; ++b)
        channels += static_cast<std::size_t>(std::max<int32>(0, data.outputs[b].numChannels));

    if (numInputs > kMaxBuses || numOutputs > kMaxBuses || channels > kMaxChannels)
    {
        for (int32 b = 0; b < numOutputs; ++b)
            if (Sample** out = channelsOf<Sample>(data.outputs[b]))
                for (int32 c = 0; c < data.outputs[b].numChannels; ++c)
                    if (out[c] != nullptr)
                        std::fill_n(out[c], data.numSamples, Sample(0));
        return;
    }

    std::array<AudioBusBuffers, 2 * kMaxBuses> buses;
    std::array<Sample*, kMaxChannels> pointers {};
    Steinberg::Vst::ProcessData piece = data;
    piece.inputs = numInputs > 0 ? buses.data() : data.inputs;
    piece.outputs = numOutputs > 0 ? buses.data() + numInputs : data.outputs;

    for (int32 start = 0; start < data.numSamples; start += maxSamples)
    {
        piece.numSamples = std::min(maxSamples, data.numSamples - start);
        std::size_t next = 0;
        const auto moveOn = [&](AudioBusBuffers& source, AudioBusBuffers& target) {
            target = source;
            Sample** from = channelsOf<Sample>(source);
            if (from == nullptr)
                return;
            Sample** to = pointers.data() + next;
            for (int32 c = 0; c < source.numChannels; ++c)
                to[c] = from[c] != nullptr ? from[c] + start : nullptr;
            channelsOf<Sample>(target) = to;
            next += static_cast<std::size_t>(std::max<int32>(0, source.numChannels));
        };
        for (int32 b = 0; b < numInputs; ++b)
            moveOn(data.inputs[b], buses[static_cast<std::size_t>(b)]);
        for (int32 b = 0; b < numOutputs; ++b)
            moveOn(data.outputs[b], buses[static_cast<std::size_t>(numInputs + b)]);
        process(piece);
    }
}

} // namespace vovuza
