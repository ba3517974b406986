/*
 * Finds where presets live and how they are named. The user folder is the documents folder from
 * the XDG user-dirs file, or home/Documents when that gives no existing absolute folder. Factory
 * presets come from embedded files parsed as preset text; any that fail to parse are skipped.
 * presetNameKey folds a name into a comparison key.
 */
#include "PresetPlaces.h"

#include "FactoryPresetFiles.h"
#include "NumberText.h"
#include "PresetFile.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <unistd.h>

namespace vovuza {
namespace {

std::string homeFolder()
{
    // HOME wins over the password database; with neither, the home is empty and paths start at
    // "/".
    if (const char* home = std::getenv("HOME"))
        return home;
    if (const auto* entry = getpwuid(getuid()))
        return entry->pw_dir;
    return {};
}

// Space, or tab through carriage return (9 to 13).
bool isBlank(char c) { return c == ' ' || (c >= 9 && c <= 13); }

// The path the framework makes of an absolute path: no trailing separator.
std::string withoutTrailingSlash(std::string path)
{
    // The size check keeps a lone "/" for the root.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string documentsFolder()
{
    const auto home = homeFolder();
    // When the file cannot be opened the loop never runs, and home/Documents is returned.
    std::ifstream config(home + "/.config/user-dirs.dirs");
    for (std::string line; std::getline(config, line);)
    {
        auto text = std::string_view(line);
        while (! text.empty() && isBlank(text.front()))
            text.remove_prefix(1);
        if (text.substr(0, 17) != "XDG_DOCUMENTS_DIR")
            continue;

        std::string value(text);
        // The search resumes after the inserted home, so a home that itself contains "$HOME"
        // cannot loop forever.
        for (auto at = value.find("$HOME"); at != std::string::npos; at = value.find("$HOME", at + home.size()))
            value.replace(at, 5, home);
        const auto equals = value.find('=');
        auto folder = std::string(trimSpaces(equals == std::string::npos ? std::string_view() : std::string_view(value).substr(equals + 1)));
        // One quote is removed at each end, whichever kind it is.
        if (! folder.empty() && (folder.front() == '"' || folder.front() == '\''))
            folder.erase(0, 1);
        if (! folder.empty() && (folder.back() == '"' || folder.back() == '\''))
            folder.pop_back();
        std::error_code error;
        // A relative or nonexistent folder is skipped, and later lines may still supply one.
        if (! folder.empty() && folder.front() == '/' && std::filesystem::is_directory(folder, error))
            return withoutTrailingSlash(folder);
    }
    return home + "/Documents";
}

// Decodes one UTF-8 character of valid text at i.
std::uint32_t nextCharacter(std::string_view text, size_t& i)
{
    const auto lead = static_cast<unsigned char>(text[i++]);
    // For "é", 0xC3 0xA9: extra is 1, the mask 0x3f >> 1 leaves 0x03, then (3 << 6) | 0x29 gives
    // 0xE9.
    const int extra = lead < 0x80 ? 0 : lead < 0xe0 ? 1 : lead < 0xf0 ? 2 : 3;
    std::uint32_t code = extra == 0 ? lead : lead & (0x3fu >> extra);
    for (int k = 0; k < extra && i < text.size(); ++k)
        code = (code << 6) | (static_cast<unsigned char>(text[i++]) & 0x3fu);
    return code;
}

} // namespace

std::vector<FactoryPresetFile> factoryPresetFiles()
{
    std::vector<FactoryPresetFile> presets;
    for (std::size_t i = 0; i < resources::factoryPresetCount(); ++i)
    {
        const auto file = resources::factoryPresetFile(i);
        const std::string_view text(reinterpret_cast<const char*>(file.bytes), file.size);
        // A preset that fails to parse is dropped without a message; missing attributes become
        // empty texts.
        auto document = readPresetText(text, "factory preset");
        if (! document.root)
            continue;
        const auto attribute = [&](std::string_view name) {
            const auto* value = document.root->attribute(name);
            return value != nullptr ? *value : std::string();
        };
        presets.push_back({ attribute("presetName"), attribute(kDescriptionEnAttribute),
                            attribute(kDescriptionEsAttribute), text, std::move(*document.root) });
    }
    return presets;
}

std::string userPresetFolder()
{
    return documentsFolder() + "/" + kUserPresetFolder;
}

std::string presetNameKey(std::string_view name)
{
    std::string key;
    // Letters are lowercased and ASCII punctuation, spaces, general punctuation, the minus sign
    // and the ideographic space are dropped: "Snare 2.5!" and "snare25" give the same key
    // "snare25".
    for (size_t i = 0; i < name.size();)
    {
        auto c = nextCharacter(name, i);
        if (c >= 'A' && c <= 'Z')
            c += 'a' - 'A';
        else if (c >= 0xc0 && c <= 0xde && c != 0xd7)   // Latin-1 capitals
            c += 0x20;

        const bool asciiWord = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        const bool punctuationOrSpace = c < 0xc0 || (c >= 0x2000 && c <= 0x206f) || c == 0x2212 || c == 0x3000;
        if (asciiWord || ! punctuationOrSpace)
            appendUtf8(key, c);
    }
    return key;
}

} // namespace vovuza
