#pragma once

#include "PendingFile.h"
#include "Problem.h"

#include <cstdint>
#include <string>
#include <vector>

// Audio files through libsndfile: WAV, AIFF and FLAC, mono or stereo, any rate.
// Samples travel as interleaved floats, the plug-in's own sample type.

struct sf_private_tag;

namespace render {

struct AudioFormat
{
    int sampleRate = 0;
    int channels = 0;
    int64_t frames = 0;
    int container = 0;   // libsndfile major format (SF_FORMAT_WAV, ...)
    int encoding = 0;    // libsndfile subtype (SF_FORMAT_PCM_16, ...)
};

std::string containerName(int container);
std::string encodingName(int encoding);

// The container an output file name asks for by its extension; 0 when unknown.
int containerForPath(const std::string& path);

// A sample encoding named on the command line ("pcm16", "pcm24", "pcm32", "float",
// "double"); 0 when unknown.
int encodingForName(const std::string& name);

class AudioReader
{
public:
    AudioReader() = default;
    ~AudioReader();
    AudioReader(const AudioReader&) = delete;
    AudioReader& operator=(const AudioReader&) = delete;

    Problem open(const std::string& path);
    const AudioFormat& format() const { return fileFormat; }

    // Reads up to frames frames; returns how many were read (0 at the end).
    int64_t read(float* interleaved, int64_t frames);

private:
    sf_private_tag* file = nullptr;
    AudioFormat fileFormat;
};

// Writes into a pending file, so the destination only changes on commit. Integer
// encodings are rounded to the nearest step and clipped at full scale here (with the
// same scale as reading, so a sample that was read comes back bit for bit).
class AudioWriter
{
public:
    AudioWriter() = default;
    ~AudioWriter();
    AudioWriter(const AudioWriter&) = delete;
    AudioWriter& operator=(const AudioWriter&) = delete;

    Problem open(const std::string& destination, const AudioFormat& format);

    // Writes the frames; the samples are replaced in place by the values the file holds.
    Problem write(float* interleaved, int64_t frames);
    Problem commit();

    int64_t clippedSamples() const { return clipped; }

private:
    void close();

    sf_private_tag* file = nullptr;
    PendingFile pending;
    AudioFormat fileFormat;
    int integerBits = 0;   // 0 for floating-point encodings
    int64_t clipped = 0;
    std::vector<int> integers;
};

} // namespace render
