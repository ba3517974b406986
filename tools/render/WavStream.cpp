/*
 * Writes a WAV stream without seeking. open() builds the whole RIFF header up front from the
 * format and the expected frame count. write() turns each block of samples into little-endian
 * bytes of the file's encoding. finish() makes up any missing frames with silence and adds the
 * RIFF pad byte. The calls go open, then writes, then finish; the shared counters declared and
 * written keep the data chunk at exactly the length the header states.
 */
#include "WavStream.h"

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace render {
namespace {

// Written in every length field whose length is left open.
constexpr uint32_t kOpenLength = 0xffffffffu;
constexpr uint16_t kPcm = 1, kFloat = 3;

// Low byte first: putLittle(out, 0x1234, 2) appends 0x34 then 0x12.
void putLittle(std::vector<unsigned char>& out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

void putTag(std::vector<unsigned char>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

// A 0 marks an encoding a WAV stream cannot hold, which open() refuses before writing anything.
int bytesPerSample(int encoding)
{
    switch (encoding)
    {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8: return 1;
        case SF_FORMAT_PCM_16: return 2;
        case SF_FORMAT_PCM_24: return 3;
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_FLOAT: return 4;
        case SF_FORMAT_DOUBLE: return 8;
        default: return 0;
    }
}

} // namespace

Problem WavStreamWriter::put(const void* bytes, size_t count)
{
    const auto* p = static_cast<const char*>(bytes);
    // ::write may take fewer bytes than asked, or be interrupted before taking any, so the loop
    // resumes after the part written and retries on EINTR. A return of 0 counts as failure, so the
    // loop cannot spin forever.
    while (count > 0)
    {
        const auto n = ::write(fd, p, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fileProblem(std::string("cannot write to standard output: ") + std::strerror(errno));
        p += n;
        count -= static_cast<size_t>(n);
    }
    return {};
}

Problem WavStreamWriter::open(int descriptor, const AudioFormat& format, int64_t frames)
{
    fd = descriptor;
    fileFormat = format;
    sampleBytes = bytesPerSample(format.encoding);
    if (sampleBytes == 0)
        return fileProblem("cannot write to standard output: WAV streams cannot hold "
                           + encodingName(format.encoding) + " samples");
    const bool isFloat = format.encoding == SF_FORMAT_FLOAT || format.encoding == SF_FORMAT_DOUBLE;
    const uint64_t blockAlign = static_cast<uint64_t>(sampleBytes * format.channels);
    const uint64_t dataBytes = frames >= 0 ? static_cast<uint64_t>(frames) * blockAlign : 0;
    const uint32_t fmtBytes = isFloat ? 18 : 16;
    // The RIFF size counts everything after its own field: "WAVE" (4), the fmt chunk (8 + 16, or 8
    // + 18 for floats), the fact chunk for floats (12) and the data chunk header (8). For example,
    // 16-bit stereo with 1000 frames gives blockAlign 4, dataBytes 4000, headerRest 36 and a RIFF
    // size of 4036.
    const uint64_t headerRest = 4 + (8 + fmtBytes) + (isFloat ? 12 : 0) + 8;
    // The length is declared only when the RIFF size, odd pad byte included, fits below the open
    // value. Otherwise declared is -1, so write() cuts nothing and finish() neither pads nor adds
    // silence.
    const bool known = frames >= 0 && dataBytes + headerRest + (dataBytes & 1u) < kOpenLength;
    declared = known ? frames : -1;

    std::vector<unsigned char> header;
    putTag(header, "RIFF");
    putLittle(header, known ? headerRest + dataBytes + (dataBytes & 1u) : kOpenLength, 4);
    putTag(header, "WAVE");
    putTag(header, "fmt ");
    putLittle(header, fmtBytes, 4);
    putLittle(header, isFloat ? kFloat : kPcm, 2);
    putLittle(header, static_cast<uint64_t>(format.channels), 2);
    putLittle(header, static_cast<uint64_t>(format.sampleRate), 4);
    putLittle(header, static_cast<uint64_t>(format.sampleRate) * blockAlign, 4);
    putLittle(header, blockAlign, 2);
    putLittle(header, static_cast<uint64_t>(8 * sampleBytes), 2);
    if (isFloat)
    {
        putLittle(header, 0, 2);   // no extension
        putTag(header, "fact");
        putLittle(header, 4, 4);
        // The fact chunk holds the frame count, or the open value.
        putLittle(header, known ? static_cast<uint64_t>(frames) : kOpenLength, 4);
    }
    putTag(header, "data");
    putLittle(header, known ? dataBytes : kOpenLength, 4);
    written = 0;
    return put(header.data(), header.size());
}

Problem WavStreamWriter::write(const float* samples, const int* integers, int64_t frames)
{
    // Frames past the declared length are dropped, so the data chunk never outgrows its header.
    if (declared >= 0)
        frames = std::min(frames, declared - written);
    const auto count = static_cast<size_t>(frames * fileFormat.channels);
    buffer.clear();
    buffer.reserve(count * static_cast<size_t>(sampleBytes));
    for (size_t i = 0; i < count; ++i)
    {
        switch (fileFormat.encoding)
        {
            case SF_FORMAT_FLOAT:
            {
                uint32_t bits;
                std::memcpy(&bits, &samples[i], 4);
                putLittle(buffer, bits, 4);
                break;
            }
            case SF_FORMAT_DOUBLE:
            {
                const double wide = samples[i];
                uint64_t bits;
                std::memcpy(&bits, &wide, 8);
                putLittle(buffer, bits, 8);
                break;
            }
            default:
            {
                // Steps arrive left-aligned in 32 bits; WAV keeps the top bytes,
                // and 8-bit WAV samples are unsigned.
                const auto left = static_cast<uint32_t>(integers[i]);
                // For example, step 0 becomes 0x80, and -128 << 24 becomes 0x00. Wider samples
                // keep the top bytes: for 24-bit, bits 31 to 8.
                if (sampleBytes == 1)
                    buffer.push_back(static_cast<unsigned char>((left >> 24) ^ 0x80u));
                else
                    putLittle(buffer, left >> (32 - 8 * sampleBytes), sampleBytes);
            }
        }
    }
    written += frames;
    return put(buffer.data(), buffer.size());
}

Problem WavStreamWriter::finish()
{
    if (declared > written)
    {
        const auto missing = static_cast<size_t>((declared - written) * fileFormat.channels * sampleBytes);
        // Silence: zero bytes, except 8-bit samples, whose zero is 0x80.
        std::vector<unsigned char> silence(std::min<size_t>(missing, 1 << 16), sampleBytes == 1 ? 0x80 : 0);
        for (size_t left = missing; left > 0;)
        {
            const auto n = std::min(left, silence.size());
            if (auto problem = put(silence.data(), n))
                return problem;
            left -= n;
        }
        written = declared;
    }
    const uint64_t dataBytes = static_cast<uint64_t>(written) * static_cast<uint64_t>(fileFormat.channels * sampleBytes);
    // RIFF chunks are even in length, so an odd data chunk gets one zero byte. For example, 8-bit
    // mono with 3 frames gives 3 data bytes. open() already counted this byte in the RIFF size.
    if (declared >= 0 && (dataBytes & 1u) != 0)
    {
        const unsigned char pad = 0;
        return put(&pad, 1);
    }
    return {};
}

} // namespace render
