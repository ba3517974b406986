#pragma once

#include "AutomationCsv.h"
#include "Parameters.h"
#include "Problem.h"

#include <string>
#include <vector>

// Parameter changes over time (--automate FILE). Each row of the file becomes a
// change at the sample its time falls on, given to the plug-in as a DAW gives it:
// through the VST3 parameter-change queue, with the block split at that sample so
// that the change lands on it, not on the start of a longer block. The plug-in's
// own ramps and smoothing then apply as they do in a session.

namespace render {

struct AutomationScript
{
    std::string path;                  // empty: no automation
    std::vector<AutomationRow> rows;

    bool empty() const { return rows.empty(); }
};

// Reads and checks the file's syntax. A file that cannot be read is a file
// problem; a bad row a usage problem that names the file and its line.
Problem loadAutomation(const std::string& path, AutomationScript& script);

struct AutomationEvent
{
    int64_t sample = 0;
    juce::AudioProcessorParameter* parameter = nullptr;
    float value = 0.0f;   // normalised
};

// The changes for the plug-in's parameters at a sample rate, in time order (rows
// at the same sample keep the file's order). An unknown ID or a value the
// parameter cannot take is a usage problem naming the line.
Problem resolveAutomation(const AutomationScript& script, const Parameters& parameters, double sampleRate,
                          std::vector<AutomationEvent>& events);

// Whether the script changes the parameter with this ID.
bool automates(const AutomationScript& script, const std::string& id);

} // namespace render
