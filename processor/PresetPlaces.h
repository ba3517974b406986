#pragma once

// Where presets live; shared by the plug-in and vovuza-render (plain C++).

namespace vovuza {

// The extension of a preset file.
inline constexpr const char* kPresetExtension = ".opreset";

// The user's preset folder, inside their documents folder.
inline constexpr const char* kUserPresetFolder = "Vezuzuzo/Vovuza/Presets";

} // namespace vovuza
