#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The control that switches between the compact and the expanded view: a pill
// with a caption and an arrow, or an arrow alone, and an optional dot that
// hints at settings active but not shown. The owner sets the members and
// repaints.

class ExpandButton : public juce::Button
{
public:
    ExpandButton();

    void paintButton(juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    bool pointsRight = true;   // arrow after the caption pointing right, or before it pointing left
    bool showDot = false;
    juce::String caption;      // empty: arrow only
};
