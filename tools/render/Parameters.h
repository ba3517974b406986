#pragma once

#include "AssignmentText.h"
#include "PluginHost.h"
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

// Sets each assigned parameter to its value (ValueText.h says what a value may be);
// the first unknown ID or value that cannot be read or held is the problem.
Problem applyAssignments(const Parameters& parameters, const std::vector<Assignment>& assignments);

// What a parameter accepts, as its texts: "OFF, 20 Hz .. 350 Hz", "Off / On".
juce::String rangeText(const juce::AudioProcessorParameter& parameter);

// Whether a value text starts with a number ("-20.0 dB") rather than a name ("OFF").
bool startsWithNumber(const juce::String& text);

// Loads a ".opreset" file the way the plug-in's own preset menu does: every parameter
// except bypass, delta and guard takes the plain value of its PARAM node, or its
// default when the file has none; those three keep their values.
Problem applyPreset(const Parameters& parameters, const juce::File& preset);

// The same for the text of a preset file; path names it in messages.
Problem applyPresetText(const Parameters& parameters, const juce::String& text, const std::string& path);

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
