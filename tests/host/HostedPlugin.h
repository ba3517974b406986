#pragma once

// A test that loads the built bundle through the VST3 interface, as a DAW does,
// at 48 kHz in blocks of 512, and sets its parameters by the names hosts list.

#include "PluginHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace hostedtest {

constexpr double kRate = 48000;
constexpr int kBlock = 512;

class HostedPlugin : public ::testing::Test
{
protected:
    void SetUp() override { load(); }

    // A fresh instance, prepared for stereo at kRate in blocks of kBlock.
    void load()
    {
        juce::String error;
        juce::PluginDescription description;
        plugin = probe::loadPlugin(juce::File(VOVUZA_BUNDLE), kRate, kBlock, description, error);
        ASSERT_NE(plugin, nullptr) << error;
    }

    void TearDown() override
    {
        if (plugin)
            plugin->releaseResources();
    }

    void set(const juce::String& name, float normalised)
    {
        EXPECT_TRUE(probe::setParameter(*plugin, name, normalised)) << "no parameter " << name;
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
};

// Level in dB of out against in over [from, to), by RMS.
inline double gainDb(const std::vector<double>& in, const std::vector<double>& out, size_t from, size_t to)
{
    double a = 0, b = 0;
    for (size_t i = from; i < to; ++i)
    {
        a += in[i] * in[i];
        b += out[i] * out[i];
    }
    return 10.0 * std::log10(b / a);
}

} // namespace hostedtest
