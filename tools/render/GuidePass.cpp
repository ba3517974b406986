#include "GuidePass.h"

#include "IntegratedLoudness.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace render {
namespace {

// Longer than the strip's slowest memory (a 4 s release) several times over.
constexpr double kSettleSeconds = 15.0;
constexpr double kShortestSeconds = 60.0;

// One half: an instance of the plug-in with a reader and a meter of its own.
// Output frame k after the plug-in's latency is input frame heardFrom + k.
struct Half
{
    int64_t heardFrom = 0;                  // the first input frame the plug-in hears
    int64_t measuredFrom = 0, measuredTo = 0; // the input frames whose output is measured
    HostedStrip strip;
    AudioReader reader;
    std::optional<IntegratedLoudness> meter;
    std::atomic<int64_t> heard { 0 };       // input frames through the plug-in so far
};

// Loads the half's plug-in and opens its reader where it starts; readable:
// false where the file cannot be read from there.
Problem openHalf(const RenderRequest& request, const AudioFormat& in, double outputDb, Half& half, bool& readable)
{
    if (auto problem = half.strip.load(request.setup, in.sampleRate))
        return problem;
    if (auto problem = setOutputDb(half.strip.parameters(), outputDb))
        return problem;
    if (auto problem = half.strip.prepare(in.channels))
        return problem;
    readable = ! half.reader.open(request.input) && half.reader.seek(half.heardFrom);
    half.meter.emplace(in.channels, in.sampleRate);
    return {};
}

// Runs the half through its plug-in until the output of measuredTo has come
// out: after the input's end (or a read that gives nothing), silence.
void runHalf(Half& half, int channels, const std::function<void()>& afterBlock)
{
    const int block = HostedStrip::blockSize;
    const int64_t until = half.measuredTo + half.strip.latency();
    std::vector<float> interleaved(static_cast<size_t>(block * channels));
    juce::AudioBuffer<float> buffer(channels, block);
    juce::MidiBuffer midi;
    bool ended = false;
    for (int64_t at = half.heardFrom; at < until;)
    {
        const int want = static_cast<int>(std::min<int64_t>(block, until - at));
        int n = ended ? 0 : static_cast<int>(half.reader.read(interleaved.data(), want));
        if (n <= 0)
        {
            ended = true;
            n = want;
            std::fill(interleaved.begin(), interleaved.end(), 0.0f);
        }
        buffer.setSize(channels, n, false, false, true);
        deinterleave(interleaved.data(), channels, n, buffer);
        half.strip.plugin().processBlock(buffer, midi);

        // This block's output is the input from at - latency on.
        const int64_t outputFrom = at - half.strip.latency();
        const int first = static_cast<int>(std::clamp<int64_t>(half.measuredFrom - outputFrom, 0, n));
        const int last = static_cast<int>(std::clamp<int64_t>(half.measuredTo - outputFrom, 0, n));
        interleave(buffer, channels, first, last - first, 1.0f, interleaved.data());
        if (last > first)
            half.meter->add(interleaved.data(), static_cast<size_t>(last - first));
        at += n;
        half.heard = at - half.heardFrom;
        afterBlock();
    }
}

} // namespace

bool guideSplits(const RenderRequest& request, const AudioFormat& in)
{
    return request.automation.empty() && request.key.empty() && in.sampleRate > 0
           && in.frames >= static_cast<int64_t>(kShortestSeconds * in.sampleRate)
           && IntegratedLoudness::partsJoinAt(in.sampleRate);
}

Problem measureGuideInHalves(const RenderRequest& request, const AudioFormat& in, double outputDb,
                             const std::function<void(double)>& progress, std::optional<double>& lufs)
{
    lufs.reset();
    // The second half starts where both halves take about as long, its plug-in
    // settling first, on a step of the loudness meter.
    const auto step = static_cast<int64_t>(IntegratedLoudness::stepFramesAt(in.sampleRate));
    const auto settle = static_cast<int64_t>(kSettleSeconds * in.sampleRate);
    const int64_t split = (in.frames + settle) / 2 / step * step;
    Half first, second;
    first.measuredTo = split;
    second.heardFrom = split - settle;
    second.measuredFrom = split - 3 * step;
    second.measuredTo = in.frames;
    for (Half* half : { &first, &second })
    {
        bool readable = false;
        if (auto problem = openHalf(request, in, outputDb, *half, readable))
            return problem;
        if (! readable)
            return {};
    }

    const double total = static_cast<double>(first.measuredTo + second.measuredTo - second.heardFrom);
    std::thread worker;
    try
    {
        worker = std::thread([&] { runHalf(first, in.channels, [] {}); });
    }
    catch (const std::system_error&)
    {
        return {};   // no thread to be had: measured whole
    }
    runHalf(second, in.channels, [&] {
        if (progress)
            progress(std::min(1.0, static_cast<double>(first.heard + second.heard) / total));
    });
    worker.join();

    auto blocks = first.meter->blockEnergies();
    const auto later = second.meter->blockEnergies();
    blocks.insert(blocks.end(), later.begin(), later.end());
    lufs = IntegratedLoudness::lufsOf(blocks);
    return {};
}

} // namespace render
