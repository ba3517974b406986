// vovuza-render --key: a second file fed to the plug-in's Key input beside the
// input. A steady tone under the compressor is ducked while the key's bursts
// play and only then; the gate opens only while the key plays; the key is
// padded with silence or cut to the input's length and its loudness reported.
#include "Bs1770Meter.h"
#include "RenderHarness.h"

namespace {

using namespace rendertest;

constexpr int kRate = 48000;
constexpr double kPi = 3.14159265358979323846;

// A 1 kHz tone at -20 dBFS peak in every channel.
Sound tone(int channels, int frames)
{
    Sound s { kRate, channels, SF_FORMAT_WAV | SF_FORMAT_FLOAT, {} };
    for (int i = 0; i < frames; ++i)
        for (int ch = 0; ch < channels; ++ch)
            s.samples.push_back(static_cast<float>(0.1 * std::sin(2.0 * kPi * 1000.0 * i / kRate)));
    return s;
}

// 300 Hz bursts at -6 dBFS peak, 500 ms on and 500 ms off, in the chosen channels.
constexpr int kHalfPeriod = kRate / 2;
bool burstAt(int i) { return (i / kHalfPeriod) % 2 == 0; }

Sound bursts(int channels, int frames, std::vector<bool> sounding)
{
    Sound s { kRate, channels, SF_FORMAT_WAV | SF_FORMAT_FLOAT, {} };
    for (int i = 0; i < frames; ++i)
        for (int ch = 0; ch < channels; ++ch)
            s.samples.push_back(burstAt(i) && sounding[static_cast<size_t>(ch)]
                                    ? static_cast<float>(0.5 * std::sin(2.0 * kPi * 300.0 * i / kRate))
                                    : 0.0f);
    return s;
}

// The gain of out against in, in dB, over the 50 ms before `end` in the first channel.
double gainBefore(const Sound& in, const Sound& out, int end)
{
    double a = 0, b = 0;
    for (int i = end - kRate / 20; i < end; ++i)
    {
        const auto at = static_cast<size_t>(i * in.channels);
        a += double(in.samples[at]) * in.samples[at];
        b += double(out.samples[at]) * out.samples[at];
    }
    return 10.0 * std::log10(b / a);
}

// The compressor's static curve at its defaults (ratio 4:1, soft knee of 20 dB)
// with the threshold at -10 dB: the gain at a detected level, in dB.
double curveDb(double levelDb)
{
    const double knee = 20, ratio = 4, u = levelDb + 10;
    if (2 * u <= -knee)
        return 0;
    if (2 * u < knee)
        return (u + knee / 2) * (u + knee / 2) * (1 / ratio - 1) / (2 * knee);
    return u * (1 / ratio - 1);
}

struct Layout
{
    int input, key;
};

void PrintTo(const Layout& l, std::ostream* os)
{
    *os << (l.input == 1 ? "mono" : "stereo") << " input, " << (l.key == 1 ? "mono" : "stereo") << " key";
}

class KeyRender : public ::testing::TestWithParam<Layout>
{
protected:
    TempFolder folder;
};

// Three seconds of tone, two of key (padded with a second of silence): each
// burst's settled end lies on the curve at the key's level, each gap's end and
// the padded second are untouched. The report gives the key's loudness as an
// independent BS.1770 meter measures the key the plug-in heard.
TEST_P(KeyRender, CompKeyDucksTheInputWhileTheKeyPlays)
{
    const auto layout = GetParam();
    const Sound in = tone(layout.input, 3 * kRate);
    const Sound key = bursts(layout.key, 2 * kRate, std::vector<bool>(static_cast<size_t>(layout.key), true));
    ASSERT_TRUE(writeSound(folder / "in.wav", in));
    ASSERT_TRUE(writeSound(folder / "key.wav", key));

    const auto run = render({ "--json", "--key", folder / "key.wav", "--set", "comp_on=on", "--set",
                              "comp_thresh=-10", "--set", "comp_key=on", folder / "in.wav", folder / "out.wav" });
    ASSERT_EQ(run.exitCode, 0) << run.err;
    Sound out;
    ASSERT_TRUE(readSound(folder / "out.wav", out));
    ASSERT_EQ(out.frames(), in.frames());
    ASSERT_EQ(out.channels, layout.input);

    const double expected = curveDb(-6.02);
    for (int end = kHalfPeriod; end <= 3 * kRate; end += kHalfPeriod)
    {
        const bool ducked = end <= 2 * kRate && burstAt(end - 1);
        const double gain = gainBefore(in, out, end);
        if (ducked)
            EXPECT_NEAR(gain, expected, 0.3) << "the burst ending at " << end / double(kRate) << " s";
        else
            EXPECT_NEAR(gain, 0.0, 0.1) << "the gap ending at " << end / double(kRate) << " s";
    }

    std::vector<float> heard = key.samples;
    heard.resize(static_cast<size_t>(3 * kRate * layout.key), 0.0f);
    EXPECT_NEAR(jsonNumber(run.out, "key", "integrated_lufs"), loudnesstest::integratedLufs(heard, layout.key), 0.1);
    EXPECT_EQ(jsonNumber(run.out, "key", "channels"), layout.key);
    EXPECT_EQ(jsonNumber(run.out, "key", "frames"), 2 * kRate);
    EXPECT_EQ(jsonNumber(run.out, "", "key_frames_used"), 2 * kRate);
    EXPECT_EQ(jsonNumber(run.out, "", "key_frames_padded"), kRate);
}

INSTANTIATE_TEST_SUITE_P(MonoAndStereo, KeyRender,
                         ::testing::Values(Layout { 1, 1 }, Layout { 1, 2 }, Layout { 2, 1 }, Layout { 2, 2 }));

class KeyRenderFile : public ::testing::Test
{
protected:
    TempFolder folder;
};

// The gate listens to the louder key channel: bursts in the key's right channel
// alone open it; between them it closes to its range, though the tone itself is
// far over the threshold (within 1.5 dB of its range 500 ms after a burst). A
// key longer than the input is cut at its end.
TEST_F(KeyRenderFile, GateKeyOpensOnlyWhileTheKeyPlays)
{
    const Sound in = tone(2, 2 * kRate);
    ASSERT_TRUE(writeSound(folder / "in.wav", in));
    ASSERT_TRUE(writeSound(folder / "key.wav", bursts(2, 3 * kRate, { false, true })));

    const auto run = render({ "--key", folder / "key.wav", "--set", "gate_on=on", "--set", "gate_thresh=-30", "--set",
                              "gate_range=40", "--set", "gate_key=on", folder / "in.wav", folder / "out.wav" });
    ASSERT_EQ(run.exitCode, 0) << run.err;
    Sound out;
    ASSERT_TRUE(readSound(folder / "out.wav", out));
    ASSERT_EQ(out.frames(), in.frames());
    for (int end = kHalfPeriod; end <= 2 * kRate; end += kHalfPeriod)
    {
        const double gain = gainBefore(in, out, end);
        if (burstAt(end - 1))
            EXPECT_NEAR(gain, 0.0, 0.1) << "the burst ending at " << end / double(kRate) << " s";
        else
            EXPECT_NEAR(gain, -40.0, 1.5) << "the gap ending at " << end / double(kRate) << " s";   // closing to its range
    }
    EXPECT_NE(run.out.find("its last 1.000 s, after the input's end, not used"), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "");
}

// A key no switch listens to leaves the output as it was, and says so; and
// without a key the KEY switches listen to the track itself.
TEST_F(KeyRenderFile, AKeyNothingListensToIsToldAndChangesNothing)
{
    const Sound in = tone(2, kRate);
    ASSERT_TRUE(writeSound(folder / "in.wav", in));
    ASSERT_TRUE(writeSound(folder / "key.wav", bursts(1, kRate, { true })));

    const auto keyed = render({ "--key", folder / "key.wav", "--set", "comp_on=on", "--set", "comp_thresh=-30",
                                folder / "in.wav", folder / "keyed.wav" });
    ASSERT_EQ(keyed.exitCode, 0) << keyed.err;
    EXPECT_NE(keyed.err.find("warning: the key " + folder / "key.wav" + " changes nothing"), std::string::npos)
        << keyed.err;
    const auto plain = render({ "--set", "comp_on=on", "--set", "comp_thresh=-30", "--set", "comp_key=on",
                                folder / "in.wav", folder / "plain.wav" });
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    const auto reference = render({ "--set", "comp_on=on", "--set", "comp_thresh=-30", folder / "in.wav",
                                    folder / "reference.wav" });
    ASSERT_EQ(reference.exitCode, 0) << reference.err;

    Sound a, b, c;
    ASSERT_TRUE(readSound(folder / "keyed.wav", a));
    ASSERT_TRUE(readSound(folder / "plain.wav", b));
    ASSERT_TRUE(readSound(folder / "reference.wav", c));
    EXPECT_EQ(a.samples, c.samples);
    EXPECT_EQ(b.samples, c.samples);
    EXPECT_LT(gainBefore(in, c, kRate), -5.0) << "the compressor does not act on the tone itself";
}

// A batch renders every file against the same key.
TEST_F(KeyRenderFile, EveryFileOfABatchHearsTheKey)
{
    const Sound in = tone(1, kRate);
    ASSERT_TRUE(writeSound(folder / "a.wav", in));
    ASSERT_TRUE(writeSound(folder / "b.wav", in));
    ASSERT_TRUE(writeSound(folder / "key.wav", bursts(1, kRate, { true })));
    fs::create_directory(folder / "out");

    const auto run = render({ "--key", folder / "key.wav", "--set", "comp_on=on", "--set", "comp_thresh=-10",
                              "--set", "comp_key=on", "--jobs", "2", folder / "a.wav", folder / "b.wav", "--out-dir",
                              folder / "out" });
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const char* name : { "a.wav", "b.wav" })
    {
        Sound out;
        ASSERT_TRUE(readSound(folder / (std::string("out/") + name), out)) << name;
        EXPECT_NEAR(gainBefore(in, out, kHalfPeriod), curveDb(-6.02), 0.3) << name;
        EXPECT_NEAR(gainBefore(in, out, kRate), 0.0, 0.1) << name;
    }
}

} // namespace
