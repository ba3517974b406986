/*
 * Walks a RIFF- or AIFF-style chunk list with pread, returning where the named chunk's payload
 * starts and its stated size.
 */
#include "HeaderChunks.h"

#include <cstring>
#include <unistd.h>

namespace render {

std::optional<HeaderChunk> findHeaderChunk(int fd, const char* id, bool bigEndian)
{
    constexpr int kMostChunks = 64;   // a header is a handful of chunks
    unsigned char chunk[8];
    // Offset 12 skips the form header: id, size and form type.
    off_t at = 12;
    for (int i = 0; i < kMostChunks && ::pread(fd, chunk, 8, at) == 8; ++i)
    {
        const auto byte = [&](int k) { return static_cast<uint32_t>(chunk[4 + (bigEndian ? 3 - k : k)]); };
        const uint32_t size = byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
        if (std::memcmp(chunk, id, 4) == 0)
            return HeaderChunk { at + 8, size };
        // The search stops at the sample data, so chunks after it are never found.
        if (std::memcmp(chunk, "data", 4) == 0 || std::memcmp(chunk, "SSND", 4) == 0)
            break;
        // Odd-sized chunks carry one pad byte.
        at += 8 + static_cast<off_t>(size) + (size & 1u);
    }
    return std::nullopt;
}

} // namespace render
