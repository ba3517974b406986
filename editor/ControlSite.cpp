/*
 * Sets up captions, rotary knobs and toggle buttons on one host component and binds them to the
 * parameter tree. setupKnob uses setupCaption for its label, styles the slider, then attaches it
 * only when parameter() finds the ID; setupToggle does the same for a button.
 */
#include "ControlSite.h"

#include "Fonts.h"
#include "Palette.h"

ControlSite::ControlSite(juce::Component& h, juce::AudioProcessorValueTreeState& p) : host(h), parameters(p) {}

void ControlSite::setupCaption(juce::Label& caption, const char* text, const juce::String& componentId) const
{
    caption.setText(text, juce::dontSendNotification);
    caption.setJustificationType(juce::Justification::centred);
    caption.setFont(juce::Font(ui::bold(10.5f)));
    caption.setColour(juce::Label::textColourId, ui::textDim);
    caption.setComponentID(componentId);
    host.addAndMakeVisible(caption);
}

void ControlSite::setupKnob(Knob& knob, const char* paramId, const char* caption, juce::Colour colour,
                            const juce::String& tooltip) const
{
    // The caption's ID is the parameter ID plus ".caption", so "gain" gives "gain.caption",
    // distinct from the slider's own ID.
    setupCaption(knob.caption, caption, juce::String(paramId) + ".caption");

    auto& s = knob.slider;
    s.setComponentID(paramId);
    s.setRepaintsOnMouseActivity(true);
    s.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
    s.setTextBoxStyle(juce::Slider::TextBoxBelow, false, 64, 15);
    s.setColour(juce::Slider::rotarySliderFillColourId, colour);
    s.setTooltip(tooltip);
    host.addAndMakeVisible(s);

    // An ID the tree lacks makes parameter() return null, so the slider keeps its style but gets
    // no attachment or double-click value.
    if (auto* p = parameter(paramId))
    {
        knob.attachment = std::make_unique<SliderAttachment>(parameters, paramId, s);
        // The default is held normalised (0..1); convertFrom0to1 maps it back to the parameter's
        // own range, the scale the attached slider shows.
        s.setDoubleClickReturnValue(true, p->convertFrom0to1(p->getDefaultValue()));
    }
}

void ControlSite::setupToggle(juce::TextButton& button, std::unique_ptr<ButtonAttachment>& attachment,
                              const char* paramId, juce::Colour colour, const juce::String& tooltip) const
{
    button.setComponentID(paramId);
    button.setClickingTogglesState(true);
    button.setColour(juce::TextButton::buttonOnColourId, colour);
    button.setTooltip(tooltip);
    host.addAndMakeVisible(button);
    // As with knobs, a missing parameter leaves attachment untouched and the button toggling only
    // locally.
    if (parameter(paramId) != nullptr)
        attachment = std::make_unique<ButtonAttachment>(parameters, paramId, button);
}
