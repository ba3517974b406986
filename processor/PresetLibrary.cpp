#include "PresetLibrary.h"

#include "StateIo.h"


namespace vovuza {
namespace {

template <typename Fn>
void forEachPresetParameter(juce::AudioProcessorValueTreeState& parameters, Fn&& fn)
{
    for (const auto& facts : vaz::param::kFacts)
        if (! facts.keptOnPresetLoad)
            if (auto* parameter = parameters.getParameter(juce::String::fromUTF8(facts.id.data(),
                                                                                   static_cast<int>(facts.id.size()))))
                fn(*parameter);
}

// A tree as the document it was read from: its type, its properties as text,
// its children.
TextElement elementOf(const juce::ValueTree& tree)
{
    TextElement element;
    element.tag = tree.getType().toString().toStdString();
    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName(i);
        const auto& value = tree[name];
        // Bytes are no number: held as text that reads as none.
        element.attributes.emplace_back(name.toString().toStdString(),
                                        value.isBinaryData() ? std::string() : value.toString().toStdString());
    }
    for (const auto& child : tree)
        element.children.push_back(elementOf(child));
    return element;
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
    return juce::File(juce::String::fromUTF8(userPresetFolder().c_str()));
}

juce::Array<juce::File> listPresets(const juce::File& folder)
{
    auto files = folder.findChildFiles(juce::File::findFiles, false, juce::String("*") + kPresetExtension);
    files.sort();
    return files;
}

bool loadPreset(juce::AudioProcessorValueTreeState& parameters, const juce::File& file, std::string* problem)
{
    const auto preset = readPresetFile(file.getFullPathName().toStdString());
    if (! preset.root)
    {
        if (problem != nullptr)
            *problem = preset.problem;
        return false;
    }
    applyPresetSettings(parameters, presetSettings(*preset.root), file.getFileNameWithoutExtension());
    return true;
}

void applyPresetSettings(juce::AudioProcessorValueTreeState& parameters, const PresetSettings& settings,
                         const juce::String& name)
{
    commitPendingValues(parameters);
    if (parameters.undoManager != nullptr)
        parameters.undoManager->beginNewTransaction();

    for (const auto& value : settings.values)
    {
        const auto& id = vaz::param::kFacts[value.row].id;
        if (auto* parameter = parameters.getParameter(juce::String::fromUTF8(id.data(), static_cast<int>(id.size()))))
            parameter->setValueNotifyingHost(value.normalised);
    }

    // Recorded now, so that the load stays one undo step whatever comes next.
    commitPendingValues(parameters);
    parameters.state.setProperty(props::presetName, name, nullptr);
}

void applyPreset(juce::AudioProcessorValueTreeState& parameters, const juce::ValueTree& preset, const juce::String& name)
{
    applyPresetSettings(parameters, presetSettings(elementOf(preset)), name);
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
