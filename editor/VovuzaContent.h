#pragma once

#include "CommandBar.h"
#include "CompactView.h"
#include "ExpandButton.h"
#include "InputLearnControl.h"
#include "LangTooltipWindow.h"
#include "LedColumn.h"
#include "PresetActions.h"
#include "SpectrumSource.h"
#include "Visor.h"
#include "VovuzaLookAndFeel.h"
#include "WideStrip.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <optional>

class VovuzaAudioProcessor;

// Everything inside the editor window, laid out at one of two logical sizes
// (compact 260 x 764, expanded 560 x 752) and scaled as a whole by the editor.
// The compact view (CompactView) holds the quick controls; the expanded one
// the large strip and the Visor. Both share the commands (CommandBar: output
// switches, presets, undo, A/B, language, hints, About) and the expand
// control. A 33 ms timer brings meters, displays, captions and enabled states
// in line with the processor; the feed and the parameters are read only
// through their atomics.
//
// Every control is a direct child of the content and carries a component ID: a
// knob's slider its parameter ID (the COMP macro "comp"), its caption the ID
// followed by ".caption"; a switch its parameter ID; the commands "presets",
// "undo", "redo", "a", "b", "copy", "language", "hints", "title",
// "expand_arrow", "expand_button", the header's LISTEN light "listen"; INPUT
// learn's button "learn" and its note "learn_note"; the displays "meters",
// "eq_curve", "strip", "visor", "led_column"; the compact analyzer selector
// "analyzer".
//
// Whatever the editor was listening to (a band, a detector) ends when the
// content goes: a listen never outlives the editor.

class VovuzaContent : public juce::Component, public juce::Timer
{
public:
    static constexpr int timerMs = 33;

    // Set by the editor: makes the window follow a change of view.
    std::function<void()> onViewChanged;

    // Set by the editor: called at the end of every refresh tick.
    std::function<void()> onRefresh;

    explicit VovuzaContent(VovuzaAudioProcessor&);
    ~VovuzaContent() override;

    void paint(juce::Graphics&) override;
    void paintOverChildren(juce::Graphics&) override;
    void resized() override;

    // Every press on the content or a child starts a new undo step.
    void mouseDown(const juce::MouseEvent&) override;

    // Ctrl+Z undo, Ctrl+Y and Ctrl+Shift+Z redo; any other key is left to the host.
    bool keyPressed(const juce::KeyPress&) override;

    // One refresh tick: feed, displays, captions, colours and enabled states.
    void timerCallback() override;

    // Captions, arrows, dot and hint of both expand controls for the current view.
    void updateExpandButton();

    // Switches between the compact and the expanded view ("expanded" in the state).
    void toggleView();

    // Hints are on while the tooltip window exists.
    void setTooltipsEnabled(bool enabled);

    bool isExpanded() const { return expanded; }
    bool hasTooltipWindow() const { return tooltipWindow != nullptr; }

    const CompactView& compactView() const { return *compact; }
    PresetActions& presetActions() { return actions; }

private:
    void adoptView(bool isExpanded);

    // The refresh tick, part by part. The feed is taken once per tick (its
    // values are exchanged for zeros) and only when the audio thread has
    // published since the last one.
    std::optional<MeterReading> takeFeed();
    void refreshMeters(const MeterReading& reading);   // compact meters; expanded: the Visor and LED column
    void refreshAnalyzer();                             // the spectrum behind the EQ curve on screen
    void refreshView();                                 // the view the state asks for, the expand control

    VovuzaAudioProcessor& processor;
    VovuzaLookAndFeel lookAndFeel;
    meters::PeakHold peakHold;   // one hold and one reset for the compact meters and the Visor
    SpectrumSource spectrum;
    PresetActions actions;

    // Built once the look-and-feel is installed, so that their controls take
    // it from the start.
    std::unique_ptr<CompactView> compact;
    std::unique_ptr<CommandBar> commands;

    int lastFeedSerial = 0;
    std::unique_ptr<LangTooltipWindow> tooltipWindow;

    WideStrip strip;
    Visor visor;
    LedColumn ledColumn;

    ExpandButton expandArrow, expandButton;
    // LEARN beside INPUT; added last, above the strip it stands on.
    std::unique_ptr<InputLearnControl> inputLearn;
    juce::String expandTip;
    bool expanded = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VovuzaContent)
};
