#pragma once

#include "VovuzaAudioProcessor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace testing_support {

inline juce::RangedAudioParameter& param(VovuzaAudioProcessor& p, const juce::String& id)
{
    auto* r = p.parameters.getParameter(id);
    if (r == nullptr)
        throw std::runtime_error(("no parameter " + id).toStdString());
    return *r;
}

inline void setPlain(VovuzaAudioProcessor& p, const juce::String& id, float value)
{
    auto& r = param(p, id);
    r.setValueNotifyingHost(r.convertTo0to1(value));
}

inline float plain(VovuzaAudioProcessor& p, const juce::String& id)
{
    return p.parameters.getRawParameterValue(id)->load();
}

// Mono in / mono out or stereo in / stereo out, prepared for the rate and block.
inline void prepareChannels(VovuzaAudioProcessor& p, int channels, double rate, int block)
{
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(set);
    layout.outputBuses.add(set);
    p.setBusesLayout(layout);
    p.setRateAndBufferSizeDetails(rate, block);
    p.prepareToPlay(rate, block);
}

// Uniform noise at +-0.5, the same for the same seed.
inline juce::AudioBuffer<float> noiseBuffer(int channels, int samples, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
    juce::AudioBuffer<float> b(channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            b.setSample(ch, i, dist(rng));
    return b;
}

// The whole live state as text (pending values written first), for comparing
// "nothing changed".
inline juce::String stateText(VovuzaAudioProcessor& p)
{
    return p.parameters.copyState().toXmlString();
}

// A host blob around xml: magic, length, the text, a zero byte.
inline juce::MemoryBlock blobOf(const std::string& xml, juce::uint32 magic = 0x21324356)
{
    juce::MemoryBlock b;
    juce::MemoryOutputStream out(b, false);
    out.writeInt(static_cast<int>(magic));
    out.writeInt(static_cast<int>(xml.size()));
    out.write(xml.data(), xml.size());
    out.writeByte(0);
    out.flush();
    return b;
}

inline void load(VovuzaAudioProcessor& p, const juce::MemoryBlock& blob)
{
    p.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
}

} // namespace testing_support
