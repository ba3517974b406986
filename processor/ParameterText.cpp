#include "ParameterText.h"

#include "NumberText.h"

#include <cmath>

namespace vovuza {
namespace {

using vaz::param::Facts;
using vaz::param::Text;

constexpr std::string_view kInfinity = "\xe2\x88\x9e";   // U+221E, UTF-8


// Removes a unit (any case) from the end of text, with the spaces before it;
// whether it was there.
bool takeUnit(std::string_view& text, std::string_view unit)
{
    if (text.size() < unit.size() || ! equalsIgnoringCase(text.substr(text.size() - unit.size()), unit))
        return false;
    text = trimSpaces(text.substr(0, text.size() - unit.size()));
    return true;
}

// A finite number, as written.
struct Written
{
    double value;
    std::string_view digits;   // the text of the number, trimmed
};

std::optional<Written> number(std::string_view text)
{
    text = trimSpaces(text);
    const auto value = parseNumber(text);
    if (! value || ! std::isfinite(*value))
        return std::nullopt;
    return Written { *value, text };
}

std::optional<double> value(std::string_view text)
{
    const auto n = number(text);
    return n ? std::optional<double>(n->value) : std::nullopt;
}

// The writers change notation at a threshold (Hz to kHz at 1000, two decimals
// of kHz to one at 10000, ms to s at 1000, one decimal of a ratio to none at 10,
// the plus sign of decibels above 0.05), and a value just under one can round to
// the threshold itself in the notation below it: "1000 Hz" is written for 999.5
// up to 1000 Hz. Such a text reads as the middle of the values that write it, so
// that it is written the same again.
std::optional<double> hertz(std::string_view text)
{
    if (takeUnit(text, "khz"))
    {
        const auto n = number(text);
        if (! n)
            return std::nullopt;
        return n->digits == "10.00" ? 9997.5 : n->value * 1000;
    }
    const bool inHz = takeUnit(text, "hz");
    const auto n = number(text);
    if (! n)
        return std::nullopt;
    return inHz && n->digits == "1000" ? 999.75 : n->value;
}

std::optional<double> milliseconds(std::string_view text)
{
    if (takeUnit(text, "ms"))
    {
        const auto n = number(text);
        if (! n)
            return std::nullopt;
        return n->digits == "1000" ? 999.75 : n->value;
    }
    const bool inSeconds = takeUnit(text, "s");
    const auto n = value(text);
    if (! n)
        return std::nullopt;
    return inSeconds ? *n * 1000 : *n;
}

std::optional<double> decibels(std::string_view text)
{
    takeUnit(text, "db");
    const auto n = number(text);
    if (! n)
        return std::nullopt;
    if (n->digits == "0.1")
        return 0.05;     // unsigned: at most 0.05, which rounds up to 0.1
    if (n->digits == "-0.0")
        return -0.025;   // under zero by less than 0.05
    return n->value;
}

std::optional<double> ratio(std::string_view text, const Facts& parameter)
{
    takeUnit(text, ":1");
    if (text == kInfinity)
        return parameter.hi;
    const auto n = number(text);
    if (! n)
        return std::nullopt;
    return n->digits == "10.0" ? 9.975 : n->value;
}

std::optional<double> onOff(std::string_view text)
{
    for (const auto word : { "on", "yes", "true" })
        if (equalsIgnoringCase(text, word))
            return 1.0;
    for (const auto word : { "off", "no", "false" })
        if (equalsIgnoringCase(text, word))
            return 0.0;
    return value(text);
}

std::optional<double> choice(std::string_view text, const Facts& parameter)
{
    const int count = static_cast<int>(parameter.hi) + 1;
    for (int i = 0; parameter.choices != nullptr && i < count; ++i)
        if (equalsIgnoringCase(text, parameter.choices[i]))
            return i;
    return value(text);
}

std::optional<double> readPlain(const Facts& parameter, std::string_view text)
{
    switch (parameter.text)
    {
        case Text::db:
            return decibels(text);
        case Text::q:
            return value(text);
        case Text::hz:
            return hertz(text);
        case Text::offHz:
            return equalsIgnoringCase(text, "off") ? std::optional<double>(0.0) : hertz(text);
        case Text::ms:
            return milliseconds(text);
        case Text::signedPercent:
        case Text::percent:
            takeUnit(text, "%");
            return value(text);
        case Text::ratio:
            return ratio(text, parameter);
        case Text::onOff:
            return onOff(text);
        case Text::choice:
            return choice(text, parameter);
    }
    return std::nullopt;
}

} // namespace

std::optional<double> plainFromText(const Facts& parameter, std::string_view text)
{
    // A number read in a larger unit can pass the largest double ("1e307 kHz"):
    // refused, as a number too large to read is.
    const auto plain = readPlain(parameter, trimSpaces(text));
    return plain && std::isfinite(*plain) ? plain : std::nullopt;
}

} // namespace vovuza
