/*
 * Checks the processor's parameters against the shared parameter table: their order, IDs, names,
 * version hints and defaults, and the text shown at each default. It then checks how the
 * non-linear ranges turn normalised positions into plain values and text, how plain values snap to
 * legal ones, and how each text writer rounds at its edges. Tests that need parameters build their
 * own processor, find them by ID through param, and convert with the parameters' own range
 * functions, so the values are the ones a host sees. The last test checks the state tree's root
 * properties and that a host-side change reaches the settings snapshot.
 */
#include "DecimalText.h"
#include "VovuzaAudioProcessor.h"
#include "vaz/ParameterTable.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vovuza;

namespace {

// Looks a parameter up by ID in the processor's tree and throws instead of handing back null, so a
// mistyped ID fails the test with that ID named rather than dereferencing a null pointer.
juce::RangedAudioParameter& param(VovuzaAudioProcessor& p, const char* id)
{
    auto* r = p.parameters.getParameter(id);
    if (r == nullptr)
        throw std::runtime_error(std::string("no parameter ") + id);
    return *r;
}

// Goes through the parameter's own range, so any off zone, skew or logarithmic mapping it has
// applies to the result.
float plainAt(juce::RangedAudioParameter& p, float normalised) { return p.convertFrom0to1(normalised); }

// One expected row: the parameter ID, its display name, its plain default and the exact text the
// parameter must write at that default.
struct ParamRow { const char* id; const char* name; float def; const char* defText; };

// What each parameter shows at its default, as the host lists them (the IDs,
// names and defaults are the parameter table's; ParameterTableTest pins those).
const ParamRow kTable[] = {
    { "input", "Input", 0, "0.0 dB" },            { "output", "Output", 0, "0.0 dB" },
    { "polarity", "Polarity", 0, "Off" },         { "mono", "Mono", 0, "Off" },
    { "console", "Console", 0, "Off" },           { "drive", "Drive", 12, "+12.0 dB" },
    { "hpf", "HPF", 0, "OFF" },                   { "lpf", "LPF", 0, "OFF" },
    { "lf_gain", "LF Gain", 0, "0.0 dB" },        { "lf_freq", "LF Freq", 100, "100 Hz" },
    { "lf_bell", "LF Bell", 0, "Off" },           { "lmf_gain", "LMF Gain", 0, "0.0 dB" },
    { "lmf_freq", "LMF Freq", 1000, "1.00 kHz" }, { "lmf_q", "LMF Q", 1.5f, "1.50" },
    { "lmf_div3", "LMF /3", 0, "Off" },           { "hmf_gain", "HMF Gain", 0, "0.0 dB" },
    { "hmf_freq", "HMF Freq", 3000, "3.00 kHz" }, { "hmf_q", "HMF Q", 1.5f, "1.50" },
    { "hmf_mul3", "HMF x3", 0, "Off" },           { "hf_gain", "HF Gain", 0, "0.0 dB" },
    { "hf_freq", "HF Freq", 8000, "8.00 kHz" },   { "hf_bell", "HF Bell", 0, "Off" },
    { "eq_on", "EQ On", 1, "On" },                { "dyn_before_eq", "Dynamics Before EQ", 0, "Off" },
    { "sc_int", "SC Int", 0, "Off" },             { "gate_on", "Gate On", 0, "Off" },
    { "gate_thresh", "Gate Threshold", -40, "-40.0 dB" }, { "gate_range", "Gate Range", 40, "+40.0 dB" },
    { "gate_release", "Gate Release", 100, "100 ms" },    { "gate_hyst", "Gate Hysteresis", 3, "+3.0 dB" },
    { "gate_fast", "Gate Fast", 0, "Off" },       { "tr_attack", "Attack", 0, "0 %" },
    { "tr_sustain", "Sustain", 0, "0 %" },        { "tr_shape", "Hit Shape", 1, "Natural" },
    { "tr_det_hp", "Detect HP", 20, "20 Hz" },    { "tr_det_lp", "Detect LP", 20000, "20.0 kHz" },
    { "comp_on", "Comp On", 0, "Off" },           { "comp_channel", "Comp Channel", 0, "Off" },
    { "comp_ratio", "Comp Ratio", 4, "4.0:1" },   { "comp_thresh", "Comp Threshold", 0, "0.0 dB" },
    { "comp_release", "Comp Release", 100, "100 ms" }, { "comp_auto", "Comp Auto Release", 0, "Off" },
    { "comp_slow", "Comp Slow Attack", 0, "Off" }, { "comp_mix", "Comp Mix", 100, "100 %" },
    { "comp_link", "Comp Link", 100, "100 %" },   { "comp_hpsc", "Comp SC HPF", 0, "OFF" },
    { "comp_makeup", "Comp Auto Makeup", 0, "Off" }, { "bypass", "Bypass", 0, "Off" },
    { "level_match", "Level Match", 0, "Off" },   { "delta", "Delta", 0, "Off" },
    { "guard", "Safety", 1, "On" },                { "gate_key", "Gate Key", 0, "Off" },
    { "comp_key", "Comp Key", 0, "Off" },
};

TEST(Parameters, TableOrderNamesDefaultsAndTexts)
{
    VovuzaAudioProcessor p;
    const auto& params = p.getParameters();
    // The loop below indexes kFacts by the parameter's position, so the processor must list
    // exactly one parameter per table row and in the table's order.
    ASSERT_EQ(params.size(), static_cast<int>(vaz::param::kCount));
    for (int i = 0; i < params.size(); ++i)
    {
        const auto& facts = vaz::param::kFacts[static_cast<size_t>(i)];
        const std::string id(facts.id);
        // getParameters hands out the base parameter type; a parameter that is not ranged fails at
        // the next assertion instead of being used through a null pointer.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(params[i]);
        ASSERT_NE(ranged, nullptr);
        EXPECT_EQ(ranged->getParameterID(), juce::String(id)) << i;
        EXPECT_EQ(ranged->getVersionHint(), 1) << id;
        EXPECT_EQ(ranged->getName(100), juce::String(std::string(facts.name))) << id;
        EXPECT_EQ(ranged->getLabel(), "") << id;
        EXPECT_TRUE(ranged->isAutomatable()) << id;
        // The tolerance grows with the value: 0.001 for a default of 0, about 20.001 for a default
        // of 20000.
        EXPECT_NEAR(ranged->convertFrom0to1(ranged->getDefaultValue()), facts.defaultValue,
                    1e-3f * (1 + std::abs(facts.defaultValue))) << id;
    }
    // Second pass by ID: the default again, plus the text the host shows for it. For example,
    // drive's 12 must read "+12.0 dB" with a sign, while a zero gain reads "0.0 dB" without one.
    for (const auto& row : kTable)
    {
        EXPECT_NEAR(param(p, row.id).convertFrom0to1(param(p, row.id).getDefaultValue()), row.def,
                    1e-3f * (1 + std::abs(row.def))) << row.id;
        EXPECT_EQ(param(p, row.id).getCurrentValueAsText(), row.defText) << row.id;
    }
}

struct MapCase { const char* id; float normalised; float plain; double tolerance; const char* text; };

TEST(Parameters, NonLinearRangesMapAsIntended)
{
    VovuzaAudioProcessor p;
    // The numbers fit these ranges: hpf is OFF below 0.05, then rises logarithmically from 20 Hz
    // at 0.05 to 350 Hz at 1. At 0.5 that gives (0.5 - 0.05) / 0.95 ≈ 0.474 and 20 · 17.5^0.474 ≈
    // 77.6 Hz. lpf falls from 12 kHz to 3 kHz in the same way, and comp_ratio goes from 1 to 100
    // with 100^0.5 = 10.
    const MapCase cases[] = {
        { "hpf", 0.0f, 0, 0, "OFF" },           { "hpf", 0.0499f, 0, 0, "OFF" },
        { "hpf", 0.05f, 20, 1e-3, "20 Hz" },    { "hpf", 1.0f, 350, 1e-2, "350 Hz" },
        { "hpf", 0.5f, 77.6f, 0.05, "78 Hz" },  { "lpf", 0.05f, 12000, 0.1, "12.0 kHz" },
        { "lpf", 1.0f, 3000, 0.05, "3.00 kHz" }, { "lpf", 0.5f, 6223, 1, "6.22 kHz" },
        { "comp_ratio", 0.5f, 10, 1e-3, "10:1" }, { "comp_ratio", 1.0f, 100, 1e-2, "\xe2\x88\x9e:1" },
        { "tr_shape", 0.0f, 0, 0, "Sharp" },    { "tr_shape", 0.5f, 1, 0, "Natural" },
        { "tr_shape", 1.0f, 2, 0, "Round" },    { "comp_hpsc", 1.0f, 250, 1e-2, "250 Hz" },
    };
    // Each case checks the plain value and the written text at the same position; stepped values
    // such as tr_shape's 0, 1 and 2 and hpf's OFF use a tolerance of 0.
    for (const auto& c : cases)
    {
        auto& r = param(p, c.id);
        EXPECT_NEAR(plainAt(r, c.normalised), c.plain, c.tolerance) << c.id << " @ " << c.normalised;
        // The expected strings are whole texts, so a maximum length of 0 here must not cut
        // anything off.
        EXPECT_EQ(r.getText(c.normalised, 0), juce::String::fromUTF8(c.text)) << c.id << " @ " << c.normalised;
    }

    // Closed forms of the logarithmic mappings.
    EXPECT_NEAR(param(p, "lf_freq").getDefaultValue(), std::log(100.0 / 30) / std::log(15.0), 1e-5);
    // comp_ratio spans 1 to 100 on a log scale, so its 4:1 default sits at log 4 / log 100 ≈
    // 0.301.
    EXPECT_NEAR(param(p, "comp_ratio").getDefaultValue(), std::log(4.0) / std::log(100.0), 1e-5);
    // Both release defaults and the detect high-pass default sit at the bottom of their ranges,
    // and the detect low-pass default at the top, so these normalised defaults are exactly 0 or 1.
    EXPECT_NEAR(param(p, "gate_release").getDefaultValue(), 0.0, 1e-6);
    EXPECT_NEAR(param(p, "comp_release").getDefaultValue(), 0.0, 1e-6);
    EXPECT_NEAR(param(p, "tr_det_hp").getDefaultValue(), 0.0, 1e-6);
    EXPECT_NEAR(param(p, "tr_det_lp").getDefaultValue(), 1.0, 1e-6);
}

TEST(Parameters, PlainValuesSnapToLegalValues)
{
    VovuzaAudioProcessor p;
    // Below 20 Hz, hpf goes up to 20 at 10 and 15 Hz but to OFF at 9 Hz, so its switch point lies
    // between 9 and 10. Values past an end clamp to that end (500 → 350, lpf 20000 → 12000), and
    // lpf beyond its 3 kHz end goes to OFF at 1400 but to 3000 at 2000.
    const struct { const char* id; float in, out; } cases[] = {
        { "hpf", 15, 20 }, { "hpf", 9, 0 }, { "hpf", 500, 350 }, { "hpf", 10, 20 },
        { "lpf", 2000, 3000 }, { "lpf", 1400, 0 }, { "lpf", 20000, 12000 },
        { "lf_freq", 10, 30 }, { "lf_freq", 900, 450 }, { "comp_hpsc", 12, 20 },
    };
    for (const auto& c : cases)
    {
        auto& r = param(p, c.id);
        // A round trip through the normalised position, as a host storing a plain value would do
        // it; the tolerance is 0.01 plus 1% of the expected value, e.g. 3.51 for 350.
        EXPECT_NEAR(r.convertFrom0to1(r.convertTo0to1(c.in)), c.out, 1e-2 * (1 + c.out)) << c.id << " " << c.in;
    }
}

TEST(Parameters, TypingOffSwitchesAFilterOff)
{
    VovuzaAudioProcessor p;
    auto& hpf = param(p, "hpf");
    // "OFF" must read as plain 0 exactly, the off position below the filter's range, while a bare
    // number is taken as hertz.
    EXPECT_EQ(hpf.convertFrom0to1(hpf.getValueForText("OFF")), 0.0f);
    EXPECT_NEAR(hpf.convertFrom0to1(hpf.getValueForText("120")), 120.0f, 0.01f);
}

using TextFn = juce::String (*)(float, int);
// One writer call: the function, the value handed to it and the exact string it must return.
struct TextCase { TextFn fn; float x; const char* text; };

TEST(Parameters, ValueTextsOfWorkedValues)
{
    // Edges of each notation: dB rounds to one decimal and drops the sign when it rounds to zero
    // (-0.04 → 0.0, -0.05 → -0.1). Hz turns to kHz once it rounds to 10000 tenths, with two
    // decimals below 10 kHz and one above. ms turns to s at 1000. Ratios keep one decimal below 10
    // and none from 10, and 99.5 or more writes the top text.
    const TextCase cases[] = {
        { dbText, 3, "+3.0 dB" },       { dbText, 0, "0.0 dB" },        { dbText, -12.5f, "-12.5 dB" },
        { dbText, 0.04f, "0.0 dB" },    { dbText, 0.06f, "+0.1 dB" },   { qText, 1.5f, "1.50" },
        { dbText, -0.04f, "0.0 dB" },   { dbText, -0.0f, "0.0 dB" },    { dbText, -0.05f, "-0.1 dB" },
        { hzText, 100, "100 Hz" },      { hzText, 3000, "3.00 kHz" },   { hzText, 16000, "16.0 kHz" },
        { hzText, 999.6f, "1000 Hz" },  { hzText, 1000, "1.00 kHz" },   { hzText, 9999, "10.00 kHz" },
        { hzText, 10000, "10.0 kHz" },  { msText, 100, "100 ms" },      { msText, 2500, "2.50 s" },
        { msText, 4000, "4.00 s" },     { msText, 999, "999 ms" },      { sPctText, 25, "+25 %" },
        { sPctText, 0, "0 %" },         { sPctText, -100, "-100 %" },   { sPctText, 0.5f, "0 %" },
        { sPctText, 0.6f, "+1 %" },     { pctText, 100, "100 %" },      { offHzText, 0, "OFF" },
        { offHzText, -1, "OFF" },       { offHzText, 12000, "12.0 kHz" }, { ratioText, 4, "4.0:1" },
        { ratioText, 25, "25:1" },      { ratioText, 99.5f, "\xe2\x88\x9e:1" }, { ratioText, 100, "\xe2\x88\x9e:1" },
        { ratioText, 99.4f, "99:1" },   { ratioText, 1, "1.0:1" },      { ratioText, 9.9f, "9.9:1" },
        { ratioText, 10, "10:1" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.fn(c.x, 3), juce::String::fromUTF8(c.text)) << c.x;
}

// Every readout writes its decimals through one function: a value that rounds
// to zero reads without a sign, any other keeps it.
TEST(Parameters, DecimalTextNeverShowsAMinusZero)
{
    // The second number is the count of digits after the point; -1e-12 at 3 decimals rounds to
    // zero and must print without a sign.
    const struct { double x; int decimals; const char* text; } cases[] = {
        { -0.04, 1, "0.0" },   { -0.0, 1, "0.0" },     { 0.04, 1, "0.0" },    { -0.05, 1, "-0.1" },
        { -0.06, 1, "-0.1" },  { -12.5, 1, "-12.5" },  { 3.0, 1, "3.0" },     { -0.004, 2, "0.00" },
        { -0.006, 2, "-0.01" }, { -100.0, 1, "-100.0" }, { -1e-12, 3, "0.000" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(decimalText(c.x, c.decimals), c.text) << c.x << ", " << c.decimals;
}

TEST(Parameters, RootPropertiesAndRawValueCache)
{
    VovuzaAudioProcessor p;
    // The state tree's root is named STATE, starts with expanded false and uiScale 1.0, and a
    // fresh processor has nothing to undo.
    EXPECT_EQ(p.parameters.state.getType().toString(), "STATE");
    EXPECT_FALSE(static_cast<bool>(p.parameters.state.getProperty("expanded")));
    EXPECT_EQ(static_cast<double>(p.parameters.state.getProperty("uiScale")), 1.0);
    EXPECT_FALSE(p.undoManager.canUndo());

    // The snapshot follows a parameter change made through the host-facing API.
    auto& lf = param(p, "lf_gain");
    // setValueNotifyingHost takes a 0..1 value, so -6.5 dB is normalised through the parameter's
    // range first.
    lf.setValueNotifyingHost(lf.convertTo0to1(-6.5f));
    // The snapshot must show the new value straight after the call, with no audio block processed
    // in between.
    EXPECT_NEAR(p.settings().eq.lfGainDb, -6.5, 1e-5);
}

} // namespace
