/*
 * Feeds a key file to the plug-in beside the input, block by block. It pads with silence after the
 * file ends and counts frames used, padded or cleaned. open must succeed before next, which reads,
 * cleans, meters and deinterleaves each block; summary reports the totals.
 */
#include "KeyTrack.h"

#include <algorithm>
#include <cmath>

namespace render {

Problem keyPathProblem(const std::string& path)
{
    if (path == "-")
        return usageProblem("--key needs a file: standard input (-) cannot be a key");
    return {};
}

KeyTrack::KeyTrack() = default;
KeyTrack::~KeyTrack() = default;

Problem KeyTrack::open(const std::string& path, const AudioFormat& input)
{
    if (auto problem = keyPathProblem(path))
        return problem;
    if (auto problem = reader.open(path))
        return problem;
    const auto& key = reader.format();
    if (key.sampleRate != input.sampleRate)
        return fileProblem("the key " + path + " is at " + std::to_string(key.sampleRate) + " Hz and the input at "
                           + std::to_string(input.sampleRate) + " Hz: a key needs the input's sample rate");
    keyPath = path;
    meter = std::make_unique<LoudnessMeter>(key.channels, key.sampleRate);
    return {};
}

void KeyTrack::next(juce::AudioBuffer<float>& buffer, int firstChannel, int n)
{
    const int keyChannels = channels();
    interleaved.resize(static_cast<size_t>(n * keyChannels));
    int got = 0;
    // A read may return fewer frames than asked, so reading repeats until n frames or a read of
    // zero. ended then stays set, so later blocks are silence without reading.
    while (! ended && got < n)
    {
        const auto read = static_cast<int>(reader.read(interleaved.data() + got * keyChannels, n - got));
        ended = read == 0;
        got += read;
    }
    // Example: n of 512 with 200 frames left gives used += 200, padded += 312, and zeros in the
    // last 312 frames.
    std::fill(interleaved.begin() + got * keyChannels, interleaved.end(), 0.0f);
    for (auto& x : interleaved)
        if (! std::isfinite(x))
        {
            // Cleaned before metering, so the meter and the plug-in both get silence here.
            x = 0.0f;
            ++nonFinite;
        }
    used += got;
    padded += n - got;
    meter->add(interleaved.data(), static_cast<size_t>(n));

    // Deinterleaves: a stereo key with firstChannel 2 fills buffer channels 2 and 3.
    for (int ch = 0; ch < keyChannels; ++ch)
    {
        float* dest = buffer.getWritePointer(firstChannel + ch);
        for (int i = 0; i < n; ++i)
            dest[i] = interleaved[static_cast<size_t>(i * keyChannels + ch)];
    }
}

// Neither metered nor counted in padded: these frames lie after the input's end.
void KeyTrack::silence(juce::AudioBuffer<float>& buffer, int firstChannel, int n)
{
    for (int ch = 0; ch < channels(); ++ch)
        buffer.clear(firstChannel + ch, 0, n);
}

KeySummary KeyTrack::summary() const
{
    KeySummary s;
    s.path = keyPath;
    s.format = reader.format();
    // meter is null until open succeeds, so an unopened key reports default levels.
    s.levels = meter != nullptr ? meter->levels() : Levels {};
    s.usedFrames = used;
    s.paddedFrames = padded;
    s.nonFinite = nonFinite;
    return s;
}

} // namespace render
