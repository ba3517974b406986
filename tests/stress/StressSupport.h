#pragma once

// What the stress and life-cycle tests share: the bundle, the latency the
// plug-in must report at a rate, and a host's patience while it reports it.

#include "PluginHost.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace stress {

inline const juce::File kBundle { VOVUZA_BUNDLE };

// The latency the plug-in must report at a rate: the limiter's lookahead of
// twice 0.75 ms (at least 4 samples each), plus the true-peak path (36 samples
// up to 100 kHz, 8 above), minus one.
inline int expectedLatency(double rate)
{
    const int half = std::max(4, static_cast<int>(std::lround(0.00075 * rate)));
    return 2 * half + (rate <= 100000 ? 36 : 8) - 1;
}

inline std::unique_ptr<juce::AudioPluginInstance> load()
{
    juce::PluginDescription description;
    juce::String error;
    auto p = probe::loadPlugin(kBundle, 48000, 512, description, error);
    EXPECT_NE(p, nullptr) << error;
    return p;
}

// A plug-in reports a new latency from its own message thread, and the host
// takes it up on its message thread. Runs the host's message loop until the
// latency it knows equals expected, for at most two seconds.
inline bool latencySettlesAt(juce::AudioPluginInstance& plugin, int expected)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + 2000;
    while (plugin.getLatencySamples() != expected && juce::Time::getMillisecondCounterHiRes() < end)
        testing_support::pumpMessages(1);
    return plugin.getLatencySamples() == expected;
}

} // namespace stress
