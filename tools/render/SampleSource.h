#pragma once

#include "AudioFile.h"

#include <cstdint>

// Where a pass through the plug-in reads its input.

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

} // namespace render
