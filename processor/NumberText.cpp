#include "NumberText.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace vovuza {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// For a syntactically valid decimal number out of the double range: whether it
// is too large (true) or too small (false). The decimal position of its first
// significant digit, plus its exponent, tells; both are counted with saturation,
// so no length of text overflows them.
bool overflows(std::string_view digits)
{
    constexpr std::int64_t kCap = std::int64_t(1) << 40;
    std::int64_t position = 0;   // of the first significant digit, relative to the point
    bool seenPoint = false, seenSignificant = false;
    size_t i = 0;
    for (; i < digits.size() && (isDigit(digits[i]) || digits[i] == '.'); ++i)
    {
        const char c = digits[i];
        if (c == '.')
            seenPoint = true;
        else if (! seenSignificant && c != '0')
        {
            seenSignificant = true;
            if (! seenPoint)
                position = 1;
        }
        else if (seenSignificant && ! seenPoint)
            position = std::min(position + 1, kCap);
        else if (! seenSignificant && seenPoint)
            position = std::max(position - 1, -kCap);
    }
    std::int64_t exponent = 0;
    if (i < digits.size() && (digits[i] == 'e' || digits[i] == 'E'))
    {
        ++i;
        const bool negative = i < digits.size() && digits[i] == '-';
        if (i < digits.size() && (digits[i] == '-' || digits[i] == '+'))
            ++i;
        for (; i < digits.size() && isDigit(digits[i]); ++i)
            exponent = std::min(exponent * 10 + (digits[i] - '0'), kCap);
        if (negative)
            exponent = -exponent;
    }
    return seenSignificant && position + exponent > 0;
}

} // namespace

namespace {

// The number at the start of text (spaces first), and how many characters it took.
struct Prefix
{
    double value;
    size_t length;
};

std::optional<Prefix> numberPrefix(std::string_view text)
{
    size_t start = 0;
    while (start < text.size() && isSpace(text[start]))
        ++start;
    bool negative = false;
    if (start < text.size() && (text[start] == '+' || text[start] == '-'))
    {
        negative = text[start] == '-';
        ++start;
    }
    // One sign only, right before the number.
    if (start == text.size() || text[start] == '+' || text[start] == '-' || isSpace(text[start]))
        return std::nullopt;

    double value = 0.0;
    const auto* first = text.data() + start;
    const auto [end, error] = std::from_chars(first, text.data() + text.size(), value, std::chars_format::general);
    const auto length = static_cast<size_t>(end - first);
    if (error == std::errc::result_out_of_range)
        value = overflows(text.substr(start, length)) ? std::numeric_limits<double>::infinity() : 0.0;
    else if (error != std::errc())
        return std::nullopt;
    return Prefix { negative ? -value : value, start + length };
}

} // namespace

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

std::string_view trimSpaces(std::string_view text)
{
    while (! text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (! text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

std::optional<double> parseNumber(std::string_view text)
{
    const auto prefix = numberPrefix(text);
    if (! prefix)
        return std::nullopt;
    for (size_t i = prefix->length; i < text.size(); ++i)
        if (! isSpace(text[i]))
            return std::nullopt;
    return prefix->value;
}

std::optional<double> parseLeadingNumber(std::string_view text)
{
    const auto prefix = numberPrefix(text);
    return prefix ? std::optional<double>(prefix->value) : std::nullopt;
}

} // namespace vovuza
