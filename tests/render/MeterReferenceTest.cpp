// The renderer's own peak and loudness meters against libebur128's: the same
// figures, to the last bit, whatever the rate, the channels, the signal and the
// size of the pieces they arrive in.

#include "IntegratedLoudness.h"
#include "TruePeakMeter.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

struct Case
{
    int rate, channels;
    std::string signal;
    size_t piece;   // frames handed over at once
};

std::string named(const Case& c) { return std::to_string(c.rate) + " Hz, " + c.signal + ", pieces of " + std::to_string(c.piece); }

std::vector<float> makeSignal(const Case& c, size_t frames)
{
    std::vector<float> out(frames * static_cast<size_t>(c.channels));
    std::mt19937 random(static_cast<unsigned>(c.rate * 3 + c.channels + c.piece));
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    for (size_t i = 0; i < out.size(); ++i)
    {
        const auto frame = i / static_cast<size_t>(c.channels);
        const double t = static_cast<double>(frame) / c.rate;
        const auto crest = static_cast<float>(std::sin(M_PI / 2 * static_cast<double>(frame) + M_PI / 4));
        if (c.signal == "noise")
            out[i] = uniform(random);
        else if (c.signal == "crests between samples")   // a quarter-rate sine, crests at +3 dB
            out[i] = static_cast<float>(std::sqrt(2.0)) * crest;
        else if (c.signal == "noise, then crests between samples")   // the true peak comes last, off the samples
            out[i] = frame < 30000 ? 0.9f * uniform(random) : 1.2f * crest;
        else if (c.signal == "quiet tone with clicks")
            out[i] = static_cast<float>(0.01 * std::sin(0.05 * static_cast<double>(frame))) + (i % 9973 == 0 ? 0.9f : 0.0f);
        else if (c.signal == "tone, then a quiet stretch, then silence")   // both loudness gates at work
            out[i] = t < 2.0 ? static_cast<float>(0.3 * std::sin(2 * M_PI * 1000 * t))
                   : t < 3.5 ? 0.001f * uniform(random) : 0.0f;
        else if (c.signal == "tiny")   // the loudness filter's values go under the normal range
            out[i] = frame % 4000 == 0 ? 1e-30f : 0.0f;
        else   // "non-finite": infinities and NaN among noise
            out[i] = i % 5003 == 17 ? std::numeric_limits<float>::quiet_NaN()
                   : i % 7919 == 5  ? -std::numeric_limits<float>::infinity()
                                    : 0.5f * uniform(random);
    }
    return out;
}

// Runs the case through libebur128 in the given mode and through add(), piece by
// piece, and hands the reference state over for the comparison.
template <typename Add, typename Compare>
void runCase(const Case& c, double seconds, int mode, Add&& add, Compare&& compare)
{
    const auto frames = static_cast<size_t>(seconds * c.rate);
    const auto signal = makeSignal(c, frames);
    auto* reference = ebur128_init(static_cast<unsigned>(c.channels), static_cast<unsigned long>(c.rate), mode);
    ASSERT_NE(reference, nullptr);
    for (size_t done = 0; done < frames; done += c.piece)
    {
        const size_t n = std::min(c.piece, frames - done);
        const float* at = signal.data() + done * static_cast<size_t>(c.channels);
        ebur128_add_frames_float(reference, at, n);
        add(at, n);
    }
    compare(reference);
    ebur128_destroy(&reference);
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
        render::TruePeakMeter meter(c.channels, c.rate);
        runCase(c, 40000.0 / c.rate, EBUR128_MODE_TRUE_PEAK, [&](const float* at, size_t n) { meter.add(at, n); },
                [&](ebur128_state* reference) {
                    for (int ch = 0; ch < c.channels; ++ch)
                    {
                        double samplePeak = 0.0, truePeak = 0.0;
                        ebur128_sample_peak(reference, static_cast<unsigned>(ch), &samplePeak);
                        ebur128_true_peak(reference, static_cast<unsigned>(ch), &truePeak);
                        EXPECT_EQ(meter.samplePeak(ch), samplePeak) << named(c) << ", channel " << ch;
                        EXPECT_EQ(meter.truePeak(ch), truePeak) << named(c) << ", channel " << ch;
                    }
                });
    }
}

TEST(IntegratedLoudness, GivesLibebur128sFigureBitForBit)
{
    const Case cases[] = {
        { 48000, 2, "noise", 1024 },
        { 48000, 2, "noise", 4800 },
        { 48000, 1, "noise", 7 },
        { 44100, 2, "tone, then a quiet stretch, then silence", 1024 },
        { 44100, 1, "tone, then a quiet stretch, then silence", 100000 },
        { 96000, 2, "noise", 333 },
        { 22050, 2, "tone, then a quiet stretch, then silence", 1 },
        { 8000, 1, "noise", 1024 },
        { 8004, 2, "noise", 1000 },   // 400 ms is not four of its 100 ms steps
        { 48000, 2, "tiny", 1024 },
        { 48000, 2, "non-finite", 1024 },
    };
    for (const auto& c : cases)
    {
        render::IntegratedLoudness meter(c.channels, c.rate);
        runCase(c, 4.5, EBUR128_MODE_I, [&](const float* at, size_t n) { meter.add(at, n); },
                [&](ebur128_state* reference) {
                    double expected = 0.0;
                    ebur128_loudness_global(reference, &expected);
                    if (std::isnan(expected))
                        EXPECT_TRUE(std::isnan(meter.lufs())) << named(c);
                    else
                        EXPECT_EQ(meter.lufs(), expected) << named(c);
                });
    }
}

TEST(IntegratedLoudness, TwoMetersFedTogetherGiveEachItsOwnFigure)
{
    // A render's input and output: the second meter may have started earlier
    // (its blocks close elsewhere), and the two signals differ.
    struct Together
    {
        Case first, second;
        size_t lead;   // frames the second meter takes alone first
    };
    const Together cases[] = {
        { { 48000, 2, "noise", 1024 }, { 48000, 2, "tone, then a quiet stretch, then silence", 1024 }, 0 },
        { { 48000, 2, "noise", 4800 }, { 48000, 2, "non-finite", 4800 }, 107 },
        { { 44100, 1, "tone, then a quiet stretch, then silence", 333 }, { 44100, 1, "noise", 333 }, 4410 * 3 + 17 },
        { { 8004, 2, "noise", 1000 }, { 8004, 2, "tiny", 1000 }, 801 },
    };
    for (const auto& t : cases)
    {
        const double seconds = 4.5;
        const auto frames = static_cast<size_t>(seconds * t.first.rate);
        const auto a = makeSignal(t.first, frames);
        const auto b = makeSignal(t.second, frames + t.lead);
        const auto channels = static_cast<size_t>(t.first.channels);
        render::IntegratedLoudness first(t.first.channels, t.first.rate), second(t.second.channels, t.second.rate);
        ASSERT_TRUE(first.canGoWith(second));
        second.add(b.data(), t.lead);
        for (size_t done = 0; done < frames; done += t.first.piece)
        {
            const size_t n = std::min(t.first.piece, frames - done);
            render::IntegratedLoudness::addTogether(first, a.data() + done * channels, second,
                                                    b.data() + (t.lead + done) * channels, n);
        }
        const auto expected = [&](const std::vector<float>& signal, size_t n) {
            auto* reference = ebur128_init(static_cast<unsigned>(t.first.channels),
                                           static_cast<unsigned long>(t.first.rate), EBUR128_MODE_I);
            ebur128_add_frames_float(reference, signal.data(), n);
            double lufs = 0.0;
            ebur128_loudness_global(reference, &lufs);
            ebur128_destroy(&reference);
            return lufs;
        };
        const double wantFirst = expected(a, frames), wantSecond = expected(b, frames + t.lead);
        EXPECT_EQ(first.lufs(), wantFirst) << named(t.first) << " with " << named(t.second);
        if (std::isnan(wantSecond))
            EXPECT_TRUE(std::isnan(second.lufs())) << named(t.second);
        else
            EXPECT_EQ(second.lufs(), wantSecond) << named(t.second) << " beside " << named(t.first);
    }
}

TEST(IntegratedLoudness, TwoPartsOfASignalJoinIntoTheWholesFigure)
{
    // A signal measured in two parts, the second meter starting three steps
    // before the first one's end: a loud second straddles the join over quiet
    // noise, so that a block lost or counted twice there moves the figure by
    // about a hundredth of a LU, ten times the tolerance. The second meter's filter, starting afresh on the quiet
    // noise, is all that may differ.
    const struct { int rate, channels; } cases[] = { { 48000, 2 }, { 44100, 1 }, { 96000, 2 } };
    for (const auto& c : cases)
    {
        const auto channels = static_cast<size_t>(c.channels);
        const auto frames = static_cast<size_t>(c.rate) * 20;
        auto signal = makeSignal({ c.rate, c.channels, "noise", 1024 }, frames);
        render::IntegratedLoudness first(c.channels, c.rate), second(c.channels, c.rate);
        ASSERT_TRUE(render::IntegratedLoudness::partsJoinAt(c.rate)) << c.rate;
        const size_t step = render::IntegratedLoudness::stepFramesAt(c.rate);
        const size_t join = 97 * step;   // 9.7 s
        for (size_t i = 0; i < signal.size(); ++i)
        {
            const size_t frame = i / channels;
            const bool loud = frame + step * 2 >= join && frame < join + step * 8;
            signal[i] *= loud ? 0.5f : 0.003f;
        }
        first.add(signal.data(), join);
        const size_t secondFrom = join - 3 * step;
        second.add(signal.data() + secondFrom * channels, frames - secondFrom);
        auto blocks = first.blockEnergies();
        const auto later = second.blockEnergies();
        blocks.insert(blocks.end(), later.begin(), later.end());

        auto* reference = ebur128_init(static_cast<unsigned>(c.channels), static_cast<unsigned long>(c.rate),
                                       EBUR128_MODE_I);
        ebur128_add_frames_float(reference, signal.data(), frames);
        double whole = 0.0;
        ebur128_loudness_global(reference, &whole);
        ebur128_destroy(&reference);
        EXPECT_NEAR(render::IntegratedLoudness::lufsOf(blocks), whole, 0.001) << c.rate;
    }
}

TEST(TruePeakMeter, ReadsTheCrestsBetweenSamplesAboveTheSamples)
{
    // Every sample at +-1, the crests half way between them at sqrt(2): the
    // interpolation finds them (within BS.1770's few tenths), the samples do not.
    for (const int rate : { 44100, 48000, 96000 })
    {
        const auto signal = makeSignal({ rate, 1, "crests between samples", 1024 }, 20000);
        render::TruePeakMeter meter(1, rate);
        meter.add(signal.data(), 20000);
        EXPECT_NEAR(meter.samplePeak(0), 1.0, 1e-6) << rate;
        EXPECT_GT(20 * std::log10(meter.truePeak(0)), 3.01 - 0.4) << rate;
        EXPECT_LT(20 * std::log10(meter.truePeak(0)), 3.01 + 0.2) << rate;
    }
}

TEST(IntegratedLoudness, ReadsAFullScaleSineAtItsKnownLoudness)
{
    // BS.1770's own check: a 997 Hz sine at 0 dBFS in one channel reads -3.01 LUFS.
    const int rate = 48000;
    std::vector<float> samples(static_cast<size_t>(rate) * 5);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float>(std::sin(2 * M_PI * 997.0 * static_cast<double>(i) / rate));
    render::IntegratedLoudness meter(1, rate);
    meter.add(samples.data(), samples.size());
    EXPECT_NEAR(meter.lufs(), -3.01, 0.02);
}

} // namespace
