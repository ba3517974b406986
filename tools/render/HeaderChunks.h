#pragma once

#include <cstdint>
#include <optional>
#include <sys/types.h>

// Finding a chunk in the header of a RIFF/RF64 (little-endian) or AIFF
// (big-endian) file the audio library has written and closed, to set a field of
// it afterwards in place.

namespace render {

struct HeaderChunk
{
    off_t body = 0;      // offset of the chunk's first byte after its id and size
    uint32_t size = 0;
};

// The first chunk with this four-character id before the audio; nothing when the
// header has none.
std::optional<HeaderChunk> findHeaderChunk(int fd, const char* id, bool bigEndian);

} // namespace render
