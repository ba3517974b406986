#pragma once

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

// One "ID=VALUE" from the command line.
struct Assignment
{
    juce::String id, value;
};

Problem parseAssignment(const std::string& text, Assignment& assignment);

// The normalised value for a text typed for the parameter: a plain number in the
// parameter's unit (switches and choices take their index: 0 or 1, 0 to 2), which
// goes through the parameter's own text-to-value conversion, or one of the texts the
// parameter itself shows ("OFF", "On", "Natural", "-20.0 dB"), case ignored.
// Nothing when the text is neither.
std::optional<float> valueFromText(const juce::AudioProcessorParameter& parameter, const juce::String& text);

const probe::NamedParameter* findParameter(const Parameters& parameters, const juce::String& id);

Problem applyAssignments(const Parameters& parameters, const std::vector<Assignment>& assignments);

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
