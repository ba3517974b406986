#include "yq/TruePeakDetector.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace yq {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr std::int32_t kCountLimit = 1 << 30;
constexpr int kRestAfter = TruePeakDetector::kPhaseTaps - 1;   // quiet values before interpolation rests
constexpr int kCentre = TruePeakDetector::kPhaseTaps / 2 - 1;  // window index of the value being refined

double sinc(double t) { return std::sin(kPi * t) / (kPi * t); }

// Replaces the running peak with the vertex of the parabola through (a, b, c)
// when b is the largest of the three in magnitude.
inline float vertexPeak(float a, float b, float c, float peak)
{
    const float ab = std::fabs(b);
    if (ab >= std::fabs(a) && ab >= std::fabs(c))
    {
        const float curvature = a - 2.0f * b + c;
        if (curvature != 0.0f)
        {
            const float d = c - a;
            peak = std::max(peak, std::fabs(b - d * d / (8.0f * curvature)));
        }
    }
    return peak;
}

} // namespace

void TruePeakDetector::prepare(double sampleRate)
{
    halfBandOn = sampleRate <= 100000.0;
    phases = halfBandOn ? 4 : 2;

    // First stage: the value half way between the two middle inputs of the window.
    double h[kTaps];
    double sum = 0.0;
    for (int k = 0; k < kTaps; ++k)
    {
        const double t = k - 31.5;
        h[k] = (0.5 + 0.5 * std::cos(kPi * t / 32.0)) * sinc(t);
        sum += h[k];
    }
    for (int k = 0; k < kTaps; ++k)
        firstCoef[k] = static_cast<float>(h[k] / sum);
    shiftedCoef[0] = 0.0f;
    for (int k = 1; k < kTaps; ++k)
        shiftedCoef[k] = firstCoef[k - 1];

    // Second stage: phase j interpolates j/phases of a step after the window's
    // centre value (index kCentre, oldest first). Column 0 stays zero: the centre
    // value itself is read directly.
    for (auto& row : secondCoef)
        std::fill(std::begin(row), std::end(row), 0.0f);
    for (int j = 1; j < phases; ++j)
    {
        double g[kPhaseTaps];
        double total = 0.0;
        for (int m = -8; m <= 7; ++m)
        {
            const double t = static_cast<double>(j) / phases + m;
            g[m + 8] = (0.5 + 0.5 * std::cos(kPi * t / 9.0)) * sinc(t);
            total += g[m + 8];
        }
        // Offset m weighs the value m steps before the centre.
        for (int m = -8; m <= 7; ++m)
            secondCoef[kCentre - m][j] = static_cast<float>(g[m + 8] / total);
    }

    reset();
}

void TruePeakDetector::reset()
{
    std::fill(std::begin(line), std::end(line), 0.0f);
    std::fill(std::begin(stream), std::end(stream), 0.0f);
    runLength = 0;
    streamReady = false;
    headKnown = true;   // the stream of silence is silence
    prev1 = prev2 = 0.0f;
    quietCount = 0;
}

// The inner products run in wide vectors where the processor has them. Each
// lane sums in the same order either way, and no multiply-add is fused, so the
// results are the same on every machine.
#if defined(__x86_64__) && defined(__GNUC__)
#define VOVUZA_WIDE_VECTORS __attribute__((target_clones("avx2", "default")))
#define VOVUZA_WIDEST_VECTORS __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define VOVUZA_WIDE_VECTORS
#define VOVUZA_WIDEST_VECTORS
#endif

VOVUZA_WIDE_VECTORS
float TruePeakDetector::halfSample(const float* x) const
{
    // The kTaps inputs before x[0] against the taps shifted by one, in 16
    // independent partial sums, then x[0]'s tap.
    const float* older = x - kTaps;
    float acc[16] = {};
    for (int k = 0; k < kTaps; k += 16)
        for (int j = 0; j < 16; ++j)
            acc[j] += shiftedCoef[k + j] * older[k + j];
    float sum = 0.0f;
    for (int j = 0; j < 8; ++j)
        sum += acc[j] + acc[j + 8];
    return sum + firstCoef[kTaps - 1] * x[0];
}

namespace {

typedef float Floats16 __attribute__((vector_size(64)));

} // namespace

VOVUZA_WIDEST_VECTORS
void TruePeakDetector::halfSamples(const float* x, float* out, int n) const
{
    // Sixteen outputs side by side, one per lane, each summed exactly as
    // halfSample() sums it: partial sums j and j + 8 over the four groups of
    // 16 taps, added pairwise into the total in order of j.
    int t = 0;
    for (; t + 16 <= n; t += 16)
    {
        const float* older = x + t - kTaps;
        Floats16 sum = {};
        for (int j = 0; j < 8; ++j)
        {
            Floats16 a = {}, b = {}, xa, xb;
            for (int k = 0; k < kTaps; k += 16)
            {
                std::memcpy(&xa, older + k + j, sizeof xa);
                std::memcpy(&xb, older + k + j + 8, sizeof xb);
                a += shiftedCoef[k + j] * xa;
                b += shiftedCoef[k + j + 8] * xb;
            }
            sum += a + b;
        }
        Floats16 newest;
        std::memcpy(&newest, x + t, sizeof newest);
        const Floats16 y = sum + firstCoef[kTaps - 1] * newest;
        std::memcpy(out + t, &y, sizeof y);
    }
    for (; t < n; ++t)
        out[t] = halfSample(x + t);
}

namespace {

// The second stage's sums over a window of kPhaseTaps stream values (oldest
// first): acc[j] for phases 1..3, column 0 unused.
VOVUZA_WIDE_VECTORS
void phaseSums(const float (*coef)[TruePeakDetector::kMaxFactor], const float* w, float* acc)
{
    float sums[TruePeakDetector::kMaxFactor] = {};
    for (int k = 0; k < TruePeakDetector::kPhaseTaps; ++k)
        for (int j = 0; j < TruePeakDetector::kMaxFactor; ++j)
            sums[j] += coef[k][j] * w[k];
    for (int j = 0; j < TruePeakDetector::kMaxFactor; ++j)
        acc[j] = sums[j];
}

} // namespace

float TruePeakDetector::interpolate(const float* at, float peak)
{
    // The window, oldest first, ends with the value just fed.
    const float* w = at - (kPhaseTaps - 1);
    float acc[kMaxFactor];
    phaseSums(secondCoef, w, acc);
    acc[0] = w[kCentre];

    for (int j = 0; j < phases; ++j)
    {
        const float u = acc[j];
        peak = vertexPeak(prev2, prev1, u, peak);
        peak = std::max(peak, std::fabs(u));
        prev2 = prev1;
        prev1 = u;
    }
    return peak;
}

inline float TruePeakDetector::feed(const float* at, float peak)
{
    const float v = *at;
    const float magnitude = std::fabs(v);
    if (magnitude >= kQuietThreshold)
        quietCount = 0;
    else if (quietCount < kCountLimit)
        ++quietCount;

    if (quietCount > kRestAfter)
    {
        peak = std::max(peak, magnitude);
        prev2 = prev1;
        prev1 = v;
        return peak;
    }
    return interpolate(at, peak);
}

void TruePeakDetector::begin(const double* input, int n)
{
    runLength = n;
    float* x = line + kKeep;
    for (int i = 0; i < n; ++i)
        x[i] = static_cast<float>(input[i]);
    if (halfBandOn)
        streamReady = false;
    else
    {
        // Without the first stage the stream is the input itself.
        std::copy(x, x + n, stream + kStreamKeep);
        streamReady = true;
    }
}

void TruePeakDetector::computeStream()
{
    // Each input i contributes the input 32 before it, then the half sample
    // that ends with it.
    const float* x = line + kKeep;
    if (!headKnown)
    {
        for (int m = 0; m < kRefillInputs; ++m)
        {
            const int i = m - kRefillInputs;
            stream[2 * m] = x[i - kTaps / 2];
            stream[2 * m + 1] = halfSample(x + i);
        }
        headKnown = true;
    }
    halfSamples(x, halves, runLength);
    float* out = stream + kStreamKeep;
    for (int i = 0; i < runLength; ++i)
    {
        out[2 * i] = x[i - kTaps / 2];
        out[2 * i + 1] = halves[i];
    }
    streamReady = true;
}

float TruePeakDetector::detect(int i)
{
    if (!streamReady)
        computeStream();
    if (!halfBandOn)
        return feed(stream + kStreamKeep + i, 0.0f);
    const float* at = stream + kStreamKeep + 2 * i;
    const float a = std::fabs(at[0]), b = std::fabs(at[1]);
    if (quietCount >= kRestAfter && a < kQuietThreshold && b < kQuietThreshold)
    {
        // Both values quiet while resting: what the two feeds below do then.
        quietCount = std::min(quietCount + 2, kCountLimit);
        prev2 = at[0];
        prev1 = at[1];
        return std::max(a, b);
    }
    return feed(at + 1, feed(at, 0.0f));
}

void TruePeakDetector::skip(int i)
{
    if (halfBandOn)
        return;   // the input is in the line; refill() rebuilds the rest
    prev2 = prev1;
    prev1 = stream[kStreamKeep + i];
}

void TruePeakDetector::refill(int i)
{
    if (!halfBandOn)
        return;
    if (!streamReady)
        computeStream();
    // Feeding the last 2 * kRefillInputs stream values into a cleared second
    // stage, each interpolated: the window then holds exactly those values,
    // the quiet count is the length of their quiet tail, and the last two
    // values left behind are the last value's phases 2 and 3.
    const float* w = stream + kStreamKeep + 2 * i - kPhaseTaps;
    quietCount = 0;
    for (int k = 0; k < kPhaseTaps; ++k)
        quietCount = std::fabs(w[k]) >= kQuietThreshold ? 0 : quietCount + 1;
    float acc[kMaxFactor];
    phaseSums(secondCoef, w, acc);
    prev2 = acc[kMaxFactor - 2];
    prev1 = acc[kMaxFactor - 1];
}

void TruePeakDetector::end()
{
    const int n = runLength;
    std::memmove(line, line + n, sizeof(float) * kKeep);
    if (!halfBandOn || streamReady)
    {
        const int produced = halfBandOn ? 2 * n : n;
        std::memmove(stream, stream + produced, sizeof(float) * kStreamKeep);
        headKnown = true;
    }
    else
        headKnown = false;
    streamReady = false;
    runLength = 0;
}

float TruePeakDetector::process(double sample)
{
    begin(&sample, 1);
    const float peak = detect(0);
    end();
    return peak;
}

} // namespace yq
