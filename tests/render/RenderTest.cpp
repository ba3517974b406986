// End-to-end tests of vovuza-render: the built tool hosting the built bundle,
// rendering files generated here, with every figure checked against the signal.
#include "Bs1770Meter.h"
#include "RenderHarness.h"

#include <random>

namespace {

using namespace rendertest;

constexpr double kPi = 3.14159265358979323846;

// Noise on the file's sample grid, well under the SAFETY limiter's ceiling.
Sound noise(int rate, int channels, int format, int64_t frames, uint32_t seed)
{
    Sound s { rate, channels, format, {} };
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-0.3f, 0.3f);
    const int bits = bitsOf(format);
    s.samples.resize(static_cast<size_t>(frames * channels));
    for (auto& x : s.samples)
        x = bits == 0 ? dist(rng) : std::ldexp(std::nearbyint(std::ldexp(dist(rng), bits - 1)), 1 - bits);
    return s;
}

// A sine of the given peak level and phase in the chosen channels of a float file.
Sound sine(int rate, int channels, double frequency, double amplitude, double phase, double seconds,
           std::vector<bool> active)
{
    Sound s { rate, channels, SF_FORMAT_WAV | SF_FORMAT_FLOAT, {} };
    const auto frames = static_cast<size_t>(seconds * rate);
    s.samples.resize(frames * static_cast<size_t>(channels));
    for (size_t i = 0; i < frames; ++i)
        for (int ch = 0; ch < channels; ++ch)
            if (active[static_cast<size_t>(ch)])
                s.samples[i * static_cast<size_t>(channels) + static_cast<size_t>(ch)]
                    = static_cast<float>(amplitude * std::sin(2.0 * kPi * frequency * static_cast<double>(i) / rate + phase));
    return s;
}

class Render : public ::testing::Test
{
protected:
    TempFolder folder;
};

// --- Neutral settings: the output is the input, sample for sample ---------------

struct FormatCase
{
    int rate, channels, format;
    const char* extension;
};

void PrintTo(const FormatCase& c, std::ostream* os)
{
    *os << c.rate << " Hz, " << (c.channels == 1 ? "mono" : "stereo") << ", " << c.extension;
}

class NeutralRender : public Render, public ::testing::WithParamInterface<FormatCase>
{
};

TEST_P(NeutralRender, IsBitExactAlignedAndOfTheSameLength)
{
    const auto c = GetParam();
    // A length that is not a multiple of any block size the host or plug-in uses.
    const Sound in = noise(c.rate, c.channels, c.format, 100003, 7u + static_cast<uint32_t>(c.rate) + c.channels);
    const auto inPath = folder / (std::string("in.") + c.extension);
    const auto outPath = folder / (std::string("out.") + c.extension);
    ASSERT_TRUE(writeSound(inPath, in));

    const auto run = render({ inPath, outPath });
    ASSERT_EQ(run.exitCode, 0) << run.err;

    Sound out;
    ASSERT_TRUE(readSound(outPath, out));
    EXPECT_EQ(out.rate, c.rate);
    EXPECT_EQ(out.channels, c.channels);
    EXPECT_EQ(out.format, c.format);
    ASSERT_EQ(out.frames(), in.frames());
    for (size_t i = 0; i < in.samples.size(); ++i)
        ASSERT_EQ(out.samples[i], in.samples[i]) << "sample " << i / static_cast<size_t>(c.channels) << ", channel "
                                                 << i % static_cast<size_t>(c.channels);
    EXPECT_EQ(folder.names(), (std::vector<std::string> { std::string("in.") + c.extension,
                                                          std::string("out.") + c.extension }));
}

INSTANTIATE_TEST_SUITE_P(RatesChannelsAndFormats, NeutralRender, ::testing::Values(
    FormatCase { 44100, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, "wav" },
    FormatCase { 44100, 2, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, "flac" },
    FormatCase { 96000, 1, SF_FORMAT_AIFF | SF_FORMAT_PCM_24, "aiff" },
    FormatCase { 96000, 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT, "wav" }));

// --- Parameters ---------------------------------------------------------------

TEST_F(Render, OutputSixDecibelsIsSixDecibelsLouder)
{
    const Sound in = sine(48000, 2, 1000.0, 0.1, 0.3, 3.0, { true, true });
    ASSERT_TRUE(writeSound(folder / "in.wav", in));

    const auto run = render({ "--json", "--set", "output=6", folder / "in.wav", folder / "out.wav" });
    ASSERT_EQ(run.exitCode, 0) << run.err;
    Sound out;
    ASSERT_TRUE(readSound(folder / "out.wav", out));
    ASSERT_EQ(out.frames(), in.frames());

    // From the first sample on: the gain is in force before the plug-in is prepared.
    const double gain = std::pow(10.0, 6.0 / 20.0);
    for (size_t i = 0; i < in.samples.size(); ++i)
        ASSERT_NEAR(out.samples[i], gain * in.samples[i], 1e-6) << i;

    EXPECT_NEAR(jsonNumber(run.out, "output", "integrated_lufs") - jsonNumber(run.out, "input", "integrated_lufs"),
                6.0, 0.01);
    EXPECT_NEAR(jsonNumber(run.out, "output", "sample_peak_dbfs") - jsonNumber(run.out, "input", "sample_peak_dbfs"),
                6.0, 0.01);
    EXPECT_EQ(jsonText(run.out, "settings", "output"), "+6.0 dB");
}

TEST_F(Render, ValuesGoThroughEachParametersOwnTexts)
{
    const struct { const char* set; const char* id; const char* shown; } cases[] = {
        { "hpf=OFF", "hpf", "OFF" },
        { "hpf=80", "hpf", "80 Hz" },
        { "lpf=off", "lpf", "OFF" },
        { "comp_thresh=-20", "comp_thresh", "-20.0 dB" },
        { "comp_thresh=-20.0 dB", "comp_thresh", "-20.0 dB" },
        { "comp_ratio=100", "comp_ratio", "\xe2\x88\x9e:1" },
        { "comp_on=1", "comp_on", "On" },
        { "guard=off", "guard", "Off" },
        { "tr_shape=Round", "tr_shape", "Round" },
        { "tr_shape=0", "tr_shape", "Sharp" },
        { "hf_freq=12000", "hf_freq", "12.0 kHz" },
        { "output=24", "output", "+24.0 dB" },       // the ends of a range are in it
        { "hpf=0", "hpf", "OFF" },                  // a plain 0 for the named bottom position
    };
    for (const auto& c : cases)
    {
        const auto run = render({ "--list-params", "--json", "--set", c.set });
        ASSERT_EQ(run.exitCode, 0) << c.set << ": " << run.err;
        EXPECT_EQ(listedValue(run, c.id), c.shown) << c.set;
    }
}

TEST_F(Render, ListsEveryParameterWithRangeDefaultAndValue)
{
    const auto run = render({ "--list-params" });
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::istringstream lines(run.out);
    std::string line;
    std::vector<std::string> rows;
    while (std::getline(lines, line))
        rows.push_back(line);
    ASSERT_EQ(rows.size(), 54u);   // heading and 53 parameters
    EXPECT_EQ(rows[1].rfind("input ", 0), 0u);
    EXPECT_NE(rows[7].find("HPF"), std::string::npos);
    EXPECT_NE(rows[7].find("OFF, 20 Hz .. 350 Hz"), std::string::npos) << rows[7];
    EXPECT_NE(rows[34].find("Sharp / Natural / Round"), std::string::npos) << rows[34];
    EXPECT_EQ(rows[51].rfind("guard ", 0), 0u);
    EXPECT_EQ(rows[52].rfind("gate_key ", 0), 0u);
    EXPECT_EQ(rows[53].rfind("comp_key ", 0), 0u);
}

// A preset file in the plug-in's format: root STATE, one PARAM per parameter.
std::string presetXml(const std::vector<std::pair<std::string, std::string>>& values, const char* root = "STATE")
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<" + std::string(root)
                      + " stateVersion=\"1\" presetName=\"Test\">\r\n";
    for (const auto& [id, value] : values)
        xml += "  <PARAM id=\"" + id + "\" value=\"" + value + "\"/>\r\n";
    return xml + "</" + root + ">\r\n";
}

TEST_F(Render, PresetValuesApplyAndSetWins)
{
    writeText(folder / "p.opreset", presetXml({ { "output", "-6.0" }, { "hpf", "80.0" }, { "tr_shape", "2.0" },
                                                { "comp_on", "1.0" }, { "bypass", "1.0" }, { "guard", "0.0" },
                                                { "lf_gain", "4.5" } }));

    const auto listed = render({ "--list-params", "--json", "--preset", folder / "p.opreset", "--set", "lf_gain=-3" });
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_EQ(listedValue(listed, "output"), "-6.0 dB");
    EXPECT_EQ(listedValue(listed, "hpf"), "80 Hz");
    EXPECT_EQ(listedValue(listed, "tr_shape"), "Round");
    EXPECT_EQ(listedValue(listed, "comp_on"), "On");
    EXPECT_EQ(listedValue(listed, "lf_gain"), "-3.0 dB");   // --set wins
    EXPECT_EQ(listedValue(listed, "bypass"), "Off");        // a preset never changes these
    EXPECT_EQ(listedValue(listed, "guard"), "On");
    EXPECT_EQ(listedValue(listed, "drive"), "+12.0 dB");    // absent: default

    // And in the audio: the preset's -6 dB output, nothing else.
    writeText(folder / "gain.opreset", presetXml({ { "output", "-6.0" } }));
    const Sound in = noise(48000, 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 20000, 3);
    ASSERT_TRUE(writeSound(folder / "in.wav", in));
    const auto run = render({ "--preset", folder / "gain.opreset", folder / "in.wav", folder / "out.wav" });
    ASSERT_EQ(run.exitCode, 0) << run.err;
    Sound out;
    ASSERT_TRUE(readSound(folder / "out.wav", out));
    ASSERT_EQ(out.frames(), in.frames());
    const double gain = std::pow(10.0, -6.0 / 20.0);
    for (size_t i = 0; i < in.samples.size(); ++i)
        ASSERT_NEAR(out.samples[i], gain * in.samples[i], 1e-6) << i;
}

// --- Levels against closed forms ----------------------------------------------

TEST_F(Render, LoudnessMatchesTheBs1770Calibration)
{
    // A 997 Hz sine at -20 dBFS: -23.0 LUFS in one channel of two, -20.0 in both.
    const struct { std::vector<bool> active; double lufs; } cases[] = {
        { { true, false }, -23.0 },
        { { true, true }, -20.0 },
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE(writeSound(folder / "sine.wav", sine(48000, 2, 997.0, 0.1, 0.0, 10.0, c.active)));
        const auto run = render({ "--json", folder / "sine.wav", folder / "out.wav" });
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NEAR(jsonNumber(run.out, "input", "integrated_lufs"), c.lufs, 0.1) << run.out;
        EXPECT_NEAR(jsonNumber(run.out, "input", "sample_peak_dbfs"), -20.0, 0.01) << run.out;
        // Neutral settings: the output measures the same.
        EXPECT_NEAR(jsonNumber(run.out, "output", "integrated_lufs"), c.lufs, 0.1) << run.out;
    }
}

TEST_F(Render, TruePeakOfAQuarterRateSineBetweenItsSamples)
{
    // sin(pi/2 n + pi/4) * sqrt(2): every sample is +-1 (0 dBFS), the crests lie half
    // way between samples at sqrt(2): +3.01 dBTP. libebur128 meets EBU Tech 3341,
    // whose true-peak tolerance is +0.2 / -0.4 dB.
    constexpr double kOver = 0.2, kUnder = 0.4;
    const double truePeak = 20.0 * std::log10(std::sqrt(2.0));
    for (const int rate : { 44100, 48000 })
    {
        ASSERT_TRUE(writeSound(folder / "tp.wav", sine(rate, 2, rate / 4.0, std::sqrt(2.0), kPi / 4, 5.0, { true, true })));
        const auto run = render({ "--json", folder / "tp.wav", folder / "out.wav" });
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NEAR(jsonNumber(run.out, "input", "sample_peak_dbfs"), 0.0, 0.001) << run.out;
        const double measured = jsonNumber(run.out, "input", "true_peak_dbtp");
        EXPECT_LE(measured, truePeak + kOver) << run.out;
        EXPECT_GE(measured, truePeak - kUnder) << run.out;
        // SAFETY is on by default: the plug-in's output stays under the 0 dBTP ceiling.
        EXPECT_LE(jsonNumber(run.out, "output", "true_peak_dbtp"), 0.0 + kOver) << run.out;
    }
}

TEST_F(Render, OutputThatStopsBeingItsInputIsMeasuredFromItsStart)
{
    // Default settings pass the quiet start through untouched; the crests over
    // 0 dBTP at the end are limited by SAFETY. The output's figures must be those
    // of the whole output file, start included, however late it began to differ.
    for (const double quietSeconds : { 0.5, 6.0 })
    {
        auto in = sine(48000, 2, 997.0, 0.5, 0.0, quietSeconds, { true, true });
        const auto loud = sine(48000, 2, 12000.0, std::sqrt(2.0), kPi / 4, 1.0, { true, true });
        in.samples.insert(in.samples.end(), loud.samples.begin(), loud.samples.end());
        ASSERT_TRUE(writeSound(folder / "in.wav", in));
        const auto run = render({ "--json", folder / "in.wav", folder / "out.wav" });
        ASSERT_EQ(run.exitCode, 0) << run.err;
        Sound out;
        ASSERT_TRUE(readSound(folder / "out.wav", out));
        ASSERT_EQ(out.samples.size(), in.samples.size());
        const auto quiet = static_cast<std::ptrdiff_t>(quietSeconds * 48000 * 2) - 2 * 4096;
        EXPECT_TRUE(std::equal(in.samples.begin(), in.samples.begin() + quiet, out.samples.begin())) << quietSeconds;
        EXPECT_NE(in.samples, out.samples) << "SAFETY left the crests as they were";

        float peak = 0.0f;
        for (const float x : out.samples)
            peak = std::max(peak, std::fabs(x));
        EXPECT_NEAR(jsonNumber(run.out, "output", "sample_peak_dbfs"), 20.0 * std::log10(peak), 0.006) << run.out;
        EXPECT_NEAR(jsonNumber(run.out, "output", "integrated_lufs"), loudnesstest::integratedLufs(out.samples, 2), 0.01)
            << run.out;
        EXPECT_LE(jsonNumber(run.out, "output", "true_peak_dbtp"), truePeakDb(out) + 0.2) << run.out;
        EXPECT_GE(jsonNumber(run.out, "output", "true_peak_dbtp"), truePeakDb(out) - 0.6) << run.out;
    }
}

} // namespace
