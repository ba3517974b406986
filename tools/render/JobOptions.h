#pragma once

#include "Problem.h"
#include "SampleGrid.h"

#include <functional>
#include <optional>
#include <string>

// The command-line options for what a render delivers (dither, loudness target,
// automation, analysis, strictness) and for batches (output folder, naming,
// parallel jobs). Each option reads its own value; RenderMain keeps the rest.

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

enum class OptionKind
{
    none,      // not one of these options
    perFile,   // passed on to each worker of a batch
    batch,     // for the batch itself
};

// Reads arg (and its value, through nextValue, when it takes one) into options.
OptionKind readJobOption(const std::string& arg, const std::function<Problem(std::string&)>& nextValue,
                         JobOptions& options, Problem& problem);

// The lines --help shows for these options.
extern const char* const kJobOptionsHelp;

} // namespace render
