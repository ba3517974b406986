#pragma once

#include "Parameters.h"
#include "PresetPlaces.h"
#include "Problem.h"

#include <ostream>
#include <string>
#include <vector>

// The presets --preset can name and --list-presets lists: the plug-in's factory
// presets (the same files the plug-in embeds, built into this program too) and
// the user's preset files, in the folder the plug-in's preset menu lists.

namespace render {

// The plug-in's factory presets, in the order of its preset menu (PresetPlaces.h).
using vovuza::factoryPresetFiles;

juce::File userPresetFolder();

// The folder's preset files, in the order of the plug-in's preset menu.
juce::Array<juce::File> userPresets();

// What --preset VALUE names. A path to something that exists stays that path.
// Otherwise VALUE is a preset's name, with case, spaces, dashes and punctuation
// ignored (presetNameKey: "vocal-lead" names "Vocal – Lead"): a factory
// preset's, else one of the user's presets'. A value that names neither is a path when it looks like
// one (a slash, or the preset extension), else a files problem. Sets either file
// or factoryName.
Problem choosePreset(const std::string& value, juce::File& file, juce::String& factoryName);

// Loads the factory preset named exactly name as applyPreset loads a file.
Problem applyFactoryPreset(const Parameters& parameters, const juce::String& name);

// The factory presets with their descriptions, the user's folder and their
// presets; as text or as JSON.
void listPresets(bool json, std::ostream& out);

} // namespace render
