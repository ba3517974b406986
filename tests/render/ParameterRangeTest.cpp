// Every knob of the plug-in, at the ends of its range as the processor declares
// them, through --set: each end is taken and shown as the processor shows it, and
// a step beyond either end is refused.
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

} // namespace
