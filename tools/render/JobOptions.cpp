/*
 * Reads one command-line option at a time into JobOptions and sorts it into options for each file
 * and options that only make sense for a batch. readJobOption asks nextValue for an argument only
 * when the option takes one. It leaves any error in problem but still returns the option's kind,
 * so the caller must check both. Numbers pass through readNumber, which checks a closed range.
 * checkJobs later uses firstBatchOption to refuse batch options given without a batch.
 */
#include "JobOptions.h"

#include "AudioFile.h"
#include "NumberText.h"

#include <cmath>

namespace render {
namespace {

// Upper bound for --jobs and -j; the lower bound is 1.
constexpr int kMostJobs = 256;

// Stores the number in into only when it lies within lowest..highest inclusive; a NaN fails both
// comparisons and is refused too. The bounds print as whole numbers, so --target-lufs -80 is
// refused as taking a number from -70 to 0.
Problem readNumber(const std::string& option, const std::string& text, double lowest, double highest, double& into)
{
    const auto number = vovuza::parseNumber(text);
    if (! number || ! (*number >= lowest && *number <= highest))
        return usageProblem(option + " takes a number from " + std::to_string(static_cast<int>(lowest)) + " to "
                            + std::to_string(static_cast<int>(highest)) + ", got \"" + text + "\"");
    into = *number;
    return {};
}

} // namespace

// Help for the options read below; --worker-progress is not listed because a batch passes it to
// its workers itself.
const char* const kJobOptionsHelp = R"(  --strict         any warning (truncated input, non-finite samples, clipping,
                   loudness target missed) fails the render: exit 2, no output
  --dither MODE    tpdf (default) or none: TPDF dither on 8- and 16-bit output
  --target-lufs L  set Output so that the output's integrated loudness is L LUFS
  --target-tp TP   the true-peak ceiling with --target-lufs (default -1.0 dBTP)
  --automate FILE  parameter changes over time: CSV rows seconds,parameter_id,value
  --key FILE       the Key input: a file at the input's sample rate, mono or
                   stereo, that the gate and the compressor listen to with
                   --set gate_key=on and --set comp_key=on (silence after its
                   end; cut at the input's end)
  --analyze        report on INPUT... as rendered, without writing any file

Batches: vovuza-render [options] INPUT... --out-dir DIR
  INPUT may be a file or a folder (its WAV, AIFF and FLAC files). Each input is
  rendered into DIR under its own name.
  --out-dir DIR    the folder for the outputs (created when missing)
  --type TYPE      wav, aiff or flac (default: each input's own type)
  --suffix TEXT    inserted before the extension: --suffix=-strip gives kick-strip.wav
  --overwrite      replace files already in DIR (otherwise nothing starts)
  --recursive      include sub-folders of folder inputs (kept as sub-folders in DIR)
  --jobs N         files rendered at once (default: one per core)
)";

// Returns none for an unknown option and leaves options and problem untouched. It returns perFile
// for per-file options through the final return, and batch for the rest.
OptionKind readJobOption(const std::string& arg, const std::function<Problem(std::string&)>& nextValue,
                         JobOptions& options, Problem& problem)
{
    std::string value;
    // Fetches the option's argument into value; false when nextValue reported a problem, which
    // then stays in problem for the caller.
    auto take = [&]() {
        problem = nextValue(value);
        return ! problem;
    };
    // Only the first batch option is recorded, so the later message names the earliest one given.
    auto batch = [&]() {
        if (options.firstBatchOption.empty())
            options.firstBatchOption = arg;
        return OptionKind::batch;
    };

    if (arg == "--strict")
        options.strict = true;
    else if (arg == "--analyze")
        options.analyze = true;
    else if (arg == "--dither")
    {
        if (take())
        {
            if (value == "tpdf")
                options.dither = Dither::tpdf;
            else if (value == "none")
                options.dither = Dither::none;
            else
                problem = usageProblem("--dither takes tpdf or none, got \"" + value + "\"");
        }
    }
    else if (arg == "--automate")
    {
        if (take())
            options.automationPath = value;
    }
    else if (arg == "--key")
    {
        if (take())
        {
            options.keyPath = value;
            // keyPath is stored before this check, so an empty --key leaves keyPath set alongside
            // the problem.
            if (value.empty())
                problem = usageProblem("--key takes a file, got \"\"");
        }
    }
    else if (arg == "--target-lufs")
    {
        double lufs = 0.0;
        // The assignment inside the condition keeps readNumber's problem for the caller;
        // targetLufs is set only when the text parsed within -70..0.
        if (take() && ! (problem = readNumber(arg, value, -70.0, 0.0, lufs)))
            options.targetLufs = lufs;
    }
    else if (arg == "--target-tp")
    {
        // targetTp always holds a value (-1.0 by default), so targetTpGiven is what lets checkJobs
        // refuse --target-tp without --target-lufs.
        if (take() && ! (problem = readNumber(arg, value, -20.0, 0.0, options.targetTp)))
            options.targetTpGiven = true;
    }
    else if (arg == "--out-dir")
    {
        if (take())
            options.outDir = value;
        return batch();
    }
    else if (arg == "--type")
    {
        if (take())
        {
            options.container = containerForName(value);
            // containerForName gives 0 for an unknown name, the same value that otherwise means
            // each input's own type, so it is refused here.
            if (options.container == 0)
                problem = usageProblem("--type takes wav, aiff or flac, got \"" + value + "\"");
        }
        return batch();
    }
    else if (arg == "--suffix")
    {
        if (take())
        {
            options.suffix = value;
            options.suffixGiven = true;
            // A slash would turn the suffix into a path separator inside the output's name.
            if (value.find('/') != std::string::npos)
                problem = usageProblem("--suffix cannot hold a /, got \"" + value + "\"");
        }
        return batch();
    }
    else if (arg == "--overwrite")
    {
        options.overwrite = true;
        return batch();
    }
    else if (arg == "--recursive")
    {
        options.recursive = true;
        return batch();
    }
    else if (arg == "--jobs" || arg == "-j")
    {
        double jobs = 0.0;
        if (take() && ! (problem = readNumber(arg, value, 1.0, kMostJobs, jobs)))
        {
            // Range check first, then wholeness: 2.5 passes readNumber but is refused here.
            if (jobs != std::floor(jobs))
                problem = usageProblem(arg + " takes a whole number, got \"" + value + "\"");
            options.jobs = static_cast<int>(jobs);
        }
        return batch();
    }
    else if (arg == "--worker-progress")
    {
        double fd = 0.0;
        if (take() && ! (problem = readNumber(arg, value, 3.0, 1000.0, fd)))
        {
            // The descriptor must be 3 or above, past standard input, output and error. Setting
            // worker makes checkJobs skip the batch checks and isBatch treat this process as a
            // single render.
            options.worker = true;
            options.progressFd = static_cast<int>(fd);
        }
        // Returns batch without recording firstBatchOption, so a worker's command line never trips
        // the "is for batches" message.
        return OptionKind::batch;
    }
    else
        return OptionKind::none;
    return OptionKind::perFile;
}

} // namespace render
