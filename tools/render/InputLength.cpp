#include "InputLength.h"

#include <cstring>
#include <fstream>
#include <sys/stat.h>

namespace render {
namespace {

uint32_t byteAt(const unsigned char* p, int i, int shift) { return static_cast<uint32_t>(p[i]) << shift; }
uint32_t little32(const unsigned char* p) { return byteAt(p, 0, 0) | byteAt(p, 1, 8) | byteAt(p, 2, 16) | byteAt(p, 3, 24); }
uint16_t little16(const unsigned char* p) { return static_cast<uint16_t>(byteAt(p, 0, 0) | byteAt(p, 1, 8)); }
uint64_t little64(const unsigned char* p) { return little32(p) | (static_cast<uint64_t>(little32(p + 4)) << 32); }
uint32_t big32(const unsigned char* p) { return byteAt(p, 0, 24) | byteAt(p, 1, 16) | byteAt(p, 2, 8) | byteAt(p, 3, 0); }
uint16_t big16(const unsigned char* p) { return static_cast<uint16_t>(byteAt(p, 0, 8) | byteAt(p, 1, 0)); }

constexpr uint32_t kUnknownSize = 0xffffffffu;
constexpr int kMaxChunks = 4096;   // a header is a handful of chunks; more is not a header

class Bytes
{
public:
    explicit Bytes(const std::string& path) : in(path, std::ios::binary)
    {
        in.seekg(0, std::ios::end);
        size = in ? static_cast<uint64_t>(in.tellg()) : 0;
    }

    bool read(uint64_t offset, unsigned char* into, size_t count)
    {
        if (offset > size || count > size - offset)
            return false;
        in.seekg(static_cast<std::streamoff>(offset));
        in.read(reinterpret_cast<char*>(into), static_cast<std::streamsize>(count));
        return static_cast<size_t>(in.gcount()) == count;
    }

    std::ifstream in;
    uint64_t size = 0;
};

std::optional<HeaderLength> lengthOf(uint64_t declaredBytes, uint64_t audioStart, uint64_t fileSize,
                                     uint64_t frameBytes)
{
    if (frameBytes == 0 || audioStart > fileSize)
        return std::nullopt;
    HeaderLength length;
    length.declaredFrames = static_cast<int64_t>(declaredBytes / frameBytes);
    length.presentFrames = static_cast<int64_t>((fileSize - audioStart) / frameBytes);
    return length;
}

std::optional<HeaderLength> waveLength(Bytes& file, bool rf64)
{
    unsigned char chunk[8];
    uint64_t at = 12, ds64Data = 0;
    uint64_t frameBytes = 0;
    bool haveDs64 = false;
    for (int i = 0; i < kMaxChunks && file.read(at, chunk, 8); ++i)
    {
        const uint32_t size = little32(chunk + 4);
        const uint64_t body = at + 8;
        if (std::memcmp(chunk, "ds64", 4) == 0 && rf64)
        {
            unsigned char d[16];
            if (! file.read(body, d, 16))
                return std::nullopt;
            ds64Data = little64(d + 8);
            haveDs64 = true;
        }
        else if (std::memcmp(chunk, "fmt ", 4) == 0)
        {
            unsigned char f[16];
            if (size < 16 || ! file.read(body, f, 16))
                return std::nullopt;
            const uint16_t tag = little16(f);
            if (tag != 1 && tag != 3 && tag != 0xfffe)
                return std::nullopt;   // compressed: blocks, not frames
            frameBytes = little16(f + 12);
        }
        else if (std::memcmp(chunk, "data", 4) == 0)
        {
            uint64_t declared = size;
            if (rf64 && size == kUnknownSize)
            {
                if (! haveDs64)
                    return std::nullopt;
                declared = ds64Data;
            }
            else if (size == kUnknownSize || size == 0)
                return std::nullopt;   // a stream's header: the length was left open
            return lengthOf(declared, body, file.size, frameBytes);
        }
        at = body + size + (size & 1u);
    }
    return std::nullopt;
}

std::optional<HeaderLength> aiffLength(Bytes& file, bool aifc)
{
    unsigned char chunk[8];
    uint64_t at = 12, declaredFrames = 0, frameBytes = 0;
    bool haveCommon = false;
    for (int i = 0; i < kMaxChunks && file.read(at, chunk, 8); ++i)
    {
        const uint32_t size = big32(chunk + 4);
        const uint64_t body = at + 8;
        if (std::memcmp(chunk, "COMM", 4) == 0)
        {
            unsigned char c[22];
            const size_t wanted = aifc ? 22 : 18;
            if (size < wanted || ! file.read(body, c, wanted))
                return std::nullopt;
            if (aifc)
            {
                static const char* const uncompressed[] = { "NONE", "sowt", "fl32", "FL32", "fl64", "FL64",
                                                            "in24", "42ni", "in32", "23ni", "raw " };
                bool plain = false;
                for (const char* type : uncompressed)
                    plain = plain || std::memcmp(c + 18, type, 4) == 0;
                if (! plain)
                    return std::nullopt;
            }
            const uint16_t channels = big16(c);
            declaredFrames = big32(c + 2);
            const uint16_t bits = big16(c + 6);
            frameBytes = static_cast<uint64_t>(channels) * ((bits + 7u) / 8u);
            haveCommon = true;
        }
        else if (std::memcmp(chunk, "SSND", 4) == 0)
        {
            unsigned char s[4];
            if (! haveCommon || ! file.read(body, s, 4))
                return std::nullopt;
            const uint64_t audioStart = body + 8 + big32(s);
            return lengthOf(declaredFrames * frameBytes, audioStart, file.size, frameBytes);
        }
        at = body + size + (size & 1u);
    }
    return std::nullopt;
}

} // namespace

std::optional<HeaderLength> headerLength(const std::string& path)
{
    // Only regular files: a pipe's bytes would be gone once read here.
    struct stat info {};
    if (path == "-" || ::stat(path.c_str(), &info) != 0 || ! S_ISREG(info.st_mode))
        return std::nullopt;
    Bytes file(path);
    unsigned char head[12];
    if (! file.in || ! file.read(0, head, 12))
        return std::nullopt;
    if (std::memcmp(head + 8, "WAVE", 4) == 0)
    {
        if (std::memcmp(head, "RIFF", 4) == 0)
            return waveLength(file, false);
        if (std::memcmp(head, "RF64", 4) == 0)
            return waveLength(file, true);
    }
    if (std::memcmp(head, "FORM", 4) == 0)
    {
        if (std::memcmp(head + 8, "AIFF", 4) == 0)
            return aiffLength(file, false);
        if (std::memcmp(head + 8, "AIFC", 4) == 0)
            return aiffLength(file, true);
    }
    return std::nullopt;
}

} // namespace render
