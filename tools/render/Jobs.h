#pragma once

#include "JobOptions.h"
#include "Render.h"

#include <string>
#include <vector>

// Rendering and analysing from the command line: one file (INPUT OUTPUT, or
// --analyze INPUT), or a batch (INPUT... --out-dir DIR, or --analyze with
// several inputs or a folder).

namespace render {

struct CommandLine
{
    std::string program;                  // argv[0] as this process was started
    std::vector<std::string> files;
    StripSetup setup;
    int encoding = 0;
    bool json = false, quiet = false;
    JobOptions job;
    std::vector<std::string> workerArgs;  // the options a batch passes on to each file
};

// A usage problem when the files and options do not fit together.
Problem checkJobs(const CommandLine& command);

// Renders or analyses what the command line names; returns the exit code.
int runJobs(const CommandLine& command);

} // namespace render
