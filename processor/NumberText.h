#pragma once

#include <optional>
#include <string_view>

// Numbers written as text outside this process: saved states, preset files, the
// settings file and the renderer's command line. One reading for all of them,
// independent of the locale, that never hands untrusted text to a conversion
// which could overflow.

namespace vovuza {

// The number a whole text spells in decimal notation, with an optional sign,
// fraction and exponent, surrounded by optional spaces: "12", " -0.5 ", "+3",
// ".25", "1e-3", "2.5E+2". The spellings of infinity and NaN ("inf", "-Infinity",
// "nan") give those values; a number too large for a double gives an infinity of
// its sign, one too small a zero. Anything else gives nothing: hexadecimal, a
// decimal comma, trailing characters, an empty text.
std::optional<double> parseNumber(std::string_view text);

// The number a text starts with (after optional spaces), read as parseNumber
// reads it, whatever follows: "42.5 dB" gives 42.5, "1,5" gives 1, "0x10" gives
// 0. Nothing when the text does not start with a number. Saved files are read
// this way, as they always were.
std::optional<double> parseLeadingNumber(std::string_view text);

// Whether two texts are the same with ASCII letters' case ignored.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

// The text without the spaces (blanks, tabs, line ends) around it.
std::string_view trimSpaces(std::string_view text);

} // namespace vovuza
