#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>
#include <vector>

// The way the audio thread hands samples to the editor's spectrum analyzer: a
// single-producer, single-consumer queue of frames, each holding the host's
// input (PRE, before any processing) and the final output (POST) of both
// channels at one sample time.
//
// The audio thread writes only while a reader is attached and has started the
// queue, and only the signals the reader asked for; it never allocates, locks
// or waits, and drops a chunk whole when the reader has fallen behind and the
// queue has no room for it. The storage is allocated when the queue first
// starts (message thread), sized for about 85 ms at the sample rate of that
// moment (two and a half refresh periods of the editor), and lives as long as
// the tap: a writer still finishing a chunk after the reader stopped writes into
// memory that is still there. A small queue keeps the audio thread's share of
// the caches small.

namespace vovuza {

// What the analyzer behind the EQ curves shows; stored as an int in the state.
enum class AnalyzerMode { off = 0, pre = 1, post = 2, prePost = 3 };

class AnalyzerTap
{
public:
    enum Stream { pre = 0, post = 1 };

    // The part of the queue one chunk of the audio thread fills: two runs of
    // frames (the second where the queue wraps round) and the signals wanted.
    // Empty when nothing is wanted or there is no room.
    struct Slot
    {
        juce::uint32 end = 0;   // the write position after the chunk
        int start1 = 0, size1 = 0, size2 = 0;
        int streams = 0;        // bit 0 PRE, bit 1 POST; 0 for an empty slot
        int numChannels = 0;
        bool empty() const { return streams == 0; }
    };

    // Frames of a queue first started at this rate: a power of two of at least
    // 4096 and 85 ms.
    static int capacityFor(double sampleRate);

    // Message thread. Claims the reader's side; false, changing nothing, when
    // another reader is attached (the queue has one consumer).
    bool attach();
    // Stops the queue and lets the next reader attach.
    void detach();

    // While attached: empties the queue and has the audio thread write the
    // signals asked for (allocating the queue the first time).
    void start(double sampleRate, bool withPre, bool withPost);
    // The audio thread writes nothing more; the queue is emptied.
    void stop();
    bool running() const { return wanted.load(std::memory_order_acquire) != 0; }

    // Reader side (the attached reader only). Frames the queue holds at most (0
    // before it first started) and frames ready to read.
    int capacity() const { return size; }
    int readable() const { return (int) (written.load(std::memory_order_acquire) - taken.load(std::memory_order_relaxed)); }

    // Reads up to maxFrames frames, handing each contiguous run of each signal
    // started to fn(const float* const* channels, int numChannels, Stream,
    // int numFrames). Returns the frames read.
    template <typename Fn>
    int read(int maxFrames, Fn&& fn);

    // Drops everything ready to read.
    void discard() { taken.store(written.load(std::memory_order_acquire), std::memory_order_release); }

    // Channels of the signal the audio thread last wrote: 1 or 2.
    int channels() const { return numChannels.load(std::memory_order_relaxed); }

    // Audio thread, all in line: a few instructions besides the copies. Reserves
    // numFrames frames of numChannels channels (none when the queue is stopped
    // or full), fills a signal of them from the host's channels (a signal not
    // wanted is skipped), and makes them readable.
    Slot reserve(int numFrames, int numChannels) noexcept;
    void write(const Slot&, Stream, const float* const* channels) noexcept;
    void commit(const Slot&) noexcept;

private:
    // The four runs of the storage start a cache line apart beyond their length,
    // so that the same frame of each does not fall into the same cache set.
    static constexpr int stagger = 16;
    float* channel(Stream s, int c) noexcept { return storage.data() + (size_t) (2 * s + c) * (size_t) (size + stagger); }

    // Frames written and frames taken since the start, counted modulo 2^32; the
    // queue holds the difference. Each is stored by one side only.
    std::atomic<juce::uint32> written { 0 }, taken { 0 };
    std::atomic<int> wanted { 0 };   // Slot::streams; 0 while stopped
    int readerStreams = 0;           // what the reader asked for
    int size = 0;                    // frames, set once with the storage
    std::vector<float> storage;      // PRE left, PRE right, POST left, POST right
    std::atomic<bool> attached { false };
    std::atomic<int> numChannels { 2 };
};

inline AnalyzerTap::Slot AnalyzerTap::reserve(int numFrames, int channelCount) noexcept
{
    Slot slot;
    const int streams = wanted.load(std::memory_order_acquire);
    if (streams == 0 || numFrames <= 0)
        return slot;
    const auto from = written.load(std::memory_order_relaxed);
    if ((juce::uint32) numFrames > (juce::uint32) size - (from - taken.load(std::memory_order_acquire)))
        return slot;
    slot.end = from + (juce::uint32) numFrames;
    slot.start1 = (int) (from & (juce::uint32) (size - 1));
    slot.size1 = std::min(numFrames, size - slot.start1);
    slot.size2 = numFrames - slot.size1;
    slot.streams = streams;
    slot.numChannels = channelCount;
    if (numChannels.load(std::memory_order_relaxed) != channelCount)
        numChannels.store(channelCount, std::memory_order_relaxed);
    return slot;
}

inline void AnalyzerTap::write(const Slot& slot, Stream stream, const float* const* channels) noexcept
{
    if ((slot.streams & (1 << stream)) == 0)
        return;
    for (int c = 0; c < slot.numChannels; ++c)
    {
        std::memcpy(channel(stream, c) + slot.start1, channels[c], sizeof(float) * (size_t) slot.size1);
        if (slot.size2 > 0)
            std::memcpy(channel(stream, c), channels[c] + slot.size1, sizeof(float) * (size_t) slot.size2);
    }
}

inline void AnalyzerTap::commit(const Slot& slot) noexcept
{
    if (! slot.empty())
        written.store(slot.end, std::memory_order_release);
}

template <typename Fn>
int AnalyzerTap::read(int maxFrames, Fn&& fn)
{
    const auto from = taken.load(std::memory_order_relaxed);
    const int n = std::min(maxFrames, (int) (written.load(std::memory_order_acquire) - from));
    if (n <= 0)
        return 0;
    const int start = (int) (from & (juce::uint32) (size - 1));
    const int size1 = std::min(n, size - start);
    const int c = channels();
    for (const auto& [at, length] : { std::pair { start, size1 }, std::pair { 0, n - size1 } })
    {
        if (length <= 0)
            continue;
        for (const auto stream : { pre, post })
        {
            if ((readerStreams & (1 << stream)) == 0)
                continue;
            const float* data[2] = { channel(stream, 0) + at, channel(stream, 1) + at };
            fn(static_cast<const float* const*>(data), c, stream, length);
        }
    }
    taken.store(from + (juce::uint32) n, std::memory_order_release);
    return n;
}

} // namespace vovuza
