#include "StripHarness.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Switches one setting at a block boundary of a constant input and returns the
// output from the switch on. The cross-fades act where the two aligned paths
// meet, at the output, so they start at once.
std::vector<double> switchAt(vaz::StripSettings before, vaz::StripSettings after, double level)
{
    StripHarness h(48000, 512, before);
    const size_t change = 2048, total = 4096;
    std::vector<double> left(total, level), right(total, level);
    for (size_t start = 0; start < total; start += 512)
    {
        h.strip.set(start < change ? before : after);
        h.strip.process(left.data() + start, right.data() + start, 512);
    }
    return { left.begin() + static_cast<long>(change), left.end() };
}

TEST(OutputStage, DeltaAndBypassAre5msCrossFadesOfAlignedSignals)
{
    // Processed = input at -6 dB; the dry path carries the input itself, in step.
    vaz::StripSettings quieter;
    quieter.outputDb = -6;
    const double processed = 0.4 * std::pow(10.0, -6 / 20.0), dry = 0.4;
    auto bypass = quieter;
    bypass.bypass = true;
    auto delta = quieter;
    delta.delta = true;
    const auto toBypass = switchAt(quieter, bypass, 0.4);
    const auto toDelta = switchAt(quieter, delta, 0.4);
    for (int k = 0; k < 300; ++k)
    {
        const double blend = std::min(1.0, (k + 1) / 240.0);
        ASSERT_NEAR(toBypass[static_cast<size_t>(k)], processed + blend * (dry - processed), 1e-15) << k;
        ASSERT_NEAR(toDelta[static_cast<size_t>(k)], processed - blend * dry, 1e-15) << k;
    }
    EXPECT_EQ(toBypass[240], dry);
}

TEST(MeterFeed, ReadsKeepTheExtremesAndOnlyNewData)
{
    StripHarness h(48000, 256);
    std::vector<double> left(256, 0.0), right(256, 0.0);
    left[10] = 0.3;
    right[20] = -0.2;
    h.run(left, right, {});
    std::vector<double> quiet(256, 0.01), quietR(256, 0.01);
    h.run(quiet, quietR, {});   // smaller peaks do not replace the larger ones

    int seen = h.strip.feed.serial.load() - 5;
    vaz::FeedValues v;
    ASSERT_TRUE(h.strip.feed.take(seen, v));
    EXPECT_EQ(seen, h.strip.feed.serial.load());
    EXPECT_EQ(v.inPeak[0], 0.3f);
    EXPECT_EQ(v.inPeak[1], 0.2f);
    // The impulse has left the delay line by now: the output peak is the
    // larger of what came out.
    EXPECT_EQ(v.outPeak[0], 0.3f);
    EXPECT_EQ(v.gateGainDb, 0.0f);

    // Nothing new: nothing taken, and the values stay as they are.
    vaz::FeedValues again;
    again.inPeak[0] = 7.0f;
    EXPECT_FALSE(h.strip.feed.take(seen, again));
    EXPECT_EQ(again.inPeak[0], 7.0f);
    EXPECT_EQ(h.strip.feed.inPeak[0].load(), 0.0f);   // taken out by the first read
}

TEST(MeterFeed, SerialKeepsCountingWhileAsleep)
{
    StripHarness h(48000, 480);
    std::vector<double> zeros(2 * 48000, 0.0), zerosR = zeros;
    h.run(zeros, zerosR, {});
    ASSERT_TRUE(h.strip.isAsleep());
    int seen = h.strip.feed.serial.load();
    vaz::FeedValues v;
    EXPECT_FALSE(h.strip.feed.take(seen, v));
    std::vector<double> more(4800, 0.0), moreR = more;
    h.run(more, moreR, {});
    ASSERT_TRUE(h.strip.feed.take(seen, v));   // the meters see time passing ...
    EXPECT_EQ(v.inPeak[0], 0.0f);              // ... and fall
    EXPECT_EQ(v.outPeak[1], 0.0f);
}

} // namespace
