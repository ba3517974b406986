#include "Metadata.h"

#include "HeaderChunks.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <memory>

namespace render {
namespace {

// Room for a long coding history (one line per process the file went through),
// within what the audio library takes: it refuses records of 16 kB or more, and
// adds a line of its own when it writes one.
constexpr size_t kCodingHistoryBytes = 16384;
constexpr size_t kKeptHistoryBytes = 15000;
using Broadcast = SF_BROADCAST_INFO_VAR(kCodingHistoryBytes);

// Keeps the newest lines of a coding history that would not fit.
void shortenHistory(Broadcast& record)
{
    const size_t size = std::min<size_t>(record.coding_history_size, kCodingHistoryBytes);
    if (size <= kKeptHistoryBytes)
        return;
    size_t start = size - kKeptHistoryBytes;
    while (start < size && record.coding_history[start - 1] != '\n')
        ++start;
    std::memmove(record.coding_history, record.coding_history + start, size - start);
    record.coding_history_size = static_cast<uint32_t>(size - start);
    std::memset(record.coding_history + record.coding_history_size, 0, kCodingHistoryBytes - record.coding_history_size);
}

// The loudness fields of a version 2 bext describe the audio as it was; once
// rendered they no longer do, so they say "not measured".
constexpr int16_t kNotMeasured = 0x7fff;

// Texts longer than this are not tags.
constexpr size_t kMaxIxmlBytes = 16 << 20;

template <typename Record>
std::vector<char> bytesOf(const Record& record, size_t size = sizeof(Record))
{
    std::vector<char> bytes(size);
    std::memcpy(bytes.data(), &record, size);
    return bytes;
}

std::string ixmlOf(SNDFILE* file)
{
    SF_CHUNK_INFO wanted {};
    std::strcpy(wanted.id, "iXML");
    wanted.id_size = 4;
    SF_CHUNK_ITERATOR* it = sf_get_chunk_iterator(file, &wanted);
    if (it == nullptr)
        return {};
    SF_CHUNK_INFO chunk {};
    if (sf_get_chunk_size(it, &chunk) != SF_ERR_NO_ERROR || chunk.datalen == 0 || chunk.datalen > kMaxIxmlBytes)
        return {};
    std::string text(chunk.datalen, '\0');
    chunk.data = text.data();
    if (sf_get_chunk_data(it, &chunk) != SF_ERR_NO_ERROR)
        return {};
    text.resize(chunk.datalen);
    // Chunks are padded with zeros on disk; the text ends before them.
    while (! text.empty() && text.back() == '\0')
        text.pop_back();
    return text;
}

// Where the fields of a bext chunk's body lie (EBU Tech 3285).
constexpr off_t kVersionAt = 346;
constexpr off_t kLoudnessAt = 412;   // five 16-bit figures, each a hundredth of its unit

int16_t hundredths(double value)
{
    if (! std::isfinite(value))
        return kNotMeasured;
    return static_cast<int16_t>(std::clamp(std::lround(value * 100.0), -32767L, 32766L));
}

} // namespace

int FileMetadata::broadcastVersion() const
{
    if (broadcast.size() < offsetof(SF_BROADCAST_INFO, version) + sizeof(uint16_t))
        return -1;
    uint16_t version = 0;
    std::memcpy(&version, broadcast.data() + offsetof(SF_BROADCAST_INFO, version), sizeof version);
    return version;
}

void finishBroadcastChunk(const std::string& path, int version, const Levels& output)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return;
    const auto bext = findHeaderChunk(fd, "bext", false);
    if (bext && bext->size >= kLoudnessAt + 10)
    {
        const auto put16 = [](unsigned char* into, uint16_t v) {
            into[0] = static_cast<unsigned char>(v & 0xff);
            into[1] = static_cast<unsigned char>(v >> 8);
        };
        unsigned char versionBytes[2];
        put16(versionBytes, static_cast<uint16_t>(version));
        (void) ::pwrite(fd, versionBytes, 2, bext->body + kVersionAt);
        if (version >= 2)
        {
            const int16_t figures[5] { hundredths(output.loudnessLufs), hundredths(output.loudnessRangeLu),
                                       hundredths(output.truePeakDb), hundredths(output.maxMomentaryLufs),
                                       hundredths(output.maxShortTermLufs) };
            unsigned char bytes[10];
            for (int k = 0; k < 5; ++k)
                put16(bytes + 2 * k, static_cast<uint16_t>(figures[k]));
            (void) ::pwrite(fd, bytes, sizeof bytes, bext->body + kLoudnessAt);
        }
    }
    ::close(fd);
}

FileMetadata readMetadata(sf_private_tag* file)
{
    FileMetadata metadata;
    auto broadcast = std::make_unique<Broadcast>();
    std::memset(broadcast.get(), 0, sizeof *broadcast);
    if (sf_command(file, SFC_GET_BROADCAST_INFO, broadcast.get(), sizeof *broadcast) == SF_TRUE)
    {
        if (broadcast->version >= 2)
        {
            broadcast->loudness_value = broadcast->loudness_range = broadcast->max_true_peak_level = kNotMeasured;
            broadcast->max_momentary_loudness = broadcast->max_shortterm_loudness = kNotMeasured;
        }
        shortenHistory(*broadcast);
        // The record up to the end of its coding history (and a terminating zero).
        metadata.broadcast = bytesOf(*broadcast, offsetof(Broadcast, coding_history) + broadcast->coding_history_size + 1);
    }

    metadata.ixml = ixmlOf(file);

    uint32_t cueCount = 0;
    if (sf_command(file, SFC_GET_CUE_COUNT, &cueCount, sizeof cueCount) == SF_TRUE && cueCount > 0)
    {
        auto cues = std::make_unique<SF_CUES>();
        if (sf_command(file, SFC_GET_CUE, cues.get(), sizeof *cues) == SF_TRUE && cues->cue_count > 0)
            metadata.cues = bytesOf(*cues);
    }

    SF_INSTRUMENT instrument {};
    if (sf_command(file, SFC_GET_INSTRUMENT, &instrument, sizeof instrument) == SF_TRUE)
        metadata.instrument = bytesOf(instrument);

    for (int kind = SF_STR_FIRST; kind <= SF_STR_LAST; ++kind)
        if (const char* text = sf_get_string(file, kind); text != nullptr && *text != '\0')
            metadata.strings.emplace_back(kind, text);
    return metadata;
}

void writeMetadata(sf_private_tag* file, int container, FileMetadata& metadata)
{
    // Each call fails quietly where the file type has no room for the record;
    // bext and iXML are chunks of WAV files alone.
    const bool wave = container == SF_FORMAT_WAV || container == SF_FORMAT_WAVEX || container == SF_FORMAT_RF64;
    for (const auto& [kind, text] : metadata.strings)
        sf_set_string(file, kind, text.c_str());
    if (wave && ! metadata.broadcast.empty())
        sf_command(file, SFC_SET_BROADCAST_INFO, metadata.broadcast.data(), static_cast<int>(metadata.broadcast.size()));
    if (! metadata.cues.empty())
        sf_command(file, SFC_SET_CUE, metadata.cues.data(), static_cast<int>(metadata.cues.size()));
    if (! metadata.instrument.empty())
        sf_command(file, SFC_SET_INSTRUMENT, metadata.instrument.data(), static_cast<int>(metadata.instrument.size()));
    if (wave && ! metadata.ixml.empty())
    {
        SF_CHUNK_INFO chunk {};
        std::strcpy(chunk.id, "iXML");
        chunk.id_size = 4;
        chunk.data = metadata.ixml.data();
        chunk.datalen = static_cast<unsigned>(metadata.ixml.size());
        sf_set_chunk(file, &chunk);
    }
}

} // namespace render
