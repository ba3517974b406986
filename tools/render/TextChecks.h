#pragma once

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

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or code
// points beyond U+10FFFF) without control characters other than tab.
inline bool isCleanUtf8(std::string_view text)
{
    size_t i = 0;
    while (i < text.size())
    {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80)
        {
            if ((c < 0x20 && c != '\t') || c == 0x7f)
                return false;
            ++i;
            continue;
        }
        int extra = 0;
        unsigned code = 0, lowest = 0;
        if ((c & 0xe0) == 0xc0) { extra = 1; code = c & 0x1fu; lowest = 0x80; }
        else if ((c & 0xf0) == 0xe0) { extra = 2; code = c & 0x0fu; lowest = 0x800; }
        else if ((c & 0xf8) == 0xf0) { extra = 3; code = c & 0x07u; lowest = 0x10000; }
        else return false;
        if (text.size() - i <= static_cast<size_t>(extra))
            return false;
        for (int k = 1; k <= extra; ++k)
        {
            const auto next = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
            if ((next & 0xc0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3fu);
        }
        if (code < lowest || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;
        i += static_cast<size_t>(extra) + 1;
    }
    return true;
}

} // namespace render
