// The analyzer behind the EQ curves on its own, without an editor: signals of
// known spectrum in, levels at the display points out.
#include "SpectrumAnalyzer.h"

#include "support/AllocationCounter.h"
#include "support/PinkNoise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRates[] = { 44100.0, 48000.0, 96000.0, 192000.0 };

std::vector<float> sine(double hz, double peakDb, double rate, size_t n)
{
    const double amplitude = std::pow(10.0, peakDb / 20.0);
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i)
        x[i] = static_cast<float>(amplitude * std::sin(2.0 * kPi * hz * static_cast<double>(i) / rate + 0.3));
    return x;
}

// Pushes both channels (right may be empty for a mono signal) in blocks of the
// given size, as the editor's ticks hand them over.
int pushAll(SpectrumAnalyzer& a, const std::vector<float>& left, const std::vector<float>& right = {},
            int block = 1600)
{
    int frames = 0;
    for (size_t at = 0; at < left.size(); at += static_cast<size_t>(block))
    {
        const int n = static_cast<int>(std::min(left.size() - at, static_cast<size_t>(block)));
        const float* channels[2] = { left.data() + at, right.empty() ? nullptr : right.data() + at };
        frames += a.push(channels, right.empty() ? 1 : 2, n);
    }
    return frames;
}

int nearestPoint(double hz)
{
    int best = 0;
    for (int i = 1; i < SpectrumAnalyzer::numPoints; ++i)
        if (std::abs(std::log2(SpectrumAnalyzer::pointFrequency(i) / hz))
            < std::abs(std::log2(SpectrumAnalyzer::pointFrequency(best) / hz)))
            best = i;
    return best;
}

class AtEachRate : public ::testing::TestWithParam<double> {};

TEST_P(AtEachRate, ASineShowsItsFrequencyAndPeakLevel)
{
    const double rate = GetParam();
    // Below about 100 Hz a sixth of an octave is narrower than the FFT resolves
    // and a steady tone reads up to 3 dB low; from 150 Hz up it reads true.
    const struct { double hz, db; } tones[] = { { 1000.0, -12.0 }, { 150.0, -12.0 }, { 6300.0, -30.0 }, { 15000.0, -6.0 } };
    for (const auto& tone : tones)
    {
        SCOPED_TRACE(testing::Message() << tone.hz << " Hz at " << rate << " Hz");
        SpectrumAnalyzer a;
        a.prepare(rate);
        // Long enough for the spread of the tone's start, held by the ballistics,
        // to have fallen away.
        pushAll(a, sine(tone.hz, tone.db, rate, static_cast<size_t>(3.0 * rate)));

        const auto& levels = a.levels();
        const auto peak = std::max_element(levels.begin(), levels.end()) - levels.begin();
        const double peakHz = SpectrumAnalyzer::pointFrequency(static_cast<int>(peak));
        EXPECT_LT(std::abs(std::log2(peakHz / tone.hz)), 1.0 / 12.0) << "peak at " << peakHz << " Hz";
        EXPECT_NEAR(levels[static_cast<size_t>(peak)], tone.db, 1.0);
        // Two octaves away (or at the top of the axis) nothing of it shows.
        EXPECT_LT(levels[static_cast<size_t>(nearestPoint(std::min(tone.hz * 4.0, 20000.0)))], tone.db - 60.0);
    }
}

TEST_P(AtEachRate, PinkNoiseReadsFlatAndTheTiltLiftsItFourAndAHalfDbAnOctave)
{
    const double rate = GetParam();
    testing_support::PinkNoise pinkLeft(rate, 3), pinkRight(rate, 4);

    // The signal is pink: its power per octave is flat within 0.4 dB (exactly
    // known from its filter) over the range checked.
    for (double hz = 50.0; hz <= 10000.0; hz *= 1.25)
        EXPECT_NEAR(10.0 * std::log10(pinkLeft.response(hz) * hz / (pinkLeft.response(1000.0) * 1000.0)), 0.0, 0.4)
            << hz << " Hz";

    SpectrumAnalyzer a;
    a.prepare(rate);
    const auto warmUp = static_cast<size_t>(a.fftSize());
    pushAll(a, pinkLeft.samples(warmUp), pinkRight.samples(warmUp));

    // What the display shows, averaged in dB over 40 frames.
    std::vector<double> shown(SpectrumAnalyzer::numPoints, 0.0);
    constexpr int frames = 40;
    for (int f = 0; f < frames; ++f)
    {
        const auto hop = static_cast<size_t>(a.hopSize());
        ASSERT_EQ(pushAll(a, pinkLeft.samples(hop), pinkRight.samples(hop)), 1);
        for (size_t i = 0; i < shown.size(); ++i)
            shown[i] += a.levels()[i] / frames;
    }

    std::vector<double> plain, tilted, octaves;
    for (int i = 0; i < SpectrumAnalyzer::numPoints; ++i)
    {
        const double hz = SpectrumAnalyzer::pointFrequency(i);
        if (hz < 50.0 || hz > 10000.0)
            continue;
        plain.push_back(shown[static_cast<size_t>(i)]);
        tilted.push_back(shown[static_cast<size_t>(i)] + SpectrumAnalyzer::tiltDb(i));
        octaves.push_back(std::log2(hz / 1000.0));
    }

    const double mean = std::accumulate(plain.begin(), plain.end(), 0.0) / static_cast<double>(plain.size());
    for (size_t i = 0; i < plain.size(); ++i)
        EXPECT_NEAR(plain[i], mean, 2.0) << "at " << 1000.0 * std::exp2(octaves[i]) << " Hz";

    // Tilted, the readings lie along 4.5 dB per octave through the 1 kHz level.
    const double n = static_cast<double>(tilted.size());
    const double mx = std::accumulate(octaves.begin(), octaves.end(), 0.0) / n;
    const double my = std::accumulate(tilted.begin(), tilted.end(), 0.0) / n;
    double sxy = 0.0, sxx = 0.0;
    for (size_t i = 0; i < tilted.size(); ++i)
    {
        sxy += (octaves[i] - mx) * (tilted[i] - my);
        sxx += (octaves[i] - mx) * (octaves[i] - mx);
    }
    EXPECT_NEAR(sxy / sxx, 4.5, 0.3) << "dB per octave";
    for (size_t i = 0; i < tilted.size(); ++i)
        EXPECT_NEAR(tilted[i], mean + 4.5 * octaves[i], 2.0) << "at " << 1000.0 * std::exp2(octaves[i]) << " Hz";
}

TEST_P(AtEachRate, DigitalSilenceShowsNothing)
{
    const double rate = GetParam();
    SpectrumAnalyzer a;
    a.prepare(rate);
    const std::vector<float> zeros(static_cast<size_t>(rate), 0.0f);
    EXPECT_GT(pushAll(a, zeros, zeros), 0);
    // Far below any display's floor, even lifted by the tilt at 20 kHz.
    for (int i = 0; i < SpectrumAnalyzer::numPoints; ++i)
        EXPECT_LT(a.levels()[static_cast<size_t>(i)] + SpectrumAnalyzer::tiltDb(i), -200.0f);
}

TEST_P(AtEachRate, ALevelFallsTwentyDbPerSecondOnceTheSignalStops)
{
    const double rate = GetParam();
    SpectrumAnalyzer a;
    a.prepare(rate);
    const int point = nearestPoint(1000.0);
    pushAll(a, sine(1000.0, -6.0, rate, static_cast<size_t>(0.5 * rate)));

    // Level against time (seconds of audio after the tone stopped), frame by frame.
    std::vector<std::pair<double, float>> fall;
    const std::vector<float> hop(static_cast<size_t>(a.hopSize()), 0.0f);
    for (double t = 0.0; t < 3.0; t += a.hopSize() / rate)
    {
        pushAll(a, hop);
        fall.emplace_back(t + a.hopSize() / rate, a.levels()[static_cast<size_t>(point)]);
    }
    // Between 1 and 3 s the window holds nothing of the tone: the fall alone.
    const auto at = [&](double seconds) {
        return std::min_element(fall.begin(), fall.end(), [&](const auto& x, const auto& y) {
                   return std::abs(x.first - seconds) < std::abs(y.first - seconds);
               })->second;
    };
    const double rateDbPerSecond = (at(1.0) - at(2.5)) / 1.5;
    EXPECT_NEAR(rateDbPerSecond, 20.0, 2.0);
    // It started from the tone's level: a rise at once, and nothing below it yet
    // half a window after the stop.
    EXPECT_NEAR(fall.front().second, -6.0, 1.5);
}

std::string rateName(const ::testing::TestParamInfo<double>& rate)
{
    return std::to_string(static_cast<int>(rate.param)) + "Hz";
}

INSTANTIATE_TEST_SUITE_P(SpectrumAnalyzer, AtEachRate, ::testing::ValuesIn(kRates), rateName);

TEST(SpectrumAnalyzer, StereoShowsTheSumOfBothChannelsPower)
{
    constexpr double rate = 48000.0;
    const auto n = static_cast<size_t>(0.5 * rate);
    const auto left = sine(1000.0, -12.0, rate, n);
    const auto highRight = sine(5000.0, -20.0, rate, n);
    const std::vector<float> silent(n, 0.0f);

    const struct { const std::vector<float>& left; const std::vector<float>& right; double hz, db; } cases[] = {
        { left, left, 1000.0, -12.0 + 10.0 * std::log10(2.0) },   // the same sine twice: twice the power
        { left, silent, 1000.0, -12.0 },
        { silent, left, 1000.0, -12.0 },
        { left, highRight, 5000.0, -20.0 },
        { left, highRight, 1000.0, -12.0 },
    };
    for (const auto& c : cases)
    {
        SpectrumAnalyzer a;
        a.prepare(rate);
        pushAll(a, c.left, c.right);
        EXPECT_NEAR(a.levels()[static_cast<size_t>(nearestPoint(c.hz))], c.db, 1.0) << c.hz << " Hz";
    }
}

TEST(SpectrumAnalyzer, BinsAreSixHertzOrCloserAtLeast4096PointsAndFramesOverlap)
{
    const struct { double rate; int size; } expected[] = {
        { 44100.0, 8192 }, { 48000.0, 8192 }, { 88200.0, 16384 }, { 96000.0, 16384 },
        { 176400.0, 32768 }, { 192000.0, 32768 }, { 22050.0, 4096 }, { 8000.0, 4096 },
    };
    for (const auto& e : expected)
    {
        EXPECT_EQ(SpectrumAnalyzer::fftSizeFor(e.rate), e.size) << e.rate;
        SpectrumAnalyzer a;
        a.prepare(e.rate);
        EXPECT_LE(a.hopSize() * 2, a.fftSize());
    }
}

TEST(SpectrumAnalyzer, AnalysingAllocatesNothingOncePrepared)
{
    SpectrumAnalyzer a;
    a.prepare(48000.0);
    testing_support::PinkNoise pink(48000.0, 9);
    const auto x = pink.samples(48000);
    a.reset();
    const testing_support::AllocationCount count;
    const int frames = pushAll(a, x, x, 512);
    EXPECT_EQ(count.made(), 0);
    EXPECT_GT(frames, 10);
}

} // namespace
