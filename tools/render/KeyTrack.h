#pragma once

#include "AudioFile.h"
#include "Loudness.h"
#include "Problem.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The key of a render (--key FILE): a second file that the gate and the
// compressor listen to with their KEY switches, fed to the plug-in's Key input
// sample for sample with the input. A shorter key goes on as silence, a longer
// one is cut at the input's end. Its levels are measured over what the plug-in
// heard of it.

namespace render {

struct KeySummary
{
    std::string path;
    AudioFormat format;          // the key file's own, frames its whole length
    Levels levels;               // of the part fed to the plug-in
    int64_t usedFrames = 0;      // frames of the file fed beside the input
    int64_t paddedFrames = 0;    // frames of silence after the file's end
    int64_t nonFinite = 0;       // NaN and infinite samples, fed and measured as silence
};

// Why a path cannot be a key (standard input cannot: a loudness target reads
// the key more than once); none when it may be.
Problem keyPathProblem(const std::string& path);

class KeyTrack
{
public:
    KeyTrack();
    ~KeyTrack();
    KeyTrack(const KeyTrack&) = delete;
    KeyTrack& operator=(const KeyTrack&) = delete;

    // Opens the key for an input of this format: it must be a file (not
    // standard input) at the input's sample rate, mono or stereo.
    Problem open(const std::string& path, const AudioFormat& input);

    int channels() const { return reader.format().channels; }

    // The next n frames, beside n frames of the input, into the buffer's
    // channels from firstChannel on; silence once the file has ended.
    void next(juce::AudioBuffer<float>& buffer, int firstChannel, int n);

    // n frames of silence after the input's end (the plug-in's latency flushed out).
    void silence(juce::AudioBuffer<float>& buffer, int firstChannel, int n);

    KeySummary summary() const;

private:
    AudioReader reader;
    std::string keyPath;
    std::unique_ptr<LoudnessMeter> meter;
    std::vector<float> interleaved;
    int64_t used = 0, padded = 0, nonFinite = 0;
    bool ended = false;
};

} // namespace render
