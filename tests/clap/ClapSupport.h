#pragma once

// What the CLAP tests share: Vovuza.clap loaded through the project's CLAP host,
// signals run through it, the VST3 beside it (tests/lv2/Lv2Support.h renders the
// VST3), and the CLAP's parameter IDs by the plug-in's string IDs.

#include "ClapHost.h"
#include "Lv2Support.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace claptest {

using lv2test::Signal;

inline const std::string kClapFile { VOVUZA_CLAP };

// Vovuza.clap created, optionally configured (ports, parameters) and then
// activated for blocks of at most maxBlock. Null on failure (a test failure is
// recorded).
std::unique_ptr<probe::ClapInstance> loadClap(double sampleRate, uint32_t maxBlock,
                                              const std::function<void(probe::ClapInstance&)>& configure = {});

// The parameter changes to deliver with the block starting at a sample.
using ChangesAt = std::function<std::vector<probe::ClapParamChange>(size_t blockStart)>;

// Runs the signal through in blocks of blockSize: its channels feed the input
// ports in order (the main's, then the key's); the main output comes back.
Signal render(probe::ClapInstance& plugin, const Signal& input, uint32_t blockSize, const ChangesAt& changes = {});

// Runs the signal through the VST3 in blocks of blockSize, each block split where
// an action falls (an absolute sample index): the action runs before the samples
// from there on are processed.
Signal renderVst3(juce::AudioPluginInstance& plugin, const Signal& input, int blockSize,
                  const std::map<size_t, std::function<void()>>& actions);

// The CLAP's parameter IDs by string ID: the parameter the VST3 lists under the
// same name and position has the same numeric ID. Empty (with a test failure)
// when the lists differ.
std::map<juce::String, clap_id> clapIds(probe::ClapInstance& clap, juce::AudioPluginInstance& vst3);

// Success when both hold the same samples; otherwise says where they first differ.
::testing::AssertionResult sameSamples(const Signal& a, const Signal& b);

// The signal with its first `latency` samples silent and the rest delayed by that.
Signal delayed(const Signal& input, size_t latency);

} // namespace claptest
