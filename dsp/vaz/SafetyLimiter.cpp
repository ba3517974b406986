#include "SafetyLimiter.h"

#include "Ramps.h"

#include <numeric>

namespace vaz {
namespace {

constexpr std::int32_t kCountLimit = 1 << 30;

void countUp(std::int32_t& counter)
{
    if (counter < kCountLimit)
        ++counter;
}

} // namespace

void SafetyLimiter::prepare(double sampleRate)
{
    lookaheadSamples = limiterLookahead(sampleRate);
    halfWindow = lookaheadSamples / 2;
    relCoef = 1.0 - std::exp(-1.0 / (kReleaseSeconds * sampleRate));
    idleAfterQuiet = truePeakOversamples(sampleRate) ? yq::TruePeakDetector::kTaps + 32 : 32;
    unityAfter = 3 * lookaheadSamples + 2;

    detectorL.prepare(sampleRate);
    detectorR.prepare(sampleRate);

    minValues.assign(static_cast<size_t>(lookaheadSamples + 1), 1.0);
    minStamps.assign(static_cast<size_t>(lookaheadSamples + 1), 0);
    avg1.assign(static_cast<size_t>(halfWindow), 1.0);
    avg2.assign(static_cast<size_t>(halfWindow), 1.0);
    audio.prepare(delayLineLength(sampleRate));
    reset();
}

void SafetyLimiter::reset()
{
    detectorL.reset();
    detectorR.reset();
    audio.clear();
    fillWindows();
    historyStale = false;
    quietRun = 0;
    unityRun = 0;
    stamp = 0;
}

void SafetyLimiter::fillWindows()
{
    // An empty deque stands for a window full of 1: the next required gain,
    // never above 1, becomes the minimum either way.
    minHead = 0;
    minCount = 0;
    released = 1.0;
    std::fill(avg1.begin(), avg1.end(), 1.0);
    std::fill(avg2.begin(), avg2.end(), 1.0);
    sum1 = sum2 = static_cast<double>(halfWindow);
    avgPos = 0;
    idleFilled = true;
}

void SafetyLimiter::process(double* left, double* right, int n)
{
    for (int start = 0; start < n; start += yq::TruePeakDetector::kMaxRun)
        processRun(left + start, right + start, std::min(yq::TruePeakDetector::kMaxRun, n - start));
}

void SafetyLimiter::processRun(double* left, double* right, int n)
{
    bool loud[yq::TruePeakDetector::kMaxRun];
    bool anyLoud = false;
    for (int i = 0; i < n; ++i)
    {
        loud[i] = std::abs(left[i]) > kQuietLevel || std::abs(right[i]) > kQuietLevel;
        anyLoud = anyLoud || loud[i];
    }
    detectorL.begin(left, n);
    detectorR.begin(right, n);

    // Idling through the whole run: the gain stays 1 and the detectors only
    // record the input.
    const bool idleRun = unityRun >= unityAfter && (! guard || (! anyLoud && quietRun >= idleAfterQuiet));
    if (idleRun)
    {
        if (n > 0 && ! idleFilled)
            fillWindows();
        for (int i = 0; i < n; ++i)
        {
            if (loud[i])
                quietRun = 0;
            else
                countUp(quietRun);
            detectorL.skip(i);
            detectorR.skip(i);
        }
        if (n > 0)
            historyStale = detectorL.firstStageOn();
        for (int i = 0; i < n; ++i)
            audio.push(left[i], right[i], left[i], right[i]);
    }
    else
    {
        for (int i = 0; i < n; ++i)
            gains[i] = gainFor(i, loud[i]);
        for (int i = 0; i < n; ++i)
        {
            double outL, outR;
            audio.push(left[i], right[i], outL, outR);
            left[i] = outL * gains[i];
            right[i] = outR * gains[i];
        }
    }
    detectorL.end();
    detectorR.end();
}

double SafetyLimiter::gainFor(int i, bool loud)
{
    if (loud)
        quietRun = 0;
    else
        countUp(quietRun);
    const bool mayIdle = ! guard || quietRun > idleAfterQuiet;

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
    const double gainL = requiredGain(detectorL.detect(i));
    const double gainR = requiredGain(detectorR.detect(i));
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
    const int capacity = lookaheadSamples + 1;
    while (minCount > 0 && minValues[static_cast<size_t>((minHead + minCount - 1) % capacity)] >= required)
        --minCount;
    const auto back = static_cast<size_t>((minHead + minCount) % capacity);
    minValues[back] = required;
    minStamps[back] = stamp;
    ++minCount;
    while (stamp - minStamps[static_cast<size_t>(minHead)] >= lookaheadSamples)
    {
        minHead = (minHead + 1) % capacity;
        --minCount;
    }
    const double windowMin = minValues[static_cast<size_t>(minHead)];
    ++stamp;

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
