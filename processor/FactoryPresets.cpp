#include "FactoryPresets.h"

#include "FactoryPresetFiles.h"
#include "PresetLibrary.h"
#include "StateIo.h"

namespace vovuza {

std::vector<FactoryPreset> factoryPresets()
{
    std::vector<FactoryPreset> presets;
    for (std::size_t i = 0; i < resources::factoryPresetCount(); ++i)
    {
        const auto file = resources::factoryPresetFile(i);
        auto state = readStateText(reinterpret_cast<const char*>(file.bytes), file.size, kStateType);
        if (! state.isValid())
            continue;
        presets.push_back({ state[props::presetName].toString(), state[kDescriptionEn].toString(),
                            state[kDescriptionEs].toString(), state });
    }
    return presets;
}

void loadFactoryPreset(juce::AudioProcessorValueTreeState& parameters, const FactoryPreset& preset)
{
    applyPreset(parameters, preset.state, preset.name);
}

} // namespace vovuza
