#pragma once

#include "PresetFile.h"
#include "PresetPlaces.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <string>

// The user's presets: one XML file per preset ("<name>.opreset") holding a copy
// of the parameter tree. Loading and Init set parameter values only, as one undo
// step; bypass, delta and guard are never changed by either. Failures are silent:
// a file that cannot be read or is not a preset changes nothing, a save that
// cannot be written leaves the target file and "presetName" as they were.
// Message thread only.

namespace vovuza {

// The user's preset folder (userPresetFolder, PresetPlaces.h). Not created here.
juce::File presetFolder();

// The "*.opreset" files directly inside folder, sorted by full path as the
// framework compares files (case-sensitively on Linux: "Zeta" before "alpha").
juce::Array<juce::File> listPresets(const juce::File& folder);

// Loads the parameter values of a preset file as vovuza-render loads it (the
// file read and its values found by PresetFile.h); a parameter the file lacks
// returns to its default. Sets "presetName" to the file's name. Returns false,
// changing nothing, when the file is not a readable preset; problem (when given)
// then holds the message that refuses it, the one vovuza-render prints.
bool loadPreset(juce::AudioProcessorValueTreeState& parameters, const juce::File& file,
                std::string* problem = nullptr);

// Sets the values a preset sets (presetSettings, PresetFile.h), as one undo step,
// and sets "presetName" to name.
void applyPresetSettings(juce::AudioProcessorValueTreeState& parameters, const PresetSettings& settings,
                         const juce::String& name);

// Loads the parameter values of a preset already read into a tree (as a preset
// file is read): its PARAM nodes are read as a preset file's are.
void applyPreset(juce::AudioProcessorValueTreeState& parameters, const juce::ValueTree& preset,
                 const juce::String& name);

// Every parameter but bypass, delta and guard back to its default; "presetName"
// becomes empty.
void initPreset(juce::AudioProcessorValueTreeState& parameters);

// The file the save dialog proposes: presetName (or "Preset" when it is empty) with
// the preset extension, in folder. With a factory preset loaded, that is a user
// preset of the same name.
juce::File proposedPresetFile(const juce::String& presetName, const juce::File& folder);

// The file a save dialog's answer stands for: the ".opreset" extension is added,
// or replaces another extension ("Snare 2.5" gives "Snare 2.opreset").
juce::File presetFileFor(const juce::File& chosen);

// Writes the live settings to presetFileFor(chosen), replacing an existing file
// whole or not at all. Only if that succeeds does "presetName" become the file's
// name. Returns whether it was written.
bool savePreset(juce::AudioProcessorValueTreeState& parameters, const juce::File& chosen);

} // namespace vovuza
