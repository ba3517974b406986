#include "TruePeakMeter.h"

#include "WideVectors.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace render {
namespace {

constexpr int kTaps = 49;
constexpr double kNegligible = 0.000001;
constexpr size_t kStretch = 512;   // inputs worked out at once
constexpr int kLanes = 8;          // output values summed side by side

// How far the single-precision screen may be off, relative to the largest sum
// its inputs could make: its rounding comes to about 1e-6 for 13 terms.
constexpr double kScreenMargin = 1e-5;

// Inputs up to this size are screened; sums of larger ones could overflow.
constexpr double kLargestScreened = 1e30;

typedef float Octet __attribute__((vector_size(32)));

typedef float Quartet __attribute__((vector_size(16)));   // the baseline's widest

} // namespace

TruePeakMeter::TruePeakMeter(int channelCount, int sampleRate)
    : channels(channelCount),
      factor(sampleRate < 96000 ? 4 : sampleRate < 192000 ? 2 : 0),
      samplePeaks(static_cast<size_t>(channelCount), 0.0),
      interpolatedPeaks(static_cast<size_t>(channelCount), 0.0)
{
    if (factor == 0)
    {
        lines.assign(static_cast<size_t>(channels), std::vector<float>(kStretch, 0.0f));
        return;
    }
    // The filter's coefficients, computed with the very expressions (and so the
    // very roundings) that make libebur128's figures.
    phases.resize(static_cast<size_t>(factor));
    for (int j = 0; j < kTaps; ++j)
    {
        const double m = static_cast<double>(j) - static_cast<double>(kTaps - 1) / 2.0;
        double c = 1.0;
        if (std::fabs(m) > kNegligible)
            c = std::sin(m * M_PI / factor) / (m * M_PI / factor);
        c *= 0.5 * (1 - std::cos(2 * M_PI * j / (kTaps - 1)));
        if (std::fabs(c) > kNegligible)
        {
            auto& branch = phases[static_cast<size_t>(j % factor)];
            branch.taps.push_back({ j / factor, c, static_cast<float>(c) });
            branch.weightSum += std::fabs(c);
        }
    }
    history = (kTaps + factor - 1) / factor - 1;
    lines.assign(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(history) + kStretch, 0.0f));
}

double TruePeakMeter::truePeak(int channel) const
{
    const auto c = static_cast<size_t>(channel);
    return factor == 0 ? samplePeaks[c] : std::max(interpolatedPeaks[c], samplePeaks[c]);
}

void TruePeakMeter::add(const float* interleaved, size_t frames)
{
    const auto stride = static_cast<size_t>(channels);
    for (size_t done = 0; done < frames; done += kStretch)
    {
        const size_t n = std::min(kStretch, frames - done);
        const float* at = interleaved + done * stride;
        // Each channel's stretch after its history, for the branches to read.
        if (channels == 2)
        {
            float* left = lines[0].data() + history;
            float* right = lines[1].data() + history;
            for (size_t i = 0; i < n; ++i)
            {
                left[i] = at[2 * i];
                right[i] = at[2 * i + 1];
            }
        }
        else
            for (int ch = 0; ch < channels; ++ch)
            {
                float* now = lines[static_cast<size_t>(ch)].data() + history;
                for (size_t i = 0; i < n; ++i)
                    now[i] = at[i * stride + static_cast<size_t>(ch)];
            }
        for (int ch = 0; ch < channels; ++ch)
            addStretch(ch, n);
    }
}

// Only an interpolated value above both peaks so far can change the figure
// truePeak() gives. So each branch is first summed in single precision, eight
// values at once; where every one of them lies clearly under the peaks (by more
// than those sums can be off: a few parts in a million of the largest sum the
// inputs could make), the exact sums cannot change the figure and are not
// needed. Elsewhere the exact sums are made, in double precision, each lane
// adding its terms one by one in the filter's order, so that vectors of any
// width give the same figures; products are never fused with the sums (the
// file is built with fp-contract off), which would round them differently.
VOVUZA_AVX_VECTORS
double TruePeakMeter::branchPeak(const Branch& branch, const float* now, size_t frames, double peak, double below,
                                 double largestInput)
{
    // Inputs this large could overflow the screen: every value is summed exactly.
    if (largestInput < kLargestScreened)
    {
        // No value of the stretch can reach the peaks: nothing to sum.
        if (branch.weightSum * largestInput * (1.0 + kScreenMargin) < std::max(peak, below))
            return peak;
        const double under = std::max(peak, below) - kScreenMargin * branch.weightSum * largestInput;
        auto limit = static_cast<float>(under);
        if (limit > under)   // rounded down, never up
            limit = std::nextafter(limit, -std::numeric_limits<float>::infinity());
        Octet loudest {};
        for (size_t i = 0; i < frames; i += kLanes)
        {
            Octet screen {};
            for (const auto& tap : branch.taps)
            {
                Octet x;
                std::memcpy(&x, now + i - tap.delay, sizeof x);
                screen += x * tap.single;
            }
            const Octet size = screen < 0 ? -screen : screen;
            loudest = size > loudest ? size : loudest;
        }
        float most = 0.0f;
        for (int k = 0; k < kLanes; ++k)
            most = std::max(most, loudest[k]);
        if (most < limit)
            return peak;
    }

    for (size_t i = 0; i < frames; i += kLanes)
    {
        double sum[kLanes] {};
        for (const auto& tap : branch.taps)
        {
            const float* x = now + i - tap.delay;
            for (int k = 0; k < kLanes; ++k)
                sum[k] += static_cast<double>(x[k]) * tap.weight;
        }
        // Lanes past the stretch see its padding, and are left out.
        const size_t valid = std::min<size_t>(kLanes, frames - i);
        for (size_t k = 0; k < valid; ++k)
        {
            // Compared as libebur128 compares: a NaN never becomes the peak.
            const double value = std::fabs(static_cast<double>(static_cast<float>(sum[k])));
            peak = value > peak ? value : peak;
        }
    }
    return peak;
}

void TruePeakMeter::addStretch(int channel, size_t frames)
{
    const auto c = static_cast<size_t>(channel);
    auto& line = lines[c];
    float* const now = line.data() + history;   // now[i]: the stretch's input i; now[-k]: k inputs before it
    // The sample peak, compared as libebur128 compares: a NaN never becomes it.
    // A NaN among the inputs makes the largest one unknown (NaN): every value is
    // then summed exactly. Four inputs at a time, each lane comparing as the
    // plain loop compares, then the lanes and the rest.
    constexpr int lanes = 4;
    Quartet largestLanes {}, nanLanes {};
    size_t i = 0;
    for (; i + lanes <= frames; i += lanes)
    {
        Quartet x;
        std::memcpy(&x, now + i, sizeof x);
        const Quartet size = x < 0 ? -x : x;
        largestLanes = size > largestLanes ? size : largestLanes;
        nanLanes = size != size ? size : nanLanes;
    }
    float largest = 0.0f, nan = 0.0f;
    for (int k = 0; k < lanes; ++k)
    {
        largest = largestLanes[k] > largest ? largestLanes[k] : largest;
        nan = nanLanes[k] != nanLanes[k] ? nanLanes[k] : nan;
    }
    for (; i < frames; ++i)
    {
        const float size = std::fabs(now[i]);
        largest = size > largest ? size : largest;
        nan = size != size ? size : nan;
    }
    samplePeaks[c] = std::max(samplePeaks[c], static_cast<double>(largest));
    if (factor == 0)
        return;
    for (int k = 0; k < history; ++k)
        largest = std::max(largest, std::fabs(line[static_cast<size_t>(k)]));
    // Padding up to whole lanes: values past the stretch are summed, never measured.
    std::fill(now + frames, now + (frames + kLanes - 1) / kLanes * kLanes, 0.0f);

    double peak = interpolatedPeaks[c];
    for (const auto& branch : phases)
        peak = branchPeak(branch, now, frames, peak, samplePeaks[c], nan != nan ? nan : largest);
    interpolatedPeaks[c] = peak;
    std::copy(now + frames - history, now + frames, line.data());
}

} // namespace render
