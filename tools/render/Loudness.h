#pragma once

#include "IntegratedLoudness.h"
#include "TruePeakMeter.h"

#include <ebur128.h>

#include <cstddef>
#include <limits>
#include <memory>

// Level figures of a signal measured with libebur128 (ITU-R BS.1770 / EBU R 128):
// an implementation independent of the plug-in's own meters. The peaks are
// measured beside it (TruePeakMeter.h), to the same figures, in less time.

namespace render {

struct Levels
{
    static constexpr double silent = -std::numeric_limits<double>::infinity();

    // NaN when the meter was asked for the loudness alone.
    double samplePeakDb = silent;   // dBFS
    double truePeakDb = silent;     // dBTP
    double loudnessLufs = silent;   // integrated (gated) loudness; -inf when every block is gated out

    // Measured only by a meter asked for the figures a delivery's bext chunk holds
    // (EBU Tech 3285): NaN when not measured, or when the audio is too short for them.
    double loudnessRangeLu = std::numeric_limits<double>::quiet_NaN();
    double maxMomentaryLufs = std::numeric_limits<double>::quiet_NaN();
    double maxShortTermLufs = std::numeric_limits<double>::quiet_NaN();
};

// The largest sample and true peak of any channel a TruePeakMeter measured, in
// dBFS and dBTP, into the levels' peak figures.
void readPeaks(const TruePeakMeter& peaks, int channels, Levels& into);

class LoudnessMeter
{
public:
    // deliveryFigures: also the loudness range and the largest momentary and
    // short-term loudness. peaks: false for the loudness alone, without the
    // sample and true peaks (which cost about as much again).
    LoudnessMeter(int channels, int sampleRate, bool deliveryFigures = false, bool peaks = true);
    ~LoudnessMeter();
    LoudnessMeter(const LoudnessMeter&) = delete;
    LoudnessMeter& operator=(const LoudnessMeter&) = delete;

    void add(const float* interleaved, size_t frames);
    // first.add(a, frames) and second.add(b, frames), their loudness filters run
    // in one loop where the two meters allow it (IntegratedLoudness.h).
    static void addTogether(LoudnessMeter& first, const float* a, LoudnessMeter& second, const float* b,
                            size_t frames);
    Levels levels() const;

private:
    void addStepwise(const float* interleaved, size_t frames);

    ebur128_state* state = nullptr;                 // with the delivery figures
    std::unique_ptr<IntegratedLoudness> integrated; // without them
    TruePeakMeter peaks;
    int channels = 0;
    bool delivery = false;
    bool measuresPeaks = true;
    size_t step = 0;           // frames in 100 ms: momentary and short-term loudness move in these steps
    size_t intoStep = 0;
    size_t framesSeen = 0;
    double sampleRate = 0.0;
    double maxMomentary = Levels::silent, maxShortTerm = Levels::silent;
};

} // namespace render
