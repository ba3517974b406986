/*
 * Checks LoudnessTake against libebur128 on pink-noise tracks. pink() builds a track that sounds
 * and then falls silent, measure() feeds it to a take in host-sized blocks, and reference() runs
 * the same samples through libebur128 for gated and short-term loudness. The tests cover several
 * rates, channel counts and gains, mono against the same samples as stereo, the verdicts for
 * silence and short sound, and a take that stops at six seconds and starts over on start().
 */
#include "support/PinkNoise.h"
#include "vaz/LoudnessTake.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using vaz::LoudnessTake;

struct Track
{
    // An empty right channel marks a mono track: measure() then passes the left buffer for both
    // channels, and reference() opens a one-channel libebur128 state.
    std::vector<double> left, right;   // right empty: mono
};

// Pink noise (independent per channel) scaled by gain, sounding for the first
// soundSeconds of totalSeconds and silent after.
Track pink(double rate, int channels, double gain, double soundSeconds, double totalSeconds, unsigned seed = 1)
{
    const auto total = static_cast<size_t>(totalSeconds * rate);
    const auto sounding = static_cast<size_t>(soundSeconds * rate);
    Track t;
    // The right generator is seeded 100 above the left, so the two channels carry different noise.
    testing_support::PinkNoise noiseL(rate, seed), noiseR(rate, seed + 100);
    t.left.assign(total, 0.0);
    if (channels == 2)
        t.right.assign(total, 0.0);
    // Only the first soundSeconds get noise; the samples after stay at the zeros written by
    // assign.
    for (size_t i = 0; i < sounding; ++i)
    {
        t.left[i] = gain * noiseL.next();
        if (channels == 2)
            t.right[i] = gain * noiseR.next();
    }
    return t;
}

// The take fed in host-sized blocks.
LoudnessTake::Result measure(const Track& t, double rate, int block = 512)
{
    LoudnessTake take;
    take.start(rate);
    const bool mono = t.right.empty();
    for (size_t at = 0; at < t.left.size(); at += static_cast<size_t>(block))
    {
        // The last block is shorter when the length is not a multiple of block: 7 s at 44100 Hz is
        // 308700 samples, 602 full blocks and then 476.
        const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(block), t.left.size() - at));
        take.add(t.left.data() + at, (mono ? t.left : t.right).data() + at, n);
    }
    EXPECT_TRUE(take.complete());
    return take.result();
}

// libebur128 over the first seconds of the track: the gated (integrated)
// loudness and the short-term loudness at the end.
struct Reference
{
    double gated, shortTerm;
};

Reference reference(const Track& t, double rate, double seconds)
{
    const unsigned channels = t.right.empty() ? 1 : 2;
    ebur128_state* st = ebur128_init(channels, static_cast<unsigned long>(rate), EBUR128_MODE_I | EBUR128_MODE_S);
    // Only the first seconds of audio go to libebur128. With kTakeSeconds and a 7 s track, the
    // reference leaves out the second that the take never measured.
    const auto frames = std::min(t.left.size(), static_cast<size_t>(seconds * rate));
    std::vector<double> interleaved(frames * channels);
    for (size_t i = 0; i < frames; ++i)
    {
        interleaved[i * channels] = t.left[i];
        if (channels == 2)
            interleaved[i * 2 + 1] = t.right[i];
    }
    ebur128_add_frames_double(st, interleaved.data(), frames);
    Reference r {};
    ebur128_loudness_global(st, &r.gated);
    // libebur128 returns the short-term loudness of the last 3 s window, here the end of the
    // measured span.
    ebur128_loudness_shortterm(st, &r.shortTerm);
    ebur128_destroy(&st);
    return r;
}

struct LevelCase
{
    double rate;
    int channels;
    double gainDb;
};

class TakeLevels : public ::testing::TestWithParam<LevelCase>
{
};

TEST_P(TakeLevels, SteadyPinkNoiseMeasuresAsLibebur128Does)
{
    const auto c = GetParam();
    // 10^(gainDb/20) turns decibels into a linear gain, so -20 dB gives 0.1. The noise sounds for
    // the whole 7 s.
    const auto track = pink(c.rate, c.channels, std::pow(10.0, c.gainDb / 20.0), 7.0, 7.0);
    const auto result = measure(track, c.rate);
    const auto ref = reference(track, c.rate, LoudnessTake::kTakeSeconds);

    ASSERT_EQ(result.verdict, LoudnessTake::Verdict::loud);
    EXPECT_NEAR(result.loudnessLufs, ref.gated, 0.02);
    // On steady material the take's loudness is the short-term loudness.
    EXPECT_NEAR(result.loudnessLufs, ref.shortTerm, 0.5);
}

INSTANTIATE_TEST_SUITE_P(LoudnessTake, TakeLevels,
                         ::testing::Values(LevelCase { 48000, 2, 0 }, LevelCase { 48000, 2, -20 },
                                           LevelCase { 44100, 2, 12 }, LevelCase { 96000, 2, -35 },
                                           LevelCase { 44100, 1, 6 }, LevelCase { 48000, 1, -10 }));

TEST(LoudnessTake, AMonoTrackIsOneChannelNotTwo)
{
    // The same samples as a stereo pair are 3 dB louder than as one channel.
    const auto mono = pink(48000, 1, 1.0, 6.0, 6.0);
    // The same samples on both channels double the summed power, which is 10·log10(2) ≈ 3.01 dB
    // louder.
    Track dual = mono;
    dual.right = mono.left;
    const auto one = measure(mono, 48000);
    const auto two = measure(dual, 48000);
    EXPECT_NEAR(two.loudnessLufs - one.loudnessLufs, 10.0 * std::log10(2.0), 1e-9);
}

struct TakeCase
{
    const char* name;
    double gainDb;
    double soundSeconds;
    LoudnessTake::Verdict verdict;
};

TEST(LoudnessTake, SilenceAndShortTakesAreToldApart)
{
    const TakeCase cases[] {
        { "silence", 0, 0.0, LoudnessTake::Verdict::silent },
        // The absolute gate: pink noise near -110 LUFS counts as silence.
        { "below the absolute gate", -80, 6.0, LoudnessTake::Verdict::silent },
        { "one second, then the host sends silence", 0, 1.0, LoudnessTake::Verdict::tooShort },
        { "just under two seconds", 0, 1.85, LoudnessTake::Verdict::tooShort },
        { "three seconds", 0, 3.0, LoudnessTake::Verdict::loud },
    };
    for (const auto& c : cases)
    {
        // Each track lasts six seconds: noise for soundSeconds, then zeros. A gain of 0 dB means
        // unity.
        const auto track = pink(48000, 2, std::pow(10.0, c.gainDb / 20.0), c.soundSeconds, 6.0);
        const auto result = measure(track, 48000);
        EXPECT_EQ(result.verdict, c.verdict) << c.name;
        if (c.verdict == LoudnessTake::Verdict::loud)
            // The silent end drops out at the gates, as it does for libebur128.
            EXPECT_NEAR(result.loudnessLufs, reference(track, 48000, 6.0).gated, 0.02) << c.name;
    }
}

TEST(LoudnessTake, TakesSixSecondsAndNoMore)
{
    const auto track = pink(44100, 2, 1.0, 8.0, 8.0);
    LoudnessTake take;
    take.start(44100);
    // Three of the take's six seconds fill it halfway, hence progress 0.5.
    take.add(track.left.data(), track.right.data(), 44100 * 3);
    EXPECT_FALSE(take.complete());
    EXPECT_NEAR(take.progress(), 0.5, 1e-9);
    // Five more seconds are offered, but the take stops once it holds six.
    take.add(track.left.data() + 44100 * 3, track.right.data() + 44100 * 3, 44100 * 5);
    EXPECT_TRUE(take.complete());
    EXPECT_EQ(take.samplesTaken(), 44100 * 6);
    EXPECT_DOUBLE_EQ(take.progress(), 1.0);
    EXPECT_NEAR(take.result().loudnessLufs, reference(track, 44100, 6.0).gated, 0.02);

    // A new take forgets the last one.
    take.start(44100);
    EXPECT_FALSE(take.complete());
    EXPECT_EQ(take.samplesTaken(), 0);
}

} // namespace
