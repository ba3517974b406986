#pragma once

#include "vaz/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The strip's automatable parameters as the framework holds them, built from the
// parameter table (dsp/vaz/ParameterTable.h): one parameter per row, in row
// order, with the row's ID, name, range, default and texts.

namespace vovuza {

inline constexpr int kNumParams = static_cast<int>(vaz::param::kCount);

juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

// Logarithmic range from lo to hi (lo < hi).
juce::NormalisableRange<float> logRange(float lo, float hi);

// Range whose bottom five per cent is an OFF position (plain 0); above it the
// frequency moves logarithmically from a to b, which may fall (the LPF does).
juce::NormalisableRange<float> offRange(float a, float b);

// Display texts of plain values; the maximum length is ignored.
juce::String dbText(float x, int maxLength);
juce::String qText(float x, int maxLength);
juce::String hzText(float x, int maxLength);
juce::String msText(float x, int maxLength);
juce::String sPctText(float x, int maxLength);
juce::String pctText(float x, int maxLength);
juce::String offHzText(float x, int maxLength);
juce::String ratioText(float x, int maxLength);

// The text a parameter writes for a plain value: the row's text function for
// continuous parameters, "On" / "Off" for switches, the name for choices.
juce::String valueText(const vaz::param::Facts& parameter, float plain);

// The value a text typed for the parameter of row `parameter` stands for, as the
// framework's parameters read it (hosts, the editor's text boxes): the plain
// value, limited to the range, as the parameter can hold it writing the same
// text. A text the parameter cannot read gives what the framework's own parsing
// gives it, the value for a plain 0 (limited to the range); plainFromText
// (ParameterText.h) tells such a text apart.
float plainForHost(const vaz::param::Facts& parameter, const juce::String& text);

} // namespace vovuza
