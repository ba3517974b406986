#pragma once

#include "MeterThread.h"

#include <optional>

// The input (unless an earlier pass measured it) and the output of a pass
// through the plug-in, measured beside it: on one thread, where their loudness
// filters run together, except for the delivery figures, whose meter
// (libebur128's) is slow enough to take a thread of its own.

namespace render {

class PassMeters
{
public:
    PassMeters(int channels, int sampleRate, bool measureInput, bool deliveryFigures, bool outputPeaks);

    void input(const float* interleaved, size_t frames);
    void output(const float* interleaved, size_t frames);

    // Measures what is still queued and ends the threads; then the levels.
    void finish();
    Levels inputLevels() const { return inputThread->levels(0); }
    Levels outputLevels() const;

private:
    std::optional<MeterThread> inputThread, outputThread;   // the output on the input's thread when no thread of its own
    int outputSignal = 0;
};

} // namespace render
