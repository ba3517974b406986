// A preset saved by the plug-in's own preset library, then rendered by vovuza-render
// with --preset: every value the file holds reaches the hosted plug-in.
#include "RenderHarness.h"

#include "PresetLibrary.h"
#include "VovuzaAudioProcessor.h"

namespace {

using namespace rendertest;

void setPlain(VovuzaAudioProcessor& processor, const char* id, float value)
{
    auto* p = processor.parameters.getParameter(id);
    ASSERT_NE(p, nullptr) << id;
    p->setValueNotifyingHost(p->convertTo0to1(value));
}

bool isSessionParameter(const juce::String& id) { return id == "bypass" || id == "delta" || id == "guard"; }

TEST(PresetRoundTrip, EveryValueSavedByTheProcessorReachesTheRender)
{
    TempFolder folder;
    VovuzaAudioProcessor processor;
    const struct { const char* id; float value; } values[] = {
        { "input", 2.5f }, { "output", -4.5f }, { "polarity", 1 }, { "console", 1 }, { "drive", 21.0f },
        { "hpf", 80.0f }, { "lpf", 6000.0f }, { "lf_gain", 3.3f }, { "lf_freq", 60.0f }, { "lf_bell", 1 },
        { "lmf_gain", -2.0f }, { "lmf_q", 2.2f }, { "hmf_mul3", 1 }, { "hf_gain", 1.5f }, { "eq_on", 0 },
        { "dyn_before_eq", 1 }, { "gate_on", 1 }, { "gate_thresh", -52.0f }, { "gate_release", 850.0f },
        { "tr_attack", 35.0f }, { "tr_shape", 2 }, { "tr_det_lp", 9000.0f }, { "comp_on", 1 },
        { "comp_ratio", 7.5f }, { "comp_thresh", -18.2f }, { "comp_mix", 60.0f }, { "comp_hpsc", 120.0f },
        { "level_match", 1 }, { "gate_key", 1 }, { "comp_key", 1 },
        // Saved in the file, but a preset never changes these.
        { "bypass", 1 }, { "delta", 1 }, { "guard", 0 },
    };
    for (const auto& v : values)
        setPlain(processor, v.id, v.value);
    const juce::File preset(folder / "Round trip.opreset");
    ASSERT_TRUE(vovuza::savePreset(processor.parameters, preset));

    const auto run = runTool({ "--bundle", kBundle, "--list-params", "--json", "--preset", preset.getFullPathName().toStdString() });
    ASSERT_EQ(run.exitCode, 0) << run.err;
    int compared = 0;
    for (auto* p : processor.getParameters())
    {
        const auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p);
        ASSERT_NE(ranged, nullptr);
        const auto id = ranged->getParameterID();
        const auto expected = isSessionParameter(id) ? p->getText(p->getDefaultValue(), 64) : p->getCurrentValueAsText();
        EXPECT_EQ(listedValue(run, id.toStdString()), expected.toStdString()) << id;
        ++compared;
    }
    EXPECT_EQ(compared, 53);
}

// A hand-written file full of values no save would write: the tool reads it as the
// plug-in's own preset loader does, value for value.
TEST(PresetRoundTrip, OddValuesAreReadAsThePluginReadsThem)
{
    TempFolder folder;
    const juce::File preset(folder / "Odd.opreset");
    writeText(preset.getFullPathName().toStdString(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<state>\n"
              "  <PARAM id=\"output\" value=\"40\"/>\n"            // beyond the range
              "  <PARAM id=\"input\" value=\"-inf\"/>\n"
              "  <PARAM id=\"hpf\" value=\"15\"/>\n"               // snaps up to 20 Hz
              "  <PARAM id=\"lpf\" value=\"1400\"/>\n"             // below half the lowest: OFF
              "  <PARAM id=\"comp_hpsc\" value=\"inf\"/>\n"
              "  <PARAM id=\"lf_gain\" value=\"nan\"/>\n"          // the default
              "  <PARAM id=\"lf_freq\" value=\"1e-9\"/>\n"
              "  <PARAM id=\"tr_shape\" value=\"1.6\"/>\n"         // the nearest choice
              "  <PARAM id=\"comp_on\" value=\"0.7\"/>\n"
              "  <PARAM id=\"comp_ratio\" value=\"250\"/>\n"
              "  <PARAM id=\"comp_ratio\" value=\"2\"/>\n"         // the first node counts
              "  <PARAM id=\"gate_release\"/>\n"                    // no value: 0
              "  <PARAM id=\"bypass\" value=\"1\"/>\n"             // never changed
              "  <PARAM id=\"volume\" value=\"3\"/>\n"             // no such parameter
              "</state>\n");

    VovuzaAudioProcessor processor;
    ASSERT_TRUE(vovuza::loadPreset(processor.parameters, preset));
    const auto run = runTool({ "--bundle", kBundle, "--list-params", "--json", "--preset", preset.getFullPathName().toStdString() });
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (auto* p : processor.getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*>(p)->getParameterID();
        EXPECT_EQ(listedValue(run, id.toStdString()), p->getCurrentValueAsText().toStdString()) << id;
    }
    // And the file did change things (the figures from the parameter table).
    const std::pair<const char*, const char*> some[] = {
        { "output", "+24.0 dB" }, { "input", "-24.0 dB" }, { "hpf", "20 Hz" }, { "comp_hpsc", "250 Hz" },
        { "lf_freq", "30 Hz" }, { "tr_shape", "Round" }, { "comp_on", "On" }, { "comp_ratio", "\xe2\x88\x9e:1" },
        { "bypass", "Off" },
    };
    for (const auto& [id, text] : some)
        EXPECT_EQ(listedValue(run, id), text) << id;
}

TEST(PresetRoundTrip, TheRenderedAudioCarriesThePresetsGainAndNotItsBypass)
{
    TempFolder folder;
    VovuzaAudioProcessor processor;
    setPlain(processor, "output", -4.5f);
    setPlain(processor, "bypass", 1);   // would give the input back unchanged
    setPlain(processor, "delta", 1);    // would give the difference: near silence
    const juce::File preset(folder / "Quieter.opreset");
    ASSERT_TRUE(vovuza::savePreset(processor.parameters, preset));

    Sound in { 44100, 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT, {} };
    for (int i = 0; i < 2 * 30011; ++i)
        in.samples.push_back(0.2f * static_cast<float>(std::sin(0.0123 * i * i / 1000.0 + (i % 2))));
    ASSERT_TRUE(writeSound(folder / "in.wav", in));
    const auto run = runTool({ "--bundle", kBundle, "--quiet", "--preset", preset.getFullPathName().toStdString(),
                               folder / "in.wav", folder / "out.wav" });
    ASSERT_EQ(run.exitCode, 0) << run.err;

    Sound out;
    ASSERT_TRUE(readSound(folder / "out.wav", out));
    ASSERT_EQ(out.frames(), in.frames());
    const double gain = std::pow(10.0, -4.5 / 20.0);
    for (size_t i = 0; i < in.samples.size(); ++i)
        ASSERT_NEAR(out.samples[i], gain * in.samples[i], 1e-6) << i;
}

} // namespace
