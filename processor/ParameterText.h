#pragma once

#include "vaz/ParameterTable.h"

#include <optional>
#include <string_view>

// Reading a parameter's value typed as text: by a host (VST3 asks the plug-in to
// parse a text the user typed into its own control), in the editor's text boxes
// and on the renderer's command line. Plain C++, independent of the locale.

namespace vovuza {

// The plain value a text stands for, in the parameter's own notation: every text
// the parameter writes reads back as a value that writes the same text. The unit
// is optional and may follow the number with or without a space, in any case;
// where a notation has two units, the larger one scales ("8.00 kHz", "8kHz",
// "8000" and "8 kHz" are 8000 Hz; "4.00 s" is 4000 ms). Switches read "On" and
// "Off" (also "yes"/"no", "true"/"false"), choices their names, and both a plain
// number (1, 0; a choice's index); "OFF" is a filter's 0, "∞:1" the top of the
// ratio. Nothing for a text that is none of these, and for NaN and infinities.
// Numbers outside the range are returned as they are: what to do with them is
// the caller's business.
std::optional<double> plainFromText(const vaz::param::Facts& parameter, std::string_view text);

} // namespace vovuza
