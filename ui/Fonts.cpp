/*
 * Builds the editor's font options and replaces hyphens that lead a number with minus signs.
 */
#include "Fonts.h"

namespace ui {

juce::FontOptions regular(float height) { return juce::FontOptions(height); }

juce::FontOptions bold(float height) { return juce::FontOptions(height).withStyle("Bold"); }

juce::String withMinusSigns(const juce::String& text)
{
    juce::String out;
    for (int i = 0; i < text.length(); ++i)
    {
        const auto rest = text.substring(i + 1);
        // Looks one character ahead: in "a-b" the hyphen stays, while in "-0.5" or "x -inf" it
        // becomes minusSign.
        const bool beforeNumber = juce::CharacterFunctions::isDigit(rest[0]) || rest[0] == '.' || rest.startsWith("inf");
        out += juce::String::charToString(text[i] == '-' && beforeNumber ? minusSign : text[i]);
    }
    return out;
}

} // namespace ui
