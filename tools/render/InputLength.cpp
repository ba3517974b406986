/*
 * Reads a WAV, RF64, AIFF or AIFC header straight from the file's bytes. It compares the audio
 * length the header declares with the bytes actually present, and describes a WAV whose data size
 * was left open so its audio can still be read. Both public functions reject anything but a
 * regular file, read through Bytes (which bounds every read by the size measured at opening), and
 * check the 12-byte container head. Chunks are then walked from offset 12 until the data or sound
 * chunk is found, or kMaxChunks have been passed.
 */
#include "InputLength.h"

#include <sndfile.h>

#include <cstring>
#include <fstream>
#include <sys/stat.h>

namespace render {
namespace {

// The cast comes before the shift, so a byte moved to bit 24 is shifted as unsigned rather than
// into the sign of an int.
uint32_t byteAt(const unsigned char* p, int i, int shift) { return static_cast<uint32_t>(p[i]) << shift; }
uint32_t little32(const unsigned char* p) { return byteAt(p, 0, 0) | byteAt(p, 1, 8) | byteAt(p, 2, 16) | byteAt(p, 3, 24); }
uint16_t little16(const unsigned char* p) { return static_cast<uint16_t>(byteAt(p, 0, 0) | byteAt(p, 1, 8)); }
// Low word first: bytes 01 00 00 00 02 00 00 00 give 1 | 2 << 32.
uint64_t little64(const unsigned char* p) { return little32(p) | (static_cast<uint64_t>(little32(p + 4)) << 32); }
uint32_t big32(const unsigned char* p) { return byteAt(p, 0, 24) | byteAt(p, 1, 16) | byteAt(p, 2, 8) | byteAt(p, 3, 0); }
uint16_t big16(const unsigned char* p) { return static_cast<uint16_t>(byteAt(p, 0, 8) | byteAt(p, 1, 0)); }

// A 32-bit size left at this value marks the length as unknown; in RF64 it sends the reader to the
// ds64 chunk.
constexpr uint32_t kUnknownSize = 0xffffffffu;
constexpr int kMaxChunks = 4096;   // a header is a handful of chunks; more is not a header

class Bytes
{
public:
    // The file is measured once, here; a stream that failed to open leaves size at 0, so every
    // later read of one or more bytes is refused.
    explicit Bytes(const std::string& path) : in(path, std::ios::binary)
    {
        in.seekg(0, std::ios::end);
        size = in ? static_cast<uint64_t>(in.tellg()) : 0;
    }

    bool read(uint64_t offset, unsigned char* into, size_t count)
    {
        // Checking offset first lets the bound be written as size - offset, which cannot wrap the
        // way offset + count could.
        if (offset > size || count > size - offset)
            return false;
        in.seekg(static_cast<std::streamoff>(offset));
        in.read(reinterpret_cast<char*>(into), static_cast<std::streamsize>(count));
        return static_cast<size_t>(in.gcount()) == count;
    }

    std::ifstream in;
    uint64_t size = 0;
};

// Declared frames come from the header's byte count, present frames from the bytes between
// audioStart and the end of the file. With 4-byte frames, 1000 declared bytes and audio from 44 in
// an 844-byte file, that gives 250 declared and 200 present.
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

// What the chunks of a RIFF or RF64 file say about its audio.
struct WaveLayout
{
    uint64_t declaredBytes = 0;   // the data chunk's size (ds64's for RF64)
    uint64_t dataStart = 0;
    bool lengthOpen = false;      // the data size left at 0 or 0xFFFFFFFF
    uint16_t formatTag = 0, channels = 0, frameBytes = 0, bits = 0;
    uint32_t sampleRate = 0;
};

std::optional<WaveLayout> waveLayout(Bytes& file, bool rf64)
{
    unsigned char chunk[8];
    uint64_t at = 12, ds64Data = 0;
    bool haveDs64 = false, haveFormat = false;
    WaveLayout layout;
    for (int i = 0; i < kMaxChunks && file.read(at, chunk, 8); ++i)
    {
        const uint32_t size = little32(chunk + 4);
        const uint64_t body = at + 8;
        // ds64 counts only in RF64; its 64-bit data size is read from bytes 8 to 15 of its body.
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
            unsigned char f[26];
            // At least 16 bytes are required. 26 are read only when the chunk has them, to reach
            // the extensible sub-format's tag.
            if (size < 16 || ! file.read(body, f, size >= 26 ? 26 : 16))
                return std::nullopt;
            layout.formatTag = little16(f);
            // WAVE_FORMAT_EXTENSIBLE: the real tag opens the sub-format GUID.
            if (layout.formatTag == 0xfffe && size >= 26)
                layout.formatTag = little16(f + 24);
            // sampleEncoding treats tag 3 as floating point and tag 1 as integer PCM.
            if (layout.formatTag != 1 && layout.formatTag != 3)
                return std::nullopt;   // compressed: blocks, not frames
            layout.channels = little16(f + 2);
            layout.sampleRate = little32(f + 4);
            // The frame size is the header's block align, not derived from channels and bits;
            // unfinishedWave checks that the two agree.
            layout.frameBytes = little16(f + 12);
            layout.bits = little16(f + 14);
            // A zero frame size leaves haveFormat false, so a later data chunk is refused and
            // lengthOf never divides by zero.
            haveFormat = layout.frameBytes > 0;
        }
        else if (std::memcmp(chunk, "data", 4) == 0)
        {
            if (! haveFormat || body > file.size)
                return std::nullopt;
            layout.dataStart = body;
            layout.declaredBytes = size;
            if (rf64 && size == kUnknownSize)
            {
                if (! haveDs64)
                    return std::nullopt;
                layout.declaredBytes = ds64Data;
            }
            else
                layout.lengthOpen = size == kUnknownSize || size == 0;
            return layout;
        }
        // Each odd-sized chunk is followed by a pad byte: a chunk of size 27 at offset 36 moves
        // the walk to 36 + 8 + 27 + 1 = 72.
        at = body + size + (size & 1u);
    }
    return std::nullopt;
}

std::optional<HeaderLength> waveLength(Bytes& file, bool rf64)
{
    const auto layout = waveLayout(file, rf64);
    if (! layout || layout->lengthOpen)
        return std::nullopt;   // a stream's header, or one never finalised: the length was left open
    return lengthOf(layout->declaredBytes, layout->dataStart, file.size, layout->frameBytes);
}

// Returns 0 for any bit depth without a libsndfile subtype, which makes unfinishedWave give
// nothing.
int sampleEncoding(const WaveLayout& layout)
{
    if (layout.formatTag == 3)
        return layout.bits == 64 ? SF_FORMAT_DOUBLE : layout.bits == 32 ? SF_FORMAT_FLOAT : 0;
    switch (layout.bits)
    {
        case 8: return SF_FORMAT_PCM_U8;
        case 16: return SF_FORMAT_PCM_16;
        case 24: return SF_FORMAT_PCM_24;
        case 32: return SF_FORMAT_PCM_32;
        default: return 0;
    }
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
            // The AIFF COMM body holds channels, frame count, sample size and an 80-bit rate in 18
            // bytes; AIFC adds a 4-byte compression type at offset 18.
            const size_t wanted = aifc ? 22 : 18;
            if (size < wanted || ! file.read(body, c, wanted))
                return std::nullopt;
            if (aifc)
            {
                // A compression type outside this list ends the walk with nothing.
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
            // Bits are rounded up to whole bytes: 2 channels of 24 bits give 6-byte frames, and 2
            // channels of 12 bits give 4-byte frames.
            frameBytes = static_cast<uint64_t>(channels) * ((bits + 7u) / 8u);
            haveCommon = true;
        }
        else if (std::memcmp(chunk, "SSND", 4) == 0)
        {
            unsigned char s[4];
            if (! haveCommon || ! file.read(body, s, 4))
                return std::nullopt;
            // Audio follows the 4-byte offset and 4-byte block size, plus the offset itself: a
            // body at 100 with offset 0 puts it at 108.
            const uint64_t audioStart = body + 8 + big32(s);
            // AIFF declares frames, not bytes, so the count is scaled to bytes here and lengthOf
            // divides it back.
            return lengthOf(declaredFrames * frameBytes, audioStart, file.size, frameBytes);
        }
        at = body + size + (size & 1u);
    }
    return std::nullopt;
}

} // namespace

// Only regular files: a pipe's bytes would be gone once read here.
bool isRegularFile(const std::string& path)
{
    struct stat info {};
    // "-" is refused without consulting the file system, even if a file of that name exists.
    return path != "-" && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::optional<UnfinishedWave> unfinishedWave(const std::string& path)
{
    if (! isRegularFile(path))
        return std::nullopt;
    Bytes file(path);
    unsigned char head[12];
    if (! file.in || ! file.read(0, head, 12) || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0)
        return std::nullopt;
    const auto layout = waveLayout(file, false);
    // The block align must equal channels times whole sample bytes, so the frame size agrees with
    // the channels and bit depth reported alongside it.
    if (! layout || ! layout->lengthOpen || layout->channels == 0 || layout->sampleRate == 0
        || layout->frameBytes != layout->channels * ((layout->bits + 7u) / 8u))
        return std::nullopt;
    UnfinishedWave wave;
    wave.dataStart = layout->dataStart;
    // Frames run to the end of the file, whatever the header said: 1000044 bytes with data at 44
    // and 4-byte frames give 250000, and a trailing partial frame is dropped.
    wave.frames = static_cast<int64_t>((file.size - layout->dataStart) / layout->frameBytes);
    wave.frameBytes = layout->frameBytes;
    wave.channels = layout->channels;
    wave.sampleRate = static_cast<int>(layout->sampleRate);
    wave.encoding = sampleEncoding(*layout);
    if (wave.encoding == 0 || wave.frames == 0)
        return std::nullopt;
    return wave;
}

std::optional<HeaderLength> headerLength(const std::string& path)
{
    if (! isRegularFile(path))
        return std::nullopt;
    Bytes file(path);
    unsigned char head[12];
    if (! file.in || ! file.read(0, head, 12))
        return std::nullopt;
    // RIFF and RF64 share the WAVE form type at offset 8, while AIFF and AIFC share the FORM id
    // and are told apart by the form type.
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
