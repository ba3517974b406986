#pragma once

// Integrated loudness after ITU-R BS.1770-4, written out plainly for the tests at
// 48 kHz, apart from the renderer's own meter (libebur128): the K-weighting
// filters with the coefficients the recommendation tabulates for 48 kHz, mean
// squares over 400 ms blocks every 100 ms, the absolute gate at -70 LUFS and
// the relative gate 10 LU under the mean of the blocks above it.

#include <cmath>
#include <vector>

namespace loudnesstest {

struct Biquad
{
    double b0, b1, b2, a1, a2;
    double z1 = 0.0, z2 = 0.0;

    double run(double x)
    {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// Interleaved samples at 48 kHz, one or two channels (each weighted 1.0).
inline double integratedLufs(const std::vector<float>& samples, int channels)
{
    constexpr int kRate = 48000;
    const size_t frames = samples.size() / static_cast<size_t>(channels);
    std::vector<std::vector<double>> weighted(static_cast<size_t>(channels), std::vector<double>(frames));
    for (int ch = 0; ch < channels; ++ch)
    {
        Biquad shelf { 1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585 };
        Biquad highPass { 1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621 };
        for (size_t i = 0; i < frames; ++i)
            weighted[static_cast<size_t>(ch)][i]
                = highPass.run(shelf.run(samples[i * static_cast<size_t>(channels) + static_cast<size_t>(ch)]));
    }

    const size_t block = kRate * 4 / 10, step = kRate / 10;
    std::vector<double> powers;
    for (size_t start = 0; start + block <= frames; start += step)
    {
        double sum = 0.0;
        for (int ch = 0; ch < channels; ++ch)
        {
            double squares = 0.0;
            for (size_t i = start; i < start + block; ++i)
                squares += weighted[static_cast<size_t>(ch)][i] * weighted[static_cast<size_t>(ch)][i];
            sum += squares / static_cast<double>(block);
        }
        powers.push_back(sum);
    }
    auto loudness = [](double power) { return -0.691 + 10.0 * std::log10(power); };
    auto gatedMean = [&](double threshold) {
        double sum = 0.0;
        int n = 0;
        for (const double p : powers)
            if (loudness(p) > threshold)
            {
                sum += p;
                ++n;
            }
        return n > 0 ? sum / n : 0.0;
    };
    const double absolute = gatedMean(-70.0);
    if (absolute <= 0.0)
        return -HUGE_VAL;
    return loudness(gatedMean(loudness(absolute) - 10.0));
}

} // namespace loudnesstest
