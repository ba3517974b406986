/*
 * Decides at construction which MeterThread carries each signal, then sends input and output
 * blocks to it. finish ends every thread that exists.
 */
#include "PassMeters.h"

#include <vector>

namespace render {

PassMeters::PassMeters(int channels, int sampleRate, bool measureInput, bool deliveryFigures, bool outputPeaks)
{
    const MeterThread::Signal input { channels, sampleRate };
    const MeterThread::Signal output { channels, sampleRate, deliveryFigures, outputPeaks };
    // Without delivery figures, input and output share one thread as signals 0 and 1. Otherwise
    // the output gets a thread of its own as its signal 0.
    if (measureInput && ! deliveryFigures)
    {
        inputThread.emplace(std::vector<MeterThread::Signal> { input, output });
        outputSignal = 1;
        return;
    }
    // Without measureInput, inputThread stays empty, so inputLevels must not be called.
    if (measureInput)
        inputThread.emplace(std::vector<MeterThread::Signal> { input });
    outputThread.emplace(std::vector<MeterThread::Signal> { output });
}

void PassMeters::input(const float* interleaved, size_t frames)
{
    if (inputThread)
        inputThread->add(0, interleaved, frames);
}

void PassMeters::output(const float* interleaved, size_t frames)
{
    (outputThread ? *outputThread : *inputThread).add(outputSignal, interleaved, frames);
}

void PassMeters::finish()
{
    if (inputThread)
        inputThread->finish();
    if (outputThread)
        outputThread->finish();
}

Levels PassMeters::outputLevels() const
{
    return outputThread ? outputThread->levels(0) : inputThread->levels(outputSignal);
}

} // namespace render
