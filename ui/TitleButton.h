#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// An invisible click area over the painted title; it shows only a faint
// highlight while hovered or pressed.

class TitleButton : public juce::Button
{
public:
    TitleButton();

    void paintButton(juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
};
