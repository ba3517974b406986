/*
 * Reads and writes WAV, AIFF and FLAC audio through libsndfile, in mono or stereo only.
 * AudioReader::open chooses a stream or a file opened by name and checks the format. For a WAV
 * whose header was never finalised, it reopens the sample bytes as raw data through RawView, and
 * read and seek then use that raw handle. AudioWriter works through pending: open checks the
 * format and writes metadata, write counts frames, and commit closes the file and patches the PEAK
 * time stamp and broadcast chunk before pending commits it.
 */
#include "AudioFile.h"

#include "HeaderChunks.h"
#include "InputLength.h"
#include "PipedInput.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace render {
namespace {

// Several libsndfile constants share a user-facing name, so WAV, WAVEX and RF64 all show as WAV,
// and signed and unsigned 8-bit both show as PCM_8.
struct Named { int value; const char* name; };

constexpr Named kContainers[] = {
    { SF_FORMAT_WAV, "WAV" }, { SF_FORMAT_WAVEX, "WAV" }, { SF_FORMAT_RF64, "WAV" },
    { SF_FORMAT_AIFF, "AIFF" }, { SF_FORMAT_FLAC, "FLAC" },
};

constexpr Named kEncodings[] = {
    { SF_FORMAT_PCM_S8, "PCM_8" }, { SF_FORMAT_PCM_U8, "PCM_8" }, { SF_FORMAT_PCM_16, "PCM_16" },
    { SF_FORMAT_PCM_24, "PCM_24" }, { SF_FORMAT_PCM_32, "PCM_32" }, { SF_FORMAT_FLOAT, "FLOAT" },
    { SF_FORMAT_DOUBLE, "DOUBLE" },
};

// The PEAK chunk the audio library writes into float files holds the time it was
// written, which would make two renders of one file differ; it is set to zero,
// so the same input and settings always give the same bytes.
void clearPeakTimestamp(const std::string& path, bool bigEndian)
{
    // Best effort: a file that cannot be opened, or a missing or short PEAK chunk, leaves the file
    // as written, and the pwrite result is deliberately dropped.
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return;
    // After the chunk's version, four bytes of time stamp.
    if (const auto peak = findHeaderChunk(fd, "PEAK", bigEndian); peak && peak->size >= 8)
    {
        const unsigned char zero[4] {};
        (void) ::pwrite(fd, zero, sizeof zero, peak->body + 4);
    }
    ::close(fd);
}

std::string lower(std::string s)
{
    // Each byte goes through unsigned char, so bytes above 127 reach tolower as non-negative
    // values.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

} // namespace

// Integer PCM encodings give their bit depth; float, double and anything else give 0, which
// AudioWriter::write uses to choose float writing.
int integerBitsOf(int encoding)
{
    switch (encoding)
    {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8: return 8;
        case SF_FORMAT_PCM_16: return 16;
        case SF_FORMAT_PCM_24: return 24;
        case SF_FORMAT_PCM_32: return 32;
        default: return 0;
    }
}

// Unknown constants give "other", which AudioReader::open rejects as unsupported.
std::string containerName(int container)
{
    for (const auto& c : kContainers)
        if (c.value == container)
            return c.name;
    return "other";
}

std::string encodingName(int encoding)
{
    for (const auto& e : kEncodings)
        if (e.value == encoding)
            return e.name;
    return "other";
}

// The extension counts only when the last dot comes after the last slash, so dir.v2/file gives 0.
// Matching ignores case, so OUT.WAV maps to WAV; a missing or unknown extension gives 0.
int containerForPath(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return 0;
    const auto extension = lower(path.substr(dot + 1));
    if (extension == "wav" || extension == "wave") return SF_FORMAT_WAV;
    if (extension == "aif" || extension == "aiff") return SF_FORMAT_AIFF;
    if (extension == "flac") return SF_FORMAT_FLAC;
    return 0;
}

int containerForName(const std::string& name)
{
    // A leading dot lets a bare name such as flac or AIFF use the same extension rules.
    return containerForPath("." + name);
}

std::string extensionOf(int container)
{
    switch (container)
    {
        case SF_FORMAT_AIFF: return "aiff";
        case SF_FORMAT_FLAC: return "flac";
        // Every container other than AIFF and FLAC, including 0, gets wav.
        default: return "wav";
    }
}

int encodingForName(const std::string& name)
{
    // Only these five names are accepted, in any case, and 0 means unrecognised; 8-bit PCM has no
    // name here.
    const auto n = lower(name);
    if (n == "pcm16") return SF_FORMAT_PCM_16;
    if (n == "pcm24") return SF_FORMAT_PCM_24;
    if (n == "pcm32") return SF_FORMAT_PCM_32;
    if (n == "float") return SF_FORMAT_FLOAT;
    if (n == "double") return SF_FORMAT_DOUBLE;
    return 0;
}

// A window onto a file's bytes, from start to the file's end, that libsndfile
// reads as a file of its own: the samples of a WAV whose header was not finalised,
// read as raw data.
struct AudioReader::RawView
{
    int fd = -1;
    // start is the file offset of the first sample byte, length the number of bytes exposed, and
    // position the read offset measured from start.
    sf_count_t start = 0, length = 0, position = 0;

    ~RawView()
    {
        if (fd >= 0)
            ::close(fd);
    }

    static RawView& of(void* user) { return *static_cast<RawView*>(user); }

    // Each callback recovers the view from libsndfile's user pointer, so the view must outlive any
    // handle opened with this table.
    static SF_VIRTUAL_IO io()
    {
        SF_VIRTUAL_IO v {};
        v.get_filelen = [](void* user) -> sf_count_t { return of(user).length; };
        // The result is clamped into 0..length: with length 1000, SEEK_END +10 gives 1000 and
        // SEEK_CUR -50 from 20 gives 0.
        v.seek = [](sf_count_t offset, int whence, void* user) -> sf_count_t {
            auto& view = of(user);
            const sf_count_t base = whence == SEEK_CUR ? view.position : whence == SEEK_END ? view.length : 0;
            view.position = std::clamp<sf_count_t>(base + offset, 0, view.length);
            return view.position;
        };
        // pread reads at start + position without moving the descriptor's own offset. Reads stop
        // at length, and an error or end of file reports 0 bytes.
        v.read = [](void* into, sf_count_t count, void* user) -> sf_count_t {
            auto& view = of(user);
            const sf_count_t wanted = std::min(count, view.length - view.position);
            const ssize_t got = wanted > 0 ? ::pread(view.fd, into, static_cast<size_t>(wanted), view.start + view.position) : 0;
            if (got <= 0)
                return 0;
            view.position += got;
            return got;
        };
        // Writes are refused and report 0 bytes, keeping the view read-only.
        v.write = [](const void*, sf_count_t, void*) -> sf_count_t { return 0; };
        v.tell = [](void* user) -> sf_count_t { return of(user).position; };
        return v;
    }
};

AudioReader::AudioReader() = default;

AudioReader::~AudioReader()
{
    // The raw handle closes here, while rawView and its descriptor are destroyed only after this
    // body, as a member, so the descriptor outlives libsndfile's use of it.
    if (rawSamples != nullptr)
        sf_close(rawSamples);
    if (file != nullptr)
        sf_close(file);
}

Problem AudioReader::open(const std::string& path)
{
    SF_INFO info {};
    // "-" takes the stream branch only when standardInputIsStream says so; another path takes it
    // when pathIsStream holds, and everything else is opened by name.
    if ((path == "-" && standardInputIsStream()) || pathIsStream(path))
    {
        // A stream is read as it arrives (WAV, AIFF) or kept whole first (FLAC).
        int source = STDIN_FILENO;
        if (path != "-" && (source = ::open(path.c_str(), O_RDONLY | O_CLOEXEC)) < 0)
            return fileProblem("cannot read " + path + ": " + std::strerror(errno));
        int fd = -1;
        if (auto problem = openPipedInput(source, path == "-" ? "standard input" : path, fd))
            return problem;
        // SF_TRUE tells libsndfile to close fd when the file is closed.
        file = sf_open_fd(fd, SFM_READ, &info, SF_TRUE);
    }
    else
        file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr)
        return fileProblem("cannot read " + path + ": " + sf_strerror(nullptr));

    // A stream whose header leaves the length open reads as endless: unknown.
    const bool known = info.frames >= 0 && info.frames < SF_COUNT_MAX / 2;
    // Container and encoding are separated from libsndfile's combined format word with its type
    // and subtype masks.
    fileFormat = { info.samplerate, info.channels, known ? static_cast<int64_t>(info.frames) : -1,
                   info.format & SF_FORMAT_TYPEMASK, info.format & SF_FORMAT_SUBMASK };
    if (containerName(fileFormat.container) == "other")
        return fileProblem("cannot read " + path + ": unsupported file type (WAV, AIFF and FLAC are supported)");
    // Channel and rate checks use the header libsndfile read, before any raw reopen.
    if (fileFormat.channels < 1 || fileFormat.channels > 2)
        return fileProblem("cannot read " + path + ": " + std::to_string(fileFormat.channels)
                           + " channels (mono and stereo are supported)");
    if (fileFormat.sampleRate <= 0)
        return fileProblem("cannot read " + path + ": no sample rate");

    // A recording cut off before its header was written reads as empty to the
    // library, or stops where the header says: it is read to its physical end.
    if (const auto unfinished = unfinishedWave(path); unfinished && unfinished->channels == fileFormat.channels)
    {
        rawView = std::make_unique<RawView>();
        rawView->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (rawView->fd < 0)
            return fileProblem("cannot read " + path + ": " + std::strerror(errno));
        rawView->start = static_cast<sf_count_t>(unfinished->dataStart);
        // Length is frames times frame size: 1000 stereo 16-bit frames of 4 bytes each give 4000
        // bytes.
        rawView->length = static_cast<sf_count_t>(unfinished->frames * unfinished->frameBytes);
        SF_INFO raw {};
        raw.samplerate = unfinished->sampleRate;
        raw.channels = unfinished->channels;
        // The samples are decoded as headerless little-endian data in the scanned encoding.
        raw.format = SF_FORMAT_RAW | unfinished->encoding | SF_ENDIAN_LITTLE;
        auto io = RawView::io();
        rawSamples = sf_open_virtual(&io, SFM_READ, &raw, rawView.get());
        if (rawSamples == nullptr)
            return fileProblem("cannot read " + path + ": " + sf_strerror(nullptr));
        fileFormat.sampleRate = unfinished->sampleRate;
        fileFormat.frames = unfinished->frames;
        fileFormat.encoding = unfinished->encoding;
    }
    return {};
}

FileMetadata AudioReader::metadata() const
{
    return readMetadata(file);
}

int64_t AudioReader::read(float* interleaved, int64_t frames)
{
    // Returns the frames actually read, fewer at the end; interleaved must hold frames * channels
    // floats.
    return static_cast<int64_t>(
        sf_readf_float(rawSamples != nullptr ? rawSamples : file, interleaved, static_cast<sf_count_t>(frames)));
}

bool AudioReader::seek(int64_t frame)
{
    // True only when libsndfile lands on exactly the requested frame.
    return sf_seek(rawSamples != nullptr ? rawSamples : file, static_cast<sf_count_t>(frame), SEEK_SET) == frame;
}

AudioWriter::~AudioWriter() { close(); }

void AudioWriter::close()
{
    if (file != nullptr)
        sf_close(file);
    // Nulling file lets close run again, from discard or the destructor, without a second
    // sf_close.
    file = nullptr;
}

// Lets a caller validate a container and encoding pair before any file exists; the message names
// both.
Problem AudioWriter::check(const std::string& destination, const AudioFormat& format)
{
    SF_INFO info {};
    info.samplerate = format.sampleRate;
    info.channels = format.channels;
    info.format = format.container | format.encoding;
    if (sf_format_check(&info) == 0)
        return fileProblem("cannot write " + destination + ": " + containerName(format.container)
                           + " files cannot hold " + encodingName(format.encoding) + " samples");
    return {};
}

Problem AudioWriter::open(const std::string& destination, const AudioFormat& format, const FileMetadata& metadata)
{
    if (auto problem = check(destination, format))
        return problem;
    SF_INFO info {};
    info.samplerate = format.sampleRate;
    info.channels = format.channels;
    info.format = format.container | format.encoding;

    // libsndfile writes to pending's path, not the destination, and a failed open discards it
    // through pending.
    if (auto problem = pending.create(destination))
        return problem;
    file = sf_open(pending.path().c_str(), SFM_WRITE, &info);
    if (file == nullptr)
    {
        pending.discard();
        return fileProblem("cannot write " + destination + ": " + sf_strerror(nullptr));
    }
    fileFormat = format;
    // The frame count restarts at 0 for write to add to; metadata is kept because commit needs its
    // broadcast version.
    fileFormat.frames = 0;
    headerData = metadata;
    writeMetadata(file, format.container, headerData);
    return {};
}

Problem AudioWriter::write(const float* samples, const int* integers, int64_t frames)
{
    // Integer encodings are written from integers and everything else from samples, and only the
    // pointer that matches is read.
    const sf_count_t written = integerBitsOf(fileFormat.encoding) == 0
                                   ? sf_writef_float(file, samples, static_cast<sf_count_t>(frames))
                                   : sf_writef_int(file, integers, static_cast<sf_count_t>(frames));
    // A short write is an error, and frames counts only calls that wrote everything.
    if (written != frames)
        return fileProblem("cannot write " + pending.destination() + ": " + sf_strerror(file));
    fileFormat.frames += frames;
    return {};
}

Problem AudioWriter::commit(const Levels& measured)
{
    // Closing flushes libsndfile's header before the patches below reopen the file by path.
    const int status = sf_close(file);
    file = nullptr;
    if (status != 0)
    {
        pending.discard();
        return fileProblem("cannot write " + pending.destination() + ": " + sf_error_number(status));
    }
    // AIFF chunk headers are read big-endian and the WAV forms little-endian; other containers get
    // no PEAK patch.
    if (fileFormat.container == SF_FORMAT_WAV || fileFormat.container == SF_FORMAT_WAVEX
        || fileFormat.container == SF_FORMAT_AIFF)
        clearPeakTimestamp(pending.path(), fileFormat.container == SF_FORMAT_AIFF);
    // A negative version means no broadcast chunk was asked for; otherwise the chunk is finished
    // with the measured levels before pending commits.
    if (const int version = headerData.broadcastVersion(); version >= 0)
        finishBroadcastChunk(pending.path(), version, measured);
    return pending.commit();
}

void AudioWriter::discard()
{
    // Closing first means libsndfile no longer holds the file that pending removes.
    close();
    pending.discard();
}

} // namespace render
