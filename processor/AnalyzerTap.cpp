#include "AnalyzerTap.h"

#include <algorithm>

namespace vovuza {

int AnalyzerTap::capacityFor(double sampleRate)
{
    int frames = 4096;
    while (frames < (1 << 20) && frames < 0.085 * sampleRate)
        frames *= 2;
    return frames;
}

bool AnalyzerTap::attach()
{
    bool expected = false;
    return attached.compare_exchange_strong(expected, true);
}

void AnalyzerTap::detach()
{
    stop();
    attached.store(false);
}

void AnalyzerTap::start(double sampleRate, bool withPre, bool withPost)
{
    if (! attached.load())
        return;
    wanted.store(0, std::memory_order_release);
    // Never resized once allocated: the audio thread may still be finishing a
    // chunk it reserved before the queue stopped.
    if (storage.empty())
    {
        size = capacityFor(sampleRate);
        storage.assign((size_t) (4 * (size + stagger)), 0.0f);
    }
    discard();
    readerStreams = (withPre ? 1 << pre : 0) | (withPost ? 1 << post : 0);
    // The release store publishes the storage and its size to the audio thread.
    wanted.store(readerStreams, std::memory_order_release);
}

void AnalyzerTap::stop()
{
    wanted.store(0, std::memory_order_release);
    readerStreams = 0;
    discard();
}

} // namespace vovuza
