#pragma once

#include "WideStrip.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// Where the editor's own controls go: the component that shows them and the
// parameter tree they attach to (through attachments that record into the
// tree's undo history). The compact view and the command bar set up their
// knobs and switches here, so both look and attach alike.

class ControlSite
{
public:
    using SliderAttachment = WideStrip::SliderAttachment;
    using ButtonAttachment = WideStrip::ButtonAttachment;

    // A caption, a slider and its attachment: the same parts as the large strip's knobs.
    using Knob = WideStrip::Knob;

    ControlSite(juce::Component& host, juce::AudioProcessorValueTreeState& parameters);

    // A knob's caption (bold, dim, centred) with its component ID, made visible.
    void setupCaption(juce::Label&, const char* text, const juce::String& componentId) const;

    // A rotary knob with its text box below, attached to paramId; a double
    // click returns it to the parameter's default. An ID the tree does not
    // hold leaves the knob inert.
    void setupKnob(Knob&, const char* paramId, const char* caption, juce::Colour colour,
                   const juce::String& tooltip) const;

    // A switch that toggles on click, lit in colour while on, attached to paramId.
    void setupToggle(juce::TextButton&, std::unique_ptr<ButtonAttachment>&, const char* paramId, juce::Colour colour,
                     const juce::String& tooltip) const;

    juce::RangedAudioParameter* parameter(const char* paramId) const { return parameters.getParameter(paramId); }

    juce::Component& host;
    juce::AudioProcessorValueTreeState& parameters;
};
