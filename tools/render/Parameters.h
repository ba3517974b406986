#pragma once

#include "AssignmentText.h"
#include "PluginHost.h"
#include "PresetFile.h"
#include "Problem.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

// Setting the hosted plug-in's parameters by string ID: values typed on the command
// line, preset files, and the parameter list.

namespace render {

using Parameters = std::vector<probe::NamedParameter>;

const probe::NamedParameter* findParameter(const Parameters& parameters, const juce::String& id);

// The plug-in's Output, which a loudness target sets.
inline constexpr const char* kOutputId = "output";
Problem setOutputDb(const Parameters& parameters, double db);

// Sets each assigned parameter to its value (ValueText.h says what a value may be);
// the first unknown ID or value that cannot be read or held is the problem.
Problem applyAssignments(const Parameters& parameters, const std::vector<Assignment>& assignments);

// What the parameter of row id accepts, as its texts: "OFF, 20 Hz .. 350 Hz",
// "Off / On". The range's ends and its named bottom position come from the
// parameter table; the texts are the plug-in's own.
juce::String rangeText(const juce::AudioProcessorParameter& parameter, const std::string& id);

// Whether a value text starts with a number ("-20.0 dB") rather than a name ("OFF").
bool startsWithNumber(const juce::String& text);

// Loads a ".opreset" file as the plug-in's own preset menu does, with the reader
// both share (PresetFile.h): every parameter a preset sets takes the normalised
// value the plug-in gives it; bypass, delta and guard keep theirs. A file the
// plug-in refuses is refused with the same message.
Problem applyPreset(const Parameters& parameters, const juce::File& preset);

// The same for a preset already read.
Problem applyPresetDocument(const Parameters& parameters, const vovuza::PresetDocument& preset);

// The values of a preset file that do not read as a number (they load as 0, in
// the plug-in too), one warning each; none for no file or a refused one.
std::vector<std::string> presetWarnings(const juce::File& preset);

// Whether a parameter holds its default value.
bool atDefault(const probe::NamedParameter& parameter);

// The settings a render used: the parameters that differ from their defaults or were
// set on the command line, in host order, as (ID, name, value text).
struct Setting
{
    juce::String id, name, text;
};
std::vector<Setting> usedSettings(const Parameters& parameters, const std::vector<Assignment>& assignments);

// Every parameter: ID, name, range, default and value text; as a table or as JSON.
void listParameters(const Parameters& parameters, bool json, std::ostream& out);

} // namespace render
