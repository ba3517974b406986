#include "AnalyzerTap.h"

#include <algorithm>

namespace vovuza {

AnalyzerTap::AnalyzerTap() = default;

bool AnalyzerTap::attach()
{
    bool expected = false;
    if (! attached.compare_exchange_strong(expected, true))
        return false;
    // Never resized once allocated: the audio thread may still be finishing a
    // chunk it reserved before the last reader left.
    if (storage.empty())
        storage.assign((size_t) (4 * capacity), 0.0f);
    discard();
    return true;
}

void AnalyzerTap::detach()
{
    setRunning(false);
    attached.store(false);
}

void AnalyzerTap::setRunning(bool running)
{
    // Only an attached reader (and so allocated storage) switches the queue on;
    // the release store publishes the storage to the audio thread.
    on.store(running && attached.load(), std::memory_order_release);
}

AnalyzerTap::Slot AnalyzerTap::reserve(int numFrames) noexcept
{
    Slot slot;
    if (! on.load(std::memory_order_acquire) || numFrames <= 0)
        return slot;
    const auto from = written.load(std::memory_order_relaxed);
    const auto room = (juce::uint32) capacity - (from - taken.load(std::memory_order_acquire));
    if ((juce::uint32) numFrames > room)
        return slot;
    slot.end = from + (juce::uint32) numFrames;
    slot.start1 = (int) (from % (juce::uint32) capacity);
    slot.size1 = std::min(numFrames, capacity - slot.start1);
    slot.size2 = numFrames - slot.size1;
    return slot;
}

void AnalyzerTap::write(const Slot& slot, Stream stream, const float* left, const float* right) noexcept
{
    if (slot.empty())
        return;
    const int channelsNow = right != nullptr ? 2 : 1;
    if (numChannels.load(std::memory_order_relaxed) != channelsNow)
        numChannels.store(channelsNow, std::memory_order_relaxed);

    const float* sources[2] = { left, right };
    for (int c = 0; c < channelsNow; ++c)
    {
        std::copy(sources[c], sources[c] + slot.size1, channel(stream, c) + slot.start1);
        if (slot.size2 > 0)
            std::copy(sources[c] + slot.size1, sources[c] + slot.size1 + slot.size2, channel(stream, c));
    }
}

void AnalyzerTap::commit(const Slot& slot) noexcept
{
    if (! slot.empty())
        written.store(slot.end, std::memory_order_release);
}

} // namespace vovuza
