#pragma once

// An oversampling true-peak meter for the tests, independent of the plug-in's
// detector: 16x windowed-sinc reconstruction over 64 input samples (a Hann
// window, cut-off at the Nyquist frequency), evaluated in double precision.

#include <algorithm>
#include <cmath>
#include <vector>

namespace tptest {

class TruePeakMeter
{
public:
    explicit TruePeakMeter(int factor = 16, int halfLength = 32) : factor(factor), half(halfLength)
    {
        constexpr double pi = 3.14159265358979323846;
        coef.resize(static_cast<size_t>(factor * 2 * half));
        for (int f = 0; f < factor; ++f)
        {
            // Phase f interpolates f/factor of a sample after input i, from the
            // inputs i - half + 1 .. i + half.
            double* c = &coef[static_cast<size_t>(f * 2 * half)];
            double sum = 0.0;
            for (int j = 0; j < 2 * half; ++j)
            {
                const double u = static_cast<double>(f) / factor + (half - 1 - j);
                const double window = 0.5 + 0.5 * std::cos(pi * u / half);
                c[j] = window * (u == 0.0 ? 1.0 : std::sin(pi * u) / (pi * u));
                sum += c[j];
            }
            for (int j = 0; j < 2 * half; ++j)
                c[j] /= sum;
        }
    }

    // Largest absolute value of the reconstructed signal between samples from
    // and to (clipped so that every window is complete).
    template <typename Sample>
    double peak(const std::vector<Sample>& x, size_t from = 0, size_t to = static_cast<size_t>(-1)) const
    {
        const auto n = static_cast<long>(x.size());
        const long first = std::max<long>(static_cast<long>(from), half - 1);
        const long last = std::min<long>(to == static_cast<size_t>(-1) ? n : static_cast<long>(to), n - half);
        double best = 0.0;
        for (long i = first; i < last; ++i)
            for (int f = 0; f < factor; ++f)
            {
                const double* c = &coef[static_cast<size_t>(f * 2 * half)];
                double s = 0.0;
                for (int j = 0; j < 2 * half; ++j)
                    s += c[j] * static_cast<double>(x[static_cast<size_t>(i - half + 1 + j)]);
                best = std::max(best, std::abs(s));
            }
        return best;
    }

    static double toDb(double linear) { return 20.0 * std::log10(linear); }

    // Linear-phase low-pass (Hann-windowed sinc, 511 taps), delay removed: the
    // audio band of a signal at a high sample rate.
    template <typename Sample>
    static std::vector<double> lowPass(const std::vector<Sample>& x, double cutoff, double rate)
    {
        constexpr double pi = 3.14159265358979323846;
        const int half = 255;
        std::vector<double> h(2 * half + 1);
        double sum = 0.0;
        for (int k = -half; k <= half; ++k)
        {
            const double t = 2.0 * cutoff / rate * k;
            const double window = 0.5 + 0.5 * std::cos(pi * k / (half + 1));
            h[static_cast<size_t>(k + half)] = window * (k == 0 ? 1.0 : std::sin(pi * t) / (pi * t));
            sum += h[static_cast<size_t>(k + half)];
        }
        std::vector<double> y(x.size(), 0.0);
        const auto n = static_cast<long>(x.size());
        for (long i = 0; i < n; ++i)
            for (long k = std::max<long>(-half, i - n + 1); k <= std::min<long>(half, i); ++k)
                y[static_cast<size_t>(i)] += h[static_cast<size_t>(k + half)] / sum * static_cast<double>(x[static_cast<size_t>(i - k)]);
        return y;
    }

private:
    int factor, half;
    std::vector<double> coef;
};

} // namespace tptest
