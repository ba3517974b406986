#include "yq/TruePeakDetector.h"

#include "WideVectors.h"

#include <algorithm>
#include <cmath>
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
    std::fill(std::begin(history), std::end(history), 0.0f);
    std::fill(std::begin(ring), std::end(ring), 0.0f);
    newest = 2 * kHistory - 1;
    ringPos = 0;
    prev1 = prev2 = 0.0f;
    quietCount = 0;
}

void TruePeakDetector::pushInput(float s)
{
    const int slot = (newest - kHistory + 1) % kHistory;
    history[slot] = s;
    history[slot + kHistory] = s;
    newest = slot + kHistory;
}

// The two inner products run in 8-wide vectors where the processor has them.
// Each lane sums in the same order either way, and no multiply-add is fused, so
// the results are the same on every machine.

VOVUZA_WIDE_VECTORS
float TruePeakDetector::halfSample(const float* older, float newest) const
{
    // The 64 inputs before the newest, against the taps shifted by one, in 16
    // independent partial sums; the newest input's tap comes last. The newest
    // sample is kept out of the vector loads: it was stored a moment ago, and
    // a wide load over a fresh narrow store stalls.
    float acc[16] = {};
    for (int k = 0; k < kTaps; k += 16)
        for (int j = 0; j < 16; ++j)
            acc[j] += shiftedCoef[k + j] * older[k + j];
    float sum = 0.0f;
    for (int j = 0; j < 8; ++j)
        sum += acc[j] + acc[j + 8];
    return sum + firstCoef[kTaps - 1] * newest;
}

void TruePeakDetector::pushRing(float v)
{
    ring[ringPos] = v;
    ring[ringPos + kPhaseTaps] = v;
    ringPos = (ringPos + 1) % kPhaseTaps;
}

VOVUZA_WIDE_VECTORS
float TruePeakDetector::interpolate(float peak)
{
    // The window, oldest first, starts at the slot the next value will take.
    const float* w = ring + ringPos;
    float acc[kMaxFactor] = {};
    for (int k = 0; k < kPhaseTaps; ++k)
        for (int j = 0; j < kMaxFactor; ++j)
            acc[j] += secondCoef[k][j] * w[k];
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

float TruePeakDetector::feed(float v, float peak, bool mayRest)
{
    const float magnitude = std::fabs(v);
    if (magnitude >= kQuietThreshold)
        quietCount = 0;
    else if (quietCount < kCountLimit)
        ++quietCount;

    pushRing(v);
    if (mayRest && quietCount > kRestAfter)
    {
        peak = std::max(peak, magnitude);
        prev2 = prev1;
        prev1 = v;
        return peak;
    }
    return interpolate(peak);
}

float TruePeakDetector::process(double sample)
{
    const auto s = static_cast<float>(sample);
    if (!halfBandOn)
        return feed(s, 0.0f, true);

    const float half = halfSample(history + newest - (kTaps - 1), s);
    pushInput(s);
    const float peak = feed(history[newest - 32], 0.0f, true);
    return feed(half, peak, true);
}

void TruePeakDetector::pushHistory(double sample)
{
    const auto s = static_cast<float>(sample);
    if (halfBandOn)
    {
        pushInput(s);
        return;
    }
    pushRing(s);
    prev2 = prev1;
    prev1 = s;
}

void TruePeakDetector::refill()
{
    if (!halfBandOn)
        return;
    std::fill(std::begin(ring), std::end(ring), 0.0f);
    ringPos = 0;
    prev1 = prev2 = 0.0f;
    quietCount = 0;
    for (int k = kRefillInputs - 1; k >= 0; --k)
    {
        const int last = newest - k;
        feed(history[last - 32], 0.0f, false);
        feed(halfSample(history + last - kTaps, history[last]), 0.0f, false);
    }
}

} // namespace yq
