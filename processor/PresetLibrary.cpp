#include "PresetLibrary.h"

#include "StateIo.h"

#include <map>
#include <optional>

namespace vovuza {
namespace {

const juce::Identifier kParamNode { "PARAM" };
const juce::Identifier kParamId { "id" };
const juce::Identifier kParamValue { "value" };

// The output-stage safety switches stay as the user set them for this session.
bool keepsItsValue(const juce::String& id)
{
    return id == "bypass" || id == "delta" || id == "guard";
}

template <typename Fn>
void forEachPresetParameter(juce::AudioProcessorValueTreeState& parameters, Fn&& fn)
{
    for (auto* p : parameters.processor.getParameters())
        if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(p))
            if (! keepsItsValue(parameter->getParameterID()))
                fn(*parameter);
}

// Writes data beside target, then renames it over target, so that target is
// replaced whole or not at all. The stream is unbuffered so that a short write (a
// disk filling up mid-file) fails the save: XmlElement::writeTo(File) misses it
// and would rename a truncated file over the preset. The temporary file's name
// does not end in the preset extension, so a save cut short never lists.
bool replaceFileWith(const juce::File& target, const juce::MemoryBlock& data)
{
    const juce::TemporaryFile temp(target, target.getSiblingFile("." + target.getFileName() + ".saving")
                                               .getNonexistentSibling(false));
    {
        juce::FileOutputStream out(temp.getFile(), 0);
        if (! out.openedOk() || ! out.write(data.getData(), data.getSize()))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return temp.overwriteTargetFileWithTemporary();
}

} // namespace

juce::File presetFolder()
{
    return juce::File::getSpecialLocation(juce::File::userDocumentsDirectory).getChildFile(kUserPresetFolder);
}

juce::Array<juce::File> listPresets(const juce::File& folder)
{
    auto files = folder.findChildFiles(juce::File::findFiles, false, juce::String("*") + kPresetExtension);
    files.sort();
    return files;
}

bool loadPreset(juce::AudioProcessorValueTreeState& parameters, const juce::File& file)
{
    const auto bytes = readRegularFile(file, kMaxPresetFileBytes);
    if (! bytes)
        return false;

    const auto preset = readStateText(static_cast<const char*>(bytes->getData()), bytes->getSize(),
                                      parameters.state.getType());
    if (! preset.isValid())
        return false;

    applyPreset(parameters, preset, file.getFileNameWithoutExtension());
    return true;
}

void applyPreset(juce::AudioProcessorValueTreeState& parameters, const juce::ValueTree& preset, const juce::String& name)
{
    commitPendingValues(parameters);
    if (parameters.undoManager != nullptr)
        parameters.undoManager->beginNewTransaction();

    // The first parameter node of each ID counts, as it does for a host state.
    std::map<juce::String, juce::ValueTree> nodes;
    for (const auto& child : preset)
        if (child.hasType(kParamNode))
            nodes.emplace(child[kParamId].toString(), child);

    forEachPresetParameter(parameters, [&](juce::RangedAudioParameter& parameter) {
        const auto node = nodes.find(parameter.getParameterID());
        const float value = node != nodes.end()
            ? parameter.convertTo0to1(legalPlainValue(parameter, node->second.getProperty(kParamValue, 0.0)))
            : parameter.getDefaultValue();
        parameter.setValueNotifyingHost(value);
    });

    // Recorded now, so that the load stays one undo step whatever comes next.
    commitPendingValues(parameters);
    parameters.state.setProperty(props::presetName, name, nullptr);
}

void initPreset(juce::AudioProcessorValueTreeState& parameters)
{
    commitPendingValues(parameters);
    if (parameters.undoManager != nullptr)
        parameters.undoManager->beginNewTransaction();

    forEachPresetParameter(parameters, [](juce::RangedAudioParameter& parameter) {
        parameter.setValueNotifyingHost(parameter.getDefaultValue());
    });

    commitPendingValues(parameters);
    parameters.state.setProperty(props::presetName, juce::String(), nullptr);
}

juce::File proposedPresetFile(const juce::String& presetName, const juce::File& folder)
{
    return folder.getChildFile((presetName.isEmpty() ? juce::String("Preset") : presetName) + kPresetExtension);
}

juce::File presetFileFor(const juce::File& chosen)
{
    if (chosen.getFullPathName().isEmpty())
        return {};
    return chosen.hasFileExtension(kPresetExtension) ? chosen : chosen.withFileExtension(kPresetExtension);
}

bool savePreset(juce::AudioProcessorValueTreeState& parameters, const juce::File& chosen)
{
    const auto file = presetFileFor(chosen);
    if (file == juce::File())
        return false;

    const auto name = file.getFileNameWithoutExtension();
    auto copy = parameters.copyState();
    copy.setProperty(props::stateVersion, kStateVersion, nullptr);
    copy.setProperty(props::presetName, name, nullptr);
    settleParameterValues(copy, parameters);
    const auto xml = copy.createXml();
    if (xml == nullptr)
        return false;

    juce::MemoryOutputStream text;
    xml->writeTo(text);
    file.getParentDirectory().createDirectory();
    if (! replaceFileWith(file, text.getMemoryBlock()))
        return false;

    parameters.state.setProperty(props::presetName, name, nullptr);
    return true;
}

} // namespace vovuza
