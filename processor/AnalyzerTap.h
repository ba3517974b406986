#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>

// The way the audio thread hands samples to the editor's spectrum analyzer: a
// single-producer, single-consumer queue of frames, each holding the host's
// input (PRE, before any processing) and the final output (POST) of both
// channels at one sample time.
//
// The audio thread writes only while a reader is attached and has switched the
// queue on; it never allocates, locks or waits, and drops a chunk whole when the
// reader has fallen behind and the queue has no room for it. The storage is
// allocated by the first attach (message thread), before the queue is ever
// switched on, and lives as long as the tap: a writer still finishing a chunk
// after the reader left writes into memory that is still there.

namespace vovuza {

// What the analyzer behind the EQ curves shows; stored as an int in the state.
enum class AnalyzerMode { off = 0, pre = 1, post = 2, prePost = 3 };

class AnalyzerTap
{
public:
    // Frames the queue holds: about 0.68 s at 48 kHz, 0.17 s at 192 kHz, several
    // refresh periods of the editor at any rate. A power of two.
    static constexpr int capacity = 32768;

    enum Stream { pre = 0, post = 1 };

    // The part of the queue one chunk of the audio thread fills: two runs of
    // frames (the second where the queue wraps round). Empty when nothing is
    // wanted or there is no room.
    struct Slot
    {
        juce::uint32 end = 0;   // the write position after the chunk
        int start1 = 0, size1 = 0, size2 = 0;
        bool empty() const { return size1 + size2 == 0; }
    };

    AnalyzerTap();

    // Message thread. Claims the reader's side: allocates the storage on first
    // use and empties the queue. Returns false, changing nothing, when another
    // reader is attached (the queue has one consumer).
    bool attach();
    // Switches the queue off and lets the next reader attach.
    void detach();
    // While attached: the audio thread writes while this is on.
    void setRunning(bool on);
    bool running() const { return on.load(std::memory_order_acquire); }

    // Reader side (the attached reader only). Frames ready to read.
    int readable() const { return (int) (written.load(std::memory_order_acquire) - taken.load(std::memory_order_relaxed)); }

    // Reads up to maxFrames frames, handing each contiguous run to
    // fn(const float* const* channels, int numChannels, Stream, int numFrames)
    // once per stream. Returns the frames read.
    template <typename Fn>
    int read(int maxFrames, Fn&& fn);

    // Drops everything ready to read.
    void discard() { taken.store(written.load(std::memory_order_acquire), std::memory_order_release); }

    // Channels of the signal the audio thread last wrote: 1 or 2.
    int channels() const { return numChannels.load(std::memory_order_relaxed); }

    // Audio thread. Reserves numFrames frames (none when the queue is off or
    // full), fills a stream of them from the host's channels (right null for a
    // mono signal), and makes them readable.
    Slot reserve(int numFrames) noexcept;
    void write(const Slot&, Stream, const float* left, const float* right) noexcept;
    void commit(const Slot&) noexcept;

private:
    float* channel(Stream s, int c) noexcept { return storage.data() + (size_t) ((2 * s + c) * capacity); }

    // Frames written and frames taken since the start, counted modulo 2^32; the
    // queue holds the difference. Each is stored by one side only.
    std::atomic<juce::uint32> written { 0 }, taken { 0 };
    std::vector<float> storage;   // PRE left, PRE right, POST left, POST right
    std::atomic<bool> on { false };
    std::atomic<bool> attached { false };
    std::atomic<int> numChannels { 2 };
};

template <typename Fn>
int AnalyzerTap::read(int maxFrames, Fn&& fn)
{
    const auto from = taken.load(std::memory_order_relaxed);
    const int n = std::min(maxFrames, (int) (written.load(std::memory_order_acquire) - from));
    if (n <= 0)
        return 0;
    const int start = (int) (from % (juce::uint32) capacity);
    const int size1 = std::min(n, capacity - start);
    const int c = channels();
    for (const auto& [at, size] : { std::pair { start, size1 }, std::pair { 0, n - size1 } })
    {
        if (size <= 0)
            continue;
        for (const auto stream : { pre, post })
        {
            const float* data[2] = { channel(stream, 0) + at, channel(stream, 1) + at };
            fn(static_cast<const float* const*>(data), c, stream, size);
        }
    }
    taken.store(from + (juce::uint32) n, std::memory_order_release);
    return n;
}

} // namespace vovuza
