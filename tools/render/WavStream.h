#pragma once

#include "AudioFile.h"
#include "SampleSink.h"

#include <string>
#include <vector>

// A WAV file written front to back onto a stream such as standard output, for
// pipes (the audio library writes WAV files only where it can seek back). The
// header comes first, so it declares the length the input's header gave; when
// that is unknown, or too long for a RIFF header, it leaves the length open
// (0xFFFFFFFF), as streaming tools do. Should fewer frames arrive than declared,
// silence makes up the difference, so the header is never wrong.

namespace render {

class WavStreamWriter : public SampleSink
{
public:
    // frames < 0: unknown.
    Problem open(int descriptor, const AudioFormat& format, int64_t frames);
    Problem write(const float* samples, const int* integers, int64_t frames) override;
    Problem finish();

private:
    Problem put(const void* bytes, size_t count);

    int fd = -1;
    AudioFormat fileFormat;
    int sampleBytes = 0;
    int64_t declared = -1, written = 0;
    std::vector<unsigned char> buffer;
};

} // namespace render
