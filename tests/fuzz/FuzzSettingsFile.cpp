// Feeds arbitrary bytes, as the content of the per-user settings file, to the
// settings reader. The file lives in a private home folder for the run.
#include "FuzzFixture.h"
#include "SettingsStore.h"

#include <cstdlib>

namespace {

// A private home folder, in memory where the machine has a memory file system
// (every input is a file written and read), removed when the run ends (libFuzzer
// ends a timed run with exit(), which destroys it).
struct PrivateHome
{
    PrivateHome()
    {
        folder.createDirectory();
        setenv("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }
    ~PrivateHome() { folder.deleteRecursively(); }
    const juce::File folder = (juce::File("/dev/shm").isDirectory()
                                   ? juce::File("/dev/shm").getNonexistentChildFile("vovuza-fuzz-home", "")
                                   : juce::File::createTempFile("fuzz-home"));
};

juce::File settingsFile()
{
    static const PrivateHome home;
    fuzzing::freshFixture();   // the framework, initialised once for the run
    return vovuza::settingsFile();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using fuzzing::require;
    const auto file = settingsFile();
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    require(file.create() && file.appendData(data, size), "the fuzzed file is written");

    for (auto* cache : { &vovuza::currentLang, &vovuza::currentTips })
        cache->store(-1);
    for (const int fallback : { 0, 1 })
    {
        vovuza::currentLang.store(-1);
        const int lang = vovuza::readSetting(vovuza::currentLang, "lang", fallback);
        require(lang == 0 || lang == 1, "a setting reads as 0 or 1");
    }
    const int tips = vovuza::readSetting(vovuza::currentTips, "tips", 1);
    require(tips == 0 || tips == 1, "a setting reads as 0 or 1");

    // A write goes through and reads back, whatever the file held.
    vovuza::writeSetting(vovuza::currentTips, "tips", tips == 0);
    vovuza::currentTips.store(-1);
    require(vovuza::readSetting(vovuza::currentTips, "tips", tips) == (tips == 0 ? 1 : 0),
            "a written setting reads back");
    return 0;
}
