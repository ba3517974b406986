#pragma once

#include "Loudness.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

// A LoudnessMeter on a thread of its own, so that measuring a render's input and
// output goes on beside the reading, the processing and the writing. Samples are
// copied into pieces of kPieceFrames frames and handed over through a queue of
// at most kPiecesAhead pieces: a meter that falls behind holds the render back
// rather than holding the file in memory. The figures are those of a meter fed
// on the caller's thread: the meter's results do not depend on how its input
// was split up.

namespace render {

class MeterThread
{
public:
    static constexpr size_t kPieceFrames = 16384;
    static constexpr size_t kPiecesAhead = 8;

    MeterThread(int channels, int sampleRate, bool deliveryFigures = false, bool peaks = true);
    // Stops the thread whether or not finish() was called (a render that failed).
    ~MeterThread();
    MeterThread(const MeterThread&) = delete;
    MeterThread& operator=(const MeterThread&) = delete;

    void add(const float* interleaved, size_t frames);
    // Measures what is still queued, ends the thread and gives the figures.
    Levels finish();

private:
    struct Piece
    {
        std::vector<float> samples;
        size_t frames = 0;
    };

    void handOver();
    void stop();
    void run();

    const size_t channels;
    LoudnessMeter meter;
    Piece filling;
    std::mutex lock;
    std::condition_variable changed;
    std::deque<Piece> queued, spare;
    bool closing = false;
    std::thread worker;
};

} // namespace render
