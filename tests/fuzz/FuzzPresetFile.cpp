// Feeds arbitrary bytes, as the content of a preset file, to the preset loader
// of the plug-in and to the reading vovuza-render applies to its hosted
// plug-in (the same file read, and its values set as normalised values): both
// accept or refuse it alike, with the same message and the same values.
#include "FuzzFixture.h"
#include "PresetFile.h"
#include "PresetLibrary.h"

namespace {

// A private folder for the fuzzed file, removed when the run ends (libFuzzer ends
// a timed run with exit(), which destroys it).
struct PresetFolder
{
    PresetFolder() { folder.createDirectory(); }
    ~PresetFolder() { folder.deleteRecursively(); }
    const juce::File folder = juce::File::createTempFile("fuzz-presets");
};

juce::File presetFile()
{
    static const PresetFolder temporary;
    return temporary.folder.getChildFile("Fuzzed.opreset");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using fuzzing::require;
    auto& fixture = fuzzing::freshFixture();
    auto& p = fixture.processor;

    const auto file = presetFile();
    file.deleteFile();
    require(file.create() && file.appendData(data, size), "the fuzzed file is written");

    std::string problem;
    const bool loaded = vovuza::loadPreset(p.parameters, file, &problem);
    const auto path = file.getFullPathName().toStdString();
    const auto rendered = vovuza::readPresetFile(path);
    require(rendered.root.has_value() == loaded, "the renderer accepts what the plug-in accepts");
    if (! loaded)
    {
        require(rendered.problem == problem && ! problem.empty(), "both refuse with the same message");
        fixture.requireUnchanged();
        return 0;
    }
    for (const auto& value : vovuza::presetSettings(*rendered.root).values)
    {
        const auto& id = vaz::param::kFacts[value.row].id;
        const auto name = juce::String(std::string(id));
        const auto* parameter = p.parameters.getParameter(name);
        require(parameter != nullptr
                    && juce::exactlyEqual(parameter->convertFrom0to1(value.normalised),
                                          p.parameters.getRawParameterValue(name)->load()),
                "the renderer sets the value the plug-in loaded");
    }

    fixture.requireLegalParameters();
    require(p.parameters.state["presetName"].toString() == "Fuzzed", "the preset name is the file's name");
    const auto& parameters = p.getParameters();
    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto row = vaz::param::indexOf(fuzzing::Fixture::idOf(*parameters[i]).toStdString());
        if (row < vaz::param::kCount && vaz::param::kFacts[row].keptOnPresetLoad)
            require(fixture.hasBaselineValue(i), "a preset leaves the session's switches alone");
    }

    // The load is one undo step back to the values before it.
    if (p.undoManager.canUndo())
    {
        p.undoManager.undo();
        require(! p.undoManager.canUndo(), "a preset load is one undo step");
    }
    for (int i = 0; i < parameters.size(); ++i)
        require(fixture.hasBaselineValue(i), "undoing a preset load restores every value");
    return 0;
}
