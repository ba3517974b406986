#pragma once

#include <juce_graphics/juce_graphics.h>

// A display's caption over its traces ("THRESHOLD -30 dBFS"): the text, with
// real minus signs, on a plate of the displays' background just larger than
// the text, drawn after the traces so that none of them crosses it.

namespace captions {

inline constexpr float fontHeight = 9.0f;

void draw(juce::Graphics&, const juce::String& text, juce::Rectangle<float> area, juce::Justification,
          juce::Colour colour);

} // namespace captions
