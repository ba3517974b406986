#pragma once

#include "StateText.h"

#include <string>
#include <string_view>
#include <vector>

// Where presets live, shared by the plug-in and vovuza-render (plain C++): the
// factory presets built into both, the user's preset folder, and how a preset
// is named on a command line.

namespace vovuza {

// The extension of a preset file.
inline constexpr const char* kPresetExtension = ".opreset";

// The user's preset folder, inside their documents folder.
inline constexpr const char* kUserPresetFolder = "Vezuzuzo/Vovuza/Presets";

// The root attributes of a factory preset that hold its descriptions.
inline constexpr std::string_view kDescriptionEnAttribute = "descriptionEn";
inline constexpr std::string_view kDescriptionEsAttribute = "descriptionEs";

// A factory preset: a preset file as the plug-in saves one, whose root also
// carries the preset's one-line description in English and Spanish.
struct FactoryPresetFile
{
    std::string name;                  // "Vocal – Lead": source, then kind
    std::string descriptionEn, descriptionEs;
    std::string_view text;             // the embedded file
    TextElement root;                  // the file as readPresetText reads it
};

// Every embedded preset, in menu order (a file that does not read as a preset,
// which the tests rule out, is left out).
std::vector<FactoryPresetFile> factoryPresetFiles();

// The user's documents folder as the framework finds it on Linux (the existing
// folder XDG_DOCUMENTS_DIR names in ~/.config/user-dirs.dirs, else ~/Documents),
// then kUserPresetFolder. Not created here.
std::string userPresetFolder();

// A preset's name as a command line may spell it: letters and digits only, in
// lower case, so that case, spaces, dashes and punctuation do not count
// ("pads-strings-backdrop" names "Pads & Strings – Backdrop").
std::string presetNameKey(std::string_view name);

} // namespace vovuza
