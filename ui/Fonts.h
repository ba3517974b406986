#pragma once

#include <juce_graphics/juce_graphics.h>

// The two faces of the default sans-serif typeface the editor writes with;
// heights in pixels. Negative numbers on screen carry the minus sign U+2212,
// as wide as a plus: the hyphen the texts are stored with is a short, thin
// stroke that small type loses.

namespace ui {

juce::FontOptions regular(float height);
juce::FontOptions bold(float height);

inline constexpr juce::juce_wchar minusSign = 0x2212;

// text with every hyphen that stands before a number ("-17", "-0.5", "-inf")
// set as a minus sign.
juce::String withMinusSigns(const juce::String& text);

} // namespace ui
