#include "Render.h"

#include "BundleCheck.h"
#include "GuidePass.h"
#include "InputLength.h"
#include "PassMeters.h"
#include "OutputMirror.h"
#include "PipedInput.h"
#include "SampleSource.h"
#include "PresetCatalogue.h"
#include "ReadAhead.h"
#include "Report.h"
#include "SameFile.h"
#include "ValueText.h"
#include "WavStream.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <unistd.h>

namespace render {
namespace {

std::string secondsText(int64_t frames, int rate)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", static_cast<double>(frames) / rate);
    return text;
}

// Measured as silence: the plug-in processes non-finite samples as silence too.
size_t replaceNonFinite(const float* samples, size_t count, std::vector<float>& finite)
{
    size_t found = 0;
    for (size_t i = 0; i < count; ++i)
        if (! std::isfinite(samples[i]))
            ++found;
    if (found > 0)
    {
        finite.assign(samples, samples + count);
        for (auto& x : finite)
            if (! std::isfinite(x))
                x = 0.0f;
    }
    return found;
}

// What one pass through the plug-in gives.
struct PassResult
{
    int64_t frames = 0;
    Levels input, output;
    int64_t nonFinite = 0;
    int64_t clipped = 0;
    int latency = 0;
    size_t changes = 0, changesAfterEnd = 0;
    int64_t firstChangeAfterEnd = 0;
    juce::String pluginName, pluginVersion;
    std::vector<Setting> settings;
    std::optional<KeySummary> key;
    bool keyUnheard = false;   // a key, but no KEY switch on and none automated
    bool keyMissing = false;   // a KEY switch on (or automated), but no key
};

struct PassSetup
{
    const RenderRequest* request = nullptr;
    AudioFormat out;
    std::optional<double> outputDb;   // overrides the Output setting
    double postGain = 1.0;            // after the plug-in
    SampleSink* sink = nullptr;       // nothing: measure only
    bool deliveryFigures = false;     // the output's bext chunk takes its loudness figures
    bool outputPeaks = true;          // false: the output's loudness alone is measured
    // A pass that only guides a loudness target's search: its output is measured
    // as the plug-in gives it, not placed on the file's sample grid (rounding and
    // dither far under what the search can tell apart).
    bool searchOnly = false;
    std::function<void(double)> progress;
    // The input from its start once more, where it can be read twice: an output
    // that proves to be its input then waits to be measured (OutputMirror.h).
    std::function<std::unique_ptr<SampleSource>()> reread;
    // The input's figures from an earlier pass over the same input: not measured again.
    const PassResult* inputKnown = nullptr;
};

// A file read again from its start, as a pass's input; nothing when it cannot be opened.
class ReopenedFile : public SampleSource
{
public:
    int64_t read(float* interleaved, int64_t frames) override { return reader.read(interleaved, frames); }
    AudioReader reader;
};

std::function<std::unique_ptr<SampleSource>()> rereadFile(const std::string& path)
{
    return [path]() -> std::unique_ptr<SampleSource> {
        auto file = std::make_unique<ReopenedFile>();
        if (file->reader.open(path))
            return nullptr;
        return file;
    };
}

// Measures the output's first frames, the input's own, read again: the output
// stopped matching its input there.
Problem measureMatchedOutput(const PassSetup& setup, int channels, int64_t frames, PassMeters& meters)
{
    auto again = setup.reread();
    std::vector<float> samples(static_cast<size_t>(HostedStrip::blockSize * channels)), finite;
    while (frames > 0)
    {
        const auto want = std::min<int64_t>(frames, HostedStrip::blockSize);
        const auto n = again != nullptr ? again->read(samples.data(), want) : 0;
        if (n <= 0)
            return fileProblem("cannot read " + setup.request->input + " again: it changed during the render");
        const auto bad = replaceNonFinite(samples.data(), static_cast<size_t>(n * channels), finite);
        meters.output(bad > 0 ? finite.data() : samples.data(), static_cast<size_t>(n));
        frames -= n;
    }
    return {};
}

// Whether the gate or the compressor will hear a key: a KEY switch is on, or
// the automation moves one.
bool listensToTheKey(const Parameters& parameters, const AutomationScript& automation)
{
    for (const char* id : { "gate_key", "comp_key" })
    {
        const auto* p = findParameter(parameters, id);
        if (p != nullptr && (p->parameter->getValue() >= 0.5f || automates(automation, id)))
            return true;
    }
    return false;
}

Problem runPass(const PassSetup& setup, const AudioFormat& in, SampleSource& reader, PassResult& result)
{
    const auto& request = *setup.request;

    HostedStrip strip;
    if (auto problem = strip.load(request.setup, in.sampleRate))
        return problem;
    if (setup.outputDb)
        if (auto problem = setOutputDb(strip.parameters(), *setup.outputDb))
            return problem;
    std::vector<AutomationEvent> events;
    if (auto problem = resolveAutomation(request.automation, strip.parameters(), in.sampleRate, events))
        return problem;
    KeyTrack key;
    if (! request.key.empty())
    {
        if (auto problem = key.open(request.key, in))
            return problem;
        result.keyUnheard = ! listensToTheKey(strip.parameters(), request.automation);
    }
    else
        result.keyMissing = listensToTheKey(strip.parameters(), request.automation);
    const int keyChannels = request.key.empty() ? 0 : key.channels();
    if (auto problem = strip.prepare(in.channels, keyChannels))
        return problem;

    const int channels = in.channels;
    const int latency = strip.latency();
    const int block = HostedStrip::blockSize;
    PassMeters meters(channels, in.sampleRate, setup.inputKnown == nullptr, setup.deliveryFigures, setup.outputPeaks);
    OutputMirror mirror(channels, setup.reread != nullptr && ! setup.deliveryFigures);
    SampleGrid grid(integerBitsOf(setup.out.encoding), request.dither);
    std::vector<float> interleaved(static_cast<size_t>(block * channels)), finite;
    std::vector<int> integers(interleaved.size());
    juce::AudioBuffer<float> buffer(channels + keyChannels, block);
    juce::MidiBuffer midi;

    // The first latency samples out are the plug-in's delay; latency samples of
    // silence after the end push the last input samples out.
    int64_t toSkip = latency, flushLeft = latency, done = 0;
    size_t next = 0;
    for (;;)
    {
        // Changes due at this sample go in before the block that starts on it,
        // and a block never runs past the next change.
        int want = block;
        for (; next < events.size() && events[next].sample <= done; ++next)
            events[next].parameter->setValue(events[next].value);
        if (next < events.size())
            want = static_cast<int>(std::min<int64_t>(block, events[next].sample - done));

        int n = static_cast<int>(reader.read(interleaved.data(), want));
        const bool fromInput = n > 0;
        if (fromInput)
        {
            const auto count = static_cast<size_t>(n * channels);
            const auto bad = replaceNonFinite(interleaved.data(), count, finite);
            result.nonFinite += static_cast<int64_t>(bad);
            const float* measured = bad > 0 ? finite.data() : interleaved.data();
            meters.input(measured, static_cast<size_t>(n));
            mirror.input(measured, static_cast<size_t>(n));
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

        // The key beside the input, and silence beside the flush.
        buffer.setSize(channels + keyChannels, n, false, false, true);
        if (keyChannels > 0)
        {
            if (fromInput)
                key.next(buffer, channels, n);
            else
                key.silence(buffer, channels, n);
        }
        deinterleave(interleaved.data(), channels, n, buffer);
        strip.plugin().processBlock(buffer, midi);

        const int skip = static_cast<int>(std::min<int64_t>(toSkip, n));
        toSkip -= skip;
        const int keep = n - skip;
        interleave(buffer, channels, skip, keep, static_cast<float>(setup.postGain), interleaved.data());
        if (keep > 0)
        {
            if (! setup.searchOnly)
                grid.place(interleaved.data(), integers.data(), static_cast<size_t>(keep * channels));
            if (setup.sink != nullptr)
                if (auto problem = setup.sink->write(interleaved.data(), integers.data(), keep))
                    return problem;
            const bool matching = mirror.holds();
            if (! mirror.output(interleaved.data(), static_cast<size_t>(keep)))
            {
                if (matching)
                    if (auto problem = measureMatchedOutput(setup, channels, mirror.matchedFrames(), meters))
                        return problem;
                meters.output(interleaved.data(), static_cast<size_t>(keep));
            }
        }
        if (setup.progress && in.frames > 0)
            setup.progress(std::min(1.0, static_cast<double>(done) / static_cast<double>(in.frames)));
    }

    result.frames = done;
    meters.finish();
    if (setup.inputKnown == nullptr)
        result.input = meters.inputLevels();
    else
    {
        result.input = setup.inputKnown->input;
        result.nonFinite = setup.inputKnown->nonFinite;
    }
    // An output that is its input measures as its input.
    result.output = mirror.holds() ? result.input : meters.outputLevels();
    result.clipped = grid.clippedSamples();
    result.latency = latency;
    result.changes = events.size();
    result.changesAfterEnd = events.size() - next;
    result.firstChangeAfterEnd = next < events.size() ? events[next].sample : 0;
    result.pluginName = strip.description().name;
    result.pluginVersion = strip.description().version;
    result.settings = usedSettings(strip.parameters(), request.setup.assignments);
    if (keyChannels > 0)
        result.key = key.summary();
    return {};
}

// Whether the plug-in, as the request sets it up, hands its input back as it
// came (its default settings, nothing automated, no key): SAFETY aside, which
// acts only on true peaks over 0 dBTP.
bool leavesAudioAsItIs(const RenderRequest& request, const Parameters& parameters)
{
    if (! request.automation.empty() || ! request.key.empty())
        return false;
    return std::all_of(parameters.begin(), parameters.end(), atDefault);
}

// A pass that measures the input alone, for a plug-in that leaves it as it is:
// its output is then its input, measured once and not processed. Its loudness
// is measured on a thread of its own, its peaks on this one.
Problem measureInputAlone(const PassSetup& setup, const AudioFormat& in, SampleSource& reader, PassResult& result)
{
    MeterThread meter({ MeterThread::Signal { in.channels, in.sampleRate, false, false } });
    TruePeakMeter peaks(in.channels, in.sampleRate);
    const auto block = static_cast<int64_t>(HostedStrip::blockSize);
    std::vector<float> interleaved(static_cast<size_t>(block * in.channels)), finite;
    int64_t done = 0;
    for (int64_t n; (n = reader.read(interleaved.data(), block)) > 0;)
    {
        const auto bad = replaceNonFinite(interleaved.data(), static_cast<size_t>(n * in.channels), finite);
        result.nonFinite += static_cast<int64_t>(bad);
        const float* measured = bad > 0 ? finite.data() : interleaved.data();
        meter.add(0, measured, static_cast<size_t>(n));
        peaks.add(measured, static_cast<size_t>(n));
        done += n;
        if (setup.progress && in.frames > 0)
            setup.progress(std::min(1.0, static_cast<double>(done) / static_cast<double>(in.frames)));
    }
    meter.finish();
    result.frames = done;
    result.input = meter.levels(0);
    readPeaks(peaks, in.channels, result.input);
    result.output = result.input;
    return {};
}

// The output's format: the input's, with the file type the output asks for.
Problem outputFormat(const RenderRequest& request, const AudioFormat& in, AudioFormat& out)
{
    out = in;
    if (request.output == "-")
        out.container = SF_FORMAT_WAV;
    else if (! request.output.empty())
    {
        out.container = containerForPath(request.output);
        if (out.container == 0)
            return fileProblem("cannot write " + request.output
                               + ": unsupported file type (use .wav, .aif, .aiff or .flac)");
        if (containerName(out.container) == containerName(in.container))
            out.container = in.container;   // keep WAVE_FORMAT_EXTENSIBLE or RF64 as they came
    }
    if (request.encoding != 0)
        out.encoding = request.encoding;
    if (request.output != "-" && ! request.output.empty())
        return AudioWriter::check(request.output, out);
    return {};
}

// Where the samples go: a pending file, standard output, or nowhere.
class Destination
{
public:
    Destination(const RenderRequest& r, const AudioFormat& f, const FileMetadata& m) : request(r), out(f), metadata(m) {}

    Problem open(int64_t frames)
    {
        file.reset();
        if (request.output == "-")
        {
            stream = std::make_unique<WavStreamWriter>();
            return stream->open(STDOUT_FILENO, out, frames);
        }
        if (request.output.empty())
            return {};
        file = std::make_unique<AudioWriter>();
        return file->open(request.output, out, metadata);
    }

    SampleSink* sink() { return file != nullptr ? static_cast<SampleSink*>(file.get()) : stream.get(); }

    Problem commit(const Levels& measured)
    {
        if (stream != nullptr)
            return stream->finish();
        return file != nullptr ? file->commit(measured) : Problem {};
    }

    void discard()
    {
        if (file != nullptr)
            file->discard();
    }

    bool canRewrite() const { return request.output != "-"; }

private:
    const RenderRequest& request;
    AudioFormat out;
    FileMetadata metadata;
    std::unique_ptr<AudioWriter> file;
    std::unique_ptr<WavStreamWriter> stream;
};

} // namespace

HostedStrip::~HostedStrip()
{
    if (instance != nullptr)
        instance->releaseResources();
}

Problem HostedStrip::load(const StripSetup& setup, double sampleRate)
{
    const auto path = setup.bundle.getFullPathName().toStdString();
    if (auto problem = checkBundle(path))
        return problem;

    juce::String error;
    instance = probe::loadPlugin(setup.bundle, sampleRate, blockSize, info, error);
    if (instance == nullptr)
        return pluginProblem("cannot load the plug-in " + path + ": " + error.toStdString());
    if (! probe::namedParameters(*instance, named, error))
        return pluginProblem("cannot read the parameters of " + path + ": " + error.toStdString());
    rate = sampleRate;
    setupPath = path;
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

void deinterleave(const float* interleaved, int channels, int n, juce::AudioBuffer<float>& buffer)
{
    const auto stride = static_cast<size_t>(channels);
    for (int ch = 0; ch < channels; ++ch)
    {
        float* dest = buffer.getWritePointer(ch);
        for (int i = 0; i < n; ++i)
            dest[i] = interleaved[static_cast<size_t>(i) * stride + static_cast<size_t>(ch)];
    }
}

void interleave(const juce::AudioBuffer<float>& buffer, int channels, int from, int count, float gain,
                float* interleaved)
{
    const auto stride = static_cast<size_t>(channels);
    for (int ch = 0; ch < channels; ++ch)
    {
        const float* src = buffer.getReadPointer(ch) + from;
        for (int i = 0; i < count; ++i)
            interleaved[static_cast<size_t>(i) * stride + static_cast<size_t>(ch)] = gain == 1.0f ? src[i]
                                                                                                   : gain * src[i];
    }
}

Problem HostedStrip::prepare(int channels, int keyChannels)
{
    const std::string layout = channels == 1 ? "mono" : "stereo";
    if (keyChannels > 0 && instance->getBusCount(true) < 2)
        return pluginProblem("the plug-in " + setupPath + " has no key input (--key needs a version that has one)");
    if (! probe::prepareLayout(*instance, channels, rate, blockSize, keyChannels))
        return pluginProblem("the plug-in refused " + layout + " in and out"
                             + (keyChannels > 0 ? std::string(" with a ") + (keyChannels == 1 ? "mono" : "stereo") + " key"
                                                : std::string()));
    return {};
}

Problem renderFile(const RenderRequest& request, const Progress& progress, const WarningSink& warn,
                   RenderReport& report)
{
    auto warning = [&](const std::string& text) {
        report.warnings.push_back(text);
        if (warn)
            warn(text);
    };
    // Under --strict a warning ends the render before anything is written.
    auto strictStop = [&]() -> Problem {
        const auto count = report.warnings.size();
        if (request.strict && count > 0)
            return fileProblem(report.warnings.front()
                               + (count == 2 ? " (and 1 more warning)"
                                  : count > 2 ? " (and " + std::to_string(count - 1) + " more warnings)" : "")
                               + " (--strict: nothing was written)");
        return {};
    };

    if (replacesInput(request.output, request.input))
        return fileProblem("cannot write " + request.output + ": it is the same file as the input " + request.input
                           + " (choose another output)");
    if (! request.key.empty() && replacesInput(request.output, request.key))
        return fileProblem("cannot write " + request.output + ": it is the same file as the key " + request.key
                           + " (choose another output)");
    if (request.loudness && request.input == "-")
        return usageProblem("--target-lufs renders its input more than once: it needs a file, not standard input");
    if (request.loudness && pathIsStream(request.input))
        return usageProblem("--target-lufs renders its input more than once: it needs a file, not a pipe ("
                            + request.input + ")");
    if (request.loudness && pathIsStream(request.key))
        return usageProblem("--target-lufs renders its input more than once, and the key with it: the key needs a "
                            "file, not a pipe (" + request.key + ")");
    if (request.loudness && automates(request.automation, kOutputId))
        return usageProblem("--target-lufs sets output itself: the automation file " + request.automation.path
                            + " must not change output");

    AudioReader reader;
    if (auto problem = reader.open(request.input))
        return problem;
    const AudioFormat in = reader.format();
    AudioFormat out;
    if (auto problem = outputFormat(request, in, out))
        return problem;

    // Told once, however many passes load the preset.
    if (request.setup.factoryPreset.isEmpty())
        for (const auto& text : presetWarnings(request.setup.preset))
            warning(text);
    const auto length = headerLength(request.input);
    if (length && length->presentFrames < length->declaredFrames)
        warning(request.input + " is truncated: its header declares "
                + secondsText(length->declaredFrames, in.sampleRate) + " of audio, the file holds "
                + secondsText(length->presentFrames, in.sampleRate));
    if (reader.headerUnfinished())
        warning(request.input + ": its header was never finalised (a recording cut off before it was closed?), "
                + "so it declares no length; read to the end of the file: " + secondsText(in.frames, in.sampleRate)
                + " of audio");
    if (auto problem = strictStop())
        return problem;

    const auto metadata = reader.metadata();
    Destination destination(request, out, metadata);
    const double seconds = in.frames > 0 ? static_cast<double>(in.frames) / in.sampleRate : 0.0;
    PassSetup pass;
    pass.request = &request;
    pass.out = out;
    const bool broadcastFigures = metadata.broadcastVersion() >= 2;
    pass.deliveryFigures = broadcastFigures;
    PassResult result;

    if (request.loudness)
    {
        // The Output setting the settings give, and the ends of its range.
        HostedStrip strip;
        if (auto problem = strip.load(request.setup, in.sampleRate))
            return problem;
        const auto* output = findParameter(strip.parameters(), kOutputId);
        if (output == nullptr)
            return pluginProblem("the plug-in has no parameter \"output\" to reach a loudness with");
        const double startDb = plainNumberFor(*output->parameter, output->parameter->getValue());
        const double lowestDb = plainNumberFor(*output->parameter, 0.0f);
        const double highestDb = plainNumberFor(*output->parameter, 1.0f);
        GainAdvice advice;
        if (const auto* input = findParameter(strip.parameters(), "input"))
            advice.input = InputGain { plainNumberFor(*input->parameter, input->parameter->getValue()),
                                       plainNumberFor(*input->parameter, 1.0f) };
        if (const auto* levelMatch = findParameter(strip.parameters(), "level_match"))
            advice.levelMatch = levelMatch->parameter->getValue() >= 0.5f;

        const bool transparent = leavesAudioAsItIs(request, strip.parameters());
        // The input as the file holds it, which may be less than its header declares.
        AudioFormat held = in;
        if (length)
            held.frames = std::min(in.frames, length->presentFrames);
        pass.reread = rereadFile(request.input);
        int passNumber = 0;
        PassResult firstPass;
        std::string firstPassMeasured;
        double firstPassLufs = Levels::silent;
        LoudnessOutcome outcome;
        const auto passes = [&](double outputDb, double postGainDb, bool write, bool peaks, Levels& levels) -> Problem {
            ++passNumber;
            pass.outputDb = outputDb;
            pass.postGain = std::pow(10.0, postGainDb / 20.0);
            pass.sink = nullptr;
            pass.outputPeaks = write || peaks;
            pass.searchOnly = ! write;
            pass.deliveryFigures = write && broadcastFigures;
            pass.progress = [&](double f) {
                if (progress)
                    progress(std::min(0.99, (passNumber - 1 + f) / std::max(2, passNumber)), seconds);
            };
            if (write)
            {
                destination.discard();
                if (auto problem = destination.open(in.frames))
                    return problem;
                pass.sink = destination.sink();
            }
            // Every pass reads the input from its start, decoded on a thread of its
            // own ahead of the plug-in: the first from the reader already open, the
            // others from the file again. The input is measured once, by the first
            // pass that reads it whole.
            PassResult passResult;
            std::unique_ptr<SampleSource> reopened;
            if (passNumber > 1 && (reopened = pass.reread()) == nullptr)
                return fileProblem("cannot read " + request.input + " again");
            FileSource fromReader(reader);
            // The first pass only guides the search (LoudnessTarget.h): where the
            // plug-in leaves the audio as it is, the input's loudness; on a long
            // input, the output's, measured in two halves at once (GuidePass.h).
            const bool guide = passNumber == 1 && ! write;
            std::optional<double> halvesLufs;
            if (guide && ! transparent && guideSplits(request, held))
                if (auto problem = measureGuideInHalves(request, held, outputDb, pass.progress, halvesLufs))
                    return problem;
            const bool inHalves = halvesLufs.has_value();
            if (inHalves)
            {
                passResult.output.samplePeakDb = passResult.output.truePeakDb = std::nan("");
                passResult.output.loudnessLufs = *halvesLufs;
            }
            else
            {
                ReadAhead ahead(reopened != nullptr ? *reopened : fromReader, in.channels);
                if (auto problem = guide && transparent ? measureInputAlone(pass, in, ahead, passResult)
                                                        : runPass(pass, in, ahead, passResult))
                    return problem;
            }
            levels = passResult.output;
            if (guide)
            {
                firstPassMeasured = inHalves ? "in halves" : transparent ? "input alone" : "whole";
                firstPassLufs = levels.loudnessLufs;
            }
            if (pass.inputKnown == nullptr && ! inHalves)
            {
                firstPass = passResult;
                pass.inputKnown = &firstPass;
            }
            // The report tells of what the output holds: the last pass written.
            if (write)
                result = std::move(passResult);
            return {};
        };
        if (auto problem = reachLoudness(*request.loudness, startDb, lowestDb, highestDb, advice, seconds,
                                         destination.canRewrite(), passes, outcome))
            return problem;
        if (! outcome.shortfall.empty())
            warning(request.input + ": " + outcome.shortfall);
        outcome.firstPass = firstPassMeasured;
        outcome.firstPassLufs = firstPassLufs;
        report.loudness = outcome;
    }
    else
    {
        if (auto problem = destination.open(in.frames))
            return problem;
        pass.sink = destination.sink();
        pass.progress = [&](double f) {
            if (progress)
                progress(f, seconds);
        };
        // A regular file is decoded on a thread of its own, ahead of the
        // plug-in; a pipe (standard input among them) is read where it is
        // taken, so that nothing is left waiting on it once the render ends.
        FileSource source(reader);
        std::optional<ReadAhead> ahead;
        if (request.input != "-")
            pass.reread = rereadFile(request.input);
        if (isRegularFile(request.input))
            ahead.emplace(source, in.channels);
        if (auto problem = runPass(pass, in, ahead ? static_cast<SampleSource&>(*ahead) : source, result))
            return problem;
    }

    if (! length && in.frames > 0 && result.frames < in.frames && request.input != "-")
        warning(request.input + " is truncated: its header declares " + secondsText(in.frames, in.sampleRate)
                + " of audio, the file holds " + secondsText(result.frames, in.sampleRate));
    if (result.nonFinite > 0)
        warning(request.input + " holds " + std::to_string(result.nonFinite)
                + " non-finite samples (NaN or infinity), processed and measured as silence");
    if (result.clipped > 0)
        warning((request.output.empty() ? request.input + ", rendered" : request.output) + ": "
                + std::to_string(result.clipped) + " samples clipped at full scale");
    if (result.key && result.key->nonFinite > 0)
        warning("the key " + request.key + " holds " + std::to_string(result.key->nonFinite)
                + " non-finite samples (NaN or infinity), taken as silence");
    if (result.keyUnheard)
        warning("the key " + request.key
                + " changes nothing: neither gate_key nor comp_key is on (--set comp_key=on to duck under it)");
    if (result.keyMissing)
        warning("gate_key or comp_key is on, but no key was given (--key FILE): the detector hears the track itself");
    if (result.changesAfterEnd > 0)
        warning(request.automation.path + ": " + std::to_string(result.changesAfterEnd)
                + " changes at " + secondsText(result.firstChangeAfterEnd, in.sampleRate)
                + " and later lie after the end of " + request.input);

    if (auto problem = strictStop())
    {
        destination.discard();
        return problem;
    }
    if (auto problem = destination.commit(result.output))
        return problem;

    report.inputPath = request.input;
    report.outputPath = request.output;
    report.input = in;
    report.input.frames = result.frames;
    report.output = out;
    report.output.frames = result.frames;
    report.inputLevels = result.input;
    report.outputLevels = result.output;
    report.nonFiniteInput = result.nonFinite;
    report.latency = result.latency;
    report.clippedSamples = result.clipped;
    report.dithered = SampleGrid(integerBitsOf(out.encoding), request.dither).dithers();
    report.automationChanges = result.changes;
    report.key = result.key;
    report.pluginName = result.pluginName;
    report.pluginVersion = result.pluginVersion;
    report.bundlePath = request.setup.bundle.getFullPathName();
    report.settings = result.settings;
    return {};
}

Problem renderFile(const std::string& input, const std::string& output, int encoding, const StripSetup& setup,
                   const Progress& progress, RenderReport& report)
{
    RenderRequest request;
    request.input = input;
    request.output = output;
    request.encoding = encoding;
    request.setup = setup;
    return renderFile(request, progress, {}, report);
}

} // namespace render
