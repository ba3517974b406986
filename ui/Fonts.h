#pragma once

#include <juce_graphics/juce_graphics.h>

// The two faces of the default sans-serif typeface the editor writes with;
// heights in pixels.

namespace ui {

juce::FontOptions regular(float height);
juce::FontOptions bold(float height);

} // namespace ui
