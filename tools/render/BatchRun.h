#pragma once

#include "BatchPlan.h"

#include <string>
#include <vector>

// Running a batch: each file is rendered by a worker process of its own, this
// same program on that one file, with its own instance of the plug-in, so that
// files rendered side by side come out byte for byte as they do one after the
// other, and a file that fails (even one that crashes the plug-in) stops no
// other. Memory grows with the number of jobs, not with the number or length of
// the files.
//
// On a terminal one line shows the batch's progress: files done of the total,
// the files under way, and the time left. At the end a table (or, with --json,
// one JSON document) gives each file's loudness and true peak in and out, its
// warnings and its status; the exit code is the worst of the files'.

namespace render {

struct BatchSettings
{
    std::string program;                  // this program's path
    std::vector<std::string> workerArgs;  // the options each file is rendered with
    int jobs = 1;
    bool analyze = false, json = false, showProgress = false;
};

// Returns the exit code.
int runBatch(const BatchPlan& plan, const BatchSettings& settings);

// One core each, as the machine allows this process.
int availableCores();

} // namespace render
