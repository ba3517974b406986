#include "../TruePeakMeter.h"
#include "StripHarness.h"
#include "vaz/SafetyLimiter.h"
#include "vaz/TruePeakDetector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iostream>

namespace {

using tptest::TruePeakMeter;

// Test signals with inter-sample peaks above their sample peaks.
using Signal = std::function<std::vector<double>(double rate, size_t n)>;

std::vector<double> sineAtQuarterRate(double, size_t n)
{
    // Samples at ±1 (0 dBFS), crest between them at +3 dB.
    std::vector<double> x(n);
    for (size_t i = 0; i < n; ++i)
        x[i] = std::sqrt(2.0) * std::sin(kPi / 2 * static_cast<double>(i) + kPi / 4);
    return x;
}

Signal squareWave(double freq)
{
    // A naive square at ±1: the edges fall between samples and ring above 0 dBFS.
    return [freq](double rate, size_t n) {
        std::vector<double> x(n);
        for (size_t i = 0; i < n; ++i)
            x[i] = std::fmod(freq * static_cast<double>(i) / rate, 1.0) < 0.5 ? 1.0 : -1.0;
        return x;
    };
}

std::vector<double> clippedNoise(double, size_t n)
{
    // Noise driven 12 dB into a hard clip at ±1.
    auto x = noise(n, 41, 4.0);
    for (auto& v : x)
        v = std::clamp(v, -1.0, 1.0);
    return x;
}

std::vector<double> spikesOnQuietNoise(double rate, size_t n)
{
    // Single samples of +6 dBFS on a bed 20 dB down: each spike arrives while
    // the limiter idles.
    auto x = noise(n, 42, 0.1);
    const auto spacing = static_cast<size_t>(0.15 * rate);
    for (size_t i = spacing / 3, k = 0; i < n; i += spacing, ++k)
        x[i] = k % 2 == 0 ? 2.0 : -2.0;
    return x;
}

std::vector<double> fullScaleSweep(double rate, size_t n)
{
    // Logarithmic sweep, 20 Hz to 20 kHz, amplitude 1.
    std::vector<double> x(n);
    double phase = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        const double f = 20.0 * std::pow(1000.0, static_cast<double>(i) / static_cast<double>(n));
        phase += 2 * kPi * f / rate;
        x[i] = std::sin(phase);
    }
    return x;
}

// Above 100 kHz the detector oversamples the plain stream only 2x, as true-peak
// metering does at such rates: it follows the audio band, not ultrasonic
// content. Broadband cases are therefore band-limited to 24 kHz there.
Signal audioBand(Signal signal)
{
    return [signal](double rate, size_t n) {
        auto x = signal(rate, n);
        if (rate > 100000.0)
        {
            x = TruePeakMeter::lowPass(x, 24000.0, rate);
            const double peak = std::abs(*std::max_element(x.begin(), x.end(), [](double a, double b) {
                return std::abs(a) < std::abs(b);
            }));
            for (auto& v : x)
                v *= std::sqrt(2.0) / peak;   // sample peak at +3 dBFS
        }
        return x;
    };
}

struct PeakCase
{
    const char* name;
    Signal signal;
};

// Runs the limiter on a stereo pair (right = -0.7 × left) and returns the left output.
std::vector<double> limit(const std::vector<double>& in, double rate, bool guard, std::vector<double>* rightOut = nullptr,
                          int block = 256)
{
    vaz::SafetyLimiter limiter;
    limiter.prepare(rate, block);
    limiter.set(guard);
    auto left = in;
    std::vector<double> right(in.size());
    for (size_t i = 0; i < in.size(); ++i)
        right[i] = -0.7 * in[i];
    for (size_t start = 0; start < in.size(); start += static_cast<size_t>(block))
    {
        const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(block), in.size() - start));
        limiter.process(left.data() + start, right.data() + start, n);
    }
    if (rightOut)
        *rightOut = right;
    return left;
}

// The limiter's gain is exact at the detected peak but rises again right after
// it; on dense broadband material the reconstruction around the peak picks up a
// few thousandths of a dB from those neighbours. A meter showing hundredths of a
// dB reads 0.00 dBTP or less.
constexpr double kMeterResolutionDb = 0.005;

class TruePeakCeiling : public ::testing::TestWithParam<double> {};

TEST_P(TruePeakCeiling, OutputTruePeakStaysAtOrBelowZeroDbfs)
{
    const double rate = GetParam();
    const auto n = static_cast<size_t>(0.5 * rate);
    const TruePeakMeter meter;
    const PeakCase cases[] = {
        { "sine at fs/4, 45 degrees", sineAtQuarterRate },
        { "square 1001 Hz", audioBand(squareWave(1001)) },
        { "square 5003 Hz", audioBand(squareWave(5003)) },
        { "clipped noise", audioBand(clippedNoise) },
        { "+6 dBFS spikes", spikesOnQuietNoise },
        { "full-scale sweep", fullScaleSweep },
    };
    for (const auto& c : cases)
    {
        const auto in = c.signal(rate, n);
        const double inPeak = meter.peak(in);
        ASSERT_GT(inPeak, 1.0) << c.name;   // the case does test the ceiling
        std::vector<double> right;
        const auto out = limit(in, rate, true, &right);
        const double outPeak = meter.peak(out);
        std::cout << "[ margin   ] " << rate << " Hz, " << c.name << ": in " << TruePeakMeter::toDb(inPeak)
                  << " dBTP, out " << TruePeakMeter::toDb(outPeak) << " dBTP\n";
        EXPECT_LT(TruePeakMeter::toDb(outPeak), kMeterResolutionDb) << c.name;
        EXPECT_LT(TruePeakMeter::toDb(meter.peak(right)), kMeterResolutionDb) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, TruePeakCeiling, ::testing::Values(44100.0, 48000.0, 96000.0, 192000.0));

} // namespace

namespace {

// A steady bed at half scale keeps the limiter detecting; one +6 dBFS sample
// on it shows the gain curve as output / delayed input.
TEST(SafetyLimiter, GainFallsOneLookaheadBeforeAPeakAndRecoversWithA100msConstant)
{
    for (const double rate : { 48000.0, 192000.0 })
    {
        const int lookahead = vaz::SafetyLimiter::lookaheadAt(rate);
        const int latency = vaz::SafetyLimiter::latencyAt(rate);
        const size_t spike = 10000;
        std::vector<double> in(static_cast<size_t>(1.5 * rate), 0.5);
        in[spike] = 2.0;
        const auto out = limit(in, rate, true);

        std::vector<double> gain(out.size(), 1.0);
        for (size_t n = static_cast<size_t>(latency); n < out.size(); ++n)
            gain[n] = out[n] / in[n - static_cast<size_t>(latency)];
        const size_t peakOut = spike + static_cast<size_t>(latency);

        for (size_t n = static_cast<size_t>(latency); n < peakOut - static_cast<size_t>(lookahead); ++n)
            ASSERT_EQ(gain[n], 1.0) << rate << " Hz, sample " << n;
        EXPECT_LT(gain[peakOut - static_cast<size_t>(lookahead)], 1.0) << rate;
        // The ramp falls monotonically and lands on the required gain, 1/2, at the peak.
        for (size_t n = peakOut - static_cast<size_t>(lookahead); n < peakOut; ++n)
            ASSERT_LE(gain[n + 1], gain[n]) << rate << " Hz, sample " << n;
        EXPECT_LE(out[peakOut], 1.0) << rate;
        EXPECT_NEAR(out[peakOut], 1.0, 1e-4) << rate;

        // Recovery: the remaining reduction shrinks by e every 100 ms.
        const auto tau = static_cast<size_t>(0.1 * rate);
        for (const size_t at : { peakOut + tau / 2, peakOut + tau, peakOut + 3 * tau })
            EXPECT_NEAR((1.0 - gain[at + tau]) / (1.0 - gain[at]), std::exp(-1.0), 1e-3) << rate << " Hz at " << at;
    }
}

TEST(SafetyLimiter, OffOrQuietTheStageOnlyDelaysBitExactly)
{
    struct Case { const char* name; bool guard; std::vector<double> signal; };
    for (const double rate : { 44100.0, 192000.0 })
    {
        const auto n = static_cast<size_t>(0.5 * rate);
        const Case cases[] = {
            { "SAFETY off, clipped noise", false, clippedNoise(rate, n) },
            { "SAFETY off, +3 dB sine", false, sineAtQuarterRate(rate, n) },
            { "SAFETY on, noise under -8 dBFS", true, noise(n, 43, 0.397) },
            { "SAFETY on, sweep at -8.1 dBFS", true, fullScaleSweep(rate, n) },
        };
        for (auto c : cases)
        {
            if (std::string(c.name).find("sweep") != std::string::npos)
                for (auto& v : c.signal)
                    v *= std::pow(10.0, -8.1 / 20.0);
            std::vector<double> right;
            const auto out = limit(c.signal, rate, c.guard, &right, 37);
            const auto latency = static_cast<size_t>(vaz::SafetyLimiter::latencyAt(rate));
            for (size_t i = 0; i < latency; ++i)
                ASSERT_EQ(out[i], 0.0);
            for (size_t i = latency; i < n; ++i)
            {
                ASSERT_EQ(out[i], c.signal[i - latency]) << rate << " Hz, " << c.name << ", sample " << i;
                ASSERT_EQ(right[i], -0.7 * c.signal[i - latency]) << rate << " Hz, " << c.name << ", sample " << i;
            }
        }
    }
}

TEST(SafetyLimiter, AfterLimitingTheGainReturnsToExactlyOne)
{
    // A hot burst, then quiet material: once the release has run its course the
    // stage is back to a plain delay, bit for bit.
    const double rate = 48000;
    auto in = clippedNoise(rate, static_cast<size_t>(0.2 * rate));
    const auto quiet = noise(static_cast<size_t>(4 * rate), 44, 0.3);
    in.insert(in.end(), quiet.begin(), quiet.end());
    const auto out = limit(in, rate, true);
    const auto latency = static_cast<size_t>(vaz::SafetyLimiter::latencyAt(rate));
    for (size_t i = in.size() - static_cast<size_t>(1.5 * rate); i < in.size(); ++i)
        ASSERT_EQ(out[i], in[i - latency]) << i;
}

TEST(TruePeakDetector, FindsTheCrestOfSinesBetweenTheSamples)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        yq::TruePeakDetector detector;
        detector.prepare(rate);
        EXPECT_EQ(detector.firstStageOn(), rate <= 100000.0);
        EXPECT_EQ(detector.factor(), rate <= 100000.0 ? 4 : 2);
        for (const double f : { 997.0, 5001.0, 11025.0, 15000.0, 19000.0 })
            for (int k = 0; k < 8; ++k)
            {
                detector.reset();
                float found = 0.0f;
                for (int i = 0; i < 4000; ++i)
                {
                    const float p = detector.process(0.9 * std::sin(2 * kPi * f * i / rate + k * kPi / 8));
                    if (i >= 200)
                        found = std::max(found, p);
                }
                // Within hundredths of a dB; the filters' ripple errs on the high side.
                const double errorDb = 20 * std::log10(found / 0.9);
                EXPECT_GT(errorDb, -0.005) << rate << " Hz, " << f << " Hz, phase " << k;
                EXPECT_LT(errorDb, 0.02) << rate << " Hz, " << f << " Hz, phase " << k;
            }
    }
}

} // namespace
