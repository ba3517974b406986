// Writes the LV2 bundle's description into a folder at build time: the ports
// from the parameter table, and the presets as the plug-in loads them (the
// factory presets and a Default), each read back from a processor after
// loading, so an LV2 preset sets exactly what the plug-in's own menu sets.
// Needs no display.
// Usage: vovuza_lv2_description BUNDLE_FOLDER MINOR_VERSION MICRO_VERSION

#include "FactoryPresets.h"
#include "Lv2Description.h"
#include "PresetLibrary.h"
#include "VovuzaAudioProcessor.h"

#include <cmath>
#include <iostream>

namespace {

using vovuza::lv2::PresetDescription;

// The rows a preset never sets (the plug-in's presets leave them as they are):
// those that Init leaves at values away from their defaults.
std::array<bool, vaz::param::kCount> rowsPresetsKeep()
{
    VovuzaAudioProcessor processor;
    for (auto* p : processor.getParameters())
        p->setValueNotifyingHost(p->getDefaultValue() < 0.5f ? 1.0f : 0.0f);
    processor.initPreset();
    std::array<bool, vaz::param::kCount> kept {};
    for (std::size_t row = 0; row < vaz::param::kCount; ++row)
    {
        const auto* p = processor.getParameters()[static_cast<int>(row)];
        kept[row] = std::abs(p->getValue() - p->getDefaultValue()) > 1e-4f;
    }
    return kept;
}

PresetDescription described(VovuzaAudioProcessor& processor, const std::array<bool, vaz::param::kCount>& kept)
{
    PresetDescription preset;
    for (std::size_t row = 0; row < vaz::param::kCount; ++row)
        if (! kept[row])
        {
            auto& p = *static_cast<juce::RangedAudioParameter*>(processor.getParameters()[static_cast<int>(row)]);
            preset.values[row] = p.convertFrom0to1(p.getValue());
        }
    return preset;
}

// The last part of a preset's URI: its name in lower case, words joined by '-'.
std::string uriName(const juce::String& name)
{
    std::string out;
    for (const auto c : name.toLowerCase())
    {
        if (juce::CharacterFunctions::isLetterOrDigit(c) && c < 128)
            out += static_cast<char>(c);
        else if (! out.empty() && out.back() != '-')
            out += '-';
    }
    while (! out.empty() && out.back() == '-')
        out.pop_back();
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        std::cerr << "usage: vovuza_lv2_description BUNDLE_FOLDER MINOR_VERSION MICRO_VERSION\n";
        return 2;
    }
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto kept = rowsPresetsKeep();

    std::vector<PresetDescription> presets;
    {
        VovuzaAudioProcessor processor;
        processor.initPreset();
        auto preset = described(processor, kept);
        preset.name = "default";
        preset.label = "Default";
        preset.comment = "Every control at its default";
        std::vector<std::string_view> left;
        for (std::size_t row = 0; row < vaz::param::kCount; ++row)
            if (kept[row] && row != vovuza::lv2::kBypassRow)
                left.push_back(vaz::param::kFacts[row].name);
        for (std::size_t i = 0; i < left.size(); ++i)
            preset.comment += (i == 0 ? " but " : i + 1 == left.size() ? " and " : ", ") + std::string(left[i]);
        if (! left.empty())
            preset.comment += ", which presets leave as they are";
        preset.comment += ".";
        presets.push_back(preset);
    }
    for (const auto& factory : vovuza::factoryPresets())
    {
        VovuzaAudioProcessor processor;
        vovuza::loadFactoryPreset(processor.parameters, factory);
        auto preset = described(processor, kept);
        preset.name = uriName(factory.name);
        preset.label = factory.name.toStdString();
        preset.comment = factory.descriptionEn.toStdString();
        presets.push_back(preset);
    }

    const juce::File folder(juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]));
    if (! folder.createDirectory())
    {
        std::cerr << "vovuza_lv2_description: cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }
    for (const auto& file : vovuza::lv2::describeBundle(presets, std::atoi(argv[2]), std::atoi(argv[3])))
    {
        const auto target = folder.getChildFile(file.name);
        // Unchanged files keep their dates, so nothing downstream rebuilds.
        if (target.loadFileAsString().toStdString() == file.text)
            continue;
        if (! target.replaceWithText(file.text, false, false, "\n"))
        {
            std::cerr << "vovuza_lv2_description: cannot write " << target.getFullPathName() << "\n";
            return 1;
        }
    }
    return 0;
}
