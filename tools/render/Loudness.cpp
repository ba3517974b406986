#include "Loudness.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>

namespace render {
namespace {

double toDb(double linear) { return linear > 0.0 ? 20.0 * std::log10(linear) : Levels::silent; }

} // namespace

LoudnessMeter::LoudnessMeter(int channelCount, int sampleRate)
    : state(ebur128_init(static_cast<unsigned>(channelCount), static_cast<unsigned long>(sampleRate),
                         EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK)),
      channels(channelCount)
{
}

LoudnessMeter::~LoudnessMeter()
{
    if (state != nullptr)
        ebur128_destroy(&state);
}

void LoudnessMeter::add(const float* interleaved, size_t frames)
{
    if (state != nullptr && frames > 0)
        ebur128_add_frames_float(state, interleaved, frames);
}

Levels LoudnessMeter::levels() const
{
    Levels result;
    if (state == nullptr)
        return result;
    double samplePeak = 0.0, truePeak = 0.0;
    for (int ch = 0; ch < channels; ++ch)
    {
        double value = 0.0;
        if (ebur128_sample_peak(state, static_cast<unsigned>(ch), &value) == EBUR128_SUCCESS)
            samplePeak = std::max(samplePeak, value);
        if (ebur128_true_peak(state, static_cast<unsigned>(ch), &value) == EBUR128_SUCCESS)
            truePeak = std::max(truePeak, value);
    }
    result.samplePeakDb = toDb(samplePeak);
    result.truePeakDb = toDb(truePeak);
    double loudness = 0.0;
    if (ebur128_loudness_global(state, &loudness) == EBUR128_SUCCESS && std::isfinite(loudness))
        result.loudnessLufs = loudness;
    return result;
}

} // namespace render
