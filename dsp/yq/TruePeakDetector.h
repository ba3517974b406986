#pragma once

// Estimates the true (inter-sample) peak of one channel, in single precision.
//
// Up to 100 kHz a 64-tap windowed-sinc first stage doubles the rate (the stream
// then lags the input by 32 samples) and a 16-tap polyphase second stage
// interpolates three more points between each pair of values: 8x in all. Above
// 100 kHz the second stage alone interpolates the plain stream at 2x. Peaks
// between the interpolated points are refined with a parabola through three
// neighbouring values. While the stream stays under 0.75 the interpolation is
// skipped: such a stream cannot come near a 0 dBFS ceiling.

#include <cstdint>

namespace yq {

class TruePeakDetector
{
public:
    static constexpr int kTaps = 64;           // first stage
    static constexpr int kPhaseTaps = 16;      // second stage, per phase
    static constexpr int kMaxFactor = 4;       // second-stage oversampling
    static constexpr int kRefillInputs = 8;    // inputs the second stage is rebuilt from
    static constexpr float kQuietThreshold = 0.75f;

    // Chooses the stages for the rate and designs their coefficients.
    void prepare(double sampleRate);

    // Clears every history.
    void reset();

    // Takes the channel's next input sample and returns the largest absolute
    // value of the oversampled stream found around it.
    float process(double sample);

    // Records the input without detecting (while the limiter idles). Up to
    // 100 kHz the second stage is left behind; refill() catches it up.
    void pushHistory(double sample);

    // Rebuilds the second stage from the last kRefillInputs inputs, as if it had
    // run on them all along.
    void refill();

    bool firstStageOn() const { return halfBandOn; }
    int factor() const { return phases; }

    // Coefficients, for inspection: first stage (kTaps) and phase j of the
    // second stage (kPhaseTaps, oldest value first).
    const float* firstStageCoefficients() const { return firstCoef; }
    float phaseCoefficient(int j, int k) const { return secondCoef[k][j]; }

private:
    // The first stage keeps more than kTaps inputs so that refill() can rerun it
    // on the last kRefillInputs of them; each input is stored twice so that any
    // window is contiguous.
    static constexpr int kHistory = kTaps + kRefillInputs;   // one more than the refill needs

    void pushInput(float s);
    // First stage: the kTaps inputs ending with newest, the others from older on.
    float halfSample(const float* older, float newest) const;
    void pushRing(float v);
    float feed(float v, float peak, bool mayRest);
    float interpolate(float peak);

    bool halfBandOn = true;
    int phases = 4;

    alignas(32) float firstCoef[kTaps] {};
    alignas(32) float shiftedCoef[kTaps] {};   // 0, then firstCoef[0 .. kTaps - 2]
    // Row k holds the weights of window value k (oldest first) for phases
    // 1..3 (column 0 unused), so that one pass over the window yields them all.
    alignas(32) float secondCoef[kPhaseTaps][kMaxFactor] {};

    alignas(32) float history[2 * kHistory] {};
    int newest = 2 * kHistory - 1;   // index of the newest input in the upper copy

    alignas(32) float ring[2 * kPhaseTaps] {};
    int ringPos = 0;   // next write; also where the window (oldest first) starts

    float prev1 = 0.0f, prev2 = 0.0f;
    std::int32_t quietCount = 0;
};

} // namespace yq
