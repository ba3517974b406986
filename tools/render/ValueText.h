#pragma once

#include "Problem.h"
#include "vaz/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <string>

// A value typed for a hosted parameter (--set, --automate), read through the
// plug-in's own text conversion and then checked against what the parameter can
// hold: a value outside its range is refused, never brought into it.
//
// Switches and choices take the index of a position (0 or 1; 0, 1 or 2) or one of
// the texts they show ("On", "Round"), case ignored. Knobs take a plain number in
// their unit or a text they show ("-20.0 dB", "OFF"); a plain 0 stands for a named
// bottom position such as OFF.

namespace render {

// The normalised value text gives parameter id, or a usage problem that names
// the parameter, the text and what the parameter accepts.
Problem readValue(const juce::AudioProcessorParameter& parameter, const std::string& id, const std::string& text,
                  float& value);

// Whether a plain number lies in the range the parameter of this row shows: from
// its lowest to its highest value, or 0 for a knob whose bottom is OFF. The one
// rule for values typed for the plug-in's own parameters.
bool isInShownRange(const vaz::param::Facts& facts, double number);

// Whether the parameter can hold the plain number: the plug-in's reading of it
// moves when the number moves. Beyond either end of its travel, or in a gap the
// knob snaps across, it stays put.
bool canHold(const juce::AudioProcessorParameter& parameter, double number);

// The plain number, in the parameter's unit, that the plug-in reads as the
// normalised value (found through its own conversion; for knobs whose reading
// rises or falls steadily between the ends of their travel).
double plainNumberFor(const juce::AudioProcessorParameter& parameter, float normalised);

// A number as the shortest text that reads back as the same double, whatever
// the locale.
std::string numberText(double number);

} // namespace render
