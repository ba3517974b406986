#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The hint window: a desktop window of its own that shows, after the mouse has
// rested 600 ms, the current language's half of the hovered component's
// bilingual tooltip. The language is asked on every look-up, so an open hint
// follows a language switch without any tooltip being reset.

class LangTooltipWindow : public juce::TooltipWindow
{
public:
    static constexpr int delayMs = 600;

    LangTooltipWindow();

    // No tip while the host is not the active application, a mouse button is
    // held or a modal component blocks c; otherwise c's tooltip in the current
    // language.
    juce::String getTipFor(juce::Component& c) override;
};

namespace ui {

// Hints are on exactly while the window exists: enabling creates it when there
// is none, drawn by lookAndFeel; disabling destroys it, taking a shown hint
// with it.
void setTooltipsEnabled(std::unique_ptr<LangTooltipWindow>& window, bool enabled, juce::LookAndFeel& lookAndFeel);

} // namespace ui
