#pragma once

#include <cstddef>
#include <vector>

// The true peak of interleaved audio as BS.1770 Annex 2 describes it, figure for
// figure what libebur128's own true-peak mode reports: the signal oversampled 4x
// below 96 kHz and 2x below 192 kHz by a 49-tap Hann-windowed sinc split into
// polyphase branches (coefficients under 1e-6 left out), each branch summed in
// double precision tap by tap and rounded to single; at 192 kHz and above the
// true peak is the sample peak. The sums are the same, term for term and in the
// same order; only they are worked out a stretch of time at once, in vectors,
// rather than one output value at a time.

namespace render {

class TruePeakMeter
{
public:
    TruePeakMeter(int channels, int sampleRate);

    void add(const float* interleaved, size_t frames);

    // The largest absolute sample and interpolated value of one channel
    // (linear, 0 before any sample).
    double samplePeak(int channel) const { return samplePeaks[static_cast<size_t>(channel)]; }
    double truePeak(int channel) const;

private:
    struct Tap
    {
        int delay;      // how many inputs back
        double weight;
        float single;   // the weight in single precision, for the screen
    };
    struct Branch
    {
        std::vector<Tap> taps;
        double weightSum = 0.0;   // of the weights' magnitudes
    };

    // Measures the stretch of frames laid out after the channel's history.
    void addStretch(int channel, size_t frames);
    // The largest absolute value of one branch over the stretch now[0 .. frames)
    // where it may lie above both peak and below; peak where none may.
    static double branchPeak(const Branch& branch, const float* now, size_t frames, double peak, double below,
                             double largestInput);

    int channels;
    int factor = 0;                         // 0: no interpolation
    std::vector<Branch> phases;             // one branch per output value between inputs
    int history = 0;                        // inputs a branch reaches back
    std::vector<std::vector<float>> lines;  // per channel: history inputs, then the stretch
    std::vector<double> samplePeaks, interpolatedPeaks;
};

} // namespace render
