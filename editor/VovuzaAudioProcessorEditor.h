#pragma once

#include "ViewGeometry.h"
#include "VovuzaContent.h"

#include <juce_audio_processors/juce_audio_processors.h>

class VovuzaAudioProcessor;

// The plug-in's window: a thin shell around the content. It sizes the window
// to the current view's logical size times the user's interface scale
// ("uiScale", kept in the state so it survives closing the window and
// reloading the project) and shows the content through a scale transform. A
// scale written into the state while the window is open (a state the host
// restores) resizes the window at the content's next refresh tick.

class VovuzaAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit VovuzaAudioProcessorEditor(VovuzaAudioProcessor&);
    ~VovuzaAudioProcessorEditor() override;

    // Window size, resize limits, aspect ratio and stored scale in line with
    // the current view and the stored scale (clamped to 0.75..2).
    void applyView();

    // Scales the content to the window (the largest scale that fits, from the
    // top-left corner). Only the user's own resize records the scale as the
    // user's, and only at the view's size times a scale inside the range (both
    // sides within 2 px); any size the host imposes is laid out without
    // changing it.
    void resized() override;

    // Whether a resize arriving now is the user's: by default, whether a mouse
    // button is held (the editor's corner or the host window's edge dragged),
    // as the windowing system reports it at that moment.
    std::function<bool()> userIsResizing = [] {
        return juce::ModifierKeys::getCurrentModifiersRealtime().isAnyMouseButtonDown();
    };

    // Outside the scaled content (a host forcing a size off the aspect ratio)
    // the window shows the background colour.
    void paint(juce::Graphics&) override;

    VovuzaContent& getContent() { return content; }

private:
    VovuzaAudioProcessor& vovuzaProcessor;
    VovuzaContent content;
    double appliedScale = view::defaultScale;   // the scale the window was last sized or recorded at

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VovuzaAudioProcessorEditor)
};
