#pragma once

#include "Loudness.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// LoudnessMeters on a thread of their own, so that measuring a render's input
// and output goes on beside the reading, the processing and the writing. One
// thread takes one or two signals: two (the input and the output) have their
// loudness filters run together, which costs little more than one of them.
// Samples are copied into pieces of kPieceFrames frames and handed over through
// a queue of at most kPiecesAhead pieces: a meter that falls behind holds the
// render back rather than holding the file in memory. The figures are those of
// meters fed on the caller's thread: a meter's results do not depend on how its
// input was split up, nor on what it was measured beside.

namespace render {

class MeterThread
{
public:
    static constexpr size_t kPieceFrames = 65536;
    static constexpr size_t kPiecesAhead = 4;

    struct Signal
    {
        int channels = 2;
        int sampleRate = 48000;
        bool deliveryFigures = false;   // see LoudnessMeter
        bool peaks = true;
    };

    // One or two signals.
    explicit MeterThread(const std::vector<Signal>& signals);
    // Stops the thread whether or not finish() was called (a render that failed).
    ~MeterThread();
    MeterThread(const MeterThread&) = delete;
    MeterThread& operator=(const MeterThread&) = delete;

    void add(int signal, const float* interleaved, size_t frames);
    // Measures what is still queued and ends the thread; then levels().
    void finish();
    Levels levels(int signal) const { return meters[static_cast<size_t>(signal)]->levels(); }

private:
    struct Piece
    {
        std::vector<float> samples;
        size_t frames = 0;
        int signal = 0;
    };
    // The piece of a signal the thread is measuring, and how far it has come.
    struct InHand
    {
        std::optional<Piece> piece;
        size_t done = 0;
    };

    void handOver(int signal);
    void stop();
    void run();
    // Measures what it can of the pieces in hand (see run()); false when it must wait.
    bool measureInHand(std::unique_lock<std::mutex>& guard);

    std::vector<size_t> channels;
    std::vector<std::unique_ptr<LoudnessMeter>> meters;
    std::vector<Piece> filling;
    InHand inHand[2];
    std::mutex lock;
    std::condition_variable changed;
    std::deque<Piece> queued, spare;
    bool closing = false;
    std::thread worker;
};

} // namespace render
