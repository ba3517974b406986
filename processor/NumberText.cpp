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
    return position + exponent > 0;
}

} // namespace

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
    text = trimSpaces(text);
    bool negative = false;
    if (! text.empty() && (text.front() == '+' || text.front() == '-'))
    {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // One sign only, and a number right after it.
    if (text.empty() || text.front() == '+' || text.front() == '-' || isSpace(text.front()))
        return std::nullopt;

    double value = 0.0;
    const auto* first = text.data();
    const auto* last = first + text.size();
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
    if (end != last)
        return std::nullopt;
    if (error == std::errc::result_out_of_range)
        value = overflows(text) ? std::numeric_limits<double>::infinity() : 0.0;
    else if (error != std::errc())
        return std::nullopt;
    return negative ? -value : value;
}

} // namespace vovuza
