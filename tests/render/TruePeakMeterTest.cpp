// The renderer's peak meter against libebur128's own true-peak mode: the same
// figures, to the last bit, whatever the rate, the channels, the signal and the
// size of the pieces it arrives in.

#include "TruePeakMeter.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

struct Case
{
    int rate, channels;
    const char* signal;
    size_t piece;   // frames handed over at once
};

std::vector<float> makeSignal(const Case& c, size_t frames)
{
    std::vector<float> out(frames * static_cast<size_t>(c.channels));
    std::mt19937 random(static_cast<unsigned>(c.rate + c.channels * 7 + c.piece));
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    const std::string kind = c.signal;
    for (size_t i = 0; i < out.size(); ++i)
    {
        const auto frame = static_cast<double>(i / static_cast<size_t>(c.channels));
        if (kind == "noise")
            out[i] = uniform(random);
        else if (kind == "crests between samples")   // a quarter-rate sine, crests at +3 dB
            out[i] = static_cast<float>(std::sqrt(2.0) * std::sin(M_PI / 2 * frame + M_PI / 4));
        else if (kind == "noise, then crests between samples")   // the true peak comes last, off the samples
            out[i] = frame < 30000 ? 0.9f * uniform(random)
                                   : static_cast<float>(1.2 * std::sin(M_PI / 2 * frame + M_PI / 4));
        else if (kind == "quiet tone with clicks")
            out[i] = static_cast<float>(0.01 * std::sin(0.05 * frame)) + (i % 9973 == 0 ? 0.9f : 0.0f);
        else   // "non-finite": infinities and NaN among noise
            out[i] = i % 5003 == 17 ? std::numeric_limits<float>::quiet_NaN()
                   : i % 7919 == 5  ? -std::numeric_limits<float>::infinity()
                                    : 0.5f * uniform(random);
    }
    return out;
}

TEST(TruePeakMeter, GivesLibebur128sFiguresBitForBit)
{
    const Case cases[] = {
        { 48000, 2, "noise", 1024 },
        { 48000, 2, "noise", 7 },
        { 44100, 1, "crests between samples", 4096 },
        { 48000, 2, "crests between samples", 333 },
        { 88200, 2, "noise", 1000 },
        { 96000, 2, "noise", 1024 },
        { 96000, 1, "quiet tone with clicks", 513 },
        { 176400, 2, "crests between samples", 1024 },
        { 192000, 2, "noise", 1024 },
        { 48000, 2, "quiet tone with clicks", 1 },
        { 48000, 2, "non-finite", 1024 },
        { 48000, 2, "noise, then crests between samples", 1024 },
        { 96000, 1, "noise, then crests between samples", 100 },
    };
    for (const auto& c : cases)
    {
        const size_t frames = 40000;
        const auto signal = makeSignal(c, frames);
        auto* reference = ebur128_init(static_cast<unsigned>(c.channels), static_cast<unsigned long>(c.rate),
                                       EBUR128_MODE_TRUE_PEAK);
        ASSERT_NE(reference, nullptr);
        render::TruePeakMeter meter(c.channels, c.rate);
        for (size_t done = 0; done < frames; done += c.piece)
        {
            const size_t n = std::min(c.piece, frames - done);
            const float* at = signal.data() + done * static_cast<size_t>(c.channels);
            ebur128_add_frames_float(reference, at, n);
            meter.add(at, n);
        }
        for (int ch = 0; ch < c.channels; ++ch)
        {
            double samplePeak = 0.0, truePeak = 0.0;
            ebur128_sample_peak(reference, static_cast<unsigned>(ch), &samplePeak);
            ebur128_true_peak(reference, static_cast<unsigned>(ch), &truePeak);
            EXPECT_EQ(meter.samplePeak(ch), samplePeak) << c.rate << " Hz, " << c.signal << ", channel " << ch;
            EXPECT_EQ(meter.truePeak(ch), truePeak) << c.rate << " Hz, " << c.signal << ", channel " << ch;
        }
        ebur128_destroy(&reference);
    }
}

TEST(TruePeakMeter, ReadsTheCrestsBetweenSamplesAboveTheSamples)
{
    // Every sample at +-1, the crests half way between them at sqrt(2): the
    // interpolation finds them (within BS.1770's few tenths), the samples do not.
    for (const int rate : { 44100, 48000, 96000 })
    {
        const Case c { rate, 1, "crests between samples", 1024 };
        const auto signal = makeSignal(c, 20000);
        render::TruePeakMeter meter(1, rate);
        meter.add(signal.data(), 20000);
        EXPECT_NEAR(meter.samplePeak(0), 1.0, 1e-6) << rate;
        EXPECT_GT(20 * std::log10(meter.truePeak(0)), 3.01 - 0.4) << rate;
        EXPECT_LT(20 * std::log10(meter.truePeak(0)), 3.01 + 0.2) << rate;
    }
}

} // namespace
