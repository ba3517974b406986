#pragma once

#include "ControlSite.h"
#include "PresetButton.h"
#include "TitleButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class PresetActions;
class VovuzaAudioProcessor;

// The commands that act on the whole plug-in, shared by both views: the title
// (About), BYPASS, LEVEL MATCH, DELTA, SAFETY, the preset menu, UNDO / REDO,
// A / B with the copy button, the language and the hints switch. They are the
// content's own children; the compact view keeps them in the top line and the
// lower rows, the expanded one in a header and a footer row. The refresh timer
// brings their captions, colours and enabled states in line with the processor.

class CommandBar
{
public:
    // Adds the commands to site's host; the preset button and the title open
    // what actions holds. Reads the hints setting into the hints switch.
    CommandBar(VovuzaAudioProcessor&, const ControlSite& site, PresetActions& actions);
    ~CommandBar();

    // Set by the content: the hints switch was turned on or off.
    std::function<void(bool)> onHintsChanged;

    bool hintsOn() const { return hints.getToggleState(); }

    // The commands' places in the compact or the expanded view.
    void layOut(bool expanded);

    // The emblem and "VOVUZA" under the title button.
    void paintTitle(juce::Graphics&) const;

    // Refresh tick: SAFETY, A/B, UNDO/REDO, language and the presets caption.
    void refresh();

    // Ctrl+Z undo, Ctrl+Y and Ctrl+Shift+Z redo; false for any other key.
    bool handleKey(const juce::KeyPress&);

private:
    juce::String presetCaption() const;

    VovuzaAudioProcessor& processor;
    ControlSite site;
    PresetActions& actions;

    juce::TextButton levelMatch { "LEVEL MATCH" }, delta { "DELTA" }, bypass { "BYPASS" }, safety { "SAFETY" };
    PresetButton presets;
    std::unique_ptr<ControlSite::ButtonAttachment> levelMatchAttachment, deltaAttachment, bypassAttachment,
        safetyAttachment;

    juce::TextButton undo { "UNDO" }, redo { "REDO" }, slotA { "A" }, slotB { "B" }, copy, language, hints { "?" };
    std::unique_ptr<juce::Drawable> emblem;
    TitleButton title;

    JUCE_DECLARE_NON_COPYABLE(CommandBar)
};
