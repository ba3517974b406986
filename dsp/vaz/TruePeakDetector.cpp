#include "vaz/TruePeakDetector.h"

#include "WideVectors.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
    halfBandOn = firstStageOnAt(sampleRate);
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

// Groups of Lanes consecutive half samples, each lane summed exactly as
// halfSample() sums it: partial sums j and j + 8 over the four groups of 16
// taps, added pairwise into the total in order of j. Groups side by side
// share the loads of the inputs they overlap on and of the taps.
template <typename Vec, int Lanes, int Groups>
__attribute__((always_inline)) inline void halfSampleGroups(const float* shifted, float last, const float* x, float* out)
{
    constexpr int kTaps = TruePeakDetector::kTaps;
    const float* older = x - kTaps;
    Vec sum[Groups] = {};
    for (int j = 0; j < 8; ++j)
    {
        Vec a[Groups] = {}, b[Groups] = {};
        for (int k = 0; k < kTaps; k += 16)
            for (int g = 0; g < Groups; ++g)
            {
                Vec xa, xb;
                std::memcpy(&xa, older + g * Lanes + k + j, sizeof xa);
                std::memcpy(&xb, older + g * Lanes + k + j + 8, sizeof xb);
                a[g] += shifted[k + j] * xa;
                b[g] += shifted[k + j + 8] * xb;
            }
        for (int g = 0; g < Groups; ++g)
            sum[g] += a[g] + b[g];
    }
    for (int g = 0; g < Groups; ++g)
    {
        Vec newest;
        std::memcpy(&newest, x + g * Lanes, sizeof newest);
        const Vec y = sum[g] + last * newest;
        std::memcpy(out + g * Lanes, &y, sizeof y);
    }
}

template <typename Vec, int Lanes, int Groups>
__attribute__((always_inline)) inline int halfSampleRun(const float* shifted, float last, const float* x, float* out,
                                                          int n)
{
    int t = 0;
    for (; t + Lanes * Groups <= n; t += Lanes * Groups)
        halfSampleGroups<Vec, Lanes, Groups>(shifted, last, x + t, out + t);
    for (; t + Lanes <= n; t += Lanes)
        halfSampleGroups<Vec, Lanes, 1>(shifted, last, x + t, out + t);
    return t;
}

typedef float Floats4 __attribute__((vector_size(16)));

#if defined(__x86_64__) && defined(__GNUC__)
typedef float Floats8 __attribute__((vector_size(32)));
typedef float Floats16 __attribute__((vector_size(64)));

__attribute__((target("avx512f"))) int halfSamplesAvx512(const float* shifted, float last, const float* x, float* out,
                                                        int n)
{
    return halfSampleRun<Floats16, 16, 4>(shifted, last, x, out, n);
}

__attribute__((target("avx2"))) int halfSamplesAvx2(const float* shifted, float last, const float* x, float* out, int n)
{
    return halfSampleRun<Floats8, 8, 2>(shifted, last, x, out, n);
}
#endif

int halfSamplesPlain(const float* shifted, float last, const float* x, float* out, int n)
{
    return halfSampleRun<Floats4, 4, 2>(shifted, last, x, out, n);
}

using HalfSampleRun = int (*)(const float*, float, const float*, float*, int);

// The widest vectors the processor has.
HalfSampleRun chooseHalfSampleRun()
{
#if defined(__x86_64__) && defined(__GNUC__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f"))
        return halfSamplesAvx512;
    if (__builtin_cpu_supports("avx2"))
        return halfSamplesAvx2;
#endif
    return halfSamplesPlain;
}

const HalfSampleRun halfSampleRunner = chooseHalfSampleRun();

} // namespace

void TruePeakDetector::halfSamples(const float* x, float* out, int n) const
{
    for (int t = halfSampleRunner(shiftedCoef, firstCoef[kTaps - 1], x, out, n); t < n; ++t)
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
    return detectInput(i);
}

namespace {

// For a run of n inputs' stream values (two each): each input's peak as the
// resting second stage takes it, the larger magnitude of its two values; and
// a bit for every value that is not quiet (loud, or NaN), which would make the
// second stage interpolate.
void restingPeaks(const float* values, int n, float* peaks, std::uint64_t* loud)
{
    std::fill(loud, loud + (2 * n + 63) / 64, 0);
    std::uint64_t word = 0;   // the bits of the current 64 values, stored when complete
    int i = 0;
#if defined(__SSE2__)
    const __m128 magnitudeMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 threshold = _mm_set1_ps(TruePeakDetector::kQuietThreshold);
    for (; i + 2 <= n; i += 2)
    {
        const __m128 m = _mm_and_ps(_mm_loadu_ps(values + 2 * i), magnitudeMask);
        word |= static_cast<std::uint64_t>(_mm_movemask_ps(_mm_cmpnlt_ps(m, threshold))) << ((2 * i) % 64);
        if ((2 * i) % 64 == 60)
        {
            loud[(2 * i) / 64] = word;
            word = 0;
        }
        // std::max(first, second) of each pair: the second when the first is smaller.
        const __m128 swapped = _mm_shuffle_ps(m, m, _MM_SHUFFLE(2, 3, 0, 1));
        const __m128 smaller = _mm_cmplt_ps(m, swapped);
        const __m128 larger = _mm_or_ps(_mm_and_ps(smaller, swapped), _mm_andnot_ps(smaller, m));
        _mm_storel_pi(reinterpret_cast<__m64*>(peaks + i), _mm_shuffle_ps(larger, larger, _MM_SHUFFLE(2, 0, 2, 0)));
    }
    if ((2 * i) % 64 != 0)
        loud[(2 * i) / 64] = word;
#endif
    for (; i < n; ++i)
    {
        const float a = std::fabs(values[2 * i]), b = std::fabs(values[2 * i + 1]);
        peaks[i] = std::max(a, b);
        const std::uint64_t bits = (!(a < TruePeakDetector::kQuietThreshold) ? 1u : 0u)
                                   | (!(b < TruePeakDetector::kQuietThreshold) ? 2u : 0u);
        loud[(2 * i) / 64] |= bits << ((2 * i) % 64);
    }
}

// Index of the first set bit at or after from, or end.
int nextSet(const std::uint64_t* bits, int from, int end)
{
    for (int word = from / 64; word * 64 < end; ++word)
    {
        std::uint64_t w = bits[word];
        if (word == from / 64)
            w &= ~std::uint64_t { 0 } << (from % 64);
        if (w != 0)
            return std::min(end, word * 64 + __builtin_ctzll(w));
    }
    return end;
}

} // namespace

void TruePeakDetector::detectAll(float* peaks)
{
    if (!streamReady)
        computeStream();
    if (!halfBandOn)
    {
        for (int i = 0; i < runLength; ++i)
            peaks[i] = detectInput(i);
        return;
    }
    const float* values = stream + kStreamKeep;
    std::uint64_t loud[2 * kMaxRun / 64];
    restingPeaks(values, runLength, peaks, loud);
    int i = 0;
    while (i < runLength)
    {
        if (quietCount >= kRestAfter)
        {
            // Resting up to the next value that is not quiet: for each input
            // before it, what detectInput() does then, its peak already in place.
            const int until = nextSet(loud, 2 * i, 2 * runLength) / 2;
            if (until > i)
            {
                quietCount = static_cast<std::int32_t>(
                    std::min<std::int64_t>(std::int64_t { quietCount } + 2 * (until - i), kCountLimit));
                prev2 = values[2 * until - 2];
                prev1 = values[2 * until - 1];
                i = until;
                continue;
            }
        }
        peaks[i] = detectInput(i);
        ++i;
    }
}

inline float TruePeakDetector::detectInput(int i)
{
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
