#pragma once

// The LV2 bundle's description (Turtle), written at build time from the port
// layout (Lv2Ports.h, itself the parameter table's) and the presets. Plain C++.

#include "Lv2Ports.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace vovuza::lv2 {

// One LV2 preset: the plain value of each row it sets (rows without a value,
// and Bypass, are not part of it).
struct PresetDescription
{
    std::string name;    // the last part of its URI: letters, digits and '-'
    std::string label, comment;
    std::array<std::optional<float>, vaz::param::kCount> values {};
};

struct BundleFile
{
    std::string name, text;
};

// manifest.ttl, dsp.ttl (the plug-in and its ports), ui.ttl (the editor) and
// presets.ttl, with the plug-in's version.
std::vector<BundleFile> describeBundle(const std::vector<PresetDescription>& presets, int minorVersion,
                                       int microVersion);

// A plain value as Turtle writes it: a decimal with a point, exact for the float.
std::string turtleNumber(float value);

// The URI of a unit for a row's notation; empty for a notation without one.
std::string unitUri(vaz::param::Text text);

} // namespace vovuza::lv2
