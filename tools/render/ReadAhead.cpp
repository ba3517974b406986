/*
 * Keeps a worker thread filling pieces from the source while read() copies them out. Pieces move
 * between spare, ready and current under one mutex and condition variable, so at most kPiecesAhead
 * buffers exist and none is reallocated after construction.
 */
#include "ReadAhead.h"

#include <algorithm>
#include <cstring>

namespace render {

ReadAhead::ReadAhead(SampleSource& s, int channelCount) : source(s), channels(static_cast<size_t>(channelCount))
{
    for (size_t i = 0; i < kPiecesAhead; ++i)
        spare.push_back({ std::vector<float>(kPieceFrames * channels), 0 });
    // The thread starts last, once spare is full, because run() takes from it at once.
    worker = std::thread([this] { run(); });
}

ReadAhead::~ReadAhead()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        stopping = true;
    }
    changed.notify_all();
    worker.join();
}

void ReadAhead::run()
{
    std::unique_lock<std::mutex> guard(lock);
    for (;;)
    {
        changed.wait(guard, [this] { return stopping || ! spare.empty(); });
        if (stopping)
            return;
        Piece piece = std::move(spare.front());
        spare.pop_front();
        // Unlocked while the source reads, so read() can take ready pieces meanwhile.
        guard.unlock();
        const auto n = source.read(piece.samples.data(), static_cast<int64_t>(kPieceFrames));
        piece.frames = n > 0 ? static_cast<size_t>(n) : 0;
        guard.lock();
        // A short piece may be followed by more (a pipe); only nothing read is the end.
        if (piece.frames == 0)
        {
            ended = true;
            changed.notify_all();
            return;
        }
        ready.push_back(std::move(piece));
        changed.notify_all();
    }
}

int64_t ReadAhead::read(float* interleaved, int64_t frames)
{
    int64_t done = 0;
    while (done < frames)
    {
        if (taken == current.frames)
        {
            std::unique_lock<std::mutex> guard(lock);
            // The first call's current has no buffer, and only a real buffer goes back to spare,
            // keeping the pool at kPiecesAhead.
            if (! current.samples.empty())
                spare.push_back(std::move(current));
            current = {};
            taken = 0;
            changed.notify_all();
            changed.wait(guard, [this] { return ended || ! ready.empty(); });
            // Pieces already ready are drained before ended stops the reads.
            if (ready.empty())
                return done;
            current = std::move(ready.front());
            ready.pop_front();
        }
        // Asking 200000 frames, for example, takes 131072 from one piece and 68928 from the next.
        const auto n = std::min(static_cast<size_t>(frames - done), current.frames - taken);
        std::memcpy(interleaved + static_cast<size_t>(done) * channels, current.samples.data() + taken * channels,
                    n * channels * sizeof(float));
        taken += n;
        done += static_cast<int64_t>(n);
    }
    return done;
}

} // namespace render
