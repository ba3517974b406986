// What vovuza-render promises at the edges: a recording whose header was never
// finalised, a true-peak ceiling that holds by the report's own meter, a loudness
// target searched over Output's whole range, files that keep their protection,
// FLAC from a pipe, bext chunks that keep their version and carry the output's
// loudness, leftovers of a killed render, and output that is the same every time.
#include "RenderHarness.h"

#include "Bs1770Meter.h"

#include <cstring>
#include <sys/stat.h>

namespace {

using namespace rendertest;

constexpr double kPi = 3.14159265358979323846;

// A drum-like pattern over a chord, with a bright component near the top of the
// band (0.48 of the rate) that a detector inside the audio band cannot see.
Sound fullBand(double seconds, double level, double brightness, int format = SF_FORMAT_WAV | SF_FORMAT_FLOAT)
{
    Sound s { 48000, 2, format, {} };
    const auto frames = static_cast<size_t>(seconds * 48000);
    uint32_t noise = 12345;
    for (size_t i = 0; i < frames; ++i)
    {
        const double t = static_cast<double>(i) / 48000.0;
        const double beat = std::fmod(t, 0.25);
        noise = noise * 1664525u + 1013904223u;
        const double white = static_cast<double>(noise >> 8) / 8388608.0 - 1.0;
        const double hit = std::exp(-beat * 18.0) * (std::sin(2 * kPi * 58.0 * beat) + 0.6 * white);
        const double chord = 0.25 * (std::sin(2 * kPi * 220.0 * t) + std::sin(2 * kPi * 330.0 * t + 1.0));
        const double bright = brightness * std::sin(2 * kPi * 23040.0 * t) * std::exp(-beat * 30.0);
        s.samples.push_back(static_cast<float>(level * (hit + chord + bright)));
        s.samples.push_back(static_cast<float>(level * (hit + 0.8 * chord - bright)));
    }
    return s;
}

void writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

void putLittle32(std::string& bytes, size_t at, uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        bytes[at + static_cast<size_t>(k)] = static_cast<char>((v >> (8 * k)) & 0xff);
}

// --- A header never finalised -----------------------------------------------------

TEST(RenderEdges, AWaveWhoseHeaderWasNeverFinalisedIsReadToItsEndWithAWarning)
{
    TempFolder folder;
    ASSERT_TRUE(writeSound(folder / "whole.wav", fullBand(2.0, 0.1, 0.0, SF_FORMAT_WAV | SF_FORMAT_PCM_16)));
    Sound in;
    ASSERT_TRUE(readSound(folder / "whole.wav", in));
    const auto whole = readText(folder / "whole.wav");
    const auto data = whole.find("data");
    ASSERT_NE(data, std::string::npos);

    // A recorder that crashed leaves both sizes at 0; a stream saved to a file, at 0xFFFFFFFF.
    for (const uint32_t size : { 0u, 0xffffffffu })
    {
        auto cut = whole;
        putLittle32(cut, 4, size);
        putLittle32(cut, data + 4, size);
        writeBytes(folder / "in.wav", cut);

        const auto run = render({ folder / "in.wav", folder / "out.wav" });
        ASSERT_EQ(run.exitCode, 0) << size << ": " << run.err;
        EXPECT_NE(run.err.find("header was never finalised"), std::string::npos) << run.err;
        Sound out;
        ASSERT_TRUE(readSound(folder / "out.wav", out));
        ASSERT_EQ(out.frames(), in.frames()) << size;
        EXPECT_EQ(out.samples, in.samples) << "neutral settings pass 16-bit samples unchanged";

        const auto strict = render({ "--strict", folder / "in.wav", folder / "strict.wav" });
        EXPECT_EQ(strict.exitCode, 2) << strict.err;
        EXPECT_NE(strict.err.find("header was never finalised"), std::string::npos) << strict.err;
        EXPECT_FALSE(fs::exists(folder / "strict.wav"));
    }
}

// --- The true-peak ceiling and the loudness search ------------------------------------

TEST(RenderEdges, TheTruePeakCeilingHoldsByTheReportsOwnMeterForFullBandMaterial)
{
    TempFolder folder;
    ASSERT_TRUE(writeSound(folder / "in.wav", fullBand(4.0, 0.25, 0.5)));
    const auto run = render({ "--json", "--target-lufs", "-16", "--target-tp", "-1", folder / "in.wav", folder / "out.wav" });
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err.find("is SAFETY off"), std::string::npos) << run.err;
    EXPECT_LE(jsonNumber(run.out, "output", "true_peak_dbtp"), -1.0) << run.out;
    Sound out;
    ASSERT_TRUE(readSound(folder / "out.wav", out));
    // An independent 16x meter agrees to within its own reading of the same peaks.
    EXPECT_LE(truePeakDb(out), -0.95);
    // Either the target was reached, or the report says the loudness it became.
    const double lufs = loudnesstest::integratedLufs(out.samples, 2);
    if (run.out.find("\"reached\":true") == std::string::npos)
        EXPECT_NE(run.err.find("its loudness became"), std::string::npos) << run.err;
    else
        EXPECT_NEAR(lufs, -16.0, 0.5);
}

TEST(RenderEdges, AQuietFileGoesToTheTopOfOutputAndTheAdviceOnInputReachesTheTarget)
{
    TempFolder folder;
    ASSERT_TRUE(writeSound(folder / "in.wav", fullBand(4.0, 0.005, 0.0)));
    const auto short_ = render({ "--json", "--target-lufs", "-16", folder / "in.wav", folder / "out.wav" });
    ASSERT_EQ(short_.exitCode, 0) << short_.err;
    EXPECT_NEAR(jsonNumber(short_.out, "loudness_target", "output_db"), 24.0, 1e-6) << short_.out;
    EXPECT_NE(short_.err.find("the Output range (up to +24.0 dB) cannot reach -16.0 LUFS"), std::string::npos)
        << short_.err;
    const auto advice = short_.err.find("--set input=");
    ASSERT_NE(advice, std::string::npos) << short_.err;
    std::string input = short_.err.substr(advice + 12);
    input = input.substr(0, input.find_first_of(" )\n"));

    const auto followed = render({ "--json", "--set", "input=" + input, "--target-lufs", "-16", folder / "in.wav",
                                   folder / "out2.wav" });
    ASSERT_EQ(followed.exitCode, 0) << followed.err;
    EXPECT_NE(followed.out.find("\"reached\":true"), std::string::npos) << followed.err << followed.out;
}

TEST(RenderEdges, AFileTooShortToMeasureIsRenderedWithItsSettingsUntouched)
{
    TempFolder folder;
    ASSERT_TRUE(writeSound(folder / "in.wav", fullBand(0.3, 0.1, 0.0)));
    const auto plain = render({ "--set", "output=3", folder / "in.wav", folder / "plain.wav" });
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    const auto target = render({ "--set", "output=3", "--target-lufs", "-16", folder / "in.wav", folder / "out.wav" });
    ASSERT_EQ(target.exitCode, 0) << target.err;
    EXPECT_NE(target.err.find("too short to measure"), std::string::npos) << target.err;
    Sound a, b;
    ASSERT_TRUE(readSound(folder / "plain.wav", a));
    ASSERT_TRUE(readSound(folder / "out.wav", b));
    EXPECT_EQ(a.samples, b.samples);
}

// A target's first pass measures a long file in two halves, the second read from
// half way: a file that holds less than its header declares (a cut-off FLAC or
// WAV) is measured on what it holds, and the render goes on with its warning.
TEST(RenderEdges, ATargetOnALongFileThatHoldsLessThanItDeclaresIsRenderedWithAWarning)
{
    TempFolder folder;
    for (const int format : { SF_FORMAT_FLAC | SF_FORMAT_PCM_16, SF_FORMAT_WAV | SF_FORMAT_PCM_16 })
    {
        const bool flac = (format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC;
        const auto in = folder / (flac ? "in.flac" : "in.wav");
        // 200 s of mono, cut to about 70 s.
        Sound s { 48000, 1, format, {} };
        for (int i = 0; i < 48000 * 200; ++i)
            s.samples.push_back(static_cast<float>(0.2 * std::sin(2 * kPi * 110.0 * i / 48000.0)
                                                   * (0.6 + 0.4 * std::sin(2 * kPi * 0.5 * i / 48000.0))));
        ASSERT_TRUE(writeSound(in, s));
        fs::resize_file(in, fs::file_size(in) * 35 / 100);

        const auto run = render({ "--json", "--set", "comp_on=1", "--set", "comp_thresh=-30", "--target-lufs", "-20",
                                  in, folder / "out.wav" });
        ASSERT_EQ(run.exitCode, 0) << (flac ? "FLAC: " : "WAV: ") << run.err;
        EXPECT_NE(run.err.find("is truncated"), std::string::npos) << run.err;
        EXPECT_EQ(run.out.find("\"reached\":true") != std::string::npos, true) << run.out;
        Sound rendered;
        ASSERT_TRUE(readSound(folder / "out.wav", rendered));
        EXPECT_GT(rendered.samples.size(), 48000u * 60) << (flac ? "FLAC" : "WAV");
        EXPECT_LT(rendered.samples.size(), 48000u * 80) << (flac ? "FLAC" : "WAV");
        EXPECT_NEAR(loudnesstest::integratedLufs(rendered.samples, 1), -20.0, 0.5) << (flac ? "FLAC" : "WAV");
    }
}

// --- Replacing a file keeps its protection ----------------------------------------------

TEST(RenderEdges, AReplacedFileKeepsItsModeAndAWriteProtectedOneIsRefusedToOthers)
{
    TempFolder folder;
    ::chmod(folder.path.c_str(), 0777);
    ASSERT_TRUE(writeSound(folder / "in.wav", fullBand(0.5, 0.1, 0.0)));
    ::chmod((folder / "in.wav").c_str(), 0644);
    for (const mode_t mode : { 0600, 0640, 0444 })
    {
        writeText(folder / "out.wav", "old");
        ::chmod((folder / "out.wav").c_str(), mode);
        const auto run = render({ folder / "in.wav", folder / "out.wav" });
        ASSERT_EQ(run.exitCode, 0) << run.err;
        struct stat info {};
        ASSERT_EQ(::stat((folder / "out.wav").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, mode) << std::oct << mode;
    }

    // Another user may not replace a file that is not theirs to write, as with cp.
    if (::geteuid() != 0 || std::system("command -v setpriv > /dev/null") != 0)
        GTEST_SKIP() << "needs root to act as another user";
    writeText(folder / "theirs.wav", "keep me");
    ::chmod((folder / "theirs.wav").c_str(), 0444);
    const std::string command = "cd " + folder.path + " && setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="
                                + folder.path + " " + kTool + " --quiet --bundle " + kBundle
                                + " in.wav theirs.wav 2> err.txt";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2) << readText(folder / "err.txt");
    EXPECT_NE(readText(folder / "err.txt").find("write-protected"), std::string::npos) << readText(folder / "err.txt");
    EXPECT_EQ(readText(folder / "theirs.wav"), "keep me");
    EXPECT_FALSE(hasPartialFile(folder));
}

// --- Every promised type on a pipe --------------------------------------------------

TEST(RenderEdges, FlacAndWaveArriveThroughAPipe)
{
    TempFolder folder;
    Sound source = fullBand(1.0, 0.1, 0.0, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    ASSERT_TRUE(writeSound(folder / "in.flac", source));
    source.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    ASSERT_TRUE(writeSound(folder / "in.wav", source));
    Sound in;
    ASSERT_TRUE(readSound(folder / "in.flac", in));
    for (const char* name : { "in.flac", "in.wav" })
    {
        const std::string command = "cat " + folder / name + " | " + kTool + " --quiet --bundle " + kBundle + " - "
                                    + folder / "out.wav 2> " + folder / "err.txt";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name << ": " << readText(folder / "err.txt");
        Sound out;
        ASSERT_TRUE(readSound(folder / "out.wav", out));
        EXPECT_EQ(out.samples, in.samples) << name;
    }

    // A named pipe given by its path, as a shell's process substitution gives:
    // the same, and a loudness target, which reads its input and its key in
    // every pass, refuses it as either.
    for (const char* name : { "in.flac", "in.wav" })
    {
        const std::string pipe = folder / "pipe";
        ::unlink(pipe.c_str());
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        const std::string command = "(cat " + folder / name + " > " + pipe + " &) ; " + kTool + " --quiet --bundle "
                                    + kBundle + " " + pipe + " " + folder / "out.wav 2> " + folder / "err.txt";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name << ": " << readText(folder / "err.txt");
        Sound out;
        ASSERT_TRUE(readSound(folder / "out.wav", out));
        EXPECT_EQ(out.samples, in.samples) << name << " through a named pipe";
    }
    const auto target = render({ "--target-lufs", "-16", folder / "pipe", folder / "loud.wav" });
    EXPECT_EQ(target.exitCode, 1);
    EXPECT_NE(target.err.find("it needs a file, not a pipe"), std::string::npos) << target.err;
    EXPECT_FALSE(fs::exists(folder / "loud.wav"));
    // Nor a key through a pipe: the second pass would wait on it for ever.
    const auto keyed = render({ "--target-lufs", "-16", "--key", folder / "pipe", "--set", "comp_key=On",
                                folder / "in.wav", folder / "loud.wav" });
    EXPECT_EQ(keyed.exitCode, 1);
    EXPECT_NE(keyed.err.find("the key needs a file, not a pipe"), std::string::npos) << keyed.err;
    EXPECT_FALSE(fs::exists(folder / "loud.wav"));
}

// --- bext -------------------------------------------------------------------------------

TEST(RenderEdges, BextKeepsItsVersionAndVersionTwoCarriesTheOutputsLoudness)
{
    TempFolder folder;
    const Sound in = fullBand(6.0, 0.1, 0.0);
    for (const short version : { 1, 2 })
    {
        {
            SF_INFO info {};
            info.samplerate = in.rate;
            info.channels = in.channels;
            info.format = in.format;
            SNDFILE* file = sf_open((folder / "in.wav").c_str(), SFM_WRITE, &info);
            ASSERT_NE(file, nullptr);
            SF_BROADCAST_INFO bext {};
            std::strcpy(bext.description, "Take 1");
            bext.version = version;
            ASSERT_EQ(sf_command(file, SFC_SET_BROADCAST_INFO, &bext, sizeof bext), SF_TRUE);
            ASSERT_EQ(sf_writef_float(file, in.samples.data(), in.frames()), in.frames());
            sf_close(file);
        }
        // The audio library writes every bext as version 2: the input's own version is set by hand.
        {
            auto bytes = readText(folder / "in.wav");
            const auto bext = bytes.find("bext");
            ASSERT_NE(bext, std::string::npos);
            bytes[bext + 8 + 346] = static_cast<char>(version);
            writeBytes(folder / "in.wav", bytes);
        }
        const auto run = render({ "--json", "--set", "output=-3", folder / "in.wav", folder / "out.wav" });
        ASSERT_EQ(run.exitCode, 0) << run.err;

        SF_INFO info {};
        SNDFILE* file = sf_open((folder / "out.wav").c_str(), SFM_READ, &info);
        ASSERT_NE(file, nullptr);
        SF_BROADCAST_INFO bext {};
        ASSERT_EQ(sf_command(file, SFC_GET_BROADCAST_INFO, &bext, sizeof bext), SF_TRUE);
        std::vector<float> samples(static_cast<size_t>(info.frames * info.channels));
        sf_readf_float(file, samples.data(), info.frames);
        sf_close(file);
        EXPECT_EQ(bext.version, version);
        EXPECT_STREQ(bext.description, "Take 1");
        if (version == 1)
        {
            EXPECT_EQ(bext.loudness_value, 0);
            EXPECT_EQ(bext.max_true_peak_level, 0);
            continue;
        }
        Sound out { 48000, 2, info.format, samples };
        const double lufs = loudnesstest::integratedLufs(samples, 2);
        EXPECT_NEAR(bext.loudness_value / 100.0, lufs, 0.1);
        // The report's true peak, to its hundredth; a 4x BS.1770 meter reads at most a
        // few tenths under an ideal 16x reconstruction on wide-band material.
        EXPECT_NEAR(bext.max_true_peak_level / 100.0, jsonNumber(run.out, "output", "true_peak_dbtp"), 0.006);
        EXPECT_LE(bext.max_true_peak_level / 100.0, truePeakDb(out) + 0.05);
        EXPECT_GE(bext.max_true_peak_level / 100.0, truePeakDb(out) - 0.6);
        // The loudest 400 ms and 3 s windows are at least as loud as the whole.
        EXPECT_GE(bext.max_momentary_loudness / 100.0, lufs);
        EXPECT_GE(bext.max_shortterm_loudness / 100.0, lufs - 0.05);
        EXPECT_LE(bext.max_shortterm_loudness, bext.max_momentary_loudness);
        EXPECT_GE(bext.loudness_range, 0);
        EXPECT_LT(bext.loudness_range, 2000) << "a steady pattern has a small loudness range";
    }
}

// --- Leftovers, warnings and sameness ---------------------------------------------------

TEST(RenderEdges, APartialFileOfAKilledRenderGoesAtTheNextStartEvenIfThatFails)
{
    TempFolder folder;
    ASSERT_TRUE(writeSound(folder / "in.wav", fullBand(0.5, 0.1, 0.0)));
    char host[256] {};
    ::gethostname(host, sizeof host - 1);
    // A writer that no longer runs (a pid no machine hands out).
    const auto stale = folder / (".out.wav.partial-999999999@" + std::string(host) + "-abcdef");
    writeText(stale, "half a render");
    const auto run = render({ "--set", "output=99", folder / "in.wav", folder / "out.wav" });
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_FALSE(fs::exists(stale));
}

TEST(RenderEdges, AKeySwitchWithoutAKeyIsAWarning)
{
    TempFolder folder;
    ASSERT_TRUE(writeSound(folder / "in.wav", fullBand(0.5, 0.1, 0.0)));
    const auto run = render({ "--set", "comp_key=on", folder / "in.wav", folder / "out.wav" });
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("the detector hears the track itself"), std::string::npos) << run.err;
}

TEST(RenderEdges, TheSameInputAndSettingsGiveTheSameBytes)
{
    TempFolder folder;
    ASSERT_TRUE(writeSound(folder / "in.wav", fullBand(1.0, 0.1, 0.0)));
    for (const char* type : { "wav", "aiff" })
    {
        const auto a = folder / (std::string("a.") + type), b = folder / (std::string("b.") + type);
        ASSERT_EQ(render({ "--set", "drive=6", folder / "in.wav", a }).exitCode, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));   // a time stamp would move
        ASSERT_EQ(render({ "--set", "drive=6", folder / "in.wav", b }).exitCode, 0);
        EXPECT_EQ(readText(a), readText(b)) << type;
    }

    // The program keeps no path of the machine that built it (a sanitizer's own
    // tables name the objects it instrumented, so an instrumented build does).
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    return;
#endif
#endif
    const auto program = readText(kTool);
    EXPECT_EQ(program.find(VOVUZA_BUILD_FOLDER), std::string::npos);
}

} // namespace

namespace {

using namespace rendertest;

// --- What --set takes ---------------------------------------------------------------

TEST(RenderEdges, SetTakesTheRangeTheParameterShowsAndNothingElse)
{
    const struct { const char* assignment; bool taken; } cases[] = {
        { "lpf=3000", true },  { "lpf=12000", true }, { "lpf=0", true },       { "lpf=OFF", true },
        { "lpf=1500", false }, { "lpf=2999", false }, { "lpf=12001", false },  { "lpf=1", false },
        { "hpf=20", true },    { "hpf=350", true },   { "hpf=10", false },     { "hpf=19.9", false },
        { "hpf=351", false },  { "comp_hpsc=250", true }, { "comp_hpsc=10", false }, { "output=-24", true },
        { "output=-24.01", false },
    };
    for (const auto& c : cases)
    {
        const auto run = render({ "--list-params", "--set", c.assignment });
        EXPECT_EQ(run.exitCode, c.taken ? 0 : 1) << c.assignment << ": " << run.err;
        if (! c.taken)
            EXPECT_NE(run.err.find("is out of range"), std::string::npos) << c.assignment << ": " << run.err;
    }
}

TEST(RenderEdges, TwoDashesEndTheOptions)
{
    TempFolder folder;
    ASSERT_TRUE(writeSound(folder / "-take.wav", fullBand(0.5, 0.1, 0.0)));
    const auto refused = Child({ "--quiet", "--bundle", kBundle, "-take.wav", "out.wav" }, "/dev/null", folder.path).finish();
    EXPECT_EQ(refused.exitCode, 1) << refused.err;
    const auto run = Child({ "--quiet", "--bundle", kBundle, "--", "-take.wav", "out.wav" }, "/dev/null", folder.path).finish();
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(fs::exists(folder / "out.wav"));
}

} // namespace
