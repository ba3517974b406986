#pragma once

#include "Render.h"

#include <ostream>

// What a render prints: the plug-in and its latency, the settings that differ from
// the defaults, and sample peak, true peak and loudness of input and output.

namespace render {

void printReport(const RenderReport& report, std::ostream& out);
void printReportJson(const RenderReport& report, std::ostream& out);

// "-6.02 dBFS" style figures ("-inf" for silence).
std::string levelText(double value, const char* unit, int decimals = 2);

// A path as the report names it ("-" is the standard stream).
std::string displayName(const std::string& path);

} // namespace render
