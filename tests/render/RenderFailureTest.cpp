// Bad input ends vovuza-render with a one-line message and a documented exit code,
// and never leaves an output file behind: an existing one is kept as it was.
#include "RenderHarness.h"

#include <csignal>
#include <functional>

namespace {

using namespace rendertest;

Sound shortNoise(int channels, int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16)
{
    Sound s { 48000, channels, format, {} };
    // The buffer holds frames times channels interleaved samples: 4800 frames, 0.1 s at 48000 Hz,
    // whatever the channel count.
    s.samples.resize(static_cast<size_t>(4800 * channels));
    for (size_t i = 0; i < s.samples.size(); ++i)
        s.samples[i] = static_cast<float>(static_cast<int>(i * 7919 % 2001) - 1000) / 32768.0f;
    return s;
}

// One bad-input scenario: prepare fills the test's folder, and args, exitCode and message describe
// the run and the single stderr line it must produce.
struct FailureCase
{
    const char* name;
    std::function<void(const TempFolder&)> prepare;
    std::vector<std::string> args;   // "@" + name: a path in the test's folder
    int exitCode;
    const char* message;
    // A name in the test's folder. runCase appends it as the last argument unless args holds "--".
    const char* output = "out.wav";
    bool outputCanExist = true;   // false when the output path cannot hold a file
};

// In this table, exit code 1 goes with argument and option errors (including a key on standard
// input), 2 with files that cannot be read or written, and 3 with the plug-in bundle.
const FailureCase kCases[] = {
    { "missing input", [](const TempFolder&) {}, { "@none.wav" }, 2, "cannot read" },
    { "input not audio", [](const TempFolder& f) { writeText(f / "in.wav", "just text\n"); }, { "@in.wav" }, 2,
      "cannot read" },
    { "unsupported input type",
      [](const TempFolder& f) {
          Sound s = shortNoise(1, SF_FORMAT_AU | SF_FORMAT_PCM_16);
          writeSound(f / "in.au", s);
      },
      { "@in.au" }, 2, "unsupported file type" },
    { "three channels", [](const TempFolder& f) { writeSound(f / "in.wav", shortNoise(3)); }, { "@in.wav" }, 2,
      "3 channels" },
    { "unknown parameter ID", [](const TempFolder& f) { writeSound(f / "in.wav", shortNoise(2)); },
      { "--set", "loudness=3", "@in.wav" }, 1, "unknown parameter ID \"loudness\"" },
    { "unparsable value", [](const TempFolder& f) { writeSound(f / "in.wav", shortNoise(2)); },
      { "--set", "comp_thresh=loud", "@in.wav" }, 1, "cannot read \"loud\" as a value of comp_thresh" },
    { "unit of another kind", [](const TempFolder& f) { writeSound(f / "in.wav", shortNoise(2)); },
      { "--set", "hf_freq=8 dB", "@in.wav" }, 1, "cannot read \"8 dB\" as a value of hf_freq" },
    { "text beyond the range", [](const TempFolder& f) { writeSound(f / "in.wav", shortNoise(2)); },
      { "--set", "hf_freq=20.0 kHz", "@in.wav" }, 1, "hf_freq=20.0 kHz is out of range: hf_freq takes" },
    { "missing preset", [](const TempFolder& f) { writeSound(f / "in.wav", shortNoise(2)); },
      { "--preset", "@none.opreset", "@in.wav" }, 2, "cannot read preset" },
    { "preset not XML",
      [](const TempFolder& f) {
          writeSound(f / "in.wav", shortNoise(2));
          writeText(f / "p.opreset", "output = 6\n");
      },
      { "--preset", "@p.opreset", "@in.wav" }, 2, "malformed preset" },
    { "preset with another root",
      [](const TempFolder& f) {
          writeSound(f / "in.wav", shortNoise(2));
          writeText(f / "p.opreset", "<?xml version=\"1.0\"?>\n<PRESET><PARAM id=\"output\" value=\"6\"/></PRESET>\n");
      },
      { "--preset", "@p.opreset", "@in.wav" }, 2, "not <STATE>" },
    { "preset with a broken tag",
      [](const TempFolder& f) {
          writeSound(f / "in.wav", shortNoise(2));
          writeText(f / "p.opreset", "<STATE><PARAM id=\"output\" value=\"6\"></STATE>\n");
      },
      { "--preset", "@p.opreset", "@in.wav" }, 2, "malformed preset" },
    { "preset with a document type",
      [](const TempFolder& f) {
          writeSound(f / "in.wav", shortNoise(2));
          // Entity b expands to eight copies of a's eight characters, 64 in all, yet the expected
          // refusal names the document type itself, not any size.
          writeText(f / "p.opreset", "<?xml version=\"1.0\"?>\n<!DOCTYPE STATE [<!ENTITY a \"aaaaaaaa\">"
                                     "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>\n"
                                     "<STATE><PARAM id=\"output\" value=\"&b;\"/></STATE>\n");
      },
      { "--preset", "@p.opreset", "@in.wav" }, 2, "declares a document type" },
    { "preset too large to be one",
      [](const TempFolder& f) {
          writeSound(f / "in.wav", shortNoise(2));
          // 2 << 20 is 2097152 spaces, so the file is just over 2 MiB with its tags.
          writeText(f / "p.opreset", "<STATE>" + std::string(2 << 20, ' ') + "</STATE>");
      },
      { "--preset", "@p.opreset", "@in.wav" }, 2, "larger than a preset can be" },
    { "output folder missing", [](const TempFolder& f) { writeSound(f / "in.wav", shortNoise(2)); }, { "@in.wav" }, 2,
      "cannot write", "missing/out.wav", false },
    { "output is a folder",
      [](const TempFolder& f) {
          writeSound(f / "in.wav", shortNoise(2));
          // A folder named like an output file takes the output's place. Because no old file can
          // be written over it, outputCanExist is false for this case.
          fs::create_directory(f / "dir.wav");
      },
      { "@in.wav" }, 2, "it is a folder", "dir.wav", false },
    { "output type unsupported", [](const TempFolder& f) { writeSound(f / "in.wav", shortNoise(2)); }, { "@in.wav" },
      2, "unsupported file type", "out.mp3" },
    { "float into FLAC",
      [](const TempFolder& f) { writeSound(f / "in.wav", shortNoise(2, SF_FORMAT_WAV | SF_FORMAT_FLOAT)); },
      { "@in.wav" }, 2, "FLAC files cannot hold FLOAT", "out.flac" },
    { "bundle not found", [](const TempFolder& f) { writeSound(f / "in.wav", shortNoise(2)); },
      { "--bundle", "@Nothing.vst3", "@in.wav" }, 3, "plug-in bundle not found" },
    { "bundle not loadable",
      [](const TempFolder& f) {
          writeSound(f / "in.wav", shortNoise(2));
          // The bundle has the expected folder layout, but its shared library is plain text, so
          // the failure is in loading, not in finding, and the exit code is 3.
          fs::create_directories(f / "Fake.vst3/Contents/x86_64-linux");
          writeText(f / "Fake.vst3/Contents/x86_64-linux/Fake.so", "not a shared library");
      },
      { "--bundle", "@Fake.vst3", "@in.wav" }, 3, "cannot load the plug-in" },
    { "key at another rate",
      [](const TempFolder& f) {
          writeSound(f / "in.wav", shortNoise(2));
          auto key = shortNoise(1);
          key.rate = 44100;
          writeSound(f / "key.wav", key);
      },
      { "--key", "@key.wav", "@in.wav" }, 2, "is at 44100 Hz and the input at 48000 Hz" },
    { "key missing", [](const TempFolder& f) { writeSound(f / "in.wav", shortNoise(2)); },
      { "--key", "@none.wav", "@in.wav" }, 2, "cannot read" },
    { "key of three channels",
      [](const TempFolder& f) {
          writeSound(f / "in.wav", shortNoise(2));
          writeSound(f / "key.wav", shortNoise(3));
      },
      { "--key", "@key.wav", "@in.wav" }, 2, "3 channels" },
    { "key from standard input", [](const TempFolder& f) { writeSound(f / "in.wav", shortNoise(2)); },
      { "--key", "-", "@in.wav" }, 1, "--key needs a file" },
    { "output is the key",
      [](const TempFolder& f) {
          writeSound(f / "in.wav", shortNoise(2));
          // out.wav is both the key and the default output, so the run must refuse to write over
          // its own key.
          writeSound(f / "out.wav", shortNoise(1));
      },
      { "--key", "@out.wav", "@in.wav" }, 2, "it is the same file as the key" },
    { "only one file", [](const TempFolder& f) { writeSound(f / "in.wav", shortNoise(2)); }, { "@in.wav", "--" }, 1,
      "expected INPUT and OUTPUT" },
    { "unknown option", [](const TempFolder& f) { writeSound(f / "in.wav", shortNoise(2)); },
      { "--louder", "@in.wav" }, 1, "unknown option --louder" },
};

// GoogleTest calls this to print a parameter in failure messages, so a failing case shows its name
// instead of a byte dump.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class RenderFailure : public ::testing::TestWithParam<FailureCase>
{
public:
    // Test names may hold only letters, digits and underscores, so every other character becomes
    // '_'. For example, "float into FLAC" becomes "float_into_FLAC". The cast keeps std::isalnum
    // away from negative char values.
    static std::string caseName(const ::testing::TestParamInfo<FailureCase>& info)
    {
        std::string name = info.param.name;
        for (auto& ch : name)
            if (! std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    }

protected:
    // Arguments start with --quiet and the default bundle. An "@" entry becomes a path in this
    // fixture's folder, and the output goes last unless the case carries "--".
    Outcome runCase(const FailureCase& c, const std::string& output)
    {
        std::vector<std::string> args { "--quiet", "--bundle", kBundle };
        for (const auto& a : c.args)
        {
            if (a == "--")
                continue;
            args.push_back(a[0] == '@' ? folder / a.substr(1) : a);
        }
        if (std::find(c.args.begin(), c.args.end(), "--") == c.args.end())
            args.push_back(output);
        return runTool(args);
    }

    // The checks are: the case's exit code, stderr starting with the program's prefix, holding the
    // case's message and containing exactly one newline, and nothing on stdout.
    static void expectOneLine(const Outcome& run, const FailureCase& c)
    {
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name << ": " << run.err;
        // rfind with position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(run.err.rfind("vovuza-render: ", 0), 0u) << c.name << ": " << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << ": " << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.name << ": " << run.err;
        EXPECT_TRUE(run.out.empty()) << c.name << ": " << run.out;
    }

    // GoogleTest builds a new fixture for every test, so each case runs in a folder of its own.
    TempFolder folder;
};

TEST_P(RenderFailure, ReportsAndLeavesNoOutput)
{
    const auto& c = GetParam();
    c.prepare(folder);
    // The listing is taken after prepare, so only files the render creates, such as a temporary
    // file, make the later comparison fail.
    const auto before = folder.names();
    const auto output = folder / c.output;
    const bool outputWasThere = fs::exists(output);

    const auto run = runCase(c, output);
    expectOneLine(run, c);
    // Absence is checked only when prepare made no output. The key case writes out.wav first, and
    // that file must stay.
    if (! outputWasThere)
        EXPECT_FALSE(fs::exists(output)) << c.name;
    EXPECT_EQ(folder.names(), before) << c.name << ": a file was left behind";
}

// The fixture is the same; a separate suite lets it be instantiated with the filtered list of
// cases.
class RenderFailureOverOldOutput : public RenderFailure
{
};

TEST_P(RenderFailureOverOldOutput, KeepsTheOldOutputAsItWas)
{
    const auto& c = GetParam();
    c.prepare(folder);
    const auto output = folder / c.output;
    // The old output is written before the listing, so the listing must include it unchanged after
    // the failed run.
    writeText(output, "an earlier render");
    const auto before = folder.names();

    const auto run = runCase(c, output);
    expectOneLine(run, c);
    EXPECT_EQ(readText(output), "an earlier render") << c.name;
    EXPECT_EQ(folder.names(), before) << c.name << ": a file was left behind";
}

// Drops the cases whose output path cannot hold a file: a missing folder and a folder standing in
// the output's place.
std::vector<FailureCase> casesWithAnOutputFile()
{
    std::vector<FailureCase> cases;
    std::copy_if(std::begin(kCases), std::end(kCases), std::back_inserter(cases),
                 [](const FailureCase& c) { return c.outputCanExist; });
    return cases;
}

INSTANTIATE_TEST_SUITE_P(BadInput, RenderFailure, ::testing::ValuesIn(kCases), RenderFailure::caseName);
INSTANTIATE_TEST_SUITE_P(BadInput, RenderFailureOverOldOutput, ::testing::ValuesIn(casesWithAnOutputFile()),
                         RenderFailure::caseName);

// Stopped half way (Ctrl+C), the render says so, and leaves neither the output nor
// its temporary file; an earlier output survives.
TEST(RenderInterrupted, RemovesItsTemporaryFileAndKeepsTheOldOutput)
{
    TempFolder folder;
    writeText(folder / "out.wav", "an earlier render");
    // The assertion below requires the render to have begun writing, so the signal arrives
    // mid-render and not before the output is opened.
    StalledRender stalled(folder);
    ASSERT_TRUE(stalled.started) << "the render never started writing";

    ::kill(stalled.child->pid, SIGINT);
    const auto run = stalled.child->finish();
    // The run must end by the signal itself, not by a plain exit code.
    EXPECT_EQ(run.signal, SIGINT) << run.err;
    EXPECT_EQ(run.err, "vovuza-render: interrupted; nothing was written\n");
    EXPECT_FALSE(hasPartialFile(folder));
    EXPECT_EQ(readText(folder / "out.wav"), "an earlier render");
}

} // namespace
