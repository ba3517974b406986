#pragma once

#include "VovuzaContent.h"

#include <juce_audio_processors/juce_audio_processors.h>

class VovuzaAudioProcessor;

// The plug-in's window: a thin shell around the content. It sizes the window
// to the current view's logical size times the user's interface scale
// ("uiScale", kept in the state so it survives closing the window and
// reloading the project) and shows the content through a scale transform.

class VovuzaAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit VovuzaAudioProcessorEditor(VovuzaAudioProcessor&);
    ~VovuzaAudioProcessorEditor() override;

    // Window size, resize limits, aspect ratio and stored scale in line with
    // the current view and the stored scale (clamped to 0.75..2).
    void applyView();

    // Scales the content to the window; a window at the view's aspect ratio
    // records its scale as the user's.
    void resized() override;

    // Outside the scaled content (a host forcing a size off the aspect ratio)
    // the window shows the background colour.
    void paint(juce::Graphics&) override;

    VovuzaContent& getContent() { return content; }

private:
    VovuzaAudioProcessor& vovuzaProcessor;
    VovuzaContent content;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VovuzaAudioProcessorEditor)
};
