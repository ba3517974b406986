#include "TruePeakMeter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace render {
namespace {

constexpr int kTaps = 49;
constexpr double kNegligible = 0.000001;
constexpr size_t kStretch = 512;   // inputs worked out at once
constexpr int kLanes = 8;          // output values summed side by side: two quads

typedef double Quad __attribute__((vector_size(32)));

} // namespace

TruePeakMeter::TruePeakMeter(int channelCount, int sampleRate)
    : channels(channelCount),
      factor(sampleRate < 96000 ? 4 : sampleRate < 192000 ? 2 : 0),
      samplePeaks(static_cast<size_t>(channelCount), 0.0),
      interpolatedPeaks(static_cast<size_t>(channelCount), 0.0)
{
    if (factor == 0)
        return;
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
            phases[static_cast<size_t>(j % factor)].push_back({ j / factor, c });
    }
    history = (kTaps + factor - 1) / factor - 1;
    lines.assign(static_cast<size_t>(channels), std::vector<double>(static_cast<size_t>(history) + kStretch, 0.0));
}

double TruePeakMeter::truePeak(int channel) const
{
    const auto c = static_cast<size_t>(channel);
    return factor == 0 ? samplePeaks[c] : std::max(interpolatedPeaks[c], samplePeaks[c]);
}

void TruePeakMeter::add(const float* interleaved, size_t frames)
{
    for (int ch = 0; ch < channels; ++ch)
    {
        // Compared as libebur128 compares: a NaN never becomes the peak.
        double peak = samplePeaks[static_cast<size_t>(ch)];
        for (size_t i = 0; i < frames; ++i)
        {
            const double x = interleaved[i * static_cast<size_t>(channels) + static_cast<size_t>(ch)];
            if (x > peak)
                peak = x;
            else if (-x > peak)
                peak = -x;
        }
        samplePeaks[static_cast<size_t>(ch)] = peak;
        if (factor != 0)
            for (size_t done = 0; done < frames; done += kStretch)
                addChannel(ch, interleaved + done * static_cast<size_t>(channels), std::min(kStretch, frames - done));
    }
}

// The branch's sums in lanes of kLanes output values. Each lane adds its terms
// one by one in the filter's order, so wider vectors give the same figures; the
// products are never fused with the sums (the file is built with fp-contract
// off), which would round them differently.
__attribute__((target_clones("avx", "default")))
double TruePeakMeter::branchPeak(const std::vector<Tap>& taps, const double* now, size_t frames, double peak)
{
    // Compared as libebur128 compares: a NaN never becomes the peak. Each lane
    // keeps its own largest value; the largest of them all is the same.
    Quad best0 = { peak, peak, peak, peak }, best1 = best0;
    for (size_t i = 0; i < frames; i += kLanes)
    {
        Quad sum0 {}, sum1 {};
        for (const auto& tap : taps)
        {
            const double* x = now + i - tap.delay;
            Quad x0, x1;
            std::memcpy(&x0, x, sizeof x0);
            std::memcpy(&x1, x + 4, sizeof x1);
            sum0 += x0 * tap.weight;
            sum1 += x1 * tap.weight;
        }
        const size_t valid = std::min<size_t>(kLanes, frames - i);   // lanes past the stretch see its padding
        for (int k = 0; k < 4; ++k)
        {
            const double a = k < static_cast<int>(valid) ? std::fabs(static_cast<double>(static_cast<float>(sum0[k]))) : 0.0;
            const double b = k + 4 < static_cast<int>(valid) ? std::fabs(static_cast<double>(static_cast<float>(sum1[k]))) : 0.0;
            best0[k] = a > best0[k] ? a : best0[k];
            best1[k] = b > best1[k] ? b : best1[k];
        }
    }
    for (int k = 0; k < 4; ++k)
    {
        peak = best0[k] > peak ? best0[k] : peak;
        peak = best1[k] > peak ? best1[k] : peak;
    }
    return peak;
}

void TruePeakMeter::addChannel(int channel, const float* interleaved, size_t frames)
{
    auto& line = lines[static_cast<size_t>(channel)];
    double* const now = line.data() + history;   // now[i]: the stretch's input i; now[-k]: k inputs before it
    for (size_t i = 0; i < frames; ++i)
        now[i] = interleaved[i * static_cast<size_t>(channels) + static_cast<size_t>(channel)];
    // Padding up to whole lanes: values past the stretch are summed, never measured.
    std::fill(now + frames, now + (frames + kLanes - 1) / kLanes * kLanes, 0.0);

    double peak = interpolatedPeaks[static_cast<size_t>(channel)];
    for (const auto& taps : phases)
        peak = branchPeak(taps, now, frames, peak);
    interpolatedPeaks[static_cast<size_t>(channel)] = peak;
    std::copy(now + frames - history, now + frames, line.data());
}

} // namespace render
