/*
 * Builds and splits bilingual tooltip strings around tipSeparator, and reads the interface
 * language from the settings.
 */
#include "Texts.h"

#include "SettingsStore.h"

namespace ui {

juce::String tip(const char* es, const char* en)
{
    return juce::String::fromUTF8(es) + juce::String::charToString(tipSeparator) + juce::String::fromUTF8(en);
}

bool langEn()
{
    // Only a stored value of 1 means English; any other value reads as Spanish.
    return vovuza::readSetting(vovuza::currentLang, vovuza::settingKeys::lang, vovuza::defaultLanguage()) == 1;
}

juce::String tipHalf(const juce::String& tooltip, bool english)
{
    const int separator = tooltip.indexOfChar(tipSeparator);
    if (separator < 0)
        return tooltip;
    // The separator goes to neither half: for a␟b, Spanish is "a" and English is "b".
    return english ? tooltip.substring(separator + 1) : tooltip.substring(0, separator);
}

} // namespace ui
