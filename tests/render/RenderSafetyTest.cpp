// vovuza-render never harms its input and says what is wrong with what it reads:
// an output that is the input is refused, truncated and non-finite input is
// reported, a damaged bundle is refused before it can crash the program, and an
// interrupted or killed render leaves nothing behind.
#include "RenderHarness.h"

#include <csignal>

namespace {

using namespace rendertest;

constexpr double kPi = 3.14159265358979323846;

Sound shortNoise()
{
    Sound s { 48000, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, {} };
    s.samples.resize(4800 * 2);
    for (size_t i = 0; i < s.samples.size(); ++i)
        s.samples[i] = static_cast<float>(static_cast<int>(i * 7919 % 2001) - 1000) / 32768.0f;
    return s;
}

// --- An output that is the input ------------------------------------------------

struct SamePathCase
{
    const char* name;
    std::string (*output)(const TempFolder&);   // the path naming same.wav's file
    bool inFolder;                              // run inside the folder, with relative names
};

const SamePathCase kSamePaths[] = {
    { "the same name", [](const TempFolder&) { return std::string("same.wav"); }, true },
    { "dot slash", [](const TempFolder&) { return std::string("./same.wav"); }, true },
    { "absolute path", [](const TempFolder& f) { return f / "same.wav"; }, true },
    { "through a sub-folder and back", [](const TempFolder& f) { return f / "sub/../same.wav"; }, false },
    { "through a link to the folder", [](const TempFolder& f) { return f / "alias/same.wav"; }, false },
    { "a hard link", [](const TempFolder& f) { return f / "hard.wav"; }, false },
};

TEST(RenderSafety, AnOutputThatIsTheInputIsRefusedAndTheInputKept)
{
    for (const auto& c : kSamePaths)
    {
        TempFolder folder;
        ASSERT_TRUE(writeSound(folder / "same.wav", shortNoise()));
        fs::create_directory(folder / "sub");
        fs::create_directory_symlink(folder.path, folder / "alias");
        fs::create_hard_link(folder / "same.wav", folder / "hard.wav");
        const auto bytes = readText(folder / "same.wav");
        const auto before = folder.names();

        const std::string input = c.inFolder ? "same.wav" : folder / "same.wav";
        const auto run = Child({ "--bundle", kBundle, "--quiet", "--set", "output=-6", input, c.output(folder) },
                               "/dev/null", c.inFolder ? folder.path : std::string())
                             .finish();
        EXPECT_EQ(run.exitCode, 2) << c.name << ": " << run.err;
        EXPECT_EQ(lineCount(run.err), 1) << c.name << ": " << run.err;
        EXPECT_NE(run.err.find("is the same file as the input"), std::string::npos) << c.name << ": " << run.err;
        EXPECT_TRUE(run.out.empty()) << c.name;
        EXPECT_EQ(readText(folder / "same.wav"), bytes) << c.name;
        EXPECT_EQ(folder.names(), before) << c.name;
    }
}

// A symbolic link at the output's name is replaced by the new file; the file it
// pointed to, the input, is kept.
TEST(RenderSafety, ALinkToTheInputAtTheOutputIsReplacedAndTheInputKept)
{
    TempFolder folder;
    ASSERT_TRUE(writeSound(folder / "in.wav", shortNoise()));
    fs::create_symlink(folder / "in.wav", folder / "out.wav");
    const auto bytes = readText(folder / "in.wav");

    const auto run = render({ "--set", "output=-6", folder / "in.wav", folder / "out.wav" });
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_FALSE(fs::is_symlink(folder / "out.wav"));
    EXPECT_EQ(readText(folder / "in.wav"), bytes);
    EXPECT_NE(readText(folder / "out.wav"), bytes);
}

// --- Truncated input ------------------------------------------------------------

// A 16-bit stereo WAV header at 48 kHz declaring declaredBytes of audio, followed
// by heldBytes of it.
std::string waveWithDataSize(uint32_t declaredBytes, uint32_t heldBytes)
{
    auto little = [](uint32_t v, int bytes) {
        std::string s;
        for (int i = 0; i < bytes; ++i)
            s += static_cast<char>((v >> (8 * i)) & 0xff);
        return s;
    };
    std::string data(heldBytes, '\0');
    for (uint32_t i = 0; i + 1 < heldBytes; i += 2)
    {
        const auto v = static_cast<uint16_t>(static_cast<int16_t>(4000.0 * std::sin(0.05 * i)));
        data[i] = static_cast<char>(v & 0xff);
        data[i + 1] = static_cast<char>(v >> 8);
    }
    return "RIFF" + little(36 + declaredBytes, 4) + "WAVE" + "fmt " + little(16, 4) + little(1, 2) + little(2, 2)
           + little(48000, 4) + little(192000, 4) + little(4, 2) + little(16, 2) + "data" + little(declaredBytes, 4)
           + data;
}

TEST(RenderSafety, TruncatedInputIsWarnedAboutAndStrictRefusesIt)
{
    const struct { const char* name; uint32_t held; const char* holds; } cases[] = {
        { "cut short", 100000, "the file holds 0.521 s" },
        { "header only", 0, "the file holds 0.000 s" },
    };
    for (const auto& c : cases)
    {
        TempFolder folder;
        writeText(folder / "in.wav", waveWithDataSize(384000, c.held));

        const auto run = render({ "--json", folder / "in.wav", folder / "out.wav" });
        EXPECT_EQ(run.exitCode, 0) << c.name << ": " << run.err;
        EXPECT_EQ(lineCount(run.err), 1) << c.name << ": " << run.err;
        EXPECT_EQ(run.err.rfind("vovuza-render: warning: ", 0), 0u) << c.name << ": " << run.err;
        EXPECT_NE(run.err.find("its header declares 2.000 s of audio, " + std::string(c.holds)), std::string::npos)
            << c.name << ": " << run.err;
        EXPECT_NE(jsonArray(run.out, "warnings").find("is truncated"), std::string::npos) << c.name << ": " << run.out;
        EXPECT_EQ(jsonNumber(run.out, "output", "frames"), c.held / 4) << c.name;

        writeText(folder / "kept.wav", "an earlier render");
        const auto strict = render({ "--strict", folder / "in.wav", folder / "kept.wav" });
        EXPECT_EQ(strict.exitCode, 2) << c.name << ": " << strict.err;
        EXPECT_EQ(lineCount(strict.err), 1) << c.name << ": " << strict.err;
        EXPECT_NE(strict.err.find("--strict: nothing was written"), std::string::npos) << c.name << ": " << strict.err;
        EXPECT_EQ(readText(folder / "kept.wav"), "an earlier render") << c.name;
        EXPECT_EQ(folder.names(), (std::vector<std::string> { "in.wav", "kept.wav", "out.wav" })) << c.name;
    }
}

// A whole file says nothing.
TEST(RenderSafety, AWholeFileGivesNoWarning)
{
    TempFolder folder;
    writeText(folder / "in.wav", waveWithDataSize(100000, 100000));
    const auto run = render({ "--json", "--strict", folder / "in.wav", folder / "out.wav" });
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(run.err.empty()) << run.err;
    EXPECT_EQ(jsonArray(run.out, "warnings"), "[]") << run.out;
}

// --- Non-finite input -----------------------------------------------------------

TEST(RenderSafety, NonFiniteInputSamplesAreCountedAndLeftOutOfTheMeasurement)
{
    TempFolder folder;
    // A 997 Hz sine at -20 dBFS in both channels (-20.0 LUFS), with five samples
    // that are not numbers.
    Sound in { 48000, 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT, {} };
    for (int i = 0; i < 48000 * 5; ++i)
    {
        const auto x = static_cast<float>(0.1 * std::sin(2.0 * kPi * 997.0 * i / 48000.0));
        in.samples.insert(in.samples.end(), { x, x });
    }
    const float bad[] = { NAN, INFINITY, -INFINITY, NAN, INFINITY };
    for (size_t k = 0; k < 5; ++k)
        in.samples[50000 + 40000 * k] = bad[k];
    ASSERT_TRUE(writeSound(folder / "in.wav", in));

    const auto run = render({ "--json", folder / "in.wav", folder / "out.wav" });
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(jsonNumber(run.out, "input", "non_finite_samples"), 5.0) << run.out;
    EXPECT_NEAR(jsonNumber(run.out, "input", "sample_peak_dbfs"), -20.0, 0.01) << run.out;
    EXPECT_NEAR(jsonNumber(run.out, "input", "integrated_lufs"), -20.0, 0.1) << run.out;
    EXPECT_NE(run.err.find("5 non-finite samples"), std::string::npos) << run.err;

    const auto text = render({ folder / "in.wav", folder / "out.wav" });
    EXPECT_NE(text.out.find("5 non-finite samples (NaN or infinity), measured as silence"), std::string::npos)
        << text.out;
}

// --- A damaged bundle -----------------------------------------------------------

TEST(RenderSafety, ATruncatedBundleIsRefusedWithExitThreeAndOneLine)
{
    TempFolder folder;
    ASSERT_TRUE(writeSound(folder / "in.wav", shortNoise()));
    const auto bundle = folder / "Vovuza.vst3";
    fs::copy(kBundle, bundle, fs::copy_options::recursive);
    const auto library = bundle + "/Contents/x86_64-linux/Vovuza.so";
    const auto whole = fs::file_size(library);
    const auto original = readText(library);

    // Cut in the header's tables, in the loaded segments, and in the last byte.
    for (const auto size : { static_cast<uintmax_t>(1000), whole / 2, whole - 1 })
    {
        writeText(library, original.substr(0, size));
        const auto run = runTool({ "--bundle", bundle, "--quiet", folder / "in.wav", folder / "out.wav" });
        EXPECT_EQ(run.signal, 0) << size << " bytes";
        EXPECT_EQ(run.exitCode, 3) << size << " bytes: " << run.err;
        EXPECT_EQ(lineCount(run.err), 1) << size << " bytes: " << run.err;
        EXPECT_NE(run.err.find("is damaged"), std::string::npos) << size << " bytes: " << run.err;
        EXPECT_FALSE(fs::exists(folder / "out.wav"));
    }
    // Whole again, it loads.
    writeText(library, original);
    EXPECT_EQ(runTool({ "--bundle", bundle, "--quiet", folder / "in.wav", folder / "out.wav" }).exitCode, 0);
}

// --- Interrupted and killed renders ----------------------------------------------

// A render killed outright cannot remove its temporary file; the next render into
// the same folder does, once the killed process is gone, and leaves the temporary
// files of running renders alone.
TEST(RenderInterrupted, TheNextRenderRemovesTheTemporaryFileOfAKilledOne)
{
    TempFolder folder;
    std::string leftover;
    {
        StalledRender stalled(folder);
        ASSERT_TRUE(stalled.started) << "the render never started writing";
        ::kill(stalled.child->pid, SIGKILL);
        EXPECT_EQ(stalled.child->finish().signal, SIGKILL);
    }
    for (const auto& name : folder.names())
        if (name.find(".partial-") != std::string::npos)
            leftover = name;
    ASSERT_FALSE(leftover.empty()) << "a killed render leaves its temporary file";

    // One that looks like this process's own: it is running, so it stays.
    const auto host = leftover.substr(leftover.find('@'), leftover.rfind('-') - leftover.find('@'));
    const auto running = ".other.wav.partial-" + std::to_string(::getpid()) + host + "-abcdef";
    writeText(folder / running, "being written");

    fs::remove(folder / "in.wav");
    ASSERT_TRUE(writeSound(folder / "in.wav", shortNoise()));
    const auto run = render({ folder / "in.wav", folder / "next.wav" });
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_FALSE(fs::exists(folder / leftover));
    EXPECT_TRUE(fs::exists(folder / running));
    EXPECT_TRUE(fs::exists(folder / "next.wav"));
}

} // namespace
