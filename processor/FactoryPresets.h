#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

// The factory presets: starting points for common sources, embedded in the plug-in
// at build time and read-only. Each is a preset file as the plug-in saves one,
// whose root element also carries the preset's one-line description in English
// and Spanish. The preset menu lists them above the user's presets; loading one
// is loading a preset (one undo step; bypass, delta and guard keep their values).
// Saving never writes them: the save dialog proposes a user preset of the same
// name.

namespace vovuza {

struct FactoryPreset
{
    juce::String name;                        // "Vocal – Lead": source, then kind
    juce::String descriptionEn, descriptionEs;
    juce::ValueTree state;                    // the file read as a preset file is read
};

// The root attributes that hold the descriptions.
inline const juce::Identifier kDescriptionEn { "descriptionEn" };   // kDescriptionEnAttribute
inline const juce::Identifier kDescriptionEs { "descriptionEs" };   // kDescriptionEsAttribute

// Every embedded preset, in menu order, read from the embedded files on each call
// (a file that does not read as a preset, which the tests rule out, is left out).
std::vector<FactoryPreset> factoryPresets();

// Sets the parameters from preset as a user's preset is loaded and shows its name.
void loadFactoryPreset(juce::AudioProcessorValueTreeState& parameters, const FactoryPreset& preset);

} // namespace vovuza
