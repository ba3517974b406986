#pragma once

#include "StateText.h"
#include "vaz/ParameterTable.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A preset file read into the values it sets, by the rows of the parameter
// table: the one reading of presets that the plug-in's preset menu and
// vovuza-render share (plain C++). Either the file is refused whole, with one
// message, or every parameter a preset sets gets a legal plain value.

namespace vovuza {

// Preset files larger than this are not presets and are not read (a preset is
// about 3 KB).
inline constexpr std::uintmax_t kMaxPresetFileBytes = 1 << 20;

// The root tag of a preset file (and of every saved state), compared ignoring case.
inline constexpr std::string_view kPresetRootTag = "STATE";

// The bytes of a regular file of at most maxBytes, or why there are none:
// "cannot read" problems (missing, unreadable, a folder) and "too large" ones
// are told apart so that messages can say which.
struct FileBytes
{
    std::optional<std::string> bytes;
    std::string problem;    // a phrase to follow a colon
    bool unreadable = false; // the file could not be read at all
};
FileBytes readRegularFile(const std::string& path, std::uintmax_t maxBytes);

// A preset read: its document, or the one-line message that refuses it
// ("cannot read preset PATH: ..." or "malformed preset PATH: ...").
struct PresetDocument
{
    std::optional<TextElement> root;
    std::string problem;
};

// Reads the preset file at path; where names it in the message (the path, or
// a factory preset's name).
PresetDocument readPresetFile(const std::string& path);
PresetDocument readPresetText(std::string_view text, const std::string& where);

// A stored value that does not start with a number (it loads as 0).
struct UnreadValue
{
    std::string id, text;
};

// The values a preset sets: one for every row not kept on a preset load, in
// row order, as plain value and as the normalised value the parameter takes.
struct PresetValue
{
    std::size_t row;
    float plain;
    float normalised;
};

struct PresetSettings
{
    std::vector<PresetValue> values;
    std::vector<UnreadValue> unread;
};

// The settings of a preset document: for each row that a preset sets, the
// first PARAM child whose "id" is the row's ID gives the value (a missing
// "value" reads as 0), read as the plug-in reads a stored value: a number as
// itself, a text as the number it starts with, other text as 0 (and listed in
// unread), NaN as the default; then clamped and snapped to a legal value
// (range::legalPlain). A row without a node takes its default.
PresetSettings presetSettings(const TextElement& root);

// The message for a value that did not read as a number.
std::string unreadValueWarning(const std::string& where, const UnreadValue& value);

} // namespace vovuza
