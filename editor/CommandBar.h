#pragma once

#include "ControlSite.h"
#include "ListenLight.h"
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
// While a band or a detector is listened to, the LISTEN light covers the title
// in both views and the content is framed (paintListenFrame).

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

    // While a listen plays: the frame around the content, painted over its children.
    void paintListenFrame(juce::Graphics&) const;

    // Refresh tick: SAFETY, A/B, UNDO/REDO, language, the presets caption and
    // the LISTEN light (the content repaints when the light comes or goes).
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
    ListenLight listenLight;

    JUCE_DECLARE_NON_COPYABLE(CommandBar)
};
