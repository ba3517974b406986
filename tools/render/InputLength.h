#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The length a WAV (RIFF or RF64) or AIFF file's header declares for its audio,
// against the audio the file holds. The audio library reads what is there and
// says nothing when a file was cut short by a failed copy or download; this
// finds out from the header itself.

namespace render {

struct HeaderLength
{
    int64_t declaredFrames = 0;
    int64_t presentFrames = 0;   // whole frames between the start of the audio and the end of the file
};

// A WAV file whose header was never finalised: its data size was left at 0 (a
// recorder that stopped before it closed the file) or at 0xFFFFFFFF (a stream
// saved to a file), with audio after it. What it takes to read that audio to the
// file's end.
struct UnfinishedWave
{
    uint64_t dataStart = 0;   // byte offset of the first sample
    int64_t frames = 0;       // whole frames from there to the end of the file
    int frameBytes = 0;
    int channels = 0;
    int sampleRate = 0;
    int encoding = 0;         // libsndfile subtype (SF_FORMAT_PCM_16, ...)
};

// Whether path names a regular file (not "-", a pipe or a device).
bool isRegularFile(const std::string& path);

// Nothing unless path is a regular WAV file of uncompressed samples whose header
// leaves its length open with at least one frame behind it.
std::optional<UnfinishedWave> unfinishedWave(const std::string& path);

// Nothing for other file types, for compressed encodings, and for headers that
// leave the length open (as written to a stream).
std::optional<HeaderLength> headerLength(const std::string& path);

} // namespace render
