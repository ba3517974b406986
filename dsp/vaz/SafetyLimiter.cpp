#include "SafetyLimiter.h"

#include "Ramps.h"

#include <cassert>
#include <numeric>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vaz {
namespace {

constexpr std::int32_t kCountLimit = 1 << 30;

void countUp(std::int32_t& counter)
{
    if (counter < kCountLimit)
        ++counter;
}

} // namespace

void SafetyLimiter::prepare(double sampleRate, int newMaxBlock)
{
    maxBlock = newMaxBlock;
    lookaheadSamples = lookaheadAt(sampleRate);
    halfWindow = lookaheadSamples / 2;
    relCoef = 1.0 - std::exp(-1.0 / (kReleaseSeconds * sampleRate));
    idleAfterQuiet = yq::TruePeakDetector::firstStageOnAt(sampleRate) ? yq::TruePeakDetector::kTaps + 32 : 32;
    unityAfter = 3 * lookaheadSamples + 2;

    detectorL.prepare(sampleRate);
    detectorR.prepare(sampleRate);

    blockValues.assign(static_cast<size_t>(lookaheadSamples), 1.0);
    previousTail.assign(static_cast<size_t>(lookaheadSamples + 1), 1.0);
    avg1.assign(static_cast<size_t>(halfWindow), 1.0);
    avg2.assign(static_cast<size_t>(halfWindow), 1.0);
    audio.prepare(delayLineLengthAt(sampleRate));
    reset();
}

void SafetyLimiter::reset()
{
    detectorL.reset();
    detectorR.reset();
    audio.reset();
    fillWindows();
    historyStale = false;
    quietRun = 0;
    unityRun = 0;
    blockPos = 0;
}

void SafetyLimiter::fillWindows()
{
    // Required gains are never above 1, so a window full of 1 is a window
    // that remembers nothing.
    std::fill(blockValues.begin(), blockValues.end(), 1.0);
    std::fill(previousTail.begin(), previousTail.end(), 1.0);
    blockMin = 1.0;
    released = 1.0;
    std::fill(avg1.begin(), avg1.end(), 1.0);
    std::fill(avg2.begin(), avg2.end(), 1.0);
    sum1 = sum2 = static_cast<double>(halfWindow);
    avgPos = 0;
    idleFilled = true;
}

// Sets a bit for every sample where either channel exceeds the quiet level.
void SafetyLimiter::markLoud(const double* left, const double* right, int n, std::uint64_t* loud)
{
    std::fill(loud, loud + (n + 63) / 64, 0);
    int i = 0;
#if defined(__SSE2__)
    const __m128d magnitudeMask = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffff));
    const __m128d level = _mm_set1_pd(kQuietLevel);
    std::uint64_t word = 0;   // the bits of the current 64 samples, stored when complete
    for (; i + 2 <= n; i += 2)
    {
        const __m128d l = _mm_and_pd(_mm_loadu_pd(left + i), magnitudeMask);
        const __m128d r = _mm_and_pd(_mm_loadu_pd(right + i), magnitudeMask);
        const __m128d above = _mm_or_pd(_mm_cmpgt_pd(l, level), _mm_cmpgt_pd(r, level));
        word |= static_cast<std::uint64_t>(_mm_movemask_pd(above)) << (i % 64);
        if (i % 64 == 62)
        {
            loud[i / 64] = word;
            word = 0;
        }
    }
    if (i % 64 != 0)
        loud[i / 64] = word;
#endif
    for (; i < n; ++i)
        if (std::abs(left[i]) > kQuietLevel || std::abs(right[i]) > kQuietLevel)
            loud[i / 64] |= std::uint64_t { 1 } << (i % 64);
}

void SafetyLimiter::process(double* left, double* right, int n)
{
    assert(n <= maxBlock);
    for (int start = 0; start < n;)
    {
        int m = std::min(yq::TruePeakDetector::kMaxRun, n - start);
        // Until the gain has stayed 1 for unityAfter samples no sample idles:
        // a run no longer than that is detected whole.
        if (unityRun < unityAfter)
            m = std::min(m, unityAfter - unityRun);
        processRun(left + start, right + start, m);
        start += m;
    }
}

void SafetyLimiter::processRun(double* left, double* right, int n)
{
    constexpr int kMaxRun = yq::TruePeakDetector::kMaxRun;

    // Whether a sample may idle depends on the input alone: on how many quiet
    // samples lead up to it. Loud samples are marked in a bit set; the quiet
    // stretches between them decide whether any or all of the run may idle.
    std::uint64_t loud[kMaxRun / 64];
    markLoud(left, right, n, loud);
    int first = -1, last = -1, longestGap = 0;
    for (int word = 0; word * 64 < n; ++word)
        for (std::uint64_t bits = loud[word]; bits != 0; bits &= bits - 1)
        {
            const int i = word * 64 + __builtin_ctzll(bits);
            if (first < 0)
                first = i;
            else
                longestGap = std::max(longestGap, i - last - 1);
            last = i;
        }
    const std::int64_t startRun = quietRun;
    auto counted = [](std::int64_t count) { return std::min<std::int64_t>(count, kCountLimit); };
    bool anyMayIdle = true, allMayIdle = true;
    if (on)
    {
        if (first < 0)
        {
            anyMayIdle = n > 0 && counted(startRun + n) > idleAfterQuiet;
            allMayIdle = counted(startRun + 1) > idleAfterQuiet;
        }
        else
        {
            anyMayIdle = (first > 0 && counted(startRun + first) > idleAfterQuiet) || longestGap > idleAfterQuiet
                         || n - 1 - last > idleAfterQuiet;
            allMayIdle = false;
        }
    }
    quietRun = static_cast<std::int32_t>(first < 0 ? counted(startRun + n) : n - 1 - last);
    detectorL.begin(left, n);
    detectorR.begin(right, n);

    bool unity = false;   // every gain of the run is exactly 1
    if (allMayIdle && unityRun >= unityAfter)
    {
        // Idle throughout: the detectors only record the input.
        if (n > 0 && ! idleFilled)
            fillWindows();
        for (int i = 0; i < n; ++i)
        {
            detectorL.skip(i);
            detectorR.skip(i);
        }
        if (n > 0)
            historyStale = detectorL.firstStageOn();
        unity = true;
    }
    else if (! anyMayIdle || std::int64_t { unityRun } + n <= unityAfter)
    {
        // Every sample is detected, so the detectors run through the whole
        // run before the gain follows their peaks. (A sample may idle only once
        // the gain has stayed 1 for unityAfter samples: with fewer than n to
        // go, none of this run will, quiet or not.)
        if (historyStale)
        {
            detectorL.refill(0);
            detectorR.refill(0);
            historyStale = false;
        }
        float peakL[kMaxRun], peakR[kMaxRun];
        detectorL.detectAll(peakL);
        detectorR.detectAll(peakR);
        // A required gain is below 1 exactly where a peak exceeds the ceiling.
        int above = 0;
        for (int i = 0; i < n; ++i)
            above |= (peakL[i] > kCeiling) | (peakR[i] > kCeiling);
        const bool over = on && above != 0;
        if (! over && unityRun >= unityAfter)
        {
            // Armed at unity and nothing to limit: what gainAfter() does then.
            if (n > 0 && ! idleFilled)
                fillWindows();
            unityRun = static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t { unityRun } + n, kCountLimit));
            unity = true;
        }
        else
            for (int i = 0; i < n; ++i)
                gains[i] = gainAfter(requiredGain(peakL[i]), requiredGain(peakR[i]));
    }
    else
    {
        // Some samples may idle, others not: sample by sample.
        std::int32_t quiet = static_cast<std::int32_t>(startRun);
        for (int i = 0; i < n; ++i)
        {
            if (loud[i / 64] >> (i % 64) & 1)
                quiet = 0;
            else
                countUp(quiet);
            gains[i] = gainFor(i, ! on || quiet > idleAfterQuiet);
        }
    }

    audio.process(left, right, n);
    if (! unity)
        for (int i = 0; i < n; ++i)
        {
            left[i] *= gains[i];
            right[i] *= gains[i];
        }
    detectorL.end();
    detectorR.end();
}

double SafetyLimiter::gainFor(int i, bool mayIdle)
{
    if (mayIdle && unityRun >= unityAfter)
    {
        if (! idleFilled)
            fillWindows();
        detectorL.skip(i);
        detectorR.skip(i);
        historyStale = detectorL.firstStageOn();
        return 1.0;
    }

    if (historyStale)
    {
        detectorL.refill(i);
        detectorR.refill(i);
        historyStale = false;
    }
    return gainAfter(requiredGain(detectorL.detect(i)), requiredGain(detectorR.detect(i)));
}

double SafetyLimiter::gainAfter(double gainL, double gainR)
{
    const double required = std::min(gainL, gainR);
    double gain = 1.0;
    if (required >= 1.0 && unityRun >= unityAfter)
    {
        if (! idleFilled)
            fillWindows();
    }
    else
    {
        idleFilled = false;
        gain = smoothedGain(required);
    }

    if (gainL == 1.0 && gainR == 1.0 && gain == 1.0)
        countUp(unityRun);
    else
        unityRun = 0;
    return gain;
}

double SafetyLimiter::smoothedGain(double required)
{
    // Window minimum over the last lookahead samples.
    const auto at = static_cast<size_t>(blockPos);
    blockValues[at] = required;
    blockMin = blockPos == 0 ? required : std::min(blockMin, required);
    const double windowMin = std::min(previousTail[at + 1], blockMin);
    if (++blockPos == lookaheadSamples)
    {
        // The block is complete: its tails are the next block's windows' start.
        for (int k = lookaheadSamples - 1; k >= 0; --k)
            previousTail[static_cast<size_t>(k)] =
                std::min(blockValues[static_cast<size_t>(k)], previousTail[static_cast<size_t>(k) + 1]);
        blockPos = 0;
    }

    // Instant attack, 100 ms release. The release lands exactly on its target,
    // so the gain returns to exactly 1 and the stage can go back to unity.
    if (windowMin >= released)
        smoothToward(released, windowMin, relCoef);
    else
        released = windowMin;

    const auto pos = static_cast<size_t>(avgPos);
    sum1 += released - avg1[pos];
    avg1[pos] = released;
    const double mean1 = sum1 / halfWindow;
    sum2 += mean1 - avg2[pos];
    avg2[pos] = mean1;
    const double mean2 = sum2 / halfWindow;

    // Once per turn the running sums are recomputed, so rounding never piles up
    // and a window full of 1 averages to exactly 1.
    if (++avgPos == halfWindow)
    {
        avgPos = 0;
        sum1 = std::accumulate(avg1.begin(), avg1.end(), 0.0);
        sum2 = std::accumulate(avg2.begin(), avg2.end(), 0.0);
    }
    return std::min(mean2, 1.0);
}

} // namespace vaz
