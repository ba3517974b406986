#pragma once

#include "FactoryPresets.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// The preset button's menu: Init, the factory presets (each with its description
// as the hint), the user's presets (file names without the extension, in the
// order listed), Save and Open the folder. Texts in the interface language;
// the preset the state names as loaded ("presetName") is ticked, Init never.

namespace presetmenu {

enum ItemId
{
    initItem = 1,
    noneYetItem = 2,
    saveItem = 3,
    openFolderItem = 4,
    firstFactoryItem = 100,   // + the factory preset's index
    firstPresetItem = 1000    // + the preset's index in the list
};

juce::PopupMenu build(const std::vector<vovuza::FactoryPreset>& factory, const juce::Array<juce::File>& presets,
                      const juce::String& loadedName, bool english);

} // namespace presetmenu
