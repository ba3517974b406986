#pragma once

#include <ebur128.h>

#include <cstddef>
#include <limits>

// Level figures of a signal measured with libebur128 (ITU-R BS.1770 / EBU R 128):
// an implementation independent of the plug-in's own meters.

namespace render {

struct Levels
{
    static constexpr double silent = -std::numeric_limits<double>::infinity();

    double samplePeakDb = silent;   // dBFS
    double truePeakDb = silent;     // dBTP
    double loudnessLufs = silent;   // integrated (gated) loudness; -inf when every block is gated out
};

class LoudnessMeter
{
public:
    LoudnessMeter(int channels, int sampleRate);
    ~LoudnessMeter();
    LoudnessMeter(const LoudnessMeter&) = delete;
    LoudnessMeter& operator=(const LoudnessMeter&) = delete;

    void add(const float* interleaved, size_t frames);
    Levels levels() const;

private:
    ebur128_state* state = nullptr;
    int channels = 0;
};

} // namespace render
