// What an engineer delivers with vovuza-render: a loudness target, dithered 16-bit
// files, metadata that keeps a stem's place in a session, analysis without output,
// pipes, and parameter changes over time, each checked against the signal.
#include "RenderHarness.h"

#include "Bs1770Meter.h"

#include <complex>
#include <cstring>

namespace {

using namespace rendertest;

constexpr double kPi = 3.14159265358979323846;

// Programme-like material inside the audio band: a low drum hit four times a
// second over a chord, different in the two channels.
Sound music(double seconds, double level)
{
    Sound s { 48000, 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT, {} };
    const auto frames = static_cast<size_t>(seconds * 48000);
    for (size_t i = 0; i < frames; ++i)
    {
        const double t = static_cast<double>(i) / 48000.0;
        const double beat = std::fmod(t, 0.25);
        const double hit = std::exp(-beat * 18.0) * (std::sin(2 * kPi * 58.0 * beat) + 0.5 * std::sin(2 * kPi * 174.0 * t));
        const double chord = 0.25 * (std::sin(2 * kPi * 440.0 * t) + std::sin(2 * kPi * 554.4 * t + 1.0)
                                     + std::sin(2 * kPi * 659.3 * t + 2.0) + 0.5 * std::sin(2 * kPi * 3520.0 * t));
        s.samples.push_back(static_cast<float>(level * (hit + chord)));
        s.samples.push_back(static_cast<float>(level * (hit + 0.8 * chord)));
    }
    return s;
}

// --- Loudness target ------------------------------------------------------------

std::vector<std::string> withAutomation(std::vector<std::string> options, const std::string& file)
{
    options.insert(options.end(), { "--automate", file });
    return options;
}

TEST(Delivery, TheLoudnessTargetIsReachedUnderTheTruePeakCeiling)
{
    TempFolder folder;
    const Sound in = music(3.0, 0.2);
    ASSERT_TRUE(writeSound(folder / "in.wav", in));
    const double inputLufs = loudnesstest::integratedLufs(in.samples, 2);

    // A gentle target, and one that only SAFETY's limiting makes room for.
    const struct { double lufs, ceiling; } cases[] = { { -20.0, -1.0 }, { -9.0, -1.0 }, { -12.0, -3.0 } };
    for (const auto& c : cases)
    {
        const auto out = folder / "out.wav";
        const auto run = render({ "--json", "--target-lufs", std::to_string(c.lufs), "--target-tp",
                                  std::to_string(c.ceiling), folder / "in.wav", out });
        ASSERT_EQ(run.exitCode, 0) << c.lufs << ": " << run.err;
        Sound rendered;
        ASSERT_TRUE(readSound(out, rendered));
        const double lufs = loudnesstest::integratedLufs(rendered.samples, 2);
        EXPECT_NEAR(lufs, c.lufs, 0.5) << c.lufs << " LUFS from " << inputLufs;
        EXPECT_LE(truePeakDb(rendered), c.ceiling) << c.lufs;
        // The report gives the final figures.
        EXPECT_NEAR(jsonNumber(run.out, "output", "integrated_lufs"), lufs, 0.05) << run.out;
        EXPECT_EQ(run.out.find("\"reached\":true") != std::string::npos, true) << run.out;
        EXPECT_TRUE(run.err.empty()) << run.err;
    }
}

// The first pass guides the search: at the plug-in's default settings it reads
// the input alone; on a minute or more, it measures the output in two halves at
// once, the second instance of the plug-in settling on the seconds before its
// half. Settings that change the loudness (set, or automated from the start)
// must be heard by it, and its halves must join as one render would, or the
// second pass lands off the goal and a third is needed.
TEST(Delivery, TheLoudnessTargetsFirstPassHearsEverySettingThatChangesTheLoudness)
{
    TempFolder folder;
    const Sound shortIn = music(3.0, 0.05);
    // 75 s, its first 30 s 10 dB quieter: each half has a loudness of its own.
    Sound longIn = music(75.0, 0.1);
    for (size_t i = 0; i < 30 * 48000 * 2; ++i)
        longIn.samples[i] *= 0.316f;
    ASSERT_TRUE(writeSound(folder / "short.wav", shortIn));
    ASSERT_TRUE(writeSound(folder / "long.wav", longIn));
    {
        std::ofstream automation(folder / "eq.csv");
        automation << "0,lf_gain,12\n";
        std::ofstream unchanged(folder / "eq0.csv");
        unchanged << "0,lf_gain,0\n";
    }
    // A compressor that reduces the hits by several dB and lets go slowly.
    const std::vector<std::string> slowCompressor = { "--set", "comp_on=1", "--set", "comp_thresh=-30",
                                                      "--set", "comp_ratio=4", "--set", "comp_release=4000" };
    const struct { const char* name; const char* input; std::vector<std::string> options; const char* firstPass; } cases[] = {
        { "defaults", "short.wav", {}, "input alone" },
        { "Output set", "short.wav", { "--set", "output=-8" }, "whole" },
        { "EQ set", "short.wav", { "--set", "lf_gain=12" }, "whole" },
        { "EQ automated", "short.wav", { "--automate", folder / "eq.csv" }, "whole" },
        { "defaults, a minute and more", "long.wav", {}, "input alone" },
        { "a slow compressor, a minute and more", "long.wav", slowCompressor, "in halves" },
        { "the same, automated", "long.wav", withAutomation(slowCompressor, folder / "eq0.csv"), "whole" },
    };
    for (const auto& c : cases)
    {
        const Sound& in = std::string(c.input) == "long.wav" ? longIn : shortIn;
        // The first pass measures what one render at the settings as they are gives.
        std::vector<std::string> plainArgs = c.options;
        plainArgs.insert(plainArgs.end(), { folder / c.input, folder / "plain.wav" });
        ASSERT_EQ(render(plainArgs).exitCode, 0) << c.name;
        Sound plain;
        ASSERT_TRUE(readSound(folder / "plain.wav", plain));

        std::vector<std::string> args = c.options;
        for (const std::string a : { std::string("--json"), std::string("--target-lufs"), std::string("-20"),
                                     std::string(folder / c.input), std::string(folder / "out.wav") })
            args.push_back(a);
        const auto run = render(args);
        ASSERT_EQ(run.exitCode, 0) << c.name << ": " << run.err;
        Sound rendered;
        ASSERT_TRUE(readSound(folder / "out.wav", rendered));
        EXPECT_NEAR(loudnesstest::integratedLufs(rendered.samples, 2), -20.0, 0.1) << c.name << ": " << run.out;
        EXPECT_EQ(jsonNumber(run.out, "loudness_target", "passes"), 2) << c.name << ": " << run.out;
        // The input's figures are the same whichever pass measured them.
        EXPECT_NEAR(jsonNumber(run.out, "input", "integrated_lufs"), loudnesstest::integratedLufs(in.samples, 2), 0.05)
            << c.name;
        EXPECT_NEAR(jsonNumber(run.out, "input", "true_peak_dbtp"), truePeakDb(in), 0.05) << c.name;
        EXPECT_EQ(jsonText(run.out, "first_pass", "measured"), c.firstPass) << c.name << ": " << run.out;
        EXPECT_NEAR(jsonNumber(run.out, "first_pass", "integrated_lufs"),
                    loudnesstest::integratedLufs(plain.samples, 2), 0.005) << c.name << ": " << run.out;
    }
}

TEST(Delivery, AnUnreachableLoudnessTargetIsAWarningOrWithStrictAFailure)
{
    TempFolder folder;
    // Far too quiet for Output's +24 dB, and too dense for a -1 dBTP ceiling at -3 LUFS.
    ASSERT_TRUE(writeSound(folder / "quiet.wav", music(2.0, 0.002)));
    ASSERT_TRUE(writeSound(folder / "loud.wav", music(2.0, 0.2)));
    ASSERT_TRUE(writeSound(folder / "long.wav", music(12.0, 0.05)));
    // LEVEL MATCH gives back what Output changes: its own reason, and no advice
    // to raise Input, which it would give back too.
    const struct { const char* input; const char* lufs; const char* levelMatch; const char* why; } cases[] = {
        { "quiet.wav", "-10", "0", "the Output range (up to +24.0 dB) cannot reach -10.0 LUFS" },
        { "loud.wav", "-3", "0", "the true-peak ceiling of -1.0 dBTP makes -3.0 LUFS unreachable" },
        { "long.wav", "-16", "1", "LEVEL MATCH is on and gives back what Output adds or takes away (up to 12 dB)" },
    };
    for (const auto& c : cases)
    {
        const auto warned = render({ "--set", std::string("level_match=") + c.levelMatch, "--target-lufs", c.lufs,
                                     folder / c.input, folder / "out.wav" });
        EXPECT_EQ(warned.exitCode, 0) << c.input << ": " << warned.err;
        EXPECT_EQ(lineCount(warned.err), 1) << warned.err;
        EXPECT_NE(warned.err.find(c.why), std::string::npos) << warned.err;
        if (std::string(c.levelMatch) == "1")
            EXPECT_EQ(warned.err.find("--set input="), std::string::npos) << warned.err;
        EXPECT_TRUE(fs::exists(folder / "out.wav"));

        const auto strict = render({ "--strict", "--set", std::string("level_match=") + c.levelMatch, "--target-lufs",
                                     c.lufs, folder / c.input, folder / "strict.wav" });
        EXPECT_EQ(strict.exitCode, 2) << strict.err;
        EXPECT_EQ(lineCount(strict.err), 1) << strict.err;
        EXPECT_NE(strict.err.find(c.why), std::string::npos) << strict.err;
        EXPECT_FALSE(fs::exists(folder / "strict.wav"));
    }
}

// --- Dither ---------------------------------------------------------------------

// The level of a sine of frequency f in x, from its DFT bin (a Hann window, its
// coherent gain of one half taken out).
double toneDb(const std::vector<float>& x, double f)
{
    std::complex<double> sum = 0.0;
    const double n = static_cast<double>(x.size());
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double w = 0.5 - 0.5 * std::cos(2 * kPi * static_cast<double>(i) / n);
        sum += w * static_cast<double>(x[i]) * std::polar(1.0, -2 * kPi * f * static_cast<double>(i) / 48000.0);
    }
    return 20.0 * std::log10(std::abs(sum) * 4.0 / n + 1e-30);
}

TEST(Delivery, DitheredSixteenBitOutputKeepsATonebelowItsLastBit)
{
    TempFolder folder;
    // 1 kHz at -100 dBFS: a third of the 16-bit step, which plain rounding turns into silence.
    Sound in { 48000, 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT, {} };
    for (int i = 0; i < 96000; ++i)
        in.samples.push_back(static_cast<float>(1e-5 * std::sin(2 * kPi * 1000.0 * i / 48000.0)));
    ASSERT_TRUE(writeSound(folder / "tone.wav", in));

    const auto run = render({ "--format", "pcm16", folder / "tone.wav", folder / "dithered.wav" });
    ASSERT_EQ(run.exitCode, 0) << run.err;
    Sound dithered;
    ASSERT_TRUE(readSound(folder / "dithered.wav", dithered));
    EXPECT_EQ(dithered.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_NEAR(toneDb(dithered.samples, 1000.0), -100.0, 1.0);
    // The noise floor around it, per bin, lies far below.
    for (const double f : { 900.0, 1100.0, 1250.0 })
        EXPECT_LT(toneDb(dithered.samples, f), -125.0) << f << " Hz";

    const auto plain = render({ "--format", "pcm16", "--dither", "none", folder / "tone.wav", folder / "plain.wav" });
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    Sound rounded;
    ASSERT_TRUE(readSound(folder / "plain.wav", rounded));
    EXPECT_TRUE(std::all_of(rounded.samples.begin(), rounded.samples.end(), [](float x) { return x == 0.0f; }));
}

// With dither on (the default), a 16-bit file through neutral settings comes back
// bit for bit, and so does digital silence.
TEST(Delivery, NeutralSixteenBitRendersStayBitExactWithDitherOn)
{
    TempFolder folder;
    Sound in { 44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, {} };
    for (int i = 0; i < 44100 * 2; ++i)
        in.samples.push_back(i < 20000 ? 0.0f : std::ldexp(static_cast<float>((i * 7919) % 4001 - 2000), -15));
    ASSERT_TRUE(writeSound(folder / "in.wav", in));
    const auto run = render({ "--dither", "tpdf", folder / "in.wav", folder / "out.wav" });
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(readText(folder / "out.wav"), readText(folder / "in.wav"));
}

// --- Metadata -------------------------------------------------------------------

TEST(Delivery, BroadcastWaveTimeReferenceIxmlAndMarkersAreCarriedOver)
{
    TempFolder folder;
    const std::string ixml = "<?xml version=\"1.0\"?><BWFXML><PROJECT>Session</PROJECT><TAKE>3</TAKE></BWFXML>";
    {
        SF_INFO info {};
        info.samplerate = 48000;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
        SNDFILE* file = sf_open((folder / "stem.wav").c_str(), SFM_WRITE, &info);
        ASSERT_NE(file, nullptr);
        SF_BROADCAST_INFO bext {};
        std::strcpy(bext.description, "Kick, take 3");
        std::strcpy(bext.originator, "Field recorder");
        bext.time_reference_low = 1728000000u;   // 10 hours at 48 kHz
        bext.time_reference_high = 0;
        bext.version = 1;
        ASSERT_EQ(sf_command(file, SFC_SET_BROADCAST_INFO, &bext, sizeof bext), SF_TRUE);
        SF_CHUNK_INFO chunk {};
        std::strcpy(chunk.id, "iXML");
        chunk.id_size = 4;
        chunk.data = const_cast<char*>(ixml.data());
        chunk.datalen = static_cast<unsigned>(ixml.size());
        ASSERT_EQ(sf_set_chunk(file, &chunk), SF_ERR_NO_ERROR);
        SF_CUES cues {};
        cues.cue_count = 2;
        for (uint32_t i = 0; i < 2; ++i)
        {
            cues.cue_points[i].indx = static_cast<int32_t>(i + 1);
            cues.cue_points[i].position = cues.cue_points[i].sample_offset = 12000 * (i + 1);
            cues.cue_points[i].fcc_chunk = 0x61746164;   // "data"
        }
        ASSERT_EQ(sf_command(file, SFC_SET_CUE, &cues, sizeof cues), SF_TRUE);
        sf_set_string(file, SF_STR_TITLE, "Kick");
        std::vector<float> samples(48000 * 2, 0.05f);
        sf_writef_float(file, samples.data(), 48000);
        sf_close(file);
    }

    const auto run = render({ "--set", "output=-3", folder / "stem.wav", folder / "out.wav" });
    ASSERT_EQ(run.exitCode, 0) << run.err;

    SF_INFO info {};
    SNDFILE* out = sf_open((folder / "out.wav").c_str(), SFM_READ, &info);
    ASSERT_NE(out, nullptr);
    SF_BROADCAST_INFO bext {};
    ASSERT_EQ(sf_command(out, SFC_GET_BROADCAST_INFO, &bext, sizeof bext), SF_TRUE);
    EXPECT_EQ(bext.time_reference_low, 1728000000u);
    EXPECT_EQ(bext.time_reference_high, 0u);
    EXPECT_STREQ(bext.description, "Kick, take 3");
    EXPECT_EQ(std::string(bext.originator, 14), "Field recorder");

    SF_CHUNK_INFO wanted {};
    std::strcpy(wanted.id, "iXML");
    wanted.id_size = 4;
    SF_CHUNK_ITERATOR* it = sf_get_chunk_iterator(out, &wanted);
    ASSERT_NE(it, nullptr);
    SF_CHUNK_INFO chunk {};
    ASSERT_EQ(sf_get_chunk_size(it, &chunk), SF_ERR_NO_ERROR);
    std::string copied(chunk.datalen, '\0');
    chunk.data = copied.data();
    ASSERT_EQ(sf_get_chunk_data(it, &chunk), SF_ERR_NO_ERROR);
    copied.resize(std::min(copied.size(), copied.find('\0')));   // the zeros that pad a chunk on disk
    EXPECT_EQ(copied, ixml);

    SF_CUES cues {};
    ASSERT_EQ(sf_command(out, SFC_GET_CUE, &cues, sizeof cues), SF_TRUE);
    ASSERT_EQ(cues.cue_count, 2u);
    EXPECT_EQ(cues.cue_points[1].position, 24000u);
    EXPECT_STREQ(sf_get_string(out, SF_STR_TITLE), "Kick");
    sf_close(out);
}

// --- Analysis, pipes ------------------------------------------------------------

TEST(Delivery, AnalysisReportsTheRenderAndWritesNothing)
{
    TempFolder folder;
    ASSERT_TRUE(writeSound(folder / "in.wav", music(2.0, 0.1)));
    const auto run = render({ "--analyze", "--json", "--set", "output=-6", folder / "in.wav" });
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(folder.names(), std::vector<std::string> { "in.wav" });
    EXPECT_NEAR(jsonNumber(run.out, "input", "integrated_lufs") - jsonNumber(run.out, "output", "integrated_lufs"), 6.0,
                0.01)
        << run.out;
    EXPECT_NE(run.out.find("\"output\":{\"file\":null"), std::string::npos) << run.out;
}

// "-" reads standard input and writes a WAV file to standard output, the report
// going to the error stream.
TEST(Delivery, StandardInputToStandardOutput)
{
    TempFolder folder;
    Sound in { 48000, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_24, {} };
    for (int i = 0; i < 48000; ++i)
        for (int ch = 0; ch < 2; ++ch)
            in.samples.push_back(std::ldexp(static_cast<float>((i * (31 + ch)) % 8001 - 4000), -23));
    ASSERT_TRUE(writeSound(folder / "in.wav", in));

    Child child({ "--bundle", kBundle, "--quiet", "--set", "output=-6", "-", "-" }, folder / "in.wav");
    const auto run = child.finish();
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("Output  (standard stream), WAV PCM_24"), std::string::npos) << run.err;
    writeText(folder / "piped.wav", run.out);
    Sound out;
    ASSERT_TRUE(readSound(folder / "piped.wav", out));
    EXPECT_EQ(out.format, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    ASSERT_EQ(out.frames(), in.frames());
    const double gain = std::pow(10.0, -6.0 / 20.0);
    for (size_t i = 0; i < in.samples.size(); ++i)
        ASSERT_NEAR(out.samples[i], gain * in.samples[i], std::ldexp(1.0, -23)) << i;
}

// --- Automation -----------------------------------------------------------------

// output stepped to -6 dB at 1.000 s: nothing changes before that sample; from it,
// the gain glides along the plug-in's 20 ms one-pole fader smoothing, as a DAW's
// automation would make it, and stays at -6 dB.
TEST(Delivery, AutomationChangesAParameterAtItsExactSample)
{
    TempFolder folder;
    Sound in { 48000, 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT, {} };
    for (int i = 0; i < 48000 * 2; ++i)
    {
        const auto x = static_cast<float>(0.2 * std::sin(2 * kPi * 441.0 * i / 48000.0) + 0.1);
        in.samples.insert(in.samples.end(), { x, -x });
    }
    ASSERT_TRUE(writeSound(folder / "in.wav", in));
    writeText(folder / "fade.csv", "seconds,parameter_id,value\n1.000,output,-6\n");

    const auto run = render({ "--automate", folder / "fade.csv", folder / "in.wav", folder / "out.wav" });
    ASSERT_EQ(run.exitCode, 0) << run.err;
    Sound out;
    ASSERT_TRUE(readSound(folder / "out.wav", out));
    ASSERT_EQ(out.frames(), in.frames());

    constexpr size_t kStep = 48000;
    for (size_t i = 0; i < 2 * kStep; ++i)
        ASSERT_EQ(out.samples[i], in.samples[i]) << "frame " << i / 2 << ", before the change";
    auto gainDb = [&](size_t frame) { return 20.0 * std::log10(out.samples[2 * frame] / in.samples[2 * frame]); };
    EXPECT_LT(gainDb(kStep), 0.0) << "the change starts on its own sample";

    const double target = std::pow(10.0, -6.0 / 20.0);
    const double pole = std::exp(-1.0 / (0.020 * 48000.0));
    for (const double ms : { 5.0, 25.0, 60.0 })
    {
        const auto n = static_cast<size_t>(ms * 48.0);
        const double smoothed = target + (1.0 - target) * std::pow(pole, static_cast<double>(n + 1));
        EXPECT_NEAR(gainDb(kStep + n), 20.0 * std::log10(smoothed), 0.05) << ms << " ms after the change";
    }
    for (size_t frame = kStep + 48 * 150; frame < out.samples.size() / 2; frame += 997)
        EXPECT_NEAR(gainDb(frame), -6.0, 0.05) << "frame " << frame;
}

} // namespace
