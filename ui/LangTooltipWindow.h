#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

// The hint window: a desktop window of its own that shows, after the mouse has
// rested 600 ms, the current language's half of the hovered component's
// bilingual tooltip. The language is asked on every look-up, so an open hint
// follows a language switch without any tooltip being reset.
//
// A hint is drawn at the scale of the component it explains, so it grows with
// the editor. The window places it itself, by its look-and-feel's
// getTooltipBounds applied in the hint's own scaled coordinates: the framework
// hands that rule the pointer in scaled coordinates but the screen in unscaled
// ones, which at any scale other than 1 opens the hint towards the nearer
// screen edge and past it. A hint never covers the value the hovered control
// shows (see valueArea): it moves past it, above or below, or to its side.

class LangTooltipWindow : public juce::TooltipWindow
{
public:
    static constexpr int delayMs = 600;

    LangTooltipWindow();

    // No tip while the host is not the active application, a mouse button is
    // held or a modal component blocks c; otherwise c's tooltip in the current
    // language.
    juce::String getTipFor(juce::Component& c) override;

    // Shows text at screenPos (desktop coordinates) until it is hidden or the
    // mouse is clicked, placed as a hover hint is.
    void displayTip(juce::Point<int> screenPos, const juce::String& text);

    // The framework makes the window visible right after it has sized it for a
    // tip; here it is moved to where the hint belongs.
    void setVisible(bool shouldBeVisible) override;

    // Going onto the desktop takes the window's position through desktop
    // coordinates and back, truncating on the way; it keeps where it was placed.
    void addToDesktop(int windowStyleFlags, void* nativeWindowToAttachTo = nullptr) override;

private:
    struct Tip
    {
        juce::Point<int> screenPos;
        juce::String text;
        juce::Rectangle<int> keepClear;   // desktop coordinates; empty for none
    };

    // The tip the framework is showing: the one asked for by displayTip, else
    // the one the last look-up found, at the pointer.
    Tip shownTip() const;

    juce::String lastTip;
    juce::Component::SafePointer<juce::Component> lastControl;
    std::optional<Tip> requested;
};

namespace ui {

// Where a hint with text goes when the mouse is at screenPos on a screen whose
// usable area is screenArea (both in desktop coordinates) and the hint is
// drawn scale times its look-and-feel size: the look-and-feel's
// getTooltipBounds in the hint's own coordinates (desktop coordinates divided
// by scale), which is what the result is in. The area is rounded inwards, so
// the hint scaled back to the desktop never crosses the screen's edge. At scale
// 1 this is getTooltipBounds itself.
juce::Rectangle<int> hintBounds(juce::LookAndFeel& lookAndFeel, const juce::String& text, juce::Point<int> screenPos,
                                juce::Rectangle<int> screenArea, float scale);

// The same, kept clear of keepClear (desktop coordinates; an empty area keeps
// nothing clear): a hint that would cover it moves past it, first below it
// when the hint opened downwards from the pointer (above it when upwards),
// then on the other side, then to its right or left, whichever first lies
// whole on the screen.
juce::Rectangle<int> hintBounds(juce::LookAndFeel& lookAndFeel, const juce::String& text, juce::Point<int> screenPos,
                                juce::Rectangle<int> screenArea, float scale, juce::Rectangle<int> keepClear);

// The part of a control that shows its value, in the control's coordinates:
// what setValueArea named, else a slider's text box; empty when it shows none.
// The control's hint never covers it.
juce::Rectangle<int> valueArea(juce::Component& control);
void setValueArea(juce::Component& control, juce::Rectangle<int> area);

// Hints are on exactly while the window exists: enabling creates it when there
// is none, drawn by lookAndFeel; disabling destroys it, taking a shown hint
// with it.
void setTooltipsEnabled(std::unique_ptr<LangTooltipWindow>& window, bool enabled, juce::LookAndFeel& lookAndFeel);

} // namespace ui
