#include "MeterThread.h"

#include <algorithm>

namespace render {

MeterThread::MeterThread(int channelCount, int sampleRate, bool deliveryFigures, bool peaks)
    : channels(static_cast<size_t>(channelCount)), meter(channelCount, sampleRate, deliveryFigures, peaks)
{
    filling.samples.resize(kPieceFrames * channels);
    for (size_t i = 0; i < kPiecesAhead; ++i)
        spare.push_back({ std::vector<float>(kPieceFrames * channels), 0 });
    worker = std::thread([this] { run(); });
}

MeterThread::~MeterThread() { stop(); }

void MeterThread::add(const float* interleaved, size_t frames)
{
    while (frames > 0)
    {
        const size_t n = std::min(frames, kPieceFrames - filling.frames);
        std::copy(interleaved, interleaved + n * channels, filling.samples.data() + filling.frames * channels);
        filling.frames += n;
        interleaved += n * channels;
        frames -= n;
        if (filling.frames == kPieceFrames)
            handOver();
    }
}

void MeterThread::handOver()
{
    std::unique_lock<std::mutex> guard(lock);
    changed.wait(guard, [this] { return ! spare.empty(); });
    queued.push_back(std::move(filling));
    filling = std::move(spare.front());
    spare.pop_front();
    filling.frames = 0;
    guard.unlock();
    changed.notify_all();
}

void MeterThread::run()
{
    std::unique_lock<std::mutex> guard(lock);
    for (;;)
    {
        changed.wait(guard, [this] { return closing || ! queued.empty(); });
        if (queued.empty())
            return;
        Piece piece = std::move(queued.front());
        queued.pop_front();
        guard.unlock();
        meter.add(piece.samples.data(), piece.frames);
        guard.lock();
        spare.push_back(std::move(piece));
        changed.notify_all();
    }
}

void MeterThread::stop()
{
    if (! worker.joinable())
        return;
    {
        std::lock_guard<std::mutex> guard(lock);
        closing = true;
    }
    changed.notify_all();
    worker.join();
}

Levels MeterThread::finish()
{
    if (filling.frames > 0)
        handOver();
    stop();
    return meter.levels();
}

} // namespace render
