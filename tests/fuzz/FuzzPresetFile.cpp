// Feeds arbitrary bytes, as the content of a preset file, to the preset loader.
#include "FuzzFixture.h"


namespace {

juce::File presetFile()
{
    static const juce::File folder = [] {
        auto f = juce::File::createTempFile("fuzz-presets");
        f.createDirectory();
        return f;
    }();
    return folder.getChildFile("Fuzzed.opreset");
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
