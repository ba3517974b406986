#pragma once

#include "Json.h"
#include "Render.h"

#include <ostream>

// What a render prints: the plug-in and its latency, the settings that differ from
// the defaults, and sample peak, true peak and loudness of input and output.

namespace render {

void printReport(const RenderReport& report, std::ostream& out);
// One JSON object of one shape for every file: "status" ("ok" or "failed"),
// "exit_code" and "error", then the report's figures, null where a failed render
// has none (the paths of input and output are always there).
void writeReportJson(JsonWriter& w, const RenderReport& report, const Problem& failure = {});
void printReportJson(const RenderReport& report, std::ostream& out, const Problem& failure = {});

// "-6.02 dBFS" style figures ("-inf" for silence).
std::string levelText(double value, const char* unit, int decimals = 2);

// A path as the report names it ("-" is the standard stream).
std::string displayName(const std::string& path);

} // namespace render
