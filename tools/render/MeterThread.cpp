/*
 * Runs one or two LoudnessMeters on a worker thread fed by add() from the render's thread. Samples
 * go into a per-signal filling piece; a full piece is queued and swapped for a spare, so the two
 * sides trade a fixed pool of buffers under one mutex and condition variable. The worker moves
 * queued pieces into in-hand slots, measures them with the lock released, and returns emptied
 * pieces to the spares. finish() must come before levels(); the destructor only stops the thread.
 */
#include "MeterThread.h"

#include <algorithm>
#include <cassert>

namespace render {

MeterThread::MeterThread(const std::vector<Signal>& signals)
{
    assert(! signals.empty() && signals.size() <= 2);
    size_t widest = 1;
    for (const auto& s : signals)
    {
        channels.push_back(static_cast<size_t>(s.channels));
        meters.push_back(std::make_unique<LoudnessMeter>(s.channels, s.sampleRate, s.deliveryFigures, s.peaks));
        widest = std::max(widest, channels.back());
    }
    // Pieces go round between the signals: each is as large as the widest needs.
    for (size_t s = 0; s < signals.size(); ++s)
        filling.push_back({ std::vector<float>(kPieceFrames * widest), 0, static_cast<int>(s) });
    // The pool is one filling piece per signal plus kPiecesAhead spares, and no more are ever
    // made, which bounds memory.
    for (size_t i = 0; i < kPiecesAhead; ++i)
        spare.push_back({ std::vector<float>(kPieceFrames * widest), 0, 0 });
    // Started last, because run() reads every container built above.
    worker = std::thread([this] { run(); });
}

MeterThread::~MeterThread() { stop(); }

void MeterThread::add(int signal, const float* interleaved, size_t frames)
{
    auto& piece = filling[static_cast<size_t>(signal)];
    const size_t stride = channels[static_cast<size_t>(signal)];
    while (frames > 0)
    {
        // For example, 100000 frames into an empty piece fill 65536, hand it over, then put the
        // other 34464 into the next.
        const size_t n = std::min(frames, kPieceFrames - piece.frames);
        std::copy(interleaved, interleaved + n * stride, piece.samples.data() + piece.frames * stride);
        piece.frames += n;
        interleaved += n * stride;
        frames -= n;
        if (piece.frames == kPieceFrames)
            handOver(signal);
    }
}

void MeterThread::handOver(int signal)
{
    auto& piece = filling[static_cast<size_t>(signal)];
    std::unique_lock<std::mutex> guard(lock);
    // Blocks the producer while every spare is queued or in hand, until the worker frees one.
    changed.wait(guard, [this] { return ! spare.empty(); });
    queued.push_back(std::move(piece));
    piece = std::move(spare.front());
    spare.pop_front();
    piece.frames = 0;
    piece.signal = signal;
    guard.unlock();
    changed.notify_all();
}

// With two signals, a piece of one waits in hand for the other's, so that the
// two are measured together; it goes on alone when the next piece queued is of
// its own signal (the other is behind, or sends nothing), or at the end. At most
// one piece per signal is in hand, so the queue always moves.
bool MeterThread::measureInHand(std::unique_lock<std::mutex>& guard)
{
    // Stops at the first queued piece whose signal already has one in hand, so each signal's
    // pieces keep their order.
    while (! queued.empty() && ! inHand[queued.front().signal].piece)
    {
        auto& hand = inHand[queued.front().signal];
        hand.piece = std::move(queued.front());
        hand.done = 0;
        queued.pop_front();
    }
    const bool both = inHand[0].piece && inHand[1].piece;
    // After the loop, a non-empty queue means its front's signal is already in hand, so waiting
    // for the other signal could stall for good.
    const bool alone = meters.size() == 1 || ! queued.empty() || closing;
    if (! both && ! (alone && (inHand[0].piece || inHand[1].piece)))
        return false;

    // Unlocked while measuring so add() can go on; only the worker touches inHand.
    guard.unlock();
    const auto rest = [](const InHand& hand) { return hand.piece->frames - hand.done; };
    const auto at = [this](const InHand& hand) {
        return hand.piece->samples.data() + hand.done * channels[static_cast<size_t>(hand.piece->signal)];
    };
    if (both)
    {
        // For example, a last input piece of 1000 frames beside a full output piece: 1000 are
        // measured together, and the output's other 64536 stay in hand.
        const size_t n = std::min(rest(inHand[0]), rest(inHand[1]));
        LoudnessMeter::addTogether(*meters[0], at(inHand[0]), *meters[1], at(inHand[1]), n);
        inHand[0].done += n;
        inHand[1].done += n;
    }
    else
        for (auto& hand : inHand)
            if (hand.piece)
            {
                meters[static_cast<size_t>(hand.piece->signal)]->add(at(hand), rest(hand));
                hand.done = hand.piece->frames;
            }
    guard.lock();
    for (auto& hand : inHand)
        if (hand.piece && hand.done == hand.piece->frames)
        {
            spare.push_back(std::move(*hand.piece));
            hand.piece.reset();
        }
    changed.notify_all();
    return true;
}

void MeterThread::run()
{
    std::unique_lock<std::mutex> guard(lock);
    for (;;)
    {
        if (measureInHand(guard))
            continue;
        // Reached only with nothing in hand, because closing lets any piece in hand be measured
        // alone first.
        if (closing && queued.empty())
            return;
        changed.wait(guard, [this] { return closing || ! queued.empty(); });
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

void MeterThread::finish()
{
    // Partly filled pieces are queued only here; stopping through the destructor alone drops them.
    for (size_t s = 0; s < filling.size(); ++s)
        if (filling[s].frames > 0)
            handOver(static_cast<int>(s));
    stop();
}

} // namespace render
