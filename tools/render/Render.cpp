#include "Render.h"

#include "PresetCatalogue.h"

#include <algorithm>

namespace render {

HostedStrip::~HostedStrip()
{
    if (instance != nullptr)
        instance->releaseResources();
}

Problem HostedStrip::load(const StripSetup& setup, double sampleRate)
{
    const auto path = setup.bundle.getFullPathName().toStdString();
    if (! setup.bundle.isDirectory())
        return pluginProblem("plug-in bundle not found: " + path);

    juce::String error;
    instance = probe::loadPlugin(setup.bundle, sampleRate, blockSize, info, error);
    if (instance == nullptr)
        return pluginProblem("cannot load the plug-in " + path + ": " + error.toStdString());
    if (! probe::namedParameters(*instance, named, error))
        return pluginProblem("cannot read the parameters of " + path + ": " + error.toStdString());
    rate = sampleRate;
    instance->setNonRealtime(true);

    // Values set before the plug-in is prepared are in force from the first sample.
    if (setup.factoryPreset.isNotEmpty())
    {
        if (auto problem = applyFactoryPreset(named, setup.factoryPreset))
            return problem;
    }
    else if (setup.preset != juce::File())
    {
        if (auto problem = applyPreset(named, setup.preset))
            return problem;
    }
    return applyAssignments(named, setup.assignments);
}

Problem HostedStrip::prepare(int channels)
{
    if (! probe::prepareLayout(*instance, channels, rate, blockSize))
        return pluginProblem("the plug-in refused " + std::string(channels == 1 ? "mono" : "stereo")
                             + " in and out");
    return {};
}

Problem renderFile(const std::string& input, const std::string& output, int encoding, const StripSetup& setup,
                   const Progress& progress, RenderReport& report)
{
    AudioReader reader;
    if (auto problem = reader.open(input))
        return problem;
    const AudioFormat in = reader.format();

    AudioFormat out = in;
    out.container = containerForPath(output);
    if (out.container == 0)
        return fileProblem("cannot write " + output + ": unsupported file type (use .wav, .aif, .aiff or .flac)");
    if (containerName(out.container) == containerName(in.container))
        out.container = in.container;   // keep WAVE_FORMAT_EXTENSIBLE or RF64 as they came
    if (encoding != 0)
        out.encoding = encoding;

    HostedStrip strip;
    if (auto problem = strip.load(setup, in.sampleRate))
        return problem;
    if (auto problem = strip.prepare(in.channels))
        return problem;

    AudioWriter writer;
    if (auto problem = writer.open(output, out))
        return problem;

    const int channels = in.channels;
    const int latency = strip.latency();
    const int block = HostedStrip::blockSize;
    LoudnessMeter inputMeter(channels, in.sampleRate), outputMeter(channels, in.sampleRate);
    std::vector<float> interleaved(static_cast<size_t>(block * channels));
    juce::AudioBuffer<float> buffer(channels, block);
    juce::MidiBuffer midi;

    // The first latency samples out are the plug-in's delay; latency samples of
    // silence after the end push the last input samples out.
    int64_t toSkip = latency, flushLeft = latency, done = 0;
    for (;;)
    {
        int n = static_cast<int>(reader.read(interleaved.data(), block));
        if (n > 0)
        {
            inputMeter.add(interleaved.data(), static_cast<size_t>(n));
            done += n;
        }
        else
        {
            n = static_cast<int>(std::min<int64_t>(flushLeft, block));
            if (n == 0)
                break;
            flushLeft -= n;
            std::fill(interleaved.begin(), interleaved.end(), 0.0f);
        }

        buffer.setSize(channels, n, false, false, true);
        for (int ch = 0; ch < channels; ++ch)
        {
            float* dest = buffer.getWritePointer(ch);
            for (int i = 0; i < n; ++i)
                dest[i] = interleaved[static_cast<size_t>(i * channels + ch)];
        }
        strip.plugin().processBlock(buffer, midi);

        const int skip = static_cast<int>(std::min<int64_t>(toSkip, n));
        toSkip -= skip;
        const int keep = n - skip;
        for (int ch = 0; ch < channels; ++ch)
        {
            const float* src = buffer.getReadPointer(ch);
            for (int i = 0; i < keep; ++i)
                interleaved[static_cast<size_t>(i * channels + ch)] = src[skip + i];
        }
        if (keep > 0)
        {
            if (auto problem = writer.write(interleaved.data(), keep))
                return problem;
            outputMeter.add(interleaved.data(), static_cast<size_t>(keep));
        }
        if (progress && in.frames > 0)
            progress(std::min(1.0, static_cast<double>(done) / static_cast<double>(in.frames)),
                     static_cast<double>(in.frames) / in.sampleRate);
    }

    if (auto problem = writer.commit())
        return problem;

    report.inputPath = input;
    report.outputPath = output;
    report.input = in;
    report.input.frames = done;
    report.output = out;
    report.output.frames = done;
    report.inputLevels = inputMeter.levels();
    report.outputLevels = outputMeter.levels();
    report.latency = latency;
    report.clippedSamples = writer.clippedSamples();
    report.pluginName = strip.description().name;
    report.pluginVersion = strip.description().version;
    report.bundlePath = setup.bundle.getFullPathName();
    report.settings = usedSettings(strip.parameters(), setup.assignments);
    return {};
}

} // namespace render
