/*
 * Turns a checked CommandLine into one render or analysis in this process, or into a batch of
 * files run by worker processes. runJobs loads the automation script once and uses isBatch to
 * choose between runOne and runMany. runOne renders through renderFile with a terminal progress
 * bar; in a worker it also reports progress and levels to its batch over a descriptor. runMany
 * validates everything the files share, then plans the batch and hands it to runBatch. Failures
 * before any work are printed by refuseOne or refuseBatch in the same JSON shape as success, so
 * --json output stays parseable.
 */
#include "Jobs.h"

#include "BatchPlan.h"
#include "BatchRun.h"
#include "Json.h"
#include "PendingFile.h"
#include "ProgressBar.h"
#include "Report.h"
#include "ValueText.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <iostream>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace render {
namespace {

// A path that stat cannot read counts as not a folder.
bool isFolder(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A worker is always a single render, even though its options came from a batch. Without
// --out-dir, only --analyze makes a batch: several inputs, or one input that is a folder.
// --analyze kick.wav stays a single analysis.
bool isBatch(const CommandLine& command)
{
    if (command.job.worker)
        return false;
    if (! command.job.outDir.empty())
        return true;
    return command.job.analyze && (command.files.size() != 1 || isFolder(command.files[0]));
}

// readlink does not add a terminating NUL, so the string is built from the returned length. When
// the link cannot be read, argv[0] is used instead.
std::string thisProgram(const std::string& fallback)
{
    char path[PATH_MAX];
    const auto n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<size_t>(n)) : fallback;
}

RenderRequest requestFor(const CommandLine& command, const AutomationScript& script, const std::string& input,
                         const std::string& output)
{
    RenderRequest request;
    request.input = input;
    request.output = output;
    request.encoding = command.encoding;
    request.setup = command.setup;
    request.automation = script;
    request.key = command.job.keyPath;
    request.dither = command.job.dither;
    request.strict = command.job.strict;
    if (command.job.targetLufs)
        request.loudness = LoudnessGoal { *command.job.targetLufs, command.job.targetTp };
    return request;
}

// What a worker tells its batch, one line at a time on its progress descriptor.
class WorkerChannel
{
public:
    // A negative descriptor, the default outside workers, makes every message a no-op.
    explicit WorkerChannel(int descriptor) : fd(descriptor) {}

    void progress(double fraction)
    {
        // A line is sent only when the whole percent changes: 0.123 and 0.129 both give 12, so the
        // second call sends nothing.
        const int percent = static_cast<int>(fraction * 100.0);
        if (fd < 0 || percent == shown)
            return;
        shown = percent;
        ::dprintf(fd, "progress %.2f\n", fraction);
    }

    // One line: input loudness, input true peak, output loudness, output true peak, in that order.
    void levels(const RenderReport& report)
    {
        if (fd < 0)
            return;
        const std::string line = "levels " + numberText(report.inputLevels.loudnessLufs) + " "
                                 + numberText(report.inputLevels.truePeakDb) + " "
                                 + numberText(report.outputLevels.loudnessLufs) + " "
                                 + numberText(report.outputLevels.truePeakDb) + "\n";
        ::dprintf(fd, "%s", line.c_str());
    }

private:
    int fd;
    // Starts at -1 so that the first call, even at 0 percent, is sent.
    int shown = -1;
};

// A file that failed: with --json a failure is a report too, of the same shape.
int refuseOne(const CommandLine& command, const Problem& problem, RenderReport report = {})
{
    // An analysis has no OUTPUT, so files[1] is read only when rendering.
    const std::string output = command.job.analyze ? std::string() : command.files[1];
    if (command.json)
    {
        report.inputPath = command.files[0];
        report.outputPath = output;
        // With output "-" the JSON goes to standard error, because standard output carries the
        // audio.
        printReportJson(report, output == "-" ? std::cerr : std::cout, problem);
    }
    return fail(problem);
}

int runOne(const CommandLine& command, const AutomationScript& script)
{
    const auto& input = command.files[0];
    const std::string output = command.job.analyze ? std::string() : command.files[1];
    // What a render killed outright left in the output's folder goes first,
    // whether or not this one gets as far as writing.
    if (! output.empty() && output != "-")
        removeStalePendingFiles(folderOf(output));
    const auto request = requestFor(command, script, input, output);

    WorkerChannel channel(command.job.progressFd);
    // The bar is shown only when not --quiet, not in a worker, and only when standard error is a
    // terminal.
    ProgressBar bar(! command.quiet && ! command.job.worker && ::isatty(STDERR_FILENO) != 0,
                    command.job.analyze ? "Analysing" : "Rendering");
    // The batch channel gets every call; the bar only once the seconds passed in exceed
    // kProgressSeconds, so short renders draw no bar.
    const auto progress = [&](double fraction, double seconds) {
        channel.progress(fraction);
        if (seconds > kProgressSeconds)
            bar.update(fraction);
    };
    // Under --strict the first warning is the failure, told once.
    const auto warn = [&](const std::string& warning) {
        if (command.job.strict)
            return;
        // The bar is finished first so the warning starts on a line of its own instead of inside
        // the bar.
        bar.finish();
        std::cerr << "vovuza-render: warning: " << warning << "\n" << std::flush;
    };

    RenderReport report;
    const auto problem = renderFile(request, progress, warn, report);
    // Finishes the bar before anything else is printed, whether or not the render failed.
    bar.finish();
    // Standard output carries the audio when it is the output.
    auto& out = output == "-" ? std::cerr : std::cout;
    if (problem)
        return refuseOne(command, problem, report);
    // Levels reach the batch only from a successful render.
    channel.levels(report);

    if (command.json)
        printReportJson(report, out);
    else
        printReport(report, out);
    return exitOk;
}

// A batch refused before any file started: with --json, a batch report of no
// files that says why.
int refuseBatch(const CommandLine& command, const Problem& problem)
{
    // A batch that never started writes, for example, files as an empty array, rendered (or
    // analysed) and failed as 0, exit_code as the problem's code and error as its message.
    if (command.json)
    {
        JsonWriter w(std::cout);
        w.beginObject();
        w.key("files");
        w.beginArray();
        w.endArray();
        w.integerField(command.job.analyze ? "analysed" : "rendered", 0);
        w.integerField("failed", 0);
        w.integerField("exit_code", problem.code);
        w.textField("error", problem.message);
        w.endObject();
        std::cout << "\n";
    }
    return fail(problem);
}

int runMany(const CommandLine& command, const AutomationScript& script)
{
    // Settings and automation are checked once, before any file starts.
    {
        // A strip that only lives for this block, loaded at a fixed 48 kHz to check the setup and
        // resolve the automation against its parameters once for every file.
        HostedStrip strip;
        constexpr double kAnyRate = 48000.0;
        if (auto problem = strip.load(command.setup, kAnyRate))
            return refuseBatch(command, problem);
        std::vector<AutomationEvent> events;
        if (auto problem = resolveAutomation(script, strip.parameters(), kAnyRate, events))
            return refuseBatch(command, problem);
    }
    if (! command.job.keyPath.empty())
    {
        // The key is read by every file's render; a key that cannot be read
        // stops the batch before it starts.
        AudioReader key;
        // The reader goes out of scope at the end of this block; it only proves the key can be
        // opened.
        if (auto problem = key.open(command.job.keyPath))
            return refuseBatch(command, problem);
    }
    // Checked once for the whole batch, so this conflict stops it before any file starts.
    if (command.job.targetLufs && automates(script, "output"))
        return refuseBatch(command, usageProblem("--target-lufs sets output itself: the automation file "
                                                 + script.path + " must not change output"));

    BatchPlan plan;
    if (auto problem = planBatch(command.files, command.job, plan))
        return refuseBatch(command, problem);
    if (auto problem = createOutputFolders(plan))
        return refuseBatch(command, problem);
    // The set keeps each folder once, so a folder with many outputs is swept once; analyses have
    // empty outputs and are skipped.
    std::set<std::string> outputFolders;
    for (const auto& item : plan.items)
        if (! item.output.empty())
            outputFolders.insert(folderOf(item.output));
    for (const auto& folder : outputFolders)
        removeStalePendingFiles(folder);

    BatchSettings settings;
    settings.program = thisProgram(command.program);
    settings.workerArgs = command.workerArgs;
    // Without --jobs, one job per core, then clamped between 1 and the number of items: 3 files on
    // 8 cores give 3 jobs.
    settings.jobs = std::clamp(command.job.jobs > 0 ? command.job.jobs : availableCores(), 1,
                               static_cast<int>(plan.items.size()));
    settings.analyze = command.job.analyze;
    settings.json = command.json;
    settings.showProgress = ! command.quiet && ::isatty(STDERR_FILENO) != 0;
    return runBatch(plan, settings);
}

} // namespace

// Checks run in order and the first that fails is returned.
Problem checkJobs(const CommandLine& command)
{
    const auto& job = command.job;
    if (job.targetTpGiven && ! job.targetLufs)
        return usageProblem("--target-tp goes with --target-lufs");
    if (auto problem = keyPathProblem(job.keyPath))
        return problem;
    // A worker's command line is built by its batch, so only the checks above apply to it.
    if (job.worker)
        return {};
    if (job.analyze)
    {
        if (! job.outDir.empty() || job.container != 0 || job.suffixGiven || job.overwrite)
            return usageProblem("--analyze writes nothing: it takes no --out-dir, --type, --suffix or --overwrite");
        if (command.files.empty())
            return usageProblem("--analyze needs INPUT... (--help for usage)");
        // A lone "-" may be analysed, but not among other inputs.
        if (command.files.size() > 1 && std::count(command.files.begin(), command.files.end(), "-") > 0)
            return usageProblem("standard input (-) cannot be one of several inputs");
        return {};
    }
    if (! job.outDir.empty())
    {
        if (command.files.empty())
            return usageProblem("expected INPUT... before --out-dir DIR (--help for usage)");
        if (std::count(command.files.begin(), command.files.end(), "-") > 0)
            return usageProblem("standard input (-) cannot be part of a batch");
        return {};
    }
    // Neither --analyze nor --out-dir was given, so any batch option is an error, named by the
    // first one given.
    if (! job.firstBatchOption.empty())
        return usageProblem(job.firstBatchOption + " is for batches: vovuza-render [options] INPUT... --out-dir DIR");
    // More than two files means several inputs without --out-dir; fewer than two means INPUT or
    // OUTPUT is missing.
    if (command.files.size() > 2)
        return usageProblem("several inputs need --out-dir DIR (--help for usage)");
    if (command.files.size() != 2)
        return usageProblem("expected INPUT and OUTPUT files (--help for usage)");
    return {};
}

int runJobs(const CommandLine& command)
{
    // The script is loaded once here. If it cannot be read, the failure is reported in the shape
    // of the run that would have followed.
    AutomationScript script;
    if (! command.job.automationPath.empty())
        if (auto problem = loadAutomation(command.job.automationPath, script))
            return isBatch(command) ? refuseBatch(command, problem) : refuseOne(command, problem);
    return isBatch(command) ? runMany(command, script) : runOne(command, script);
}

} // namespace render
