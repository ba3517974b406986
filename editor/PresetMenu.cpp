/*
 * Builds the preset popup menu. It holds Init, a factory section whose items are custom components
 * carrying a bilingual hint, a section of the user's preset files, then Save and Open-folder
 * entries. IDs are assigned in ranges starting at firstFactoryItem and firstPresetItem, so a list
 * index is recovered from the result by subtraction, as handlePresetChoice does. The preset whose
 * name matches the loaded one is ticked.
 */
#include "PresetMenu.h"

#include "Texts.h"

namespace presetmenu {
namespace {

// A menu item drawn as the look-and-feel draws a plain one, which carries a
// bilingual hint for the hint window.
class HintedItem final : public juce::PopupMenu::CustomComponent, public juce::SettableTooltipClient
{
public:
    HintedItem(const juce::String& itemText, const juce::String& hint, bool isTicked)
        : text(itemText), ticked(isTicked)
    {
        setTooltip(hint);
        // The menu insets custom items by its border; a plain item fills it.
        setPaintingIsUnclipped(true);
    }

    void getIdealSize(int& width, int& height) override
    {
        // Sized as a plain item with the same text would be, so custom and plain items line up.
        getLookAndFeel().getIdealPopupMenuItemSize(text, false, 0, width, height);
    }

    void paint(juce::Graphics& g) override
    {
        // Widened by the menu's border on both sides to cover the inset the menu gives custom
        // items.
        const auto area = getLocalBounds().expanded(getLookAndFeel().getPopupMenuBorderSize(), 0);
        getLookAndFeel().drawPopupMenuItem(g, area, false, true, isItemHighlighted(), ticked, false, text, {}, nullptr,
                                           nullptr);
    }

private:
    juce::String text;
    bool ticked;
};

} // namespace

juce::PopupMenu build(const std::vector<vovuza::FactoryPreset>& factory, const juce::Array<juce::File>& presets,
                      const juce::String& loadedName, bool english)
{
    juce::PopupMenu menu;
    menu.addItem(initItem, english ? "Init (default settings)" : "Init (valores por defecto)");
    menu.addSeparator();

    menu.addSectionHeader(english ? "Factory" : juce::String::fromUTF8("De f\xc3\xa1" "brica"));
    for (size_t i = 0; i < factory.size(); ++i)
    {
        const auto& preset = factory[i];
        juce::PopupMenu::Item item(preset.name);
        item.itemID = firstFactoryItem + static_cast<int>(i);
        // An empty loaded name ticks nothing, so after Init no preset is marked.
        item.isTicked = loadedName.isNotEmpty() && preset.name == loadedName;
        // The item holds the component through a reference-counted pointer, so the menu frees it.
        item.customComponent = new HintedItem(
            preset.name, ui::tip(preset.descriptionEs.toRawUTF8(), preset.descriptionEn.toRawUTF8()), item.isTicked);
        menu.addItem(std::move(item));
    }
    menu.addSeparator();

    menu.addSectionHeader(english ? "My presets" : "Mis presets");
    if (presets.isEmpty())
        menu.addItem(noneYetItem, english ? "(none yet)" : juce::String::fromUTF8("(todav\xc3\xad" "a no hay ninguno)"),
                     false);
    for (int i = 0; i < presets.size(); ++i)
    {
        const auto name = presets[i].getFileNameWithoutExtension();
        // User presets match the loaded name by file name without extension.
        menu.addItem(firstPresetItem + i, name, true, loadedName.isNotEmpty() && name == loadedName);
    }
    menu.addSeparator();
    menu.addItem(saveItem, english ? "Save preset..." : "Guardar preset...");
    menu.addItem(openFolderItem, english ? "Open the presets folder" : "Abrir la carpeta de presets");
    return menu;
}

} // namespace presetmenu
