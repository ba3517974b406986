/*
 * Reads a preset into one value for each parameter-table row it sets. readPresetFile reads the
 * file's bytes under a size bound through readRegularFile, then hands them to readPresetText,
 * which parses the document and checks its root tag. Either step can refuse the file with a single
 * message. presetSettings then walks the table rows, finds each row's PARAM node, and reads its
 * stored text into a legal plain value and its normalised form, listing text that starts with no
 * number.
 */
#include "PresetFile.h"

#include "NumberText.h"
#include "ParameterRange.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace vovuza {
namespace {

// An attribute's value as the plug-in's state tree holds it: text, or nothing
// when the element has no such attribute. Where "base64:name" (with a '.', so
// the framework decodes it) comes first, the tree holds bytes under name, which
// read as no number: that is an empty text here.
std::optional<std::string> storedText(const TextElement& element, std::string_view name)
{
    static constexpr std::string_view kBase64 = "base64:";
    for (const auto& [key, value] : element.attributes)
    {
        if (key == name)
            return value;
        // A "base64:" key counts only when its whole remainder is name and its value holds a '.';
        // the first matching attribute in order decides, so a plain name after it is never seen.
        if (key.size() == kBase64.size() + name.size() && key.compare(0, kBase64.size(), kBase64) == 0
            && key.compare(kBase64.size(), std::string::npos, name) == 0 && value.find('.') != std::string::npos)
            return std::string();
    }
    return std::nullopt;
}

} // namespace

FileBytes readRegularFile(const std::string& path, std::uintmax_t maxBytes)
{
    std::error_code error;
    const std::filesystem::path file(path);
    const auto status = std::filesystem::status(file, error);
    // A status error or a missing path both count as unreadable, giving the "cannot read preset"
    // wording.
    if (error || ! std::filesystem::exists(status))
        return { std::nullopt, "no such file", true };
    if (std::filesystem::is_directory(status))
        return { std::nullopt, "it is a folder", true };
    if (! std::filesystem::is_regular_file(status))
        return { std::nullopt, "it is not a regular file", true };
    const auto size = std::filesystem::file_size(file, error);
    if (error)
        return { std::nullopt, error.message(), true };
    // Too large is not flagged unreadable, so readPresetFile words it as a malformed preset.
    if (size > maxBytes)
        return { std::nullopt, "larger than a preset can be" };

    std::ifstream in(file, std::ios::binary);
    if (! in)
        return { std::nullopt, std::strerror(errno), true };

    // Bounded even if the file grew since it was measured.
    std::string bytes(static_cast<size_t>(maxBytes) + 1, '\0');
    // One byte more than allowed is requested: with maxBytes 1048576, a gcount of 1048577 proves
    // the file outgrew the bound after file_size measured it.
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    if (bytes.size() > maxBytes)
        return { std::nullopt, "larger than a preset can be" };
    return { std::move(bytes), {} };
}

PresetDocument readPresetFile(const std::string& path)
{
    auto file = readRegularFile(path, kMaxPresetFileBytes);
    if (! file.bytes)
        return { std::nullopt, (file.unreadable ? "cannot read preset " : "malformed preset ") + path + ": "
                                   + file.problem };
    return readPresetText(*file.bytes, path);
}

PresetDocument readPresetText(std::string_view text, const std::string& where)
{
    auto document = readDocument(text);
    if (! document.root)
        return { std::nullopt, "malformed preset " + where + ": " + document.problem };
    // "state" or "State" pass as well, since the tag is compared ignoring case.
    if (! equalsIgnoringCase(document.root->tag, kPresetRootTag))
        return { std::nullopt, "malformed preset " + where + ": the root element is <" + document.root->tag
                                   + ">, not <" + std::string(kPresetRootTag) + ">" };
    return { std::move(document.root), {} };
}

PresetSettings presetSettings(const TextElement& root)
{
    using vaz::param::kFacts;
    PresetSettings settings;
    for (std::size_t row = 0; row < vaz::param::kCount; ++row)
    {
        const auto& facts = kFacts[row];
        // Rows kept on a preset load get no entry at all, so values holds fewer entries than the
        // table has rows.
        if (facts.keptOnPresetLoad)
            continue;

        const TextElement* node = nullptr;
        for (const auto& child : root.children)
            if (child.tag == "PARAM" && storedText(child, "id") == std::optional<std::string>(facts.id))
            {
                node = &child;
                break;
            }

        if (node == nullptr)
        {
            // The default goes through to0to1 and back, so the plain value is the one the
            // parameter reports after taking that normalised value.
            const float normalised = range::to0to1(facts, facts.defaultValue);
            settings.values.push_back({ row, range::from0to1(facts, normalised), normalised });
            continue;
        }

        const auto text = storedText(*node, "value");
        // A missing "value" reads as 0 without a warning; only present text with no leading number
        // is listed in unread, and it still loads as 0 through value_or.
        const auto number = text ? parseLeadingNumber(*text) : std::optional<double>(0.0);
        if (! number)
            settings.unread.push_back({ std::string(facts.id), *text });
        // NaN, infinities and out-of-range numbers all become legal here, so every row reaching
        // this line yields a value.
        const float plain = range::legalPlain(facts, number.value_or(0.0));
        settings.values.push_back({ row, plain, range::to0to1(facts, plain) });
    }
    return settings;
}

std::string unreadValueWarning(const std::string& where, const UnreadValue& value)
{
    return "preset " + where + ": " + value.id + " has the value \"" + value.text
           + "\", which is not a number; it loads as 0, as in the plug-in";
}

} // namespace vovuza
