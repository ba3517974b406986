// vovuza-render: processes an audio file through the Vovuza VST3 plug-in, hosted
// through the VST3 interface as a DAW hosts it, and reports levels and loudness of
// input and output. With --demo it renders a built-in loop and draws a picture.

#include "AudioFile.h"
#include "CommandLineOptions.h"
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

// Picks the plug-in bundle when none was given. The bundle beside the program wins only when that
// folder holds CMakeCache.txt and the built bundle exists. Otherwise the three install folders are
// tried in order: per-user, then /usr/local, then /usr.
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
    // When no candidate exists, the per-user path is returned anyway, so any later failure names
    // that path.
    return candidates[0];
}

// The bar is drawn only when --quiet is off and standard error is a terminal. It advances only for
// inputs longer than kProgressSeconds, so short files show no bar. finish() runs whether the
// render failed or not.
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

// Reads a whole file as interleaved samples. The buffer is sized from the header's frame count,
// then cut to the frames actually read. For example, 2 channels with 1000 frames announced but 990
// read leave 1980 samples and no zero tail.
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

// Options is taken by value because the demo settings are prepended and the encoding is reset
// without touching the caller's copy. The sequence is: write the loop as a stereo file, render it,
// read the output back, then draw both tracks.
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
        // No dither here, so each step is plain rounding and the samples in memory match the
        // file's sample for sample.
        SampleGrid grid(integerBitsOf(encoding), Dither::none);
        std::vector<int> steps(in.samples.size());
        grid.place(in.samples.data(), steps.data(), in.samples.size());
        AudioWriter writer;
        if (auto problem = writer.open(input, { kDemoSampleRate, 2, 0, containerForPath(input), encoding }, {}))
            return problem;
        // write counts frames; the loop is stereo, so frames are samples / 2.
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
    // 0 makes the output keep the input's encoding, so --encoding never changes the demo's output.
    options.encoding = 0;
    if (auto problem = runRender(options, input, output, report))
        return problem;

    PictureTrack out;
    if (auto problem = readTrack(output, out))
        return problem;
    // The levels measured by the render are reused for the picture rather than measured again.
    in.levels = report.inputLevels;
    out.levels = report.outputLevels;
    return writeDemoPicture({ in, out, kDemoSampleRate, report.latency, report.pluginName, report.settings },
                            picturePath);
}

// Loads the plug-in only to read its parameters; no file supplies a rate here, so 48 kHz is used.
// Preset warnings are printed only when no factory preset name was given.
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

// Help and version are answered before JUCE is initialised. Job checks for a plain render also run
// before it, so bad arguments fail without starting JUCE.
int main(int argc, char* argv[])
{
    Options options;
    if (auto problem = parseOptions(argc, argv, options))
        return fail(problem);
    if (options.help)
    {
        std::cout << helpText();
        return exitOk;
    }
    if (options.version)
    {
        std::cout << "vovuza-render " << VOVUZA_VERSION << "\n";
        return exitOk;
    }

    // A plain render is any run that neither lists parameters or presets nor makes the demo.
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
        // Listing presets needs no bundle, so it returns before the default bundle is looked up.
        listPresets(options.json, std::cout);
        return exitOk;
    }
    if (! options.bundleGiven)
        options.setup.bundle = defaultBundle();
    // command copied the setup before the default bundle was chosen, so the chosen bundle is
    // copied in again; without this, jobs would use the unset bundle.
    command.setup.bundle = options.setup.bundle;

    if (options.listParams)
    {
        if (auto problem = runListParams(options))
            return fail(problem);
        return exitOk;
    }

    // Plain renders go through runJobs, which gives the exit code; only the demo prints its report
    // here.
    if (options.demoFolder.empty())
        return runJobs(command);

    RenderReport report;
    std::string picture;
    if (auto problem = runDemo(options, report, picture))
        return fail(problem);
    // The picture path is set on the report after runDemo, so both report forms name it.
    report.picturePath = picture;
    if (options.json)
        printReportJson(report, std::cout);
    else
        printReport(report, std::cout);
    return exitOk;
}
