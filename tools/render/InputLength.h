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

// Nothing for other file types, for compressed encodings, and for headers that
// leave the length open (as written to a stream).
std::optional<HeaderLength> headerLength(const std::string& path);

} // namespace render
