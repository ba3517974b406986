// The renderer's work beside the processing: meters on threads of their own,
// and the input read ahead. Whatever the threads' pace and however the samples
// arrive, the figures are those of meters fed directly and the samples those of
// the source, in order.

#include "PassMeters.h"
#include "ReadAhead.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 48000;

std::vector<float> noise(size_t frames, int channels, unsigned seed, float level)
{
    std::vector<float> out(frames * static_cast<size_t>(channels));
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(-level, level);
    for (auto& x : out)
        x = uniform(random);
    return out;
}

void expectSameLevels(const render::Levels& got, const render::Levels& want, const std::string& what)
{
    EXPECT_EQ(got.loudnessLufs, want.loudnessLufs) << what;
    if (std::isnan(want.truePeakDb))
        EXPECT_TRUE(std::isnan(got.truePeakDb)) << what;
    else
    {
        EXPECT_EQ(got.samplePeakDb, want.samplePeakDb) << what;
        EXPECT_EQ(got.truePeakDb, want.truePeakDb) << what;
    }
    if (std::isnan(want.maxShortTermLufs))
        EXPECT_TRUE(std::isnan(got.maxShortTermLufs)) << what;
    else
        EXPECT_EQ(got.maxShortTermLufs, want.maxShortTermLufs) << what;
}

render::Levels measuredDirectly(const std::vector<float>& signal, int channels, bool delivery, bool peaks)
{
    render::LoudnessMeter meter(channels, kRate, delivery, peaks);
    meter.add(signal.data(), signal.size() / static_cast<size_t>(channels));
    return meter.levels();
}

TEST(PassMeters, GiveTheFiguresOfMetersFedDirectlyHoweverTheSamplesArrive)
{
    // The output follows the input by the plug-in's latency, in blocks of
    // their own; in one case it arrives only at the end, all at once (an
    // output that matched its input until then), in another never.
    struct Case
    {
        std::string name;
        int channels;
        bool delivery, outputPeaks;
        size_t block, latency;
        double outputFrom;   // the share of the input that goes by before the output starts
    };
    const Case cases[] = {
        { "stereo, blocks of 512, latency 107", 2, false, true, 512, 107, 0.0 },
        { "stereo, search pass (loudness alone)", 2, false, false, 64, 107, 0.0 },
        { "mono, blocks of 37", 1, false, true, 37, 5, 0.0 },
        { "stereo, output only at the end", 2, false, true, 512, 107, 1.0 },
        { "stereo, output from 70 %", 2, false, true, 4096, 0, 0.7 },
        { "stereo, delivery figures", 2, true, true, 512, 107, 0.0 },
    };
    for (const auto& c : cases)
    {
        const size_t frames = 9 * kRate + 123;
        const auto input = noise(frames, c.channels, 1, 0.5f);
        const auto output = noise(frames, c.channels, 2, 0.25f);
        const auto stride = static_cast<size_t>(c.channels);
        render::PassMeters meters(c.channels, kRate, true, c.delivery, c.outputPeaks);
        const auto outputStart = static_cast<size_t>(c.outputFrom * static_cast<double>(frames));
        size_t outputDone = 0;
        auto feedOutput = [&](size_t upTo) {
            while (outputDone < upTo)
            {
                const size_t n = std::min(c.block, upTo - outputDone);
                meters.output(output.data() + outputDone * stride, n);
                outputDone += n;
            }
        };
        for (size_t done = 0; done < frames; done += c.block)
        {
            const size_t n = std::min(c.block, frames - done);
            meters.input(input.data() + done * stride, n);
            if (done + n >= outputStart && outputStart < frames)
                feedOutput(done + n > c.latency ? done + n - c.latency : 0);
        }
        feedOutput(frames);
        meters.finish();
        expectSameLevels(meters.inputLevels(), measuredDirectly(input, c.channels, false, true), c.name + ", input");
        expectSameLevels(meters.outputLevels(), measuredDirectly(output, c.channels, c.delivery, c.outputPeaks),
                         c.name + ", output");
    }
}

TEST(PassMeters, AnOutputThatNeverComesLeavesTheInputsFiguresWhole)
{
    const size_t frames = 5 * kRate;
    const auto input = noise(frames, 2, 3, 0.5f);
    render::PassMeters meters(2, kRate, true, false, true);
    for (size_t done = 0; done < frames; done += 1000)
        meters.input(input.data() + done * 2, std::min<size_t>(1000, frames - done));
    meters.finish();
    expectSameLevels(meters.inputLevels(), measuredDirectly(input, 2, false, true), "input");
}

// Gives a known ramp in reads of erratic length, as a pipe may.
class ErraticSource : public render::SampleSource
{
public:
    ErraticSource(int64_t frames, int channels) : total(frames), channels(channels) {}

    int64_t read(float* interleaved, int64_t frames) override
    {
        const auto n = std::min({ frames, total - position, static_cast<int64_t>(1 + random() % 3000) });
        for (int64_t i = 0; i < n * channels; ++i)
            interleaved[i] = static_cast<float>(position * channels + i);
        position += n;
        return n;
    }

    const int64_t total;
    const int channels;
    int64_t position = 0;
    std::mt19937 random { 7 };
};

TEST(ReadAhead, GivesTheSourcesSamplesInOrderAndWholeReadsUpToTheEnd)
{
    for (const int64_t want : { int64_t { 1 }, int64_t { 37 }, int64_t { 512 }, int64_t { 100000 } })
    {
        const int64_t frames = 300001;
        ErraticSource source(frames, 2);
        render::ReadAhead ahead(source, 2);
        std::vector<float> got(static_cast<size_t>(want * 2));
        int64_t position = 0;
        for (;;)
        {
            const auto n = ahead.read(got.data(), want);
            if (n == 0)
                break;
            // Every read is whole but the last.
            ASSERT_TRUE(n == want || position + n == frames) << want << " at " << position;
            for (int64_t i = 0; i < n * 2; ++i)
                ASSERT_EQ(got[static_cast<size_t>(i)], static_cast<float>(position * 2 + i)) << want;
            position += n;
        }
        EXPECT_EQ(position, frames) << want;
        EXPECT_EQ(ahead.read(got.data(), want), 0) << "after the end";
    }
}

TEST(ReadAhead, StopsReadingWhenLeftEarly)
{
    // A pass that fails part of the way: the reading stops with it.
    ErraticSource endless(int64_t { 1 } << 40, 1);
    {
        render::ReadAhead ahead(endless, 1);
        std::vector<float> block(100);
        EXPECT_EQ(ahead.read(block.data(), 100), 100);
    }
    EXPECT_LT(endless.position, int64_t { 1 } << 20);
}

} // namespace
