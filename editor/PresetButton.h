#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The preset button: the loaded preset's name and the menu arrow, always whole.
// A caption wider than the pill is first set smaller (down to four fifths of
// the look-and-feel's button font), then narrowed until it fits.

class PresetButton : public juce::TextButton
{
public:
    // Where the caption goes: the pill less its side padding.
    juce::Rectangle<int> captionArea() const;

    // The font the caption is drawn with, fitted to captionArea().
    juce::Font captionFont() const;

    void paintButton(juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
};
