#pragma once

#include <string>
#include <string_view>
#include <vector>

// The rows of an automation file, read without the plug-in: one change a line,
// "seconds,parameter_id,value", the value written as for --set. Blank lines and
// lines starting with # are skipped, as is a first line "seconds,parameter_id,value";
// fields may be double-quoted ("" stands for a quote inside one). The values are
// checked later by the parameters themselves.

namespace render {

struct AutomationRow
{
    int line = 0;           // 1-based line in the file
    double seconds = 0.0;   // finite, >= 0
    std::string id, value;
};

struct AutomationRows
{
    std::vector<AutomationRow> rows;   // in file order
    int errorLine = 0;                 // the line at fault; 0 when the text was read
    std::string error;                 // why that line cannot be read
};

AutomationRows readAutomationCsv(std::string_view text);

} // namespace render
