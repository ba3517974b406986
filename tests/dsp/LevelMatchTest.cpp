#include "StripHarness.h"
#include "vaz/LevelMatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

namespace {

constexpr double kRate = 48000;

TEST(LevelMatch, KWeightingAt48kHzIsTheBs1770Filter)
{
    // The coefficients tabulated in ITU-R BS.1770 for 48 kHz.
    const auto k = vaz::KWeighting::design(48000);
    EXPECT_NEAR(k.shelf.b0, 1.53512485958697, 1e-10);
    EXPECT_NEAR(k.shelf.b1, -2.69169618940638, 1e-10);
    EXPECT_NEAR(k.shelf.b2, 1.19839281085285, 1e-10);
    EXPECT_NEAR(k.shelf.a1, -1.69065929318241, 1e-10);
    EXPECT_NEAR(k.shelf.a2, 0.73248077421585, 1e-10);
    EXPECT_EQ(k.highPass.b0, 1.0);
    EXPECT_EQ(k.highPass.b1, -2.0);
    EXPECT_EQ(k.highPass.b2, 1.0);
    EXPECT_NEAR(k.highPass.a1, -1.99004745483398, 1e-10);
    EXPECT_NEAR(k.highPass.a2, 0.99007225036621, 1e-10);
}

// Steady stereo pink-ish material: a few sines across the band, -20 dBFS each.
std::vector<double> program(size_t n, double phase = 0)
{
    std::vector<double> x(n);
    for (size_t i = 0; i < n; ++i)
    {
        const double t = static_cast<double>(i) / kRate;
        x[i] = 0.1 * (std::sin(2 * kPi * 110 * t + phase) + std::sin(2 * kPi * 1000 * t + 2 * phase)
                      + std::sin(2 * kPi * 5000 * t + 3 * phase)) / 3;
    }
    return x;
}

// Output level minus input level in dB, over 10 ms windows ending at each time.
struct LevelTrace
{
    std::vector<double> in, out;
    int latency;
    double at(double seconds) const
    {
        const auto end = static_cast<size_t>(seconds * kRate);
        const size_t window = 480;
        double a = 0, b = 0;
        for (size_t i = end - window; i < end; ++i)
        {
            a += in[i - static_cast<size_t>(latency)] * in[i - static_cast<size_t>(latency)];
            b += out[i] * out[i];
        }
        return 10 * std::log10(b / a);
    }
};

LevelTrace runStrip(const vaz::StripSettings& first, double switchAt, const vaz::StripSettings& second, double seconds)
{
    StripHarness h(kRate, 480, first);
    LevelTrace t;
    t.in = program(static_cast<size_t>(seconds * kRate));
    t.out = t.in;
    auto right = program(t.in.size(), 0.5);
    for (size_t start = 0; start < t.in.size(); start += 480)
    {
        const double now = static_cast<double>(start) / kRate;
        h.strip.set(now < switchAt ? first : second);
        h.strip.process(t.out.data() + start, right.data() + start, 480);
    }
    t.latency = h.strip.latency();
    return t;
}

// The compensation, in dB, a 0.4 s exponential approach to target has made by
// the middle of the 10 ms window LevelTrace::at measures, the gain having left
// the strip a latency and half an update period later.
double approach(double target, double seconds)
{
    const double lag = (240 + vaz::SafetyLimiter::latencyAt(kRate) + 16) / kRate;
    return target * (1 - std::exp(-(seconds - lag) / 0.4));
}

TEST(LevelMatch, OutputGainSettlesBackToTheInputLoudness)
{
    vaz::StripSettings s;
    s.outputDb = 6;
    s.levelMatch = true;
    const auto t = runStrip(s, 1e9, s, 3);
    for (const double seconds : { 0.4, 0.8, 1.2 })
        EXPECT_NEAR(t.at(seconds), 6 + approach(-6, seconds), 0.03) << seconds;
    EXPECT_LT(std::abs(t.at(1.0)), 0.6);   // within about a second
    EXPECT_NEAR(t.at(3.0), 0.0, 0.01);
}

TEST(LevelMatch, StopsCompensatingBeyond12dB)
{
    vaz::StripSettings s;
    s.outputDb = 18;
    s.levelMatch = true;
    const auto t = runStrip(s, 1e9, s, 4);
    EXPECT_NEAR(t.at(4.0), 6.0, 0.01);
}

TEST(LevelMatch, SwitchingOffGlidesBackTo0dB)
{
    vaz::StripSettings on;
    on.outputDb = -6;
    on.levelMatch = true;
    auto off = on;
    off.levelMatch = false;
    const auto t = runStrip(on, 3.0, off, 6.0);
    EXPECT_NEAR(t.at(3.0), 0.0, 0.01);
    for (const double seconds : { 0.2, 0.4, 1.0, 3.0 })
        EXPECT_NEAR(t.at(3.0 + seconds), -approach(6, seconds), 0.03) << seconds;
}

TEST(LevelMatch, SilenceHoldsTheCompensation)
{
    vaz::LevelMatch lm;
    lm.prepare(kRate, static_cast<int>(40 * kRate));
    lm.set(true);
    auto feed = [&lm](std::vector<double> x, std::vector<double> dry) {
        auto xr = x, dr = dry;
        lm.process(x.data(), xr.data(), dry.data(), dr.data(), static_cast<int>(x.size()));
    };

    // Settle at -6 dB: the processed signal is twice the input.
    auto dry = program(static_cast<size_t>(8 * kRate));
    auto doubled = dry;
    for (auto& v : doubled)
        v *= 2;
    feed(doubled, dry);
    const double settled = lm.compensationDb();
    EXPECT_NEAR(settled, -6.0206, 0.01);

    // Long silence on both sides: the compensation stays where it was ...
    const std::vector<double> silence(static_cast<size_t>(40 * kRate), 0.0);
    feed(silence, silence);
    EXPECT_NEAR(lm.compensationDb(), settled, 1e-7);

    // ... and with nothing left at the input to compare against, even a
    // processed signal does not move it.
    feed(program(static_cast<size_t>(5 * kRate)), std::vector<double>(static_cast<size_t>(5 * kRate), 0.0));
    EXPECT_NEAR(lm.compensationDb(), settled, 1e-7);
}

// Program, two seconds of digital silence (the strip goes to sleep after one),
// then the program again, with LEVEL MATCH compensating a +6 dB output gain.
// Returns the level change in dB over the last 10 ms before the pause and the
// first 10 ms after it; with `reset`, the strip is reset at the end of the
// pause, as a host's new start would.
std::pair<double, double> acrossAPause(bool reset)
{
    vaz::StripSettings s;
    s.outputDb = 6;
    s.levelMatch = true;
    const int block = 480;
    StripHarness h(kRate, block, s);
    const auto sound = static_cast<size_t>(3 * kRate), pause = static_cast<size_t>(2 * kRate);
    LevelTrace t;
    t.in = program(sound);
    t.in.resize(sound + pause, 0.0);
    const auto again = program(static_cast<size_t>(kRate / 2));
    t.in.insert(t.in.end(), again.begin(), again.end());
    t.out = t.in;
    auto right = t.in;
    for (size_t start = 0; start < t.in.size(); start += block)
    {
        if (start == sound + pause)
        {
            EXPECT_TRUE(h.strip.isAsleep());
            if (reset)
                h.strip.reset();
        }
        h.strip.set(s);
        h.strip.process(t.out.data() + start, right.data() + start, block);
    }
    t.latency = h.strip.latency();
    const auto lat = static_cast<double>(t.latency);
    return { t.at((static_cast<double>(sound) + lat + 0.5) / kRate),
             t.at((static_cast<double>(sound + pause) + lat + 480 + 0.5) / kRate) };
}

TEST(LevelMatch, KeepsItsGainWhileTheStripSleepsThroughAPause)
{
    const auto [before, after] = acrossAPause(false);
    EXPECT_NEAR(before, 0.0, 0.05);   // settled on the input's loudness
    EXPECT_NEAR(after, before, 0.1);
}

TEST(LevelMatch, StartsOverAfterAReset)
{
    // A new start measures afresh: the +6 dB come back and glide down.
    const auto [before, after] = acrossAPause(true);
    EXPECT_NEAR(before, 0.0, 0.05);
    EXPECT_GT(after, 5.5);
}

// The compensation after the processed signal doubles at t = 0, both loudness
// measures having settled on the same signal before. With the powers' time
// constant tau, the input's power stays P and the output's goes from P to 4P:
// 4P - 3P·e^(-t/tau). The target is then m(t) = -10·log10(4 - 3·e^(-t/tau)) dB,
// and the compensation follows it through a first-order lag of T = 0.4 s:
// l' = (m - l) / T, l(0) = 0. With a = 3/4, ln(4 - 3·e^(-t/tau)) is
// ln 4 - sum over k >= 1 of a^k·e^(-k·t/tau) / k, and each exponential passes
// through the lag in closed form:
//   l(t) = -(10 / ln 10)·[ln 4·(1 - e^(-t/T))
//          - sum a^k / k · (e^(-k·t/tau) - e^(-t/T)) / (1 - k·T/tau)].
double settlingAfterDoubling(double t, double tau)
{
    constexpr double T = 0.4, a = 0.75;
    double sum = std::log(4.0) * (1 - std::exp(-t / T));
    double ak = 1;
    for (int k = 1; k < 200; ++k)
    {
        ak *= a;
        sum -= ak / k * (std::exp(-k * t / tau) - std::exp(-t / T)) / (1 - k * T / tau);
    }
    return -10 / std::log(10.0) * sum;
}

TEST(LevelMatch, LoudnessMeasuresSettleWithTheir1500msTimeConstant)
{
    vaz::LevelMatch lm;
    const int block = 480;
    lm.prepare(kRate, block);
    lm.set(true);
    // 20 s on the same signal: both measures settle (to within e^(-20/1.5)).
    const size_t before = static_cast<size_t>(20 * kRate), after = static_cast<size_t>(9 * kRate);
    const auto dryL = program(before + after), dryR = program(before + after, 0.5);
    auto xL = dryL, xR = dryR;
    for (size_t i = before; i < xL.size(); ++i)
    {
        xL[i] *= 2;
        xR[i] *= 2;
    }
    auto outL = xL, outR = xR;
    for (size_t start = 0; start < outL.size(); start += block)
        lm.process(outL.data() + start, outR.data() + start, dryL.data() + start, dryR.data() + start, block);

    for (size_t i = 0; i < before; i += 4800)
        ASSERT_EQ(outL[i], xL[i]) << i;   // the same loudness on both sides: no compensation
    for (const double seconds : { 0.25, 0.5, 1.0, 1.5, 2.0, 3.0, 5.0, 8.0 })
    {
        const size_t i = before + static_cast<size_t>(seconds * kRate);
        const double applied = 20 * std::log10(outL[i] / xL[i]);
        EXPECT_NEAR(applied, settlingAfterDoubling(seconds, 1.5), 0.02) << seconds << " s";
    }
    EXPECT_NEAR(settlingAfterDoubling(8.0, 1.5), -6.0, 0.01);   // by then all but settled at -6.02 dB
}

TEST(LevelMatch, OffAndSettledIsBitExact)
{
    vaz::StripSettings on;
    on.outputDb = 4;
    on.levelMatch = true;
    auto off = on;
    off.levelMatch = false;
    const auto t = runStrip(on, 1.0, off, 8.0);
    const double gain = std::pow(10.0, 4 / 20.0);
    for (size_t i = static_cast<size_t>(7 * kRate); i < t.out.size(); ++i)
        ASSERT_EQ(t.out[i], t.in[i - static_cast<size_t>(t.latency)] * gain) << i;
}

} // namespace
