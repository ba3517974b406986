/*
 * Parses the command line against one static table of options. Each entry gives a name, an
 * optional alias, the value's name, a group, help text, and a reader that stores into Options and
 * returns a Problem. parseOptions splits arguments into files and options, takes values as
 * --name=value or from the next argument, runs the reader, and copies general and per-file options
 * verbatim into workerArgs for batch workers. The same table produces the help text through
 * optionLines, so the help lists the same options that parsing accepts.
 */
#include "CommandLineOptions.h"

#include "AssignmentText.h"
#include "AudioFile.h"
#include "NumberText.h"
#include "PresetCatalogue.h"

#include <cmath>
#include <functional>

namespace render {
namespace {

// The upper bound that readNumber enforces for --jobs.
constexpr int kMostJobs = 256;

// Chooses the help section an option appears in, and whether parseOptions passes it on to workers.
enum class Group
{
    general,   // the program itself
    perFile,   // what each render delivers; passed on to each worker of a batch
    batch,     // the batch itself
    internal,  // between a batch and its workers; not shown
};

struct Option
{
    const char* name;
    const char* alias;       // a short name, or nullptr
    const char* value;       // the value's name in the help, or nullptr for a switch
    Group group;
    // Help lines are separated by newlines. An empty text still yields one line holding just the
    // option's name.
    const char* help;        // lines, the first beside the option
    // Switches are called with an empty value.
    std::function<Problem(Options&, const std::string& value)> read;
};

// Fails on text that does not parse or lies outside the range; NaN fails because both comparisons
// are false. into is written only on success. The message shows the bounds as integers.
Problem readNumber(const std::string& option, const std::string& text, double lowest, double highest, double& into)
{
    const auto number = vovuza::parseNumber(text);
    if (! number || ! (*number >= lowest && *number <= highest))
        return usageProblem(option + " takes a number from " + std::to_string(static_cast<int>(lowest)) + " to "
                            + std::to_string(static_cast<int>(highest)) + ", got \"" + text + "\"");
    into = *number;
    return {};
}

// An option without a value that switches one of the program's own flags on.
std::function<Problem(Options&, const std::string&)> switchOn(bool Options::*flag)
{
    return [flag](Options& o, const std::string&) -> Problem {
        o.*flag = true;
        return {};
    };
}

// Marks a batch option, for the message when there is no batch.
Problem batchOption(Options& o, const char* name)
{
    if (o.job.firstBatchOption.empty())
        o.job.firstBatchOption = name;
    return {};
}

const std::vector<Option>& options()
{
    // Built once, on the first call. Table order is the help order within each group, and
    // findOption returns the first entry that matches.
    static const std::vector<Option> table = {
        { "--set", nullptr, "ID=VALUE", Group::general,
          "set a parameter (repeatable). VALUE is a plain number in the\n"
          "parameter's unit (dB, Hz, ms, %, ratio; switches 0/1, choices by\n"
          "index) or one of its texts: --set hpf=OFF --set tr_shape=Round",
          [](Options& o, const std::string& v) -> Problem {
              Assignment a;
              if (const auto why = readAssignment(v, a); ! why.empty())
                  return usageProblem(why);
              o.setup.assignments.push_back(a);
              return {};
          } },
        { "--preset", nullptr, "PRESET", Group::general,
          "load a preset first; --set values win. PRESET is a .opreset\n"
          "file, or the name of a factory preset or of one of your\n"
          "presets (case, spaces, dashes and punctuation aside:\n"
          "--preset vocal-lead, --preset pads-strings-backdrop)",
          [](Options& o, const std::string& v) { return choosePreset(v, o.setup.preset, o.setup.factoryPreset); } },
        { "--format", nullptr, "ENC", Group::general, "output encoding: pcm16, pcm24, pcm32, float or double",
          [](Options& o, const std::string& v) -> Problem {
              o.encoding = encodingForName(v);
              // encodingForName returns 0 for an unknown name.
              if (o.encoding == 0)
                  return usageProblem("unknown output encoding \"" + v + "\" (pcm16, pcm24, pcm32, float, double)");
              return {};
          } },
        { "--bundle", nullptr, "PATH", Group::general,
          "the Vovuza.vst3 bundle to host (default: the built bundle when\n"
          "run from the build folder, else ~/.vst3, /usr/local/lib/vst3 or\n"
          "/usr/lib/vst3)",
          [](Options& o, const std::string& v) -> Problem {
              // A relative path is resolved against the current working directory when the option
              // is read.
              o.setup.bundle = fromCommandLine(v);
              o.bundleGiven = true;
              return {};
          } },
        { "--json", nullptr, nullptr, Group::general, "print the report as one JSON object",
          switchOn(&Options::json) },
        { "--quiet", "-q", nullptr, Group::general, "no progress bar",
          switchOn(&Options::quiet) },
        { "--list-params", nullptr, nullptr, Group::general,
          "print every parameter's ID, name, range, default and value\n(after --preset and --set)",
          switchOn(&Options::listParams) },
        { "--list-presets", nullptr, nullptr, Group::general,
          "print the factory presets with their descriptions, then the\npresets in your preset folder",
          switchOn(&Options::listPresets) },
        { "--demo", nullptr, "DIR", Group::general,
          "write vovuza-demo-input.wav, vovuza-demo-output.wav and\nvovuza-demo.png (1200 x 760 pixels) into DIR, creating it",
          [](Options& o, const std::string& v) -> Problem { o.demoFolder = v; return {}; } },
        { "--version", nullptr, nullptr, Group::general, "print the version and exit",
          switchOn(&Options::version) },
        { "--help", "-h", nullptr, Group::general, "this text",
          switchOn(&Options::help) },

        { "--strict", nullptr, nullptr, Group::perFile,
          "any warning (truncated input, a header never finalised,\n"
          "non-finite samples, clipping, loudness target missed) fails the\n"
          "render: exit 2, no output",
          [](Options& o, const std::string&) -> Problem { o.job.strict = true; return {}; } },
        { "--dither", nullptr, "MODE", Group::perFile, "tpdf (default) or none: TPDF dither on 8- and 16-bit output",
          [](Options& o, const std::string& v) -> Problem {
              if (v == "tpdf")
                  o.job.dither = Dither::tpdf;
              else if (v == "none")
                  o.job.dither = Dither::none;
              else
                  return usageProblem("--dither takes tpdf or none, got \"" + v + "\"");
              return {};
          } },
        { "--target-lufs", nullptr, "L", Group::perFile,
          "set Output so that the output's integrated loudness is L LUFS\n"
          "(the loudest setting that does not pass L, with the true peak\n"
          "held under --target-tp by the report's own meter)",
          [](Options& o, const std::string& v) -> Problem {
              double lufs = 0.0;
              if (auto problem = readNumber("--target-lufs", v, -70.0, 0.0, lufs))
                  return problem;
              o.job.targetLufs = lufs;
              return {};
          } },
        { "--target-tp", nullptr, "TP", Group::perFile, "the true-peak ceiling with --target-lufs (default -1.0 dBTP)",
          [](Options& o, const std::string& v) -> Problem {
              // Reads straight into targetTp, which readNumber leaves unchanged on failure.
              // targetTpGiven is set only once the value is valid.
              if (auto problem = readNumber("--target-tp", v, -20.0, 0.0, o.job.targetTp))
                  return problem;
              o.job.targetTpGiven = true;
              return {};
          } },
        { "--automate", nullptr, "FILE", Group::perFile, "parameter changes over time: CSV rows seconds,parameter_id,value",
          [](Options& o, const std::string& v) -> Problem { o.job.automationPath = v; return {}; } },
        { "--key", nullptr, "FILE", Group::perFile,
          "the Key input: a file at the input's sample rate, mono or\n"
          "stereo, that the gate and the compressor listen to with\n"
          "--set gate_key=on and --set comp_key=on (silence after its\n"
          "end; cut at the input's end)",
          [](Options& o, const std::string& v) -> Problem {
              o.job.keyPath = v;
              if (v.empty())
                  return usageProblem("--key takes a file, got \"\"");
              return {};
          } },
        { "--analyze", nullptr, nullptr, Group::perFile, "report on INPUT... as rendered, without writing any file",
          [](Options& o, const std::string&) -> Problem { o.job.analyze = true; return {}; } },

        { "--out-dir", nullptr, "DIR", Group::batch, "the folder for the outputs (created when missing)",
          [](Options& o, const std::string& v) { o.job.outDir = v; return batchOption(o, "--out-dir"); } },
        { "--type", nullptr, "TYPE", Group::batch, "wav, aiff or flac (default: each input's own type)",
          [](Options& o, const std::string& v) -> Problem {
              // containerForName returns 0 for an unknown name.
              o.job.container = containerForName(v);
              if (o.job.container == 0)
                  return usageProblem("--type takes wav, aiff or flac, got \"" + v + "\"");
              return batchOption(o, "--type");
          } },
        { "--suffix", nullptr, "TEXT", Group::batch,
          "inserted before the extension: --suffix=-strip gives kick-strip.wav",
          [](Options& o, const std::string& v) -> Problem {
              o.job.suffix = v;
              o.job.suffixGiven = true;
              // The suffix becomes part of an output file name, so a slash is refused.
              if (v.find('/') != std::string::npos)
                  return usageProblem("--suffix cannot hold a /, got \"" + v + "\"");
              return batchOption(o, "--suffix");
          } },
        { "--overwrite", nullptr, nullptr, Group::batch, "replace files already in DIR (otherwise nothing starts)",
          [](Options& o, const std::string&) { o.job.overwrite = true; return batchOption(o, "--overwrite"); } },
        { "--recursive", nullptr, nullptr, Group::batch,
          "include sub-folders of folder inputs (kept as sub-folders in DIR)",
          [](Options& o, const std::string&) { o.job.recursive = true; return batchOption(o, "--recursive"); } },
        { "--jobs", "-j", "N", Group::batch, "files rendered at once (default: one per core)",
          [](Options& o, const std::string& v) -> Problem {
              double jobs = 0.0;
              if (auto problem = readNumber("--jobs", v, 1.0, kMostJobs, jobs))
                  return problem;
              // A value such as "2.5" passes the range check but is refused here; "4" gives 4
              // jobs.
              if (jobs != std::floor(jobs))
                  return usageProblem("--jobs takes a whole number, got \"" + v + "\"");
              o.job.jobs = static_cast<int>(jobs);
              return batchOption(o, "--jobs");
          } },

        { "--worker-progress", nullptr, "FD", Group::internal, "",
          [](Options& o, const std::string& v) -> Problem {
              // Set by a batch for each worker (see argumentsFor). It marks the run as a worker
              // and names the descriptor for its progress lines.
              double fd = 0.0;
              if (auto problem = readNumber("--worker-progress", v, 3.0, 1000.0, fd))
                  return problem;
              o.job.worker = true;
              o.job.progressFd = static_cast<int>(fd);
              return {};
          } },
    };
    return table;
}

const Option* findOption(const std::string& name)
{
    for (const auto& option : options())
        if (name == option.name || (option.alias != nullptr && name == option.alias))
            return &option;
    return nullptr;
}

// The option text is padded to column 19 and followed by the first help line; continuation lines
// are indented 19. "  --json" (8 characters) gets 11 spaces. A text of 18 or more characters gets
// just two spaces.
std::string optionLines(Group group)
{
    constexpr size_t kColumn = 19;
    std::string text;
    for (const auto& option : options())
    {
        if (option.group != group)
            continue;
        std::string head = "  ";
        if (option.alias != nullptr)
            head += std::string(option.alias) + ", ";
        head += option.name;
        if (option.value != nullptr)
            head += std::string(" ") + option.value;
        std::string help = option.help;
        size_t start = 0;
        bool first = true;
        for (;;)
        {
            const auto end = help.find('\n', start);
            const auto line = help.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (first)
                text += head + (head.size() + 1 < kColumn ? std::string(kColumn - head.size(), ' ') : std::string("  "))
                        + line + "\n";
            else
                text += std::string(kColumn, ' ') + line + "\n";
            first = false;
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
    }
    return text;
}

} // namespace

// Resolves a path relative to the current working directory.
juce::File fromCommandLine(const std::string& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile(juce::String(path));
}

Problem parseOptions(int argc, char* argv[], Options& o)
{
    bool filesOnly = false;
    for (int i = 1; i < argc; ++i)
    {
        const int first = i;
        std::string arg = argv[i];
        // "-", an empty argument, anything not starting with a dash, and everything after "--" are
        // files.
        if (filesOnly || arg == "-" || arg.empty() || arg[0] != '-')
        {
            o.files.push_back(arg);
            continue;
        }
        if (arg == "--")
        {
            filesOnly = true;
            continue;
        }

        std::string value;
        bool inlineValue = false;
        // Only long options accept "=", and the value is everything after the first "=". "-j=4" is
        // looked up whole and reported as unknown.
        if (arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos)
        {
            value = arg.substr(arg.find('=') + 1);
            arg = arg.substr(0, arg.find('='));
            inlineValue = true;
        }
        const auto* option = findOption(arg);
        if (option == nullptr)
            return usageProblem("unknown option " + arg + " (--help lists them)");
        // A value not given inline is taken from the next argument, so "--set" as the last
        // argument fails.
        if (option->value != nullptr && ! inlineValue)
        {
            if (i + 1 >= argc)
                return usageProblem(arg + " needs a value");
            value = argv[++i];
        }
        if (auto problem = option->read(o, value))
            return problem;
        // Each file of a batch is rendered by a worker given the same options but the batch's own.
        if (option->group == Group::general || option->group == Group::perFile)
            o.workerArgs.insert(o.workerArgs.end(), argv + first, argv + i + 1);
    }

    // Help and version requests skip the check that listing modes take no files.
    if (o.help || o.version)
        return {};
    if ((o.listParams || o.listPresets || ! o.demoFolder.empty()) && ! o.files.empty())
        return usageProblem("unexpected file argument " + o.files.front());
    return {};
}

// The help is built from fixed text and the general, per-file and batch sections of the table;
// internal options are never shown.
std::string helpText()
{
    return R"(Usage:
  vovuza-render [options] INPUT OUTPUT    process INPUT through Vovuza into OUTPUT
  vovuza-render [options] INPUT... --out-dir DIR   process many files (a batch)
  vovuza-render --analyze [options] INPUT...       report without writing
  vovuza-render --demo DIR [options]      render the built-in demo loop into DIR
  vovuza-render --list-params [options]   list the parameters
  vovuza-render --list-presets [--json]   list the factory presets and yours

INPUT is a WAV, AIFF or FLAC file, mono or stereo, at any sample rate, or - for
standard input (a file or a pipe); a named pipe, as a shell's <(...) gives, is read
as a pipe. OUTPUT gets the same rate, channels and sample
encoding; its file type follows its extension (.wav, .aif, .aiff, .flac); - writes
a WAV file to standard output (the report then goes to standard error). The
plug-in's latency is compensated: OUTPUT is aligned with INPUT and has the same
length. An existing OUTPUT is replaced only when the render succeeds, never when
it is INPUT, and never when it is write-protected; a replaced file keeps its
permissions. -- ends the options: what follows is a file, even if it starts
with a dash.

Options:
)" + optionLines(Group::general)
           + optionLines(Group::perFile) + R"(
Batches: vovuza-render [options] INPUT... --out-dir DIR
  INPUT may be a file or a folder (its WAV, AIFF and FLAC files). Each input is
  rendered into DIR under its own name.
)" + optionLines(Group::batch)
           + R"(
The report gives, for input and output, the sample peak (dBFS), true peak (dBTP)
and integrated loudness (LUFS) measured with libebur128, and the plug-in's latency.

Exit codes (a batch ends with the worst of its files'):
  0  success
  1  usage: bad option, unknown parameter ID, unreadable or out-of-range value
  2  files: input missing, unreadable or unsupported (more than two channels),
     preset unreadable, malformed or not found by name, output not writable,
     write-protected or the same file as an input, outputs already in --out-dir;
     with --strict, any warning
  3  plug-in: bundle not found, damaged or not loadable
  Stopped by a signal (Ctrl+C: 130), it leaves no partial output file behind.
)";
}

} // namespace render
