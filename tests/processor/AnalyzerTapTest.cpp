// The analyzer's queue through the processor: what the audio thread writes into
// it (nothing without an editor), what a reader finds there, and the analysis
// of both signals around an EQ boost.
#include "ProcessorHelpers.h"
#include "SpectrumAnalyzer.h"
#include "support/PinkNoise.h"

#include <cmath>
#include <vector>

namespace {

using namespace testing_support;
using vovuza::AnalyzerTap;

constexpr double kRate = 48000.0;

struct Prepared
{
    explicit Prepared(int channels = 2, int block = 512)
    {
        testing_support::prepareChannels(p, channels, kRate, block);
    }
    VovuzaAudioProcessor p;
};

TEST(AnalyzerTap, WithoutAnEditorNothingIsQueued)
{
    Prepared s;
    juce::MidiBuffer midi;
    for (int block = 0; block < 200; ++block)
    {
        auto b = noiseBuffer(2, 512, static_cast<unsigned>(block));
        s.p.processBlock(b, midi);
    }
    auto& tap = s.p.analyzerTap();
    EXPECT_FALSE(tap.running());
    EXPECT_EQ(tap.readable(), 0);

    // Attached but never started (the analyzer OFF): still nothing.
    ASSERT_TRUE(tap.attach());
    auto b = noiseBuffer(2, 512, 1);
    s.p.processBlock(b, midi);
    EXPECT_EQ(tap.readable(), 0);
    tap.detach();
}

TEST(AnalyzerTap, HoldsTheHostInputAndTheFinalOutputOfEachSample)
{
    for (const int channels : { 2, 1 })
    {
        SCOPED_TRACE(channels);
        Prepared s(channels, 256);
        setPlain(s.p, "lf_gain", 9.0f);   // so that output and input differ
        setPlain(s.p, "console", 1.0f);
        auto& tap = s.p.analyzerTap();
        ASSERT_TRUE(tap.attach());
        EXPECT_FALSE(tap.attach()) << "one reader at a time";
        tap.start(kRate, true, true);

        juce::MidiBuffer midi;
        // 700 samples: processed as chunks of 256, 256 and 188.
        const auto in = noiseBuffer(channels, 700, 5);
        auto out = in;
        s.p.processBlock(out, midi);

        ASSERT_EQ(tap.readable(), 700);
        EXPECT_EQ(tap.channels(), channels);
        std::vector<std::vector<float>> got[2];
        for (auto& stream : got)
            stream.assign(static_cast<size_t>(channels), {});
        tap.read(1000, [&](const float* const* data, int numChannels, AnalyzerTap::Stream stream, int n) {
            for (int c = 0; c < numChannels; ++c)
                got[stream][static_cast<size_t>(c)].insert(got[stream][static_cast<size_t>(c)].end(), data[c], data[c] + n);
        });
        EXPECT_EQ(tap.readable(), 0);
        for (int c = 0; c < channels; ++c)
        {
            const auto& pre = got[AnalyzerTap::pre][static_cast<size_t>(c)];
            const auto& post = got[AnalyzerTap::post][static_cast<size_t>(c)];
            ASSERT_EQ(pre.size(), 700u);
            ASSERT_EQ(post.size(), 700u);
            int differing = 0;
            for (int i = 0; i < 700; ++i)
            {
                EXPECT_EQ(pre[static_cast<size_t>(i)], in.getSample(c, i)) << i;
                EXPECT_EQ(post[static_cast<size_t>(i)], out.getSample(c, i)) << i;
                differing += juce::exactlyEqual(pre[static_cast<size_t>(i)], post[static_cast<size_t>(i)]) ? 0 : 1;
            }
            EXPECT_GT(differing, 500);
        }

        // Switched off (the editor closed or the analyzer OFF): nothing more.
        tap.detach();
        s.p.processBlock(out, midi);
        EXPECT_EQ(tap.readable(), 0);
    }
}

TEST(AnalyzerTap, OnlyTheSignalsShownAreQueuedInAQueueSizedForTheRate)
{
    Prepared s(2, 512);
    auto& tap = s.p.analyzerTap();
    ASSERT_TRUE(tap.attach());
    EXPECT_EQ(tap.capacity(), 0) << "nothing allocated before the analyzer starts";
    tap.start(kRate, false, true);
    EXPECT_EQ(tap.capacity(), 4096);
    juce::MidiBuffer midi;
    auto b = noiseBuffer(2, 512, 3);
    s.p.processBlock(b, midi);
    int preRuns = 0, postFrames = 0;
    tap.read(tap.capacity(), [&](const float* const*, int, AnalyzerTap::Stream stream, int n) {
        if (stream == AnalyzerTap::pre)
            ++preRuns;
        else
            postFrames += n;
    });
    EXPECT_EQ(preRuns, 0);
    EXPECT_EQ(postFrames, 512);

    // Started again at another rate, the queue keeps its size: it is never
    // reallocated under the audio thread.
    tap.start(192000.0, true, true);
    EXPECT_EQ(tap.capacity(), 4096);
    tap.detach();

    const struct { double rate; int frames; } sizes[] = {
        { 44100.0, 4096 }, { 48000.0, 4096 }, { 88200.0, 8192 }, { 96000.0, 8192 }, { 192000.0, 16384 },
        { 384000.0, 32768 }, { 8000.0, 4096 },
    };
    for (const auto& size : sizes)
        EXPECT_EQ(AnalyzerTap::capacityFor(size.rate), size.frames) << size.rate;
}

TEST(AnalyzerTap, DropsWholeChunksWhenTheReaderFallsBehind)
{
    Prepared s(2, 512);
    auto& tap = s.p.analyzerTap();
    ASSERT_TRUE(tap.attach());
    tap.start(kRate, true, true);
    juce::MidiBuffer midi;
    for (int block = 0; block < 100; ++block)   // 51200 frames, more than the queue holds
    {
        auto b = noiseBuffer(2, 512, static_cast<unsigned>(block));
        s.p.processBlock(b, midi);
    }
    EXPECT_EQ(tap.readable(), tap.capacity() / 512 * 512);

    // Once read, the queue takes the next chunk again, whole and in order.
    tap.discard();
    auto b = noiseBuffer(2, 300, 77);
    const auto in = b;
    s.p.processBlock(b, midi);
    ASSERT_EQ(tap.readable(), 300);
    std::vector<float> left;
    tap.read(300, [&](const float* const* data, int, AnalyzerTap::Stream stream, int n) {
        if (stream == AnalyzerTap::pre)
            left.insert(left.end(), data[0], data[0] + n);
    });
    ASSERT_EQ(left.size(), 300u);
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ(left[static_cast<size_t>(i)], in.getSample(0, i));
    tap.detach();
}

// What the analyzer shows of an EQ boost, read as the editor reads it: the LF
// band as a bell at 100 Hz, +12 dB, on stereo pink noise.
TEST(AnalyzerTap, PostMinusPreShowsTheEqBoost)
{
    Prepared s(2, 512);
    setPlain(s.p, "lf_bell", 1.0f);
    setPlain(s.p, "lf_freq", 100.0f);
    setPlain(s.p, "lf_gain", 12.0f);
    auto& tap = s.p.analyzerTap();
    ASSERT_TRUE(tap.attach());
    tap.start(kRate, true, true);

    SpectrumAnalyzer pre, post;
    pre.prepare(kRate);
    post.prepare(kRate);
    PinkNoise left(kRate, 11), right(kRate, 12);

    int point100 = 0, point3k = 0;
    for (int i = 0; i < SpectrumAnalyzer::numPoints; ++i)
    {
        const auto f = SpectrumAnalyzer::pointFrequency(i);
        if (std::abs(std::log(f / 100.0)) < std::abs(std::log(SpectrumAnalyzer::pointFrequency(point100) / 100.0)))
            point100 = i;
        if (std::abs(std::log(f / 3000.0)) < std::abs(std::log(SpectrumAnalyzer::pointFrequency(point3k) / 3000.0)))
            point3k = i;
    }

    // Eight seconds of noise; the shown difference averaged over the frames of
    // the last six.
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    double at100 = 0.0, at3k = 0.0;
    int frames = 0;
    for (int block = 0; block < static_cast<int>(8.0 * kRate / 512); ++block)
    {
        for (int i = 0; i < 512; ++i)
        {
            buffer.setSample(0, i, 0.3f * left.next());
            buffer.setSample(1, i, 0.3f * right.next());
        }
        s.p.processBlock(buffer, midi);
        int newFrames = 0;
        tap.read(tap.capacity(), [&](const float* const* data, int channels, AnalyzerTap::Stream stream, int n) {
            newFrames += (stream == AnalyzerTap::pre ? pre : post).push(data, channels, n);
        });
        if (newFrames > 0 && block * 512 > 2.0 * kRate)
        {
            at100 += post.levels()[static_cast<size_t>(point100)] - pre.levels()[static_cast<size_t>(point100)];
            at3k += post.levels()[static_cast<size_t>(point3k)] - pre.levels()[static_cast<size_t>(point3k)];
            ++frames;
        }
    }
    ASSERT_GT(frames, 50);
    EXPECT_NEAR(at100 / frames, 12.0, 1.0);
    EXPECT_NEAR(at3k / frames, 0.0, 1.0) << "two octaves and more above the bell";
    tap.detach();
}

} // namespace
