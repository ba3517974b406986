#pragma once

#include "JobOptions.h"
#include "Problem.h"

#include <string>
#include <vector>

// Which files a batch renders and where each one goes. Inputs are files or
// folders (a folder stands for its WAV, AIFF and FLAC files, in name order,
// hidden ones left out; with --recursive its sub-folders too, kept as
// sub-folders of the output folder). Each output is named after its input:
// the same name, the suffix before the extension, and the extension of the
// --type asked for or the input's own.
//
// Everything that would make the batch harm a file is refused before any file
// is rendered, with one line listing the files concerned: an output that is an
// input, two inputs with the same output, and, without --overwrite, outputs
// that exist already.

namespace render {

struct BatchItem
{
    std::string input;
    std::string output;      // empty when only analysing
    double seconds = 0.0;    // the input's duration as its header gives it (0 when unreadable)
};

struct BatchPlan
{
    std::vector<BatchItem> items;
    std::vector<std::string> folders;   // output folders to create before rendering
};

Problem planBatch(const std::vector<std::string>& inputs, const JobOptions& options, BatchPlan& plan);

// Creates the output folders of the plan.
Problem createOutputFolders(const BatchPlan& plan);

// Whether a file name has the extension of a WAV, AIFF or FLAC file.
bool hasAudioExtension(const std::string& name);

} // namespace render
