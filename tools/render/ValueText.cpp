#include "ValueText.h"

#include "NumberText.h"
#include "ParameterText.h"
#include "Parameters.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace render {
namespace {

constexpr int kTextLength = 64;

// How far a number is moved to see whether the plug-in's reading moves with it:
// far enough to move a normalised float at either end of every range these knobs
// have, near enough to be far under their display's rounding (0.16 Hz at 16 kHz,
// 0.0002 dB at 24 dB).
double nudge(double number) { return 1e-5 * std::max(std::abs(number), 10.0); }

float readNumber(const juce::AudioProcessorParameter& parameter, double number)
{
    return parameter.getValueForText(juce::String(numberText(number)));
}

int lastStep(const juce::AudioProcessorParameter& parameter) { return parameter.getNumSteps() - 1; }

bool isChoice(const juce::AudioProcessorParameter& parameter)
{
    return parameter.isDiscrete() && parameter.getNumSteps() >= 2;
}

std::string choiceIndices(int last)
{
    std::string text;
    for (int i = 0; i <= last; ++i)
        text += (i == 0 ? "" : i == last ? " or " : ", ") + std::to_string(i);
    return text;
}

Problem notAValue(const std::string& id, const std::string& text, const std::string& accepted)
{
    return usageProblem(id + "=" + text + " is not a value of " + id + ": it takes " + accepted);
}

Problem unreadable(const juce::AudioProcessorParameter& parameter, const std::string& id, const std::string& text)
{
    return usageProblem("cannot read \"" + text + "\" as a value of " + id
                        + " (use a plain number in its unit, or one of its texts: "
                        + rangeText(parameter, id).toStdString() + ")");
}

Problem readChoice(const juce::AudioProcessorParameter& parameter, const std::string& id, const std::string& text,
                   float& value)
{
    const int last = lastStep(parameter);
    const auto accepted = choiceIndices(last) + ", or " + rangeText(parameter, id).toStdString();
    if (const auto number = vovuza::parseNumber(text))
    {
        if (! (*number >= 0.0 && *number <= last && std::floor(*number) == *number))
            return notAValue(id, text, accepted);
        value = static_cast<float>(*number / last);
        return {};
    }
    const auto wanted = juce::String(text).trim();
    for (int i = 0; i <= last; ++i)
    {
        const float position = static_cast<float>(i) / static_cast<float>(last);
        if (parameter.getText(position, kTextLength).equalsIgnoreCase(wanted))
        {
            value = position;
            return {};
        }
    }
    return notAValue(id, text, accepted);
}

} // namespace

std::string numberText(double number)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    return std::string(buffer, result.ptr);
}

bool isInShownRange(const vaz::param::Facts& facts, double number)
{
    if (! std::isfinite(number))
        return false;
    if (facts.mapping == vaz::param::Mapping::offThenLog && number == 0.0)
        return true;
    return number >= std::min(facts.lo, facts.hi) && number <= std::max(facts.lo, facts.hi);
}

bool canHold(const juce::AudioProcessorParameter& parameter, double number)
{
    if (! std::isfinite(number))
        return false;
    const double step = nudge(number);
    if (readNumber(parameter, number - step) != readNumber(parameter, number + step))
        return true;
    // A named position at the bottom (OFF) is where the plain value 0 lands.
    return number == 0.0 && readNumber(parameter, 0.0) == 0.0
           && ! startsWithNumber(parameter.getText(0.0f, kTextLength));
}

double plainNumberFor(const juce::AudioProcessorParameter& parameter, float normalised)
{
    double low = -1e9, high = 1e9;
    for (int i = 0; i < 100; ++i)
    {
        const double middle = 0.5 * (low + high);
        (readNumber(parameter, middle) < normalised ? low : high) = middle;
    }
    return 0.5 * (low + high);
}

Problem readValue(const juce::AudioProcessorParameter& parameter, const std::string& id, const std::string& text,
                  float& value)
{
    if (isChoice(parameter))
        return readChoice(parameter, id, text, value);

    // A number, or a text in the parameter's own notation ("8.00 kHz", "8kHz",
    // "OFF", "∞:1"), read as the plug-in reads what a user types into a host.
    auto number = vovuza::parseNumber(text);
    const auto row = vaz::param::indexOf(id);
    if (! number && row < vaz::param::kCount)
        number = vovuza::plainFromText(vaz::param::kFacts[row], text);
    if (number)
    {
        const bool held = row < vaz::param::kCount ? isInShownRange(vaz::param::kFacts[row], *number)
                                                   : canHold(parameter, *number);
        if (! held)
            return usageProblem(id + "=" + text + " is out of range: " + id + " takes "
                                + rangeText(parameter, id).toStdString());
        value = readNumber(parameter, *number);
        return {};
    }

    // A parameter this build does not know: one of the texts it shows, read by
    // the plug-in and taken only when it shows the same text again.
    const auto wanted = juce::String(text).trim();
    const float read = parameter.getValueForText(wanted);
    if (! parameter.getText(read, kTextLength).equalsIgnoreCase(wanted))
        return unreadable(parameter, id, text);
    value = read;
    return {};
}

} // namespace render
