// vovuza-render: processes an audio file through the Vovuza VST3 plug-in, hosted
// through the VST3 interface as a DAW hosts it, and reports levels and loudness of
// input and output. With --demo it renders a built-in loop and draws a picture.

#include "AudioFile.h"
#include "DemoLoop.h"
#include "DemoPicture.h"
#include "Interrupt.h"
#include "Jobs.h"
#include "PresetCatalogue.h"
#include "ProgressBar.h"
#include "Render.h"
#include "Report.h"

#include <cstring>
#include <iostream>
#include <unistd.h>

namespace {

using namespace render;

const char* const kHelp = R"(Usage:
  vovuza-render [options] INPUT OUTPUT    process INPUT through Vovuza into OUTPUT
  vovuza-render [options] INPUT... --out-dir DIR   process many files (a batch)
  vovuza-render --analyze [options] INPUT...       report without writing
  vovuza-render --demo DIR [options]      render the built-in demo loop into DIR
  vovuza-render --list-params [options]   list the parameters
  vovuza-render --list-presets [--json]   list the factory presets and yours

INPUT is a WAV, AIFF or FLAC file, mono or stereo, at any sample rate, or - for
standard input. OUTPUT gets the same rate, channels and sample encoding; its file
type follows its extension (.wav, .aif, .aiff, .flac); - writes a WAV file to
standard output (the report then goes to standard error). The plug-in's latency
is compensated: OUTPUT is aligned with INPUT and has the same length. An existing
OUTPUT is replaced only when the render succeeds, and never when it is INPUT.

Options:
  --set ID=VALUE   set a parameter (repeatable). VALUE is a plain number in the
                   parameter's unit (dB, Hz, ms, %, ratio; switches 0/1, choices by
                   index) or one of its texts: --set hpf=OFF --set tr_shape=Round
  --preset PRESET  load a preset first; --set values win. PRESET is a .opreset
                   file, or the name of a factory preset or of one of your
                   presets (case, spaces and dashes aside: --preset vocal-lead)
  --format ENC     output encoding: pcm16, pcm24, pcm32, float or double
  --bundle PATH    the Vovuza.vst3 bundle to host (default: the built bundle when
                   run from the build folder, else ~/.vst3, /usr/local/lib/vst3 or
                   /usr/lib/vst3)
  --json           print the report as one JSON object
  --quiet          no progress bar
  --list-params    print every parameter's ID, name, range, default and value
                   (after --preset and --set)
  --list-presets   print the factory presets with their descriptions, then the
                   presets in your preset folder
  --demo DIR       write vovuza-demo-input.wav, vovuza-demo-output.wav and
                   vovuza-demo.png (1200 x 760 pixels) into DIR, creating it
  --version        print the version and exit
  -h, --help       this text
%JOBS%
The report gives, for input and output, the sample peak (dBFS), true peak (dBTP)
and integrated loudness (LUFS) measured with libebur128, and the plug-in's latency.

Exit codes (a batch ends with the worst of its files'):
  0  success
  1  usage: bad option, unknown parameter ID, unreadable or out-of-range value
  2  files: input missing, unreadable or unsupported (more than two channels),
     preset unreadable, malformed or not found by name, output not writable or
     the same file as an input, outputs already in --out-dir; with --strict,
     any warning
  3  plug-in: bundle not found, damaged or not loadable
  Stopped by a signal (Ctrl+C: 130), it leaves no partial output file behind.
)";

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

juce::File fromCommandLine(const std::string& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile(juce::String(path));
}

juce::File defaultBundle()
{
    // Run from its build tree, the program takes the bundle built beside it. The
    // tree is found from the program's own place, so no build path is kept in it.
    const auto folder = juce::File::getSpecialLocation(juce::File::currentExecutableFile).getParentDirectory();
    const auto built = folder.getChildFile(VOVUZA_BUNDLE_IN_BUILD_TREE);
    if (folder.getChildFile("CMakeCache.txt").existsAsFile() && built.isDirectory())
        return built;
    const juce::File candidates[] = {
        juce::File("~/.vst3/Vovuza.vst3"),
        juce::File("/usr/local/lib/vst3/Vovuza.vst3"),
        juce::File("/usr/lib/vst3/Vovuza.vst3"),
    };
    for (const auto& c : candidates)
        if (c.isDirectory())
            return c;
    return candidates[0];
}

Problem parseOptions(int argc, char* argv[], Options& options)
{
    for (int i = 1; i < argc; ++i)
    {
        const int first = i;
        bool forEachFile = true;   // passed on to the workers of a batch
        Problem jobProblem;
        std::string arg = argv[i];
        std::string inlineValue;
        bool hasInline = false;
        if (arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos)
        {
            inlineValue = arg.substr(arg.find('=') + 1);
            arg = arg.substr(0, arg.find('='));
            hasInline = true;
        }
        auto next = [&](std::string& value) -> Problem {
            if (hasInline)
            {
                value = inlineValue;
                return {};
            }
            if (i + 1 >= argc)
                return usageProblem(arg + " needs a value");
            value = argv[++i];
            return {};
        };

        std::string value;
        if (arg == "-h" || arg == "--help")
            options.help = true;
        else if (arg == "--version")
            options.version = true;
        else if (arg == "--json")
            options.json = true;
        else if (arg == "--quiet" || arg == "-q")
            options.quiet = true;
        else if (arg == "--list-params")
            options.listParams = true;
        else if (arg == "--list-presets")
            options.listPresets = true;
        else if (arg == "--set" || arg == "--preset" || arg == "--bundle" || arg == "--format" || arg == "--demo")
        {
            if (auto problem = next(value))
                return problem;
            if (arg == "--set")
            {
                Assignment a;
                if (const auto why = readAssignment(value, a); ! why.empty())
                    return usageProblem(why);
                options.setup.assignments.push_back(a);
            }
            else if (arg == "--preset")
            {
                if (auto problem = choosePreset(value, options.setup.preset, options.setup.factoryPreset))
                    return problem;
            }
            else if (arg == "--bundle")
            {
                options.setup.bundle = fromCommandLine(value);
                options.bundleGiven = true;
            }
            else if (arg == "--format")
            {
                options.encoding = encodingForName(value);
                if (options.encoding == 0)
                    return usageProblem("unknown output encoding \"" + value + "\" (pcm16, pcm24, pcm32, float, double)");
            }
            else
                options.demoFolder = value;
        }
        else if (const auto kind = readJobOption(arg, next, options.job, jobProblem); kind != OptionKind::none)
        {
            if (jobProblem)
                return jobProblem;
            forEachFile = kind == OptionKind::perFile;
        }
        else if (arg.size() > 1 && arg[0] == '-')
            return usageProblem("unknown option " + arg + " (--help lists them)");
        else
        {
            options.files.push_back(arg);
            forEachFile = false;
        }
        if (forEachFile)
            options.workerArgs.insert(options.workerArgs.end(), argv + first, argv + i + 1);
    }

    if (options.help || options.version)
        return {};
    if ((options.listParams || options.listPresets || ! options.demoFolder.empty()) && ! options.files.empty())
        return usageProblem("unexpected file argument " + options.files.front());
    return {};
}

Problem runRender(const Options& options, const std::string& input, const std::string& output,
                  RenderReport& report)
{
    ProgressBar bar(! options.quiet && ::isatty(STDERR_FILENO) != 0, "Rendering");
    const auto problem = renderFile(input, output, options.encoding, options.setup,
                                    [&bar](double fraction, double seconds) {
                                        if (seconds > kProgressSeconds)
                                            bar.update(fraction);
                                    },
                                    report);
    bar.finish();
    return problem;
}

Problem readTrack(const std::string& path, PictureTrack& track)
{
    AudioReader reader;
    if (auto problem = reader.open(path))
        return problem;
    track.channels = reader.format().channels;
    track.samples.resize(static_cast<size_t>(reader.format().frames * track.channels));
    const auto got = reader.read(track.samples.data(), reader.format().frames);
    track.samples.resize(static_cast<size_t>(got * track.channels));
    return {};
}

Problem runDemo(Options options, RenderReport& report, std::string& picturePath)
{
    const auto folder = fromCommandLine(options.demoFolder);
    const auto result = folder.createDirectory();
    if (result.failed())
        return fileProblem("cannot create the folder " + folder.getFullPathName().toStdString() + ": "
                           + result.getErrorMessage().toStdString());
    const auto input = folder.getChildFile("vovuza-demo-input.wav").getFullPathName().toStdString();
    const auto output = folder.getChildFile("vovuza-demo-output.wav").getFullPathName().toStdString();
    picturePath = folder.getChildFile("vovuza-demo.png").getFullPathName().toStdString();

    PictureTrack in;
    in.samples = drumAndBassLoop(kDemoSampleRate);
    {
        // Written as 24-bit steps; the loop keeps the values the file holds.
        const int encoding = encodingForName("pcm24");
        SampleGrid grid(integerBitsOf(encoding), Dither::none);
        std::vector<int> steps(in.samples.size());
        grid.place(in.samples.data(), steps.data(), in.samples.size());
        AudioWriter writer;
        if (auto problem = writer.open(input, { kDemoSampleRate, 2, 0, containerForPath(input), encoding }, {}))
            return problem;
        if (auto problem = writer.write(in.samples.data(), steps.data(), static_cast<int64_t>(in.samples.size() / 2)))
            return problem;
        if (auto problem = writer.commit())
            return problem;
    }

    // The demo setting first, so that --set on the command line can change it.
    std::vector<Assignment> assignments;
    for (int i = 0; i < kNumDemoSettings; ++i)
    {
        Assignment a;
        readAssignment(kDemoSettings[i], a);
        assignments.push_back(a);
    }
    assignments.insert(assignments.end(), options.setup.assignments.begin(), options.setup.assignments.end());
    options.setup.assignments = assignments;
    options.encoding = 0;
    if (auto problem = runRender(options, input, output, report))
        return problem;

    PictureTrack out;
    if (auto problem = readTrack(output, out))
        return problem;
    in.levels = report.inputLevels;
    out.levels = report.outputLevels;
    return writeDemoPicture({ in, out, kDemoSampleRate, report.latency, report.pluginName, report.settings },
                            picturePath);
}

Problem runListParams(const Options& options)
{
    HostedStrip strip;
    if (auto problem = strip.load(options.setup, 48000.0))
        return problem;
    if (options.setup.factoryPreset.isEmpty())
        for (const auto& warning : presetWarnings(options.setup.preset))
            std::cerr << "vovuza-render: warning: " << warning << "\n";
    listParameters(strip.parameters(), options.json, std::cout);
    return {};
}

} // namespace

int main(int argc, char* argv[])
{
    Options options;
    if (auto problem = parseOptions(argc, argv, options))
        return fail(problem);
    if (options.help)
    {
        std::string help = kHelp;
        help.replace(help.find("%JOBS%"), 6, kJobOptionsHelp);
        std::cout << help;
        return exitOk;
    }
    if (options.version)
    {
        std::cout << "vovuza-render " << VOVUZA_VERSION << "\n";
        return exitOk;
    }

    const bool rendering = ! options.listParams && ! options.listPresets && options.demoFolder.empty();
    CommandLine command { argv[0], options.files, options.setup, options.encoding, options.json, options.quiet,
                          options.job, options.workerArgs };
    if (rendering)
        if (auto problem = checkJobs(command))
            return fail(problem);

    juce::ScopedJuceInitialiser_GUI juce;
    interrupt::install(! options.job.worker);
    if (options.listPresets)
    {
        listPresets(options.json, std::cout);
        return exitOk;
    }
    if (! options.bundleGiven)
        options.setup.bundle = defaultBundle();
    command.setup.bundle = options.setup.bundle;

    if (options.listParams)
    {
        if (auto problem = runListParams(options))
            return fail(problem);
        return exitOk;
    }

    if (options.demoFolder.empty())
        return runJobs(command);

    RenderReport report;
    std::string picture;
    if (auto problem = runDemo(options, report, picture))
        return fail(problem);
    report.picturePath = picture;
    if (options.json)
        printReportJson(report, std::cout);
    else
        printReport(report, std::cout);
    return exitOk;
}
