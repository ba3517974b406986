#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The preset button's menu: Init, the user's presets (file names without the
// extension, in the order listed), Save and Open the folder. Texts in the
// interface language; nothing is ticked.

namespace presetmenu {

enum ItemId
{
    initItem = 1,
    noneYetItem = 2,
    saveItem = 3,
    openFolderItem = 4,
    firstPresetItem = 1000   // + the preset's index in the list
};

juce::PopupMenu build(const juce::Array<juce::File>& presets, bool english);

} // namespace presetmenu
