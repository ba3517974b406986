// Typed texts read in each parameter's own notation: what users type, what the
// parameters write themselves, and what cannot be read.
#include "ParameterLayout.h"
#include "ParameterText.h"
#include "ProcessorHelpers.h"

#include <cmath>
#include <limits>

namespace {

using testing_support::param;
using vovuza::plainFromText;

// indexOf gives kCount for an unknown ID; that is turned into an exception, so a mistyped case
// fails with its ID instead of reading past the end of the table.
const vaz::param::Facts& facts(const char* id)
{
    const auto i = vaz::param::indexOf(id);
    if (i == vaz::param::kCount)
        throw std::runtime_error(std::string("no parameter ") + id);
    return vaz::param::kFacts[i];
}

// A text typed for one parameter and the plain value it must read as; the unreadable list below
// leaves the value at 0 and never checks it.
struct Typed
{
    const char* id;
    const char* text;
    double plain;
};

// Units are optional, case-blind and may touch the number, with spaces around the text allowed. A
// unit scales the number (kHz ×1000, s ×1000 into ms), and a ratio may be written with or without
// its ":1". The plain reader does not clamp: lf_freq "5" reads as 5 although the parameter bottoms
// out at 30.
const Typed kTyped[] = {
    { "hf_freq", "8.00 kHz", 8000 },    { "hf_freq", "8.00kHz", 8000 },     { "hf_freq", "8000", 8000 },
    { "hf_freq", "8 kHz", 8000 },       { "hf_freq", "8000 Hz", 8000 },     { "hf_freq", " 8 KHZ ", 8000 },
    { "hf_freq", "12.5 khz", 12500 },   { "lf_freq", "100 Hz", 100 },       { "lf_freq", "100hz", 100 },
    { "gate_release", "4.00 s", 4000 }, { "gate_release", "100 ms", 100 }, { "gate_release", "2.5s", 2500 },
    { "gate_release", "250", 250 },     { "comp_release", "1 S", 1000 },    { "input", "+3.0 dB", 3 },
    { "input", "3", 3 },                { "input", "-12.5dB", -12.5 },      { "drive", "24 db", 24 },
    { "comp_ratio", "\xe2\x88\x9e:1", 100 }, { "comp_ratio", "\xe2\x88\x9e", 100 }, { "comp_ratio", "4.0:1", 4 },
    { "comp_ratio", "4", 4 },           { "comp_ratio", "25:1", 25 },       { "hpf", "OFF", 0 },
    { "hpf", "off", 0 },                { "hpf", "120 Hz", 120 },           { "lpf", "OFF", 0 },
    { "lpf", "6.22 kHz", 6220 },        { "comp_hpsc", "Off", 0 },          { "tr_attack", "+12 %", 12 },
    { "tr_attack", "-100%", -100 },     { "comp_mix", "50 %", 50 },         { "comp_mix", "50", 50 },
    { "lmf_q", "1.50", 1.5 },           { "tr_shape", "Sharp", 0 },         { "tr_shape", "Natural", 1 },
    { "tr_shape", "Round", 2 },         { "tr_shape", "round", 2 },         { "tr_shape", "2", 2 },
    { "comp_on", "On", 1 },             { "comp_on", "Off", 0 },            { "comp_on", "1", 1 },
    { "comp_on", "0", 0 },              { "guard", "yes", 1 },              { "guard", "FALSE", 0 },
    { "input", "1e1", 10 },             { "output", "30", 30 },             { "lf_freq", "5", 5 },
};

TEST(ParameterText, ReadsWhatUsersTypeWithOrWithoutUnits)
{
    for (const auto& t : kTyped)
    {
        const auto plain = plainFromText(facts(t.id), t.text);
        ASSERT_TRUE(plain.has_value()) << t.id << " \"" << t.text << '"';
        // The relative tolerance of 1e-9 asks for an all but exact reading, e.g. within about
        // 1.25e-5 for 12500.
        EXPECT_NEAR(*plain, t.plain, 1e-9 * (1 + std::abs(t.plain))) << t.id << " \"" << t.text << '"';
    }
}

// Refused texts include a unit from another notation (ms for Hz, Hz for a release or a Q), a bare,
// doubled or partial unit, and a comma as the decimal point. Also refused are OFF on a parameter
// with no off position, non-finite or hexadecimal numbers, ratios not over 1, unknown choice
// names, and numbers whose unit scaling overflows, such as 1e306 s, which becomes 1e309 ms.
const Typed kUnreadable[] = {
    { "hf_freq", "", 0 },          { "hf_freq", "kHz", 0 },         { "hf_freq", "8 ms", 0 },
    { "hf_freq", "8 k", 0 },       { "hf_freq", "OFF", 0 },         { "hf_freq", "8,5 kHz", 0 },
    { "gate_release", "4 Hz", 0 }, { "input", "3 dB dB", 0 },       { "input", "dB", 0 },
    { "input", "abc", 0 },         { "input", "nan", 0 },           { "input", "inf", 0 },
    { "input", "1e999", 0 },       { "input", "0x10", 0 },          { "comp_ratio", "4:2", 0 },
    { "comp_ratio", "\xe2\x88\x9e:2", 0 }, { "tr_attack", "12 %%", 0 }, { "tr_shape", "Smooth", 0 },
    { "comp_on", "maybe", 0 },     { "comp_on", "", 0 },            { "lmf_q", "1.5 Hz", 0 },
    { "hf_freq", "1e307 kHz", 0 }, { "comp_release", "1e306 s", 0 },
};

TEST(ParameterText, RefusesWhatItCannotRead)
{
    for (const auto& t : kUnreadable)
        EXPECT_FALSE(plainFromText(facts(t.id), t.text).has_value()) << t.id << " \"" << t.text << '"';
}

// Hosts and the editor's text boxes go through the parameters themselves: a
// value out of range is brought into it, and a text that cannot be read gives
// what the framework gives it, the value of a plain 0 (brought into range).
TEST(ParameterText, ParametersReadTypedTextsAndFallBackLikeTheFramework)
{
    VovuzaAudioProcessor p;
    // Going through the parameter, readings are clamped into range (+30 dB → 24, tr_shape 7 → 2,
    // lf_freq 5 → 30). An unreadable text becomes a plain 0 brought into range: hf_freq "x" gives
    // its bottom of 1500, and comp_ratio "1e999" gives 1.
    const struct { const char* id; const char* text; float plain; } cases[] = {
        { "hf_freq", "8 kHz", 8000 },       { "gate_release", "4.00 s", 4000 }, { "comp_ratio", "\xe2\x88\x9e:1", 100 },
        { "hpf", "OFF", 0 },                { "tr_shape", "Round", 2 },         { "comp_on", "On", 1 },
        { "input", "+30 dB", 24 },          { "lf_freq", "5", 30 },             { "tr_shape", "7", 2 },
        { "comp_thresh", "abc", 0 },        { "input", "nonsense", 0 },         { "hf_freq", "x", 1500 },
        { "lf_freq", "-5", 30 },            { "tr_shape", "Smooth", 0 },        { "eq_on", "maybe", 0 },
        { "comp_ratio", "1e999", 1 },
    };
    for (const auto& c : cases)
    {
        auto& r = param(p, c.id);
        const float normalised = r.getValueForText(juce::String::fromUTF8(c.text));
        // Even an unreadable text must give a finite normalised value before it is converted back.
        EXPECT_TRUE(std::isfinite(normalised)) << c.id << " \"" << c.text << '"';
        EXPECT_NEAR(r.convertFrom0to1(normalised), c.plain, 1e-3 * (1 + std::abs(c.plain)))
            << c.id << " \"" << c.text << '"';
    }
}

// Every text a parameter writes, for values across its whole travel, reads back
// as a value that writes the same text: through the parameter as a host goes,
// and as a plain value.
TEST(ParameterText, EveryWrittenTextReadsBackToItself)
{
    VovuzaAudioProcessor p;
    // 2001 positions per parameter, 0 to 1 in steps of 0.0005, so stepped, switched and
    // logarithmic ranges are each crossed at many points.
    constexpr int steps = 2000;
    for (const auto& s : vaz::param::kFacts)
    {
        auto& r = param(p, juce::String(std::string(s.id)));
        for (int k = 0; k <= steps; ++k)
        {
            const float normalised = static_cast<float>(k) / steps;
            // A length of 1024 keeps every text whole before it is read back.
            const auto text = r.getText(normalised, 1024);
            const auto plain = plainFromText(s, text.toStdString());
            ASSERT_TRUE(plain.has_value()) << s.id << " \"" << text << '"';
            // Reading a text and writing the result again must reproduce the text exactly, not
            // just a value close to it.
            EXPECT_EQ(vovuza::valueText(s, static_cast<float>(*plain)), text) << s.id << " plain";
            EXPECT_EQ(r.getText(r.getValueForText(text), 1024), text) << s.id << " through the parameter";
        }
    }
}

// Where the writers change notation, a value just under the threshold rounds to
// the threshold itself in the notation below it.
TEST(ParameterText, TextsAtTheWritersThresholdsReadBackToThemselves)
{
    using vovuza::dbText;
    using vovuza::hzText;
    using vovuza::msText;
    using vovuza::ratioText;
    const struct { vaz::param::Text kind; juce::String (*write)(float, int); float x; const char* text; } cases[] = {
        { vaz::param::Text::hz, hzText, 999.6f, "1000 Hz" },
        { vaz::param::Text::hz, hzText, 9999, "10.00 kHz" },
        { vaz::param::Text::ms, msText, 999.6f, "1000 ms" },
        { vaz::param::Text::ratio, ratioText, 9.96f, "10.0:1" },
        { vaz::param::Text::db, dbText, 0.05f, "0.1 dB" },
        { vaz::param::Text::db, dbText, -0.04f, "0.0 dB" },
        { vaz::param::Text::db, dbText, -0.05f, "-0.1 dB" },
        { vaz::param::Text::ratio, ratioText, 99.5f, "\xe2\x88\x9e:1" },
    };
    for (const auto& c : cases)
    {
        // A bare row that carries only the notation and an upper end of 100; the cases read back
        // with nothing else set.
        vaz::param::Facts s {};
        s.text = c.kind;
        s.hi = 100;
        const auto text = c.write(c.x, 64);
        // Each case has a text, so the writer's output is pinned before it is read back.
        if (c.text != nullptr)
        {
            ASSERT_EQ(text, juce::String::fromUTF8(c.text));
        }
        const auto plain = plainFromText(s, text.toStdString());
        ASSERT_TRUE(plain.has_value()) << text;
        // "1000 Hz" must read as a value that hzText still writes as "1000 Hz", not as 1000
        // itself, which writes as "1.00 kHz"; the same holds at each other threshold.
        EXPECT_EQ(c.write(static_cast<float>(*plain), 64), text) << c.x;
    }
}

} // namespace
