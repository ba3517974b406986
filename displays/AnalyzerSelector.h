#pragma once

#include "AnalyzerTap.h"

#include <juce_audio_processors/juce_audio_processors.h>

class EqCurveView;

// The small switch beside an EQ curve that chooses what the spectrum analyzer
// behind it shows. A click steps OFF, PRE, POST, PRE+POST and round again; a
// right-click turns the tilt on or off, shown by the mark before the caption
// (rising with the tilt, level without). The choice is the state's ("analyzer",
// "analyzerTilt"), shared by both views and saved with the project.

class AnalyzerSelector : public juce::Button
{
public:
    static constexpr vovuza::AnalyzerMode defaultMode = vovuza::AnalyzerMode::post;

    explicit AnalyzerSelector(juce::AudioProcessorValueTreeState&);

    // The choice stored in a state tree, with its defaults (POST, tilt on); and
    // storing it (never an undo step).
    static vovuza::AnalyzerMode storedMode(const juce::ValueTree& state);
    static bool storedTilt(const juce::ValueTree& state);
    static void storeMode(juce::ValueTree& state, vovuza::AnalyzerMode mode);
    static void storeTilt(juce::ValueTree& state, bool tilt);

    static const char* caption(vovuza::AnalyzerMode);
    static vovuza::AnalyzerMode next(vovuza::AnalyzerMode);

    // Follows a choice made elsewhere (the other view, a loaded project);
    // repaints when it changed.
    void refresh();

    vovuza::AnalyzerMode shownMode() const { return mode; }
    bool shownTilt() const { return tilt; }

    // An EQ curve this switch lies over: presses on one of its nodes go to the
    // curve.
    const EqCurveView* over = nullptr;

    bool hitTest(int x, int y) override;

    // What a click does: the next choice, or with the pop-up menu button (a
    // right-click) the tilt on or off.
    using juce::Button::clicked;
    void clicked(const juce::ModifierKeys&) override;

protected:
    void paintButton(juce::Graphics&, bool isOver, bool isDown) override;

private:
    juce::AudioProcessorValueTreeState& parameters;
    vovuza::AnalyzerMode mode;
    bool tilt;
};
