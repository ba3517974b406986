/*
 * Measures the peaks and loudness of interleaved float audio. A LoudnessMeter uses one of two
 * engines, chosen at construction. With delivery figures it uses libebur128, fed in 100 ms steps
 * to track the largest momentary and short-term loudness. Otherwise it uses IntegratedLoudness.
 * The TruePeakMeter runs beside either when peaks are asked for. Audio goes in through add or
 * addTogether; levels reads the figures without changing any state.
 */
#include "Loudness.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace render {
namespace {

// Zero gives Levels::silent (-inf); 0.5 gives about -6.02 dB.
double toDb(double linear) { return linear > 0.0 ? 20.0 * std::log10(linear) : Levels::silent; }

// The rates and channels libebur128 measures.
bool measurable(int channels, int rate)
{
    // Outside these bounds no IntegratedLoudness is made, and a meter without delivery figures
    // then has no engine.
    return channels >= 1 && channels <= IntegratedLoudness::kMostChannels && rate >= 16 && rate <= 2822400;
}

} // namespace

void readPeaks(const TruePeakMeter& peaks, int channels, Levels& into)
{
    // Starts at zero, so with no channels or no audio both figures come out silent.
    double samplePeak = 0.0, truePeak = 0.0;
    for (int ch = 0; ch < channels; ++ch)
    {
        samplePeak = std::max(samplePeak, peaks.samplePeak(ch));
        truePeak = std::max(truePeak, peaks.truePeak(ch));
    }
    into.samplePeakDb = toDb(samplePeak);
    into.truePeakDb = toDb(truePeak);
}

// The delivery figures come from libebur128 itself; the integrated loudness
// alone, from the renderer's own copy of its measurement (IntegratedLoudness.h).
LoudnessMeter::LoudnessMeter(int channelCount, int rate, bool deliveryFigures, bool measurePeaks)
    : state(deliveryFigures ? ebur128_init(static_cast<unsigned>(channelCount), static_cast<unsigned long>(rate),
                                           EBUR128_MODE_I | EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_LRA)
                            : nullptr),
      integrated(! deliveryFigures && measurable(channelCount, rate)
                     ? std::make_unique<IntegratedLoudness>(channelCount, rate) : nullptr),
      peaks(channelCount, rate),
      channels(channelCount),
      delivery(deliveryFigures),
      measuresPeaks(measurePeaks),
      step(static_cast<size_t>(std::max(1, rate / 10))),
      sampleRate(rate)
{
}

LoudnessMeter::~LoudnessMeter()
{
    // ebur128_destroy takes the pointer's address.
    if (state != nullptr)
        ebur128_destroy(&state);
}

void LoudnessMeter::add(const float* interleaved, size_t frames)
{
    // A meter with no engine ignores all audio, peaks included. That happens when there are no
    // delivery figures and the format is not measurable, or when ebur128_init gave null.
    if ((state == nullptr && integrated == nullptr) || frames == 0)
        return;
    if (measuresPeaks)
        peaks.add(interleaved, frames);
    if (integrated != nullptr)
        integrated->add(interleaved, frames);
    else
        addStepwise(interleaved, frames);
}

void LoudnessMeter::addTogether(LoudnessMeter& first, const float* a, LoudnessMeter& second, const float* b,
                                size_t frames)
{
    // Falls back to two separate adds unless both meters use IntegratedLoudness and canGoWith
    // allows the shared loop.
    if (first.integrated == nullptr || second.integrated == nullptr || ! first.integrated->canGoWith(*second.integrated))
    {
        first.add(a, frames);
        second.add(b, frames);
        return;
    }
    if (first.measuresPeaks)
        first.peaks.add(a, frames);
    if (second.measuresPeaks)
        second.peaks.add(b, frames);
    IntegratedLoudness::addTogether(*first.integrated, a, *second.integrated, b, frames);
}

// The largest momentary (400 ms) and short-term (3 s) loudness, read at every
// 100 ms step once a whole window has gone by.
void LoudnessMeter::addStepwise(const float* interleaved, size_t frames)
{
    while (frames > 0)
    {
        // n stops at the next 100 ms boundary. At 48 kHz the step is 4800 frames, so 6000 frames
        // go in as 4800, then 1200, leaving 3600 to finish the next step.
        const size_t n = std::min(frames, step - intoStep);
        ebur128_add_frames_float(state, interleaved, n);
        interleaved += n * static_cast<size_t>(channels);
        frames -= n;
        framesSeen += n;
        intoStep += n;
        if (intoStep < step)
            continue;
        intoStep = 0;
        double value = 0.0;
        // Momentary loudness is read only after 400 ms of audio (19200 frames at 48 kHz),
        // short-term only after 3 s (144000), so a partly filled window is never counted.
        if (framesSeen >= static_cast<size_t>(0.4 * sampleRate)
            && ebur128_loudness_momentary(state, &value) == EBUR128_SUCCESS && std::isfinite(value))
            maxMomentary = std::max(maxMomentary, value);
        if (framesSeen >= static_cast<size_t>(3.0 * sampleRate)
            && ebur128_loudness_shortterm(state, &value) == EBUR128_SUCCESS && std::isfinite(value))
            maxShortTerm = std::max(maxShortTerm, value);
    }
}

Levels LoudnessMeter::levels() const
{
    Levels result;
    // With no engine, the default levels come back: silent figures, with NaN delivery figures.
    if (state == nullptr && integrated == nullptr)
        return result;
    if (measuresPeaks)
        readPeaks(peaks, channels, result);
    else
        result.samplePeakDb = result.truePeakDb = std::numeric_limits<double>::quiet_NaN();
    double loudness = 0.0;
    if (integrated != nullptr)
        loudness = integrated->lufs();
    else if (ebur128_loudness_global(state, &loudness) != EBUR128_SUCCESS)
        loudness = Levels::silent;
    if (std::isfinite(loudness))
        result.loudnessLufs = loudness;
    if (delivery)
    {
        double range = 0.0;
        // The loudness range needs at least 3 s of audio; shorter audio leaves it NaN.
        if (framesSeen >= static_cast<size_t>(3.0 * sampleRate)
            && ebur128_loudness_range(state, &range) == EBUR128_SUCCESS && std::isfinite(range))
            result.loudnessRangeLu = range;
        if (std::isfinite(maxMomentary))
            result.maxMomentaryLufs = maxMomentary;
        if (std::isfinite(maxShortTerm))
            result.maxShortTermLufs = maxShortTerm;
    }
    return result;
}

} // namespace render
