#pragma once

#include "SampleSource.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

// A SampleSource whose samples are read on a thread of its own, ahead of the
// pass that takes them: decoding goes on beside the processing. At most
// kPiecesAhead pieces of kPieceFrames frames wait, so a slow pass holds the
// reading back rather than the whole file being held in memory. The samples
// and the end (where the source ends or fails) are the source's own, and a read
// gives as many frames as asked up to the end, whatever the thread's pace: the
// pass's blocks are those it would have had reading the source itself.

namespace render {

class ReadAhead : public SampleSource
{
public:
    static constexpr size_t kPieceFrames = 131072;
    static constexpr size_t kPiecesAhead = 3;

    ReadAhead(SampleSource& source, int channels);
    // Stops the reading thread, wherever it is.
    ~ReadAhead() override;
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    int64_t read(float* interleaved, int64_t frames) override;

private:
    struct Piece
    {
        std::vector<float> samples;
        size_t frames = 0;
    };

    void run();

    SampleSource& source;
    const size_t channels;
    std::mutex lock;
    std::condition_variable changed;
    std::deque<Piece> ready, spare;
    bool ended = false;      // the source has given its last piece
    bool stopping = false;
    Piece current;           // the piece being taken, and how far
    size_t taken = 0;
    std::thread worker;
};

} // namespace render
