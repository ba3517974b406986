#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Fine adjustment: while Shift, or Ctrl (Cmd on a Mac), is held, a drag on a
// knob or an EQ curve node moves it a tenth as far as the same drag without,
// and each mouse-wheel step turns a knob a tenth as far.

namespace ui {

inline constexpr float fineFactor = 0.1f;

// Shift, or Ctrl / Cmd.
bool wantsFineAdjustment(const juce::ModifierKeys& mods);

// Turns a drag's pointer positions into the position the drag acts on: moves
// made while fine adjustment is held count a tenth, the others in full. A drag
// without it acts on the pointer's own position; after a fine stretch the
// position stays behind the pointer by what was slowed down, so letting go of
// the key never makes the value jump.
class FineDrag
{
public:
    void start(juce::Point<float> pointer);
    juce::Point<float> follow(juce::Point<float> pointer, const juce::ModifierKeys& mods);

private:
    juce::Point<float> lastPointer, position;
};

// A knob with fine adjustment. Ctrl no longer switches the framework's
// velocity-sensitive dragging on: a drag always moves the value by the
// distance dragged.
class FineSlider : public juce::Slider
{
public:
    FineSlider();

    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

private:
    FineDrag drag;
};

} // namespace ui
