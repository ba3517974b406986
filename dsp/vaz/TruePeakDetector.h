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
//
// The detector works on runs of up to kMaxRun inputs. The first stage reads
// only the input, so a run's whole stream is computed at once, in vectors
// across time, before the per-value logic (quiet count, interpolation,
// parabolas) walks through it. The second stage's window is a slice of that
// stream, never a separate ring.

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
    static constexpr int kMaxRun = 256;        // inputs per run

    // Whether the first stage runs at the rate: up to 100 kHz.
    static bool firstStageOnAt(double sampleRate) { return sampleRate <= 100000.0; }

    // Chooses the stages for the rate and designs their coefficients.
    void prepare(double sampleRate);

    // Clears every history.
    void reset();

    // Takes the channel's next input sample and returns the largest absolute
    // value of the oversampled stream found around it.
    float process(double sample);

    // A run: begin() takes n <= kMaxRun inputs; then, for each input i in
    // order, either detect(i), which returns its true-peak estimate, or
    // skip(i), which only records it (while the limiter idles: up to 100 kHz
    // the second stage is then left behind, and refill(i) catches it up before
    // the next detect(i)); end() closes the run.
    void begin(const double* input, int n);
    float detect(int i);
    // detect() on every input of the run, in order: peaks[i] for input i.
    void detectAll(float* peaks);
    void skip(int i)
    {
        if (halfBandOn)
            return;   // the input is in the line; refill() rebuilds the rest
        prev2 = prev1;
        prev1 = stream[kStreamKeep + i];
    }
    // Rebuilds the second stage from the kRefillInputs inputs before input i,
    // as if it had run on them all along.
    void refill(int i);
    void end();

    bool firstStageOn() const { return halfBandOn; }
    int factor() const { return phases; }

    // Coefficients, for inspection: first stage (kTaps) and phase j of the
    // second stage (kPhaseTaps, oldest value first).
    const float* firstStageCoefficients() const { return firstCoef; }
    float phaseCoefficient(int j, int k) const { return secondCoef[k][j]; }

    // The first stage: the value half way between the two middle inputs of the
    // kTaps + 1 inputs ending with x[0] (x[-kTaps] is weighed 0), summed in a
    // fixed order. halfSamples() computes n consecutive ones, x[i] ending the
    // window of out[i], with the same sums.
    float halfSample(const float* x) const;
    void halfSamples(const float* x, float* out, int n) const;

private:
    // Inputs kept from run to run: the first stage's window for the refill's
    // oldest input reaches kTaps + kRefillInputs back.
    static constexpr int kKeep = kTaps + kRefillInputs;
    // Stream values kept before a run: the second stage's window.
    static constexpr int kStreamKeep = kPhaseTaps;

    void computeStream();
    float detectInput(int i);
    float feed(const float* at, float peak);
    float interpolate(const float* at, float peak);

    bool halfBandOn = true;
    int phases = 4;

    alignas(64) float firstCoef[kTaps] {};
    alignas(64) float shiftedCoef[kTaps] {};   // 0, then firstCoef[0 .. kTaps - 2]
    // Row k holds the weights of window value k (oldest first) for phases
    // 1..3 (column 0 unused), so that one pass over the window yields them all.
    alignas(32) float secondCoef[kPhaseTaps][kMaxFactor] {};

    // Inputs: kKeep earlier ones, then the run.
    alignas(64) float line[kKeep + kMaxRun] {};
    // The oversampled stream: kStreamKeep earlier values, then the run's (two
    // per input with the first stage, one without).
    alignas(64) float stream[kStreamKeep + 2 * kMaxRun] {};
    alignas(64) float halves[kMaxRun] {};
    int runLength = 0;
    bool streamReady = false;   // the run's stream has been computed
    bool headKnown = true;      // the kStreamKeep values before the run are valid

    float prev1 = 0.0f, prev2 = 0.0f;
    std::int32_t quietCount = 0;
};

} // namespace yq
