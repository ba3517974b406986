#pragma once

#include "SampleGrid.h"

#include <optional>
#include <string>

// What the command line asks of each render (dither, loudness target,
// automation, analysis, strictness) and of a batch (output folder, naming,
// parallel jobs); CommandLineOptions reads them.

namespace render {

struct JobOptions
{
    // For each file.
    Dither dither = Dither::tpdf;
    bool strict = false;
    bool analyze = false;
    std::string automationPath;
    std::string keyPath;          // --key: the file the KEY switches listen to
    std::optional<double> targetLufs;
    double targetTp = -1.0;
    bool targetTpGiven = false;

    // For a batch.
    std::string outDir;
    int container = 0;            // --type; 0: each input's own
    std::string suffix;
    bool suffixGiven = false, overwrite = false, recursive = false;
    int jobs = 0;                 // 0: one per core
    bool worker = false;          // a worker process of a batch (internal)
    int progressFd = -1;          // where a worker reports its progress (internal)

    // The batch option given, for messages when there is no batch.
    std::string firstBatchOption;
};

} // namespace render
