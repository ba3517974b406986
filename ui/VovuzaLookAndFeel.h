#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Draws the framework's standard widgets in the editor's style: pill buttons,
// plain labels, thin-arc rotary knobs with optional scales, and the hint
// bubble. Everything else is the base class's, coloured by the table the
// constructor sets.

class VovuzaLookAndFeel : public juce::LookAndFeel_V4
{
public:
    VovuzaLookAndFeel();
    ~VovuzaLookAndFeel() override;

    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont(juce::TextButton&, int buttonHeight) override;
    void drawButtonText(juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                        bool shouldDrawButtonAsDown) override;
    void drawLabel(juce::Graphics&, juce::Label&) override;
    void drawRotarySlider(juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox(juce::Slider&) override;
    juce::Rectangle<int> getTooltipBounds(const juce::String& tipText, juce::Point<int> screenPos,
                                          juce::Rectangle<int> parentArea) override;
    void drawTooltip(juce::Graphics&, const juce::String& text, int width, int height) override;

    // The text a knob's scale shows for a range end: 1500 -> "1.5k", 20000 -> "20k",
    // 0.5 -> "0.5", -24 -> "-24".
    static juce::String scaleText(double value);
};
