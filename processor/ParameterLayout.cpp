/*
 * Builds the framework's parameters from the parameter table and supplies the text conversions
 * they use. Each row's mapping picks a NormalisableRange (linear, logarithmic, off-then-log or
 * stepped), and its text kind picks a writer function. valueText writes a plain value for hosts
 * and the editor. plainForHost reads typed text through plainFromText, limits it to the range, and
 * moves it to a float that survives the range's normalised round trip with the same text.
 */
#include "ParameterLayout.h"

#include "DecimalText.h"
#include "ParameterRange.h"
#include "ParameterText.h"

#include <cmath>

namespace vovuza {
namespace {

using Range = juce::NormalisableRange<float>;
using TextFn = juce::String (*)(float, int);
using vaz::param::Mapping;
using vaz::param::Text;

} // namespace

Range logRange(float lo, float hi)
{
    // The callbacks are the ParameterRange functions, so these ranges convert and snap the same
    // way those functions compute values elsewhere.
    return Range(lo, hi, range::logFrom0to1, range::logTo0to1, range::logSnap);
}

Range offRange(float a, float b)
{
    // The framework sees the range as 0 to the larger frequency, so OFF's plain 0 lies inside it.
    // The lambdas capture a and b because the start and end the framework passes are not the log
    // endpoints, and b may be below a.
    return Range(0.0f, std::max(a, b),
        [a, b](float, float, float v) { return range::offFrom0to1(a, b, v); },
        [a, b](float, float, float x) { return range::offTo0to1(a, b, x); },
        [a, b](float, float, float x) { return range::offSnap(a, b, x); });
}

juce::String dbText(float x, int)
{
    // The plus sign appears only above 0.05. For example, 0.3 writes "+0.3 dB", 0 writes "0.0 dB"
    // and -0.04 also writes "0.0 dB" through decimalText.
    return (x > 0.05f ? "+" : "") + decimalText(double(x), 1) + " dB";
}

juce::String qText(float x, int) { return juce::String(double(x), 2); }

juce::String hzText(float x, int)
{
    // 1500 Hz writes "1.50 kHz" with two decimals and 12000 Hz writes "12.0 kHz" with one. Below
    // 1000 the value is rounded to whole hertz.
    if (x >= 1000.0f)
        return juce::String(double(x) / 1000.0, x < 10000.0f ? 2 : 1) + " kHz";
    return juce::String(juce::roundToInt(x)) + " Hz";
}

juce::String msText(float x, int)
{
    // From one second up the value is written in seconds, for example 1500 ms writes "1.50 s".
    if (x >= 1000.0f)
        return juce::String(double(x) / 1000.0, 2) + " s";
    return juce::String(juce::roundToInt(x)) + " ms";
}

juce::String sPctText(float x, int)
{
    // The plus appears only above 0.5, where the rounded value is at least 1, so "+0 %" is never
    // written.
    return (x > 0.5f ? "+" : "") + juce::String(juce::roundToInt(x)) + " %";
}

juce::String pctText(float x, int) { return juce::String(juce::roundToInt(x)) + " %"; }

// A plain 0 or below is the OFF position of an off-range.
juce::String offHzText(float x, int n) { return x <= 0.0f ? juce::String("OFF") : hzText(x, n); }

juce::String ratioText(float x, int)
{
    // From 99.5 up the top text is written. Below 10 one decimal is used, for example 4.5 writes
    // "4.5:1". From 10 up the value is rounded, so 12.4 writes "12:1".
    if (x >= 99.5f) return juce::String(juce::CharPointer_UTF8("\xe2\x88\x9e:1"));
    if (x < 10.0f) return juce::String(double(x), 1) + ":1";
    return juce::String(juce::roundToInt(x)) + ":1";
}

namespace {

juce::String juceText(std::string_view text)
{
    return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
}

Range rangeOf(const vaz::param::Facts& facts)
{
    switch (facts.mapping)
    {
        case Mapping::linear:
            return Range(facts.lo, facts.hi);
        case Mapping::logarithmic:
            return logRange(facts.lo, facts.hi);
        case Mapping::offThenLog:
            return offRange(facts.lo, facts.hi);
        case Mapping::toggle:
        case Mapping::choice:
            break;
    }
    // Switches and choices get a range with a step of 1 between lo and hi, so their values are
    // whole numbers.
    return Range(facts.lo, facts.hi, 1.0f);
}

// The value-to-text function of a continuous parameter's notation.
TextFn textFunction(Text text)
{
    // Switches and choices have no writer and give nullptr. valueText handles them before it calls
    // one.
    switch (text)
    {
        case Text::db: return dbText;
        case Text::q: return qText;
        case Text::hz: return hzText;
        case Text::offHz: return offHzText;
        case Text::ms: return msText;
        case Text::signedPercent: return sPctText;
        case Text::percent: return pctText;
        case Text::ratio: return ratioText;
        case Text::onOff:
        case Text::choice:
            break;
    }
    return nullptr;
}

// The parameter holds a plain value as it comes back from its normalised form,
// which a logarithmic range can move by a unit in the last place: at a threshold
// of the notation (1000 Hz writes "1.00 kHz", 999.99994 Hz "1000 Hz") that is
// enough to change the text. Returns the value nearest x that comes back
// writing x's own text.
float holdingItsText(const vaz::param::Facts& facts, const Range& range, float x)
{
    const auto write = textFunction(facts.text);
    if (write == nullptr)
        return x;
    // The text x writes, which the search below must reproduce.
    const auto text = write(x, 0);
    const auto held = [&range](float v) { return range.convertFrom0to1(range.convertTo0to1(v)); };
    float up = x, down = x;
    // Searches outward one float at a time in both directions, up to 64 steps each, checking
    // upward first. It looks for a value whose round trip still writes the target text, otherwise
    // x is kept. For example, 1000 writes "1.00 kHz"; if it comes back as 999.99994 ("1000 Hz"),
    // the next floats are tried until one comes back as "1.00 kHz".
    for (int step = 0; step < 64; ++step)
    {
        if (write(held(up), 0) == text)
            return up;
        if (write(held(down), 0) == text)
            return down;
        up = std::nextafter(up, range.end);
        down = std::nextafter(down, range.start);
    }
    return x;
}

} // namespace

juce::String valueText(const vaz::param::Facts& parameter, float plain)
{
    switch (parameter.text)
    {
        case Text::onOff:
            return plain >= 0.5f ? "On" : "Off";
        case Text::choice:
        {
            // The index is clamped to 0..hi, the last choice, and the cast truncates, so 1.7 names
            // choice 1.
            const int index = juce::jlimit(0, static_cast<int>(parameter.hi), static_cast<int>(plain));
            return juceText(parameter.choices[index]);
        }
        case Text::db:
        case Text::q:
        case Text::hz:
        case Text::offHz:
        case Text::ms:
        case Text::signedPercent:
        case Text::percent:
        case Text::ratio:
            break;
    }
    // Only continuous notations reach here, and for those textFunction returns a function.
    return textFunction(parameter.text)(plain, 0);
}

float plainForHost(const vaz::param::Facts& parameter, const juce::String& text)
{
    const auto range = rangeOf(parameter);
    // Unreadable text counts as 0, as the framework's parsing would. After the limit, a range
    // starting above 0 gives its start.
    const double plain = plainFromText(parameter, text.toStdString()).value_or(0.0);
    const double limited = juce::jlimit(static_cast<double>(range.start), static_cast<double>(range.end), plain);
    return holdingItsText(parameter, range, static_cast<float>(limited));
}

namespace {

// The framework's parameter for a row: its ID (version hint 1), name, range,
// default and both text conversions.
std::unique_ptr<juce::RangedAudioParameter> parameterOf(const vaz::param::Facts& facts)
{
    // Every row gets version hint 1.
    const juce::ParameterID id { juceText(facts.id), 1 };
    const auto name = juceText(facts.name);
    // The lambdas copy the row's facts, so each parameter carries its own conversions.
    const auto write = [facts](float plain) { return valueText(facts, plain); };
    const auto read = [facts](const juce::String& text) { return plainForHost(facts, text); };
    switch (facts.mapping)
    {
        case Mapping::toggle:
            return std::make_unique<juce::AudioParameterBool>(
                id, name, facts.defaultValue > 0.5f,
                juce::AudioParameterBoolAttributes()
                    .withStringFromValueFunction([write](bool on, int) { return write(on ? 1.0f : 0.0f); })
                    .withValueFromStringFunction([read](const juce::String& text) { return read(text) >= 0.5f; }));
        case Mapping::choice:
        {
            juce::StringArray names;
            // Names run from choices[0] through choices[hi], so hi is the last index.
            for (int i = 0; i <= static_cast<int>(facts.hi); ++i)
                names.add(juceText(facts.choices[i]));
            return std::make_unique<juce::AudioParameterChoice>(
                id, name, names, static_cast<int>(facts.defaultValue),
                juce::AudioParameterChoiceAttributes()
                    .withStringFromValueFunction([write](int index, int) { return write(static_cast<float>(index)); })
                    .withValueFromStringFunction(
                        [read](const juce::String& text) { return juce::roundToInt(read(text)); }));
        }
        case Mapping::linear:
        case Mapping::logarithmic:
        case Mapping::offThenLog:
            break;
    }
    return std::make_unique<juce::AudioParameterFloat>(
        id, name, rangeOf(facts), facts.defaultValue,
        juce::AudioParameterFloatAttributes()
            .withStringFromValueFunction([write](float plain, int) { return write(plain); })
            .withValueFromStringFunction(read));
}

} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // Parameter order follows row order in the table.
    for (const auto& facts : vaz::param::kFacts)
        layout.add(parameterOf(facts));
    return layout;
}

} // namespace vovuza
