#pragma once

#include "AudioFile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

// Where a pass through the plug-in reads its input: the file, or its samples
// decoded once and kept in memory for the passes of a loudness target.

namespace render {

class SampleSource
{
public:
    virtual ~SampleSource() = default;
    // Reads up to frames frames of interleaved samples; returns how many (0 at the end).
    virtual int64_t read(float* interleaved, int64_t frames) = 0;
};

class FileSource : public SampleSource
{
public:
    explicit FileSource(AudioReader& r) : reader(r) {}

    int64_t read(float* interleaved, int64_t frames) override { return reader.read(interleaved, frames); }

private:
    AudioReader& reader;
};

class MemorySource : public SampleSource
{
public:
    MemorySource(const std::vector<float>& s, int channelCount) : samples(s), channels(static_cast<size_t>(channelCount)) {}

    int64_t read(float* interleaved, int64_t frames) override
    {
        const size_t left = (samples.size() - position) / channels;
        const size_t n = std::min(left, static_cast<size_t>(frames));
        std::memcpy(interleaved, samples.data() + position, n * channels * sizeof(float));
        position += n * channels;
        return static_cast<int64_t>(n);
    }

private:
    const std::vector<float>& samples;
    const size_t channels;
    size_t position = 0;
};

} // namespace render
