#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Draws the framework's standard widgets in the editor's style: pill buttons,
// plain labels, thin-arc rotary knobs with optional scales, and the hint
// bubble. A knob's properties choose its scale: "scale" draws one, with
// "minText" and "maxText" for its end texts; "readout" says the knob's owner
// writes its value in the scale's opening, which the end dots then leave free.
// A ui::ListenKnob held to listen to its band is ringed in ui::warn. Everything
// else is the base class's, coloured by the table the constructor sets.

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
    // 0.5 -> "0.5", -24 -> "-24" with a minus sign (U+2212).
    static juce::String scaleText(double value);

    // A knob's scale texts: large enough, and bright enough (ui::scaleText),
    // that a minus sign reads at 1x and the texts still read at 0.75x.
    static constexpr float scaleFontHeight = 10.5f;

    // The boxes a knob with a scale writes its end texts in (the minimum
    // right-aligned in low, the maximum left-aligned in high), for a knob
    // centred on centre whose arc has the given radius (its drawing area's
    // half size less 15) and rotary angles.
    struct ScaleEnds
    {
        juce::Rectangle<float> low, high;
    };
    static ScaleEnds scaleEnds(juce::Point<float> centre, float arcRadius, float startAngle, float endAngle);
};
