// Every knob of the plug-in, at the ends of its range as the processor declares
// them, through --set: each end is taken and shown as the processor shows it, and
// a step beyond either end is refused; every text the plug-in shows is taken.
#include "RenderHarness.h"

#include "VovuzaAudioProcessor.h"

namespace {

using namespace rendertest;

struct Knob
{
    std::string id;
    float start, end;
    juce::String startText, endText;
};

std::vector<Knob> knobs()
{
    VovuzaAudioProcessor processor;
    std::vector<Knob> result;
    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p);
        if (ranged == nullptr || p->isDiscrete())
            continue;
        const auto& range = ranged->getNormalisableRange();
        result.push_back({ ranged->getParameterID().toStdString(), range.start, range.end,
                           p->getText(ranged->convertTo0to1(range.start), 64),
                           p->getText(ranged->convertTo0to1(range.end), 64) });
    }
    return result;
}

std::string number(double x) { return juce::String(x, 6).toStdString(); }

TEST(ParameterRange, EveryKnobTakesBothEndsOfItsRange)
{
    const auto all = knobs();
    ASSERT_GE(all.size(), 29u);   // the knobs of the parameter table
    for (const bool top : { false, true })
    {
        std::vector<std::string> args { "--list-params", "--json" };
        for (const auto& k : all)
            args.insert(args.end(), { "--set", k.id + "=" + number(top ? k.end : k.start) });
        const auto run = render(args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        for (const auto& k : all)
            EXPECT_EQ(listedValue(run, k.id), (top ? k.endText : k.startText).toStdString()) << k.id;
    }
}

TEST(ParameterRange, EveryKnobRefusesAStepBeyondEitherEnd)
{
    for (const auto& k : knobs())
    {
        const double step = 0.005 * (k.end - k.start);
        for (const double beyond : { k.start - step, k.end + step })
        {
            const auto set = k.id + "=" + number(beyond);
            const auto run = render({ "--list-params", "--set", set });
            EXPECT_EQ(run.exitCode, 1) << set << ": " << run.err;
            EXPECT_NE(run.err.find(set + " is out of range: " + k.id + " takes "), std::string::npos)
                << set << ": " << run.err;
        }
    }
}

// Every text the plug-in shows, for a sweep of each parameter's travel (switches
// and choices included), set through --set in one run per step, is taken and
// shown again as itself.
TEST(ParameterRange, EveryShownTextIsTakenBackAsItself)
{
    VovuzaAudioProcessor processor;
    constexpr int kSteps = 24;
    for (int step = 0; step <= kSteps; ++step)
    {
        std::vector<std::string> args { "--list-params", "--json" };
        std::vector<std::pair<std::string, std::string>> shown;
        for (auto* p : processor.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p);
            ASSERT_NE(ranged, nullptr);
            const auto id = ranged->getParameterID().toStdString();
            const auto text = p->getText(static_cast<float>(step) / kSteps, 64).toStdString();
            shown.emplace_back(id, text);
            args.insert(args.end(), { "--set", id + "=" + text });
        }
        const auto run = render(args);
        ASSERT_EQ(run.exitCode, 0) << "step " << step << ": " << run.err;
        for (const auto& [id, text] : shown)
            EXPECT_EQ(listedValue(run, id), text) << id << " at step " << step;
    }
}

// The same texts with the unit written without its space, or left out where the
// number alone is in the parameter's unit.
TEST(ParameterRange, ShownTextsReadWithTheUnitJoinedOrLeftOut)
{
    const struct { const char* set; const char* id; const char* shown; } cases[] = {
        { "hf_freq=8.00kHz", "hf_freq", "8.00 kHz" },      { "hf_freq=8 kHz", "hf_freq", "8.00 kHz" },
        { "hf_freq=8000", "hf_freq", "8.00 kHz" },         { "lpf=5.00kHz", "lpf", "5.00 kHz" },
        { "gate_release=4.00s", "gate_release", "4.00 s" }, { "gate_release=250ms", "gate_release", "250 ms" },
        { "comp_ratio=4.0:1", "comp_ratio", "4.0:1" },      { "comp_ratio=20", "comp_ratio", "20:1" },
        { "output=-3.0dB", "output", "-3.0 dB" },           { "tr_attack=+40%", "tr_attack", "+40 %" },
    };
    for (const auto& c : cases)
    {
        const auto run = render({ "--list-params", "--json", "--set", c.set });
        ASSERT_EQ(run.exitCode, 0) << c.set << ": " << run.err;
        EXPECT_EQ(listedValue(run, c.id), c.shown) << c.set;
    }
}

} // namespace
