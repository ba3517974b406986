#pragma once

#include <cmath>
#include <complex>
#include <random>
#include <vector>

// Pink noise at any sample rate: white noise through a ladder of first-order
// sections, a pole every 1.58 octaves from 2 Hz up and a zero 0.79 octave above
// each, so that the slope averages -3 dB per octave (power per octave constant).
// response() is the ladder's exact power gain, for tests that want to know how
// pink the signal really is.

namespace testing_support {

class PinkNoise
{
public:
    PinkNoise(double sampleRate, unsigned seed) : rate(sampleRate), rng(seed)
    {
        constexpr double pi = 3.14159265358979323846;
        constexpr double spacing = 3.0;
        for (double f = 2.0; f < 0.45 * sampleRate; f *= spacing)
            sections.push_back({ std::exp(-2.0 * pi * f / sampleRate),
                                 std::exp(-2.0 * pi * f * std::sqrt(spacing) / sampleRate), 0.0, 0.0 });
    }

    // The next sample: about 0.036 RMS (-29 dBFS), peaks near 0.18.
    float next()
    {
        double x = 0.02 * white(rng);
        for (auto& s : sections)
        {
            // y[n] = x[n] - zero x[n-1] + pole y[n-1]
            const double y = x - s.zero * s.lastIn + s.pole * s.lastOut;
            s.lastIn = x;
            s.lastOut = y;
            x = y;
        }
        return static_cast<float>(x);
    }

    std::vector<float> samples(size_t n)
    {
        std::vector<float> out(n);
        for (auto& x : out)
            x = next();
        return out;
    }

    // |H(f)|^2 of the ladder.
    double response(double hz) const
    {
        constexpr double pi = 3.14159265358979323846;
        const auto z1 = std::exp(std::complex<double>(0.0, -2.0 * pi * hz / rate));
        double gain = 1.0;
        for (const auto& s : sections)
            gain *= std::norm(1.0 - s.zero * z1) / std::norm(1.0 - s.pole * z1);
        return gain;
    }

private:
    struct Section
    {
        double pole, zero, lastIn, lastOut;
    };

    double rate;
    std::mt19937 rng;
    std::normal_distribution<double> white { 0.0, 1.0 };
    std::vector<Section> sections;
};

} // namespace testing_support
