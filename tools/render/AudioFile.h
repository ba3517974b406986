#pragma once

#include "Metadata.h"
#include "PendingFile.h"
#include "Problem.h"
#include "SampleSink.h"

#include <cstdint>
#include <memory>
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
    int64_t frames = 0;  // -1 when a stream leaves it open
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

// A file type named on the command line ("wav", "aiff", "flac"); 0 when unknown.
int containerForName(const std::string& name);

// The usual file name extension of a container, without the dot.
std::string extensionOf(int container);

// The bits of an integer encoding; 0 for floating-point ones.
int integerBitsOf(int encoding);

class AudioReader
{
public:
    AudioReader();
    ~AudioReader();
    AudioReader(const AudioReader&) = delete;
    AudioReader& operator=(const AudioReader&) = delete;

    Problem open(const std::string& path);
    const AudioFormat& format() const { return fileFormat; }

    // The file is a WAV whose header was never finalised; its audio is read to the
    // file's physical end.
    bool headerUnfinished() const { return rawSamples != nullptr; }
    FileMetadata metadata() const;

    // Reads up to frames frames; returns how many were read (0 at the end).
    int64_t read(float* interleaved, int64_t frames);
    // Moves to frame (from the start); false where the file cannot go there.
    bool seek(int64_t frame);

private:
    struct RawView;

    sf_private_tag* file = nullptr;
    sf_private_tag* rawSamples = nullptr;   // the samples of an unfinished WAV, read as raw data
    std::unique_ptr<RawView> rawView;
    AudioFormat fileFormat;
};

// Writes into a pending file, so the destination only changes on commit.
class AudioWriter : public SampleSink
{
public:
    AudioWriter() = default;
    ~AudioWriter() override;
    AudioWriter(const AudioWriter&) = delete;
    AudioWriter& operator=(const AudioWriter&) = delete;

    // Whether the file type can hold the encoding; the problem says why not.
    static Problem check(const std::string& destination, const AudioFormat& format);

    // The metadata goes into the header, as far as the file type has room for it.
    Problem open(const std::string& destination, const AudioFormat& format, const FileMetadata& metadata);

    Problem write(const float* samples, const int* integers, int64_t frames) override;
    // measured: the output's levels, for the loudness fields of a version 2 bext chunk.
    Problem commit(const Levels& measured = {});
    void discard();

private:
    void close();

    sf_private_tag* file = nullptr;
    PendingFile pending;
    AudioFormat fileFormat;
    FileMetadata headerData;
};

} // namespace render
