// Feeds arbitrary bytes, as the content of a preset file, to the preset loader.
#include "FuzzFixture.h"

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

    if (! p.loadPreset(file))
    {
        fixture.requireUnchanged();
        return 0;
    }

    fixture.requireLegalParameters();
    require(p.parameters.state["presetName"].toString() == "Fuzzed", "the preset name is the file's name");
    const auto& parameters = p.getParameters();
    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto id = fuzzing::Fixture::idOf(*parameters[i]);
        if (id == "bypass" || id == "delta" || id == "guard")
            require(fixture.hasBaselineValue(i), "a preset leaves bypass, delta and guard alone");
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
