#pragma once

#include "JobOptions.h"
#include "Render.h"

#include <string>
#include <vector>

// Every command-line option of vovuza-render, in one table: what it reads, which
// group it belongs to, and the lines --help shows for it. The manual page is made
// from --help (help2man), so the options, their help and the page cannot drift
// apart.

namespace render {

struct Options
{
    std::vector<std::string> files;
    StripSetup setup;
    int encoding = 0;
    bool json = false, quiet = false, listParams = false, listPresets = false, help = false, version = false;
    std::string demoFolder;
    bool bundleGiven = false;
    JobOptions job;
    std::vector<std::string> workerArgs;   // the options that apply to each file of a batch
};

// Reads the command line. "--" ends the options: what follows is a file, even
// when it starts with a dash.
Problem parseOptions(int argc, char* argv[], Options& options);

// A path typed on the command line, from the current folder.
juce::File fromCommandLine(const std::string& path);

// What --help prints.
std::string helpText();

} // namespace render
