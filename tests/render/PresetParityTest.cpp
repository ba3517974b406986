// One preset file, two readers that are one: the plug-in's preset menu (through
// the preset library) and vovuza-render --preset accept the same files with the
// same settings and refuse the same files with the same message.
#include "RenderHarness.h"

#include "PresetLibrary.h"
#include "VovuzaAudioProcessor.h"

#include <fstream>

namespace {

using namespace rendertest;

const std::string kHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// Wraps the PARAM lines in the <STATE> root that both readers accept; the "another root" case
// swaps it for <PRESET>, and "a document type" adds a DOCTYPE before it.
std::string presetWith(const std::string& params) { return kHeader + "<STATE>\n" + params + "</STATE>\n"; }

// Values go in as given, with no escaping, so a case can put "abc", "nan", "1e999" or a raw 0xff
// byte into the file.
std::string param(const char* id, const std::string& value)
{
    return std::string("  <PARAM id=\"") + id + "\" value=\"" + value + "\"/>\n";
}

struct ParityCase
{
    const char* name;
    std::function<void(const std::string& path)> write;
    // What loadPreset must return; a refused file must also make the tool exit with 2.
    bool accepted;
    const char* detail;   // accepted: a warning the renderer gives; refused: part of the message
};

// Binary mode keeps bytes such as "\xff" unchanged, and the temporary stream flushes and closes at
// the end of the statement, before either reader opens the file.
void writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// For "truncated XML", the header and "<STATE>\n" take 47 characters, so 60 cuts inside the first
// PARAM element's id. For "too large", 2 << 20 adds 2,097,152 spaces.
const ParityCase kCases[] = {
    { "a normal preset",
      [](const std::string& p) { writeBytes(p, presetWith(param("output", "-3.5") + param("hpf", "80") + param("tr_shape", "2"))); },
      true, nullptr },
    { "a value that is not a number",
      [](const std::string& p) { writeBytes(p, presetWith(param("output", "abc") + param("drive", "20"))); }, true,
      "output has the value \"abc\"" },
    { "a value that starts with a number",
      [](const std::string& p) { writeBytes(p, presetWith(param("output", "6 dB"))); }, true, nullptr },
    { "NaN", [](const std::string& p) { writeBytes(p, presetWith(param("drive", "nan"))); }, true, nullptr },
    { "a number too large for a double",
      [](const std::string& p) { writeBytes(p, presetWith(param("output", "1e999") + param("input", "-1e999"))); }, true,
      nullptr },
    { "values out of range",
      [](const std::string& p) {
          // Six values off their ranges or between choices; the file is still accepted with no
          // warning, and both readers must settle each one the same way.
          writeBytes(p, presetWith(param("output", "40") + param("hpf", "15") + param("lpf", "1400")
                                   + param("tr_shape", "1.5") + param("comp_on", "0.5") + param("lf_freq", "1e-9")));
      },
      true, nullptr },
    { "a missing parameter", [](const std::string& p) { writeBytes(p, presetWith(param("drive", "30"))); }, true,
      nullptr },
    { "a session switch", [](const std::string& p) { writeBytes(p, presetWith(param("bypass", "1"))); }, true, nullptr },
    { "a document type",
      [](const std::string& p) { writeBytes(p, kHeader + "<!DOCTYPE STATE>\n<STATE>" + param("output", "1") + "</STATE>"); },
      false, "declares a document type" },
    { "another root", [](const std::string& p) { writeBytes(p, kHeader + "<PRESET>" + param("output", "1") + "</PRESET>"); },
      false, "not <STATE>" },
    { "not UTF-8", [](const std::string& p) { writeBytes(p, presetWith(param("output", "\xff"))); }, false,
      "not UTF-8" },
    { "an empty file", [](const std::string& p) { writeBytes(p, ""); }, false, "empty" },
    { "truncated XML", [](const std::string& p) { writeBytes(p, presetWith(param("output", "1")).substr(0, 60)); },
      false, "not well-formed" },
    { "too large", [](const std::string& p) { writeBytes(p, presetWith(std::string(2 << 20, ' '))); }, false,
      "larger than a preset can be" },
    { "a folder", [](const std::string& p) { fs::create_directory(p); }, false, "it is a folder" },
};

// On refusal the tool's stderr must be the library's own problem text with its prefix, so the two
// messages cannot drift apart.
TEST(PresetParity, ThePluginAndTheRendererAcceptAndRefuseTheSameFiles)
{
    for (const auto& c : kCases)
    {
        // Each case gets a fresh folder, so the directory made by "a folder" never stands where a
        // later case writes its file.
        TempFolder folder;
        const auto path = folder / "case.opreset";
        c.write(path);

        VovuzaAudioProcessor processor;
        std::string problem;
        const bool loaded = vovuza::loadPreset(processor.parameters, juce::File(path), &problem);
        const auto run = runTool({ "--bundle", kBundle, "--list-params", "--json", "--preset", path });

        EXPECT_EQ(loaded, c.accepted) << c.name << ": " << problem;
        if (! c.accepted)
        {
            EXPECT_EQ(run.exitCode, 2) << c.name;
            EXPECT_EQ(run.err, "vovuza-render: " + problem + "\n") << c.name;
            EXPECT_NE(problem.find(c.detail), std::string::npos) << c.name << ": " << problem;
            EXPECT_NE(problem.find(path), std::string::npos) << c.name << ": " << problem;
            continue;
        }

        ASSERT_EQ(run.exitCode, 0) << c.name << ": " << run.err;
        EXPECT_TRUE(problem.empty()) << c.name;
        // Each parameter as the tool lists it must match the processor's text after loadPreset, so
        // the two readers agree value by value; every parameter must be a RangedAudioParameter for
        // the cast to give a pointer.
        for (auto* p : processor.getParameters())
        {
            const auto id = dynamic_cast<juce::RangedAudioParameter*>(p)->getParameterID().toStdString();
            EXPECT_EQ(listedValue(run, id), p->getCurrentValueAsText().toStdString()) << c.name << ": " << id;
        }
        // On an accepted case, detail is a warning the tool prints with the preset's path; with no
        // detail, stderr must be empty.
        if (c.detail != nullptr)
            EXPECT_NE(run.err.find(std::string("vovuza-render: warning: preset ") + path + ": " + c.detail),
                      std::string::npos)
                << c.name << ": " << run.err;
        else
            EXPECT_EQ(run.err, "") << c.name;
    }
}

// Values that do not read as a number load as 0 in both, the renderer telling
// which; every other value of the file still loads.
TEST(PresetParity, AValueThatIsNotANumberLoadsAsZeroAndIsTold)
{
    TempFolder folder;
    const auto path = folder / "Words.opreset";
    writeBytes(path, presetWith(param("output", "loud") + param("drive", "30")));
    VovuzaAudioProcessor processor;
    // Called without the problem argument; a value that is not a number still counts as loaded.
    ASSERT_TRUE(vovuza::loadPreset(processor.parameters, juce::File(path)));
    // "loud" reads as 0 and shows as "0.0 dB", while drive in the same file still takes its 30.
    EXPECT_EQ(processor.parameters.getParameter("output")->getCurrentValueAsText(), "0.0 dB");
    EXPECT_EQ(processor.parameters.getParameter("drive")->getCurrentValueAsText(), "+30.0 dB");

    const auto run = runTool({ "--bundle", kBundle, "--list-params", "--json", "--preset", path });
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(listedValue(run, "output"), "0.0 dB");
    EXPECT_EQ(listedValue(run, "drive"), "+30.0 dB");
    // Exactly one warning line, for output alone; drive's valid value adds none.
    EXPECT_EQ(lineCount(run.err), 1) << run.err;
}

} // namespace
