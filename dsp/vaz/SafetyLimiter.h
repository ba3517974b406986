#pragma once

#include "StereoDelay.h"
#include "vaz/TruePeakDetector.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

// The output safety limiter: a fixed 0 dBFS ceiling, true-peak aware, linked
// across the channels, with lookahead. Its audio delay (lookahead plus the
// true-peak detector's delay) is the plug-in's whole latency, and the dry path is
// delayed by exactly the same amount.
//
// The required gain (ceiling over true peak) goes through a window minimum over
// the lookahead, a 100 ms release and two moving averages of half the lookahead
// each, so the gain starts falling one lookahead before a peak leaves the delay
// and reaches the required value, along an S-shaped ramp, just as it does.
//
// Three regimes keep quiet material cheap and untouched: idle (only delaying,
// while SAFETY is off or the signal has stayed 8 dB under the ceiling), armed
// (detecting, gain exactly 1) and limiting.

namespace vaz {

class SafetyLimiter
{
public:
    static constexpr double kCeiling = 1.0;
    static constexpr double kQuietLevel = 0.398 * kCeiling;   // -8 dB
    static constexpr double kReleaseSeconds = 0.1;

    // Lookahead in samples: twice 0.75 ms rounded half away from zero, at least 8.
    static int lookaheadAt(double sampleRate)
    {
        return 2 * std::max(4, static_cast<int>(std::lround(0.00075 * sampleRate)));
    }

    // Length of the audio's delay line, and of the dry path's that matches it:
    // the lookahead and the true-peak detection's own delay.
    static int delayLineLengthAt(double sampleRate) { return lookaheadAt(sampleRate) + detectionDelayAt(sampleRate); }

    // The latency the plug-in reports: what a sample spends in the delay line.
    static int latencyAt(double sampleRate) { return delayLineLengthAt(sampleRate) - 1; }

    // Sizes the windows and delay lines and designs the detectors for the
    // sample rate, and takes the largest block; then reset(). Allocates.
    void prepare(double sampleRate, int maxBlock);

    // SAFETY on or off. Off, the required gain is 1 and the stage may idle.
    void set(bool switchedOn) { on = switchedOn; }

    // Clears the detectors and delay lines and fills the gain windows with 1.
    void reset();

    // Limits n <= maxBlock samples of both channels in place; they come out
    // delayed by latencyAt(sampleRate) samples.
    void process(double* left, double* right, int n);

    int lookahead() const { return lookaheadSamples; }

private:
    // The true-peak detector's delay in inputs: half of each running stage's
    // window (the second stage's 16 values span 8 inputs of the doubled
    // stream, or 16 of the plain one above 100 kHz).
    static int detectionDelayAt(double sampleRate)
    {
        return yq::TruePeakDetector::firstStageOnAt(sampleRate) ? yq::TruePeakDetector::kTaps / 2 + 4 : 8;
    }

    void processRun(double* left, double* right, int n);
    static void markLoud(const double* left, const double* right, int n, std::uint64_t* loud);
    // The gain for input i of the run, detected or idling.
    double gainFor(int i, bool mayIdle);
    // The gain once the two channels' required gains are known.
    double gainAfter(double gainL, double gainR);
    double requiredGain(float peak) const { return on && peak > kCeiling ? kCeiling / peak : 1.0; }
    double smoothedGain(double required);
    void fillWindows();

    bool on = true;   // SAFETY
    int maxBlock = 512;
    int lookaheadSamples = 72;
    int halfWindow = 36;
    double relCoef = 0.0;
    int idleAfterQuiet = 0;   // quietRun must exceed this before the stage may idle
    int unityAfter = 0;       // unityRun from which the gain stays exactly 1

    yq::TruePeakDetector detectorL, detectorR;

    // Window minimum of the required gain over the last L values, taken in
    // blocks of L: the minimum of the current block so far, and for each
    // position the minimum of the previous block from there to its end (with
    // a 1 past it). A window is the previous block's tail and the current
    // block's head, so its minimum costs two comparisons and no branch.
    std::vector<double> blockValues;   // the current block's values, L
    std::vector<double> previousTail;  // L + 1
    double blockMin = 1.0;
    int blockPos = 0;

    double released = 1.0;

    // Two moving averages over halfWindow samples, sharing one index.
    std::vector<double> avg1, avg2;
    double sum1 = 0.0, sum2 = 0.0;
    int avgPos = 0;

    StereoDelay audio;
    double gains[yq::TruePeakDetector::kMaxRun] = {};

    std::int32_t quietRun = 0;
    std::int32_t unityRun = 0;
    bool idleFilled = true;
    bool historyStale = false;
};

} // namespace vaz
