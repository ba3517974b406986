#pragma once

#include "StateText.h"

#include <string_view>

// Small checks on text that comes from outside the program (command lines, CSV
// files) before it reaches anything that expects well-formed text.

namespace render {

inline bool isSpace(char c) { return c == ' ' || c == '\t'; }

inline std::string_view trimmed(std::string_view text)
{
    while (! text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (! text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// Parameter IDs are lower-case words joined by underscores; letters, digits and
// underscores are all an ID can hold.
inline bool isIdText(std::string_view text)
{
    if (text.empty())
        return false;
    for (const char c : text)
        if (! ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    return true;
}

// Whether the bytes are well-formed UTF-8 (isValidUtf8, the check saved states
// and presets pass) without control characters other than tab.
inline bool isCleanUtf8(std::string_view text)
{
    for (const char c : text)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f)
            return false;
    return vovuza::isValidUtf8(text);
}

} // namespace render
