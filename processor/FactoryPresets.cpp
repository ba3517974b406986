/*
 * Turns the embedded preset files into menu entries and loads one along the same path a user
 * preset takes.
 */
#include "FactoryPresets.h"

#include "PresetLibrary.h"
#include "PresetPlaces.h"
#include "StateIo.h"

namespace vovuza {

std::vector<FactoryPreset> factoryPresets()
{
    // The embedded strings are UTF-8 bytes with an explicit length, so no terminator is relied on.
    const auto text = [](const std::string& s) { return juce::String::fromUTF8(s.data(), static_cast<int>(s.size())); };
    std::vector<FactoryPreset> presets;
    for (const auto& file : factoryPresetFiles())
        presets.push_back({ text(file.name), text(file.descriptionEn), text(file.descriptionEs),
                            readStateText(file.text.data(), file.text.size(), kStateType) });
    return presets;
}

void loadFactoryPreset(juce::AudioProcessorValueTreeState& parameters, const FactoryPreset& preset)
{
    // The name is passed so the preset display can show it.
    applyPreset(parameters, preset.state, preset.name);
}

} // namespace vovuza
