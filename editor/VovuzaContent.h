#pragma once

#include "AnalyzerSelector.h"
#include "EqCurveView.h"
#include "ExpandButton.h"
#include "LangTooltipWindow.h"
#include "LedColumn.h"
#include "SpectrumSource.h"
#include "StripMeters.h"
#include "TitleButton.h"
#include "Visor.h"
#include "VovuzaLookAndFeel.h"
#include "WideStrip.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class VovuzaAudioProcessor;

// Everything inside the editor window, laid out at one of two logical sizes
// (compact 260 x 764, expanded 560 x 752) and scaled as a whole by the editor.
// The compact view holds the quick controls; the expanded one the large strip
// and the Visor. Both share the commands (output switches, presets, undo, A/B,
// language, hints, About) and the expand control. A 33 ms timer brings meters,
// displays, captions and enabled states in line with the processor; the feed
// and the parameters are read only through their atomics.
//
// Each control carries a component ID: a knob's slider its parameter ID (the
// COMP macro "comp"), its caption the ID followed by ".caption"; a switch its
// parameter ID; the commands "presets", "undo", "redo", "a", "b", "copy",
// "language", "hints", "title", "expand_arrow", "expand_button"; the displays
// "meters", "eq_curve", "strip", "visor", "led_column"; the compact analyzer
// selector "analyzer".

class VovuzaContent : public juce::Component, public juce::Timer
{
public:
    using SliderAttachment = WideStrip::SliderAttachment;
    using ButtonAttachment = WideStrip::ButtonAttachment;

    static constexpr int timerMs = 33;

    // A caption, a slider and its attachment: the same parts as the large strip's knobs.
    using Knob = WideStrip::Knob;

    // Set by the editor: makes the window follow a change of view.
    std::function<void()> onViewChanged;

    explicit VovuzaContent(VovuzaAudioProcessor&);
    ~VovuzaContent() override;

    void paint(juce::Graphics&) override;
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

    // The About box: titled with the product name; its message carries the
    // version, the description and where the user's presets are.
    void showAbout();
    static juce::String aboutMessage(bool english, const juce::File& presetFolder);
    void showPresetMenu();

    // What a choice in the preset menu does (0 when it was dismissed): Init,
    // load a factory preset or the listed file, open the save dialog, or open
    // the folder.
    void handlePresetChoice(int result, const juce::Array<juce::File>& presets, const juce::File& folder);

    bool isExpanded() const { return expanded; }
    bool hasTooltipWindow() const { return tooltipWindow != nullptr; }

    // What the COMP panel shows: the readout under the knob and the gain
    // reduction in its title.
    const juce::String& compReadoutText() const { return compReadout; }
    float shownGainReductionDb() const { return shownGainReduction; }

private:
    void setupKnob(Knob&, const char* paramId, const char* caption, juce::Colour colour, const juce::String& tooltip);
    void setupToggle(juce::TextButton&, std::unique_ptr<ButtonAttachment>&, const char* paramId, juce::Colour colour,
                     const juce::String& tooltip);
    void setupCompMacro();
    void setupCommands();
    void writeMacro(float v);
    void adoptView(bool isExpanded);

    // The refresh tick, panel by panel. The feed is taken once per tick (its
    // values are exchanged for zeros) and only when the audio thread has
    // published since the last one.
    std::optional<MeterReading> takeFeed();
    void refreshMeters(const MeterReading& reading);   // compact meters; expanded: the Visor and LED column
    void refreshEqPanel();                              // compact EQ curve, SHELF / BELL captions
    void refreshCompPanel(const std::optional<MeterReading>& reading);   // gain reduction, readout, COMP knob
    void refreshCommands();                             // SAFETY, A/B, UNDO/REDO, language, presets caption
    void refreshView();                                 // the view the state asks for, the expand control
    juce::String presetName() const;
    juce::String presetCaption() const;
    void paintPanel(juce::Graphics&, juce::Rectangle<int> area, const juce::String& title,
                    const juce::String& rightText) const;
    juce::RangedAudioParameter* parameter(const char* paramId) const;

    VovuzaAudioProcessor& processor;
    VovuzaLookAndFeel lookAndFeel;

    Knob hpf, low, high, attack, sustain, output, drive, comp;
    bool macroDragging = false;

    juce::TextButton console { "CONSOLE" };
    juce::TextButton lowShape, highShape;
    juce::TextButton polarity;
    std::unique_ptr<ButtonAttachment> lowShapeAttachment, highShapeAttachment, consoleAttachment, polarityAttachment;

    juce::TextButton levelMatch { "LEVEL MATCH" }, delta { "DELTA" }, bypass { "BYPASS" }, safety { "SAFETY" };
    juce::TextButton presets;
    std::unique_ptr<ButtonAttachment> levelMatchAttachment, deltaAttachment, bypassAttachment, safetyAttachment;
    std::unique_ptr<juce::FileChooser> presetChooser;

    StripMeters meters;
    int lastFeedSerial = 0;
    EqCurveView eqCurve;
    SpectrumSource spectrum;
    AnalyzerSelector analyzerSelector;

    juce::TextButton undo { "UNDO" }, redo { "REDO" }, slotA { "A" }, slotB { "B" }, copy, language, hints { "?" };
    std::unique_ptr<LangTooltipWindow> tooltipWindow;
    std::unique_ptr<juce::Drawable> emblem;
    std::unique_ptr<juce::AlertWindow> aboutWindow;
    TitleButton title;

    WideStrip strip;
    Visor visor;
    LedColumn ledColumn;

    ExpandButton expandArrow, expandButton;
    juce::String expandTip;
    bool expanded = false;

    juce::Rectangle<int> titleArea, eqPanel, transientsPanel, compPanel, compReadoutArea, consolePanel, metersPanel;
    float shownGainReduction = 0.0f;
    juce::String compReadout;

    // Raw values the refresh timer reads on every tick.
    std::atomic<float>* compOnValue = nullptr;
    std::atomic<float>* compRatioValue = nullptr;
    std::atomic<float>* compThreshValue = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VovuzaContent)
};
