/*
 * Reads an automation file from disk and turns its rows into parameter changes at sample
 * positions. loadAutomation checks the path with stat, refuses folders and files over the size
 * limit, reads the whole text and hands it to readAutomationCsv. resolveAutomation then looks up
 * each row's ID among the plug-in's parameters, converts its value text with readValue and places
 * it at the row's time times the sample rate. Call loadAutomation first: it fills the script that
 * resolveAutomation and automates read.
 */
#include "Automation.h"

#include "ValueText.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <climits>
#include <cmath>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace render {
namespace {

// An automation file is text written by hand or by a script; one larger than
// this is something else.
constexpr std::streamoff kMaxFileBytes = 64 << 20;

std::string where(const AutomationScript& script, int line)
{
    return script.path + " line " + std::to_string(line) + ": ";
}

} // namespace

Problem loadAutomation(const std::string& path, AutomationScript& script)
{
    // Stat comes first so that a missing file reports the system's reason and a folder gets its
    // own message, not a bare read failure.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return fileProblem("cannot read the automation file " + path + ": " + std::strerror(errno));
    if (S_ISDIR(info.st_mode))
        return fileProblem("cannot read the automation file " + path + ": it is a folder");
    std::ifstream in(path, std::ios::binary);
    if (! in)
        return fileProblem("cannot read the automation file " + path);
    // The size is measured by seeking to the end, so a file over 64 MiB (64 << 20 bytes) is
    // refused before any of it is copied into memory.
    in.seekg(0, std::ios::end);
    const auto size = in.tellg();
    if (size > kMaxFileBytes)
        return fileProblem("cannot read the automation file " + path + ": larger than an automation file can be");
    in.seekg(0);
    std::ostringstream text;
    text << in.rdbuf();
    // Only bad() is tested: reaching the end of the file while copying is expected and is not a
    // failure.
    if (in.bad())
        return fileProblem("cannot read the automation file " + path);

    // The path is set before parsing so that where() can name the file; rows are assigned only
    // when the whole text parsed.
    script.path = path;
    const auto read = readAutomationCsv(text.str());
    if (read.errorLine > 0)
        return usageProblem(where(script, read.errorLine) + read.error);
    script.rows = read.rows;
    return {};
}

Problem resolveAutomation(const AutomationScript& script, const Parameters& parameters, double sampleRate,
                          std::vector<AutomationEvent>& events)
{
    // The first unknown ID or unreadable value returns at once.
    events.clear();
    for (const auto& row : script.rows)
    {
        const auto* p = findParameter(parameters, juce::String(row.id));
        if (p == nullptr)
            return usageProblem(where(script, row.line) + "unknown parameter ID \"" + row.id
                                + "\" (--list-params lists them)");
        AutomationEvent event;
        event.parameter = p->parameter;
        if (auto problem = readValue(*p->parameter, row.id, row.value, event.value))
            return usageProblem(where(script, row.line) + problem.message);
        // Rounds to the nearest sample, e.g. 1.25 s at 48000 Hz gives 60000. Times are finite and
        // at least 0, and values of 9.0e18 or more become INT64_MAX instead of being cast out of
        // int64_t's range.
        const double at = std::round(row.seconds * sampleRate);
        event.sample = at < 9.0e18 ? static_cast<int64_t>(at) : INT64_MAX;   // far past any end
        events.push_back(event);
    }
    // A stable sort keeps rows that land on the same sample in file order, so the later row is
    // given to the plug-in after the earlier one.
    std::stable_sort(events.begin(), events.end(),
                     [](const AutomationEvent& a, const AutomationEvent& b) { return a.sample < b.sample; });
    return {};
}

bool automates(const AutomationScript& script, const std::string& id)
{
    // Exact, case-sensitive match against any row's ID.
    return std::any_of(script.rows.begin(), script.rows.end(), [&id](const AutomationRow& r) { return r.id == id; });
}

} // namespace render
