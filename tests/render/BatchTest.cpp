// Batches: INPUT... --out-dir DIR renders each input into DIR under its own name,
// refuses before any work anything that would replace a file it should not, runs
// files side by side with the same bytes as one after the other, and goes on past
// a file that fails.
#include "RenderHarness.h"

#include <random>

namespace {

using namespace rendertest;

// Builds seeded, reproducible noise at 48 kHz, uniform in ±0.25, so each seed yields the same
// samples on every run; for an integer format each value is snapped to the format's step before it
// is written.
Sound noise(int format, double seconds, uint32_t seed, int channels = 2)
{
    Sound s { 48000, channels, format, {} };
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-0.25f, 0.25f);
    // Truncates to whole frames, then counts one value per channel: 0.3 s in stereo gives 14400
    // frames, so 28800 values.
    s.samples.resize(static_cast<size_t>(seconds * 48000) * static_cast<size_t>(channels));
    const int bits = bitsOf(format);
    // When bitsOf reports 0 the float value is kept; otherwise it is rounded to a multiple of
    // 2^(1-bits): for 16 bits, 0.1 becomes round(3276.8) = 3277, which is 3277/32768.
    for (auto& x : s.samples)
        x = bits == 0 ? dist(rng) : std::ldexp(std::nearbyint(std::ldexp(dist(rng), bits - 1)), 1 - bits);
    return s;
}

// stems/: three files of three types, a sub-folder with one more, and files a
// batch leaves alone (text, hidden).
void makeStems(const TempFolder& folder)
{
    // create_directories makes both stems and stems/sub in one call.
    fs::create_directories(folder / "stems/sub");
    writeSound(folder / "stems/kick.wav", noise(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0.3, 1));
    writeSound(folder / "stems/snare.aiff", noise(SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 0.3, 2, 1));
    writeSound(folder / "stems/bass.flac", noise(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 0.3, 3));
    writeSound(folder / "stems/sub/vox.wav", noise(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0.3, 4));
    // The text file and the hidden take are here so the batch tests can show they are passed over,
    // both with and without --recursive.
    writeText(folder / "stems/notes.txt", "kick: less boom\n");
    writeSound(folder / "stems/.take1.wav", noise(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0.1, 5));
}

// Returns paths relative to folder, regular files only, so "sub" itself never appears but
// "sub/vox-strip.wav" does. Sorting makes the comparisons independent of the order in which the
// directory is walked. A folder that does not exist makes the iterator throw.
std::vector<std::string> filesUnder(const std::string& folder)
{
    std::vector<std::string> result;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            result.push_back(fs::relative(entry.path(), folder).string());
    std::sort(result.begin(), result.end());
    return result;
}

TEST(Batch, NamesEachOutputAfterItsInput)
{
    TempFolder folder;
    makeStems(folder);

    // Without --recursive, sub/vox.wav is skipped. The snare check shows an output keeps its
    // input's type, sample format and channel count.
    const auto run = render({ folder / "stems", "--out-dir", folder / "out" });
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(filesUnder(folder / "out"), (std::vector<std::string> { "bass.flac", "kick.wav", "snare.aiff" }));
    Sound snare;
    ASSERT_TRUE(readSound(folder / "out/snare.aiff", snare));
    EXPECT_EQ(snare.format, SF_FORMAT_AIFF | SF_FORMAT_PCM_24);
    EXPECT_EQ(snare.channels, 1);
    EXPECT_NE(run.out.find("3 files: 3 rendered, 0 failed"), std::string::npos) << run.out;

    // Sub-folders with --recursive, a suffix and one file type for all.
    const auto again = render({ folder / "stems", "--out-dir", folder / "typed", "--recursive", "--suffix=-strip",
                                "--type", "wav" });
    // With --type wav, the FLAC bass comes out as 16-bit WAV and the float vox as float WAV: the
    // container changes, the sample format does not.
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(filesUnder(folder / "typed"), (std::vector<std::string> { "bass-strip.wav", "kick-strip.wav",
                                                                         "snare-strip.wav", "sub/vox-strip.wav" }));
    Sound bass, vox;
    ASSERT_TRUE(readSound(folder / "typed/bass-strip.wav", bass));
    EXPECT_EQ(bass.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    ASSERT_TRUE(readSound(folder / "typed/sub/vox-strip.wav", vox));
    EXPECT_EQ(vox.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
}

TEST(Batch, RefusesBeforeAnyWorkToReplaceExistingFiles)
{
    TempFolder folder;
    makeStems(folder);
    // Two placeholders that clash with kick and bass; snare has no clash.
    fs::create_directory(folder / "out");
    writeText(folder / "out/kick.wav", "an earlier render");
    writeText(folder / "out/bass.flac", "an earlier render");

    const auto run = render({ folder / "stems", "--out-dir", folder / "out" });
    // Exit 2 with a single error line naming both clashes in sorted order, bass before kick.
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_EQ(lineCount(run.err), 1) << run.err;
    EXPECT_NE(run.err.find("2 files exist already in " + folder / "out" + " (--overwrite replaces them): "
                           + folder / "out/bass.flac, " + folder / "out/kick.wav"),
              std::string::npos)
        << run.err;
    // Nothing was written, not even the snare that had no clash: the check runs before any file is
    // rendered.
    EXPECT_EQ(filesUnder(folder / "out"), (std::vector<std::string> { "bass.flac", "kick.wav" }));
    EXPECT_EQ(readText(folder / "out/kick.wav"), "an earlier render");

    // The same batch with --overwrite replaces the placeholders, and kick.wav now reads as sound.
    const auto replaced = render({ folder / "stems", "--out-dir", folder / "out", "--overwrite" });
    ASSERT_EQ(replaced.exitCode, 0) << replaced.err;
    EXPECT_EQ(filesUnder(folder / "out"), (std::vector<std::string> { "bass.flac", "kick.wav", "snare.aiff" }));
    Sound kick;
    EXPECT_TRUE(readSound(folder / "out/kick.wav", kick));
}

TEST(Batch, RefusesOutputsThatAreInputsOrShareAName)
{
    TempFolder folder;
    makeStems(folder);
    // other/kick.wav would map to the same output name as stems/kick.wav.
    fs::create_directories(folder / "other");
    writeSound(folder / "other/kick.wav", noise(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0.2, 9));
    // Snapshots of the inputs prove that neither refusal touched them.
    const auto stems = filesUnder(folder / "stems");
    const auto kickBytes = readText(folder / "stems/kick.wav");

    const struct { const char* name; std::vector<std::string> args; const char* message; } cases[] = {
        { "into the inputs' own folder", { folder / "stems", "--out-dir", folder / "stems", "--overwrite" },
          "outputs are their inputs" },
        { "two inputs named alike", { folder / "stems/kick.wav", folder / "other/kick.wav", "--out-dir", folder / "out" },
          "inputs with the same output name" },
    };
    for (const auto& c : cases)
    {
        const auto run = render(c.args);
        EXPECT_EQ(run.exitCode, 2) << c.name << ": " << run.err;
        EXPECT_EQ(lineCount(run.err), 1) << c.name << ": " << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << ": " << run.err;
        EXPECT_EQ(filesUnder(folder / "stems"), stems) << c.name;
        EXPECT_EQ(readText(folder / "stems/kick.wav"), kickBytes) << c.name;
        // The output folder is never created, so these refusals also come before any folder is
        // made.
        EXPECT_FALSE(fs::exists(folder / "out")) << c.name;
    }
    // With a suffix, the inputs' own folder is fine.
    const auto run = render({ folder / "stems/kick.wav", "--out-dir", folder / "stems", "--suffix", "-strip" });
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(fs::exists(folder / "stems/kick-strip.wav"));
}

TEST(Batch, OptionsThatNeedABatchSayHowToAskForOne)
{
    TempFolder folder;
    makeStems(folder);
    // These are usage errors with exit code 1, unlike the refusals above, which exit 2. No case
    // may create the output folder or x.wav.
    const struct { std::vector<std::string> args; const char* message; } cases[] = {
        { { folder / "stems/kick.wav", folder / "stems/bass.flac", folder / "x.wav" }, "several inputs need --out-dir" },
        { { "--type", "flac", folder / "stems/kick.wav", folder / "x.wav" }, "--type is for batches" },
        { { "--analyze", "--out-dir", folder / "out", folder / "stems" }, "--analyze writes nothing" },
        { { "-", folder / "stems/kick.wav", "--out-dir", folder / "out" }, "standard input (-) cannot be part" },
        { { "--jobs", "0", folder / "stems", "--out-dir", folder / "out" }, "--jobs takes a number from 1" },
    };
    for (const auto& c : cases)
    {
        const auto run = render(c.args);
        EXPECT_EQ(run.exitCode, 1) << c.message << ": " << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(folder / "out")) << c.message;
        EXPECT_FALSE(fs::exists(folder / "x.wav")) << c.message;
    }
}

// Files rendered side by side, each by its own plug-in instance, come out byte for
// byte as one after the other: with processing, automation and dither in play.
TEST(Batch, FilesRenderedSideBySideAreByteIdenticalToOneAfterTheOther)
{
    // Six takes of different lengths (0.5 to 1.0 s) and seeds, so each worker ends at a different
    // time.
    TempFolder folder;
    fs::create_directory(folder / "in");
    for (uint32_t i = 0; i < 6; ++i)
        ASSERT_TRUE(writeSound(folder / ("in/take" + std::to_string(i) + ".wav"),
                               noise(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0.5 + 0.1 * i, 10 + i)));
    writeText(folder / "moves.csv", "0.2,lf_gain,6\n0.3,comp_thresh,-24\n");
    const std::vector<std::string> settings { "--set", "comp_on=1", "--set", "hf_gain=4", "--set", "console=1",
                                              "--format", "pcm16", "--automate", folder / "moves.csv", folder / "in" };
    auto args = [&](const char* jobs, const char* out) {
        auto a = settings;
        a.insert(a.end(), { "--jobs", jobs, "--out-dir", folder / out });
        return a;
    };
    // The same settings are run with one job and with four; only the output folders differ.
    const auto serial = render(args("1", "serial"));
    ASSERT_EQ(serial.exitCode, 0) << serial.err;
    const auto parallel = render(args("4", "parallel"));
    ASSERT_EQ(parallel.exitCode, 0) << parallel.err;

    const auto names = filesUnder(folder / "serial");
    ASSERT_EQ(names.size(), 6u);
    EXPECT_EQ(filesUnder(folder / "parallel"), names);
    for (const auto& name : names)
    {
        const auto bytes = readText(folder / ("serial/" + name));
        EXPECT_EQ(readText(folder / ("parallel/" + name)), bytes) << name;
        // Guards against two equally empty or truncated files matching: each output must contain a
        // data chunk.
        EXPECT_NE(bytes.find("data"), std::string::npos) << name;
    }
}

// The JSON object of one file in a batch report: the entry whose input is path.
std::string fileEntry(const std::string& json, const std::string& path)
{
    // Finds the entry through its input path, then steps back to the nearest "{\"status\"" before
    // it. This relies on every entry object starting with its status key.
    const auto at = json.find("\"input\":{\"file\":\"" + path + "\"");
    if (at == std::string::npos)
        return {};
    const auto start = json.rfind("{\"status\"", at);
    // Counts braces from that opening brace until depth returns to 0. For
    // {"status":"ok","input":{"file":"x"}}, depth goes 1, 2, 1, 0 and the substring ends at the
    // last brace. Braces inside strings are not told apart.
    int depth = 0;
    for (size_t i = start; i < json.size(); ++i)
    {
        depth += json[i] == '{' ? 1 : json[i] == '}' ? -1 : 0;
        if (depth == 0)
            return json.substr(start, i - start + 1);
    }
    return {};
}

// The keys of a JSON object's own fields, in order (not those of nested objects).
std::vector<std::string> topLevelKeys(const std::string& object)
{
    // Tracks nesting depth and whether the scan is inside a string. A quoted token at depth 1
    // directly followed by ':' counts as a key. For {"a":{"b":1},"c":"x"} the result is a, c: "b"
    // sits at depth 2, and "x" is stepped over as text.
    std::vector<std::string> keys;
    int depth = 0;
    bool inText = false;
    for (size_t i = 0; i < object.size(); ++i)
    {
        const char c = object[i];
        if (inText)
        {
            // Skips the character after a backslash, so an escaped quote does not end the string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inText = false;
            continue;
        }
        if (c == '"')
        {
            const auto end = object.find('"', i + 1);
            if (depth == 1 && end + 1 < object.size() && object[end + 1] == ':')
            {
                keys.push_back(object.substr(i + 1, end - i - 1));
                i = end;
                continue;
            }
            inText = true;
        }
        // Quotes change no depth. Brackets count as well as braces, so keys inside objects nested
        // in arrays are excluded too.
        depth += (c == '{' || c == '[') ? 1 : (c == '}' || c == ']') ? -1 : 0;
    }
    return keys;
}

TEST(Batch, AFailingFileStopsNoOtherAndTheWorstExitCodeIsReturned)
{
    TempFolder folder;
    fs::create_directory(folder / "in");
    writeSound(folder / "in/a.wav", noise(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0.5, 1));
    writeText(folder / "in/b.wav", "not audio");
    writeSound(folder / "in/c.wav", noise(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0.5, 3));

    // Two good files, one that is not audio, and one path that does not exist: four inputs in all.
    // Exit 2 is the worst of the file results.
    const auto run = render({ "--json", folder / "in", folder / "missing.wav", "--out-dir", folder / "out" });
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_EQ(filesUnder(folder / "out"), (std::vector<std::string> { "a.wav", "c.wav" }));
    // One error line for each failed file; the good files add none.
    EXPECT_EQ(lineCount(run.err), 2) << run.err;
    EXPECT_NE(run.err.find("vovuza-render: cannot read " + folder / "in/b.wav"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("vovuza-render: cannot read " + folder / "missing.wav"), std::string::npos) << run.err;

    // One JSON document: each file's report, or why it failed.
    EXPECT_EQ(lineCount(run.out), 1) << run.out;
    EXPECT_EQ(jsonNumber(run.out, "", "rendered"), 2.0) << run.out;
    EXPECT_EQ(jsonNumber(run.out, "", "failed"), 2.0) << run.out;
    // The batch's own figures follow its files' entries, which have an exit_code each.
    EXPECT_EQ(jsonNumber(run.out.substr(run.out.rfind("\"rendered\":")), "", "exit_code"), 2.0) << run.out;
    const auto failedB = fileEntry(run.out, folder / "in/b.wav");
    ASSERT_FALSE(failedB.empty()) << run.out;
    EXPECT_EQ(jsonText(failedB, "", "status"), "failed");
    EXPECT_NE(jsonText(failedB, "", "error").find("cannot read"), std::string::npos);
    const auto okA = fileEntry(run.out, folder / "in/a.wav");
    ASSERT_FALSE(okA.empty()) << run.out;
    EXPECT_EQ(jsonText(okA, "", "status"), "ok");
    // Every entry has one shape: the same keys, failed or not.
    EXPECT_EQ(topLevelKeys(failedB), topLevelKeys(okA)) << failedB << "\n" << okA;

    // A batch refused before it starts, and a single file that fails, still print one JSON object.
    const auto refused = render({ "--json", "--automate", folder / "none.csv", folder / "in", "--out-dir", folder / "x" });
    EXPECT_EQ(refused.exitCode, 2) << refused.err;
    EXPECT_EQ(jsonNumber(refused.out, "", "exit_code"), 2.0) << refused.out;
    EXPECT_NE(jsonText(refused.out, "", "error").find("none.csv"), std::string::npos) << refused.out;
    const auto single = render({ "--json", folder / "in/b.wav", folder / "b-out.wav" });
    EXPECT_EQ(single.exitCode, 2) << single.err;
    // A single failing file without --out-dir reports with the same keys as a batch entry.
    EXPECT_EQ(topLevelKeys(single.out), topLevelKeys(okA)) << single.out;
    EXPECT_EQ(jsonText(single.out, "", "status"), "failed") << single.out;

    // The table says the same.
    const auto table = render({ folder / "in", "--out-dir", folder / "again" });
    EXPECT_EQ(table.exitCode, 2);
    EXPECT_NE(table.out.find("failed (exit 2): cannot read " + folder / "in/b.wav"), std::string::npos) << table.out;
    EXPECT_NE(table.out.find("3 files: 2 rendered, 1 failed"), std::string::npos) << table.out;
}

TEST(Batch, AnalysingAFolderWritesNothing)
{
    TempFolder folder;
    makeStems(folder);
    // The whole temporary tree is snapshotted, so a file written anywhere in it would show up.
    const auto before = filesUnder(folder.path);
    const auto run = render({ "--analyze", "--json", "--set", "output=-6", folder / "stems" });
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(filesUnder(folder.path), before);
    // Three analysed: only the top-level stems, without --recursive and with the text and hidden
    // files skipped. The output file is reported as null.
    EXPECT_EQ(jsonNumber(run.out, "", "analysed"), 3.0) << run.out;
    EXPECT_NE(run.out.find("\"output\":{\"file\":null"), std::string::npos) << run.out;
}

} // namespace
