#pragma once

// What the LV2 tests share: the bundles under test, a test signal, rendering it
// through either format, and the plug-in's parameter values as its state holds them.

#include "Lv2Host.h"
#include "PluginHost.h"

#include <map>
#include <string>
#include <vector>

namespace lv2test {

using Signal = std::vector<std::vector<float>>;   // channels of samples

inline const std::string kLv2Bundle { VOVUZA_LV2_BUNDLE };
inline const std::string kUri { VOVUZA_LV2_URI };
inline const juce::File kVst3Bundle { VOVUZA_BUNDLE };

// Stereo noise whose level steps between loud and quiet every 0.1 s, so that
// dynamics, gate and transient stages act on it.
Signal testSignal(int samples, double sampleRate, unsigned seed);

// Runs the signal through in blocks of blockSize samples.
Signal render(probe::Lv2Plugin& plugin, const Signal& input, int blockSize);
Signal render(juce::AudioPluginInstance& plugin, const Signal& input, int blockSize);

// The VST3 loaded and prepared for stereo in / stereo out.
std::unique_ptr<juce::AudioPluginInstance> loadVst3(double sampleRate, int blockSize);
std::unique_ptr<probe::Lv2Plugin> loadLv2(double sampleRate, int blockSize);

// Sets a VST3 parameter, found by string ID, to a plain value as a host's text
// entry does (switches and choices by step); false when there is no such ID.
bool setVst3Plain(juce::AudioPluginInstance& plugin, const juce::String& id, double plain);

// Parameter values by string ID out of the plug-in's LV2 state (the framework's
// blob, base64-encoded in the state's one string property).
bool lv2PlainValues(probe::Lv2Plugin& plugin, std::map<juce::String, double>& values, std::string& error);
// The same out of the state's string itself.
bool plainValuesOfStateString(const std::string& text, std::map<juce::String, double>& values, std::string& error);

// A folder of this test's fixtures (tests/lv2/fixtures).
inline const juce::File kFixtures { VOVUZA_LV2_FIXTURES };

// The largest absolute difference between two signals of the same shape.
float largestDifference(const Signal& a, const Signal& b);

} // namespace lv2test
