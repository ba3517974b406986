#include "Fonts.h"

namespace ui {

juce::FontOptions regular(float height) { return juce::FontOptions(height); }

juce::FontOptions bold(float height) { return juce::FontOptions(height).withStyle("Bold"); }

} // namespace ui
