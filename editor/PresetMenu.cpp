#include "PresetMenu.h"

namespace presetmenu {

juce::PopupMenu build(const juce::Array<juce::File>& presets, bool english)
{
    juce::PopupMenu menu;
    menu.addItem(initItem, english ? "Init (default settings)" : "Init (valores por defecto)");
    menu.addSeparator();
    menu.addSectionHeader(english ? "My presets" : "Mis presets");
    if (presets.isEmpty())
        menu.addItem(noneYetItem, english ? "(none yet)" : juce::String::fromUTF8("(todav\xc3\xad" "a no hay ninguno)"),
                     false);
    for (int i = 0; i < presets.size(); ++i)
        menu.addItem(firstPresetItem + i, presets[i].getFileNameWithoutExtension());
    menu.addSeparator();
    menu.addItem(saveItem, english ? "Save preset..." : "Guardar preset...");
    menu.addItem(openFolderItem, english ? "Open the presets folder" : "Abrir la carpeta de presets");
    return menu;
}

} // namespace presetmenu
