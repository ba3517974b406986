#include "StripHarness.h"
#include "vaz/Console.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double kRate = 48000;

// The stage's curve from its definition: tanh(s·x)/s with s = 0.05457 · 10^(drive/20),
// level-compensated by (s/8) / tanh(s/8).
double channelShape(double driveDb) { return 0.05457 * std::pow(10.0, driveDb / 20.0); }
double staticCurve(double x, double s) { return (s / 8) / std::tanh(s / 8) * std::tanh(s * x) / s; }

// A console switched on (or off) at the given drive, settled.
vaz::Console consoleAt(double driveDb, bool on = true)
{
    vaz::Console c;
    c.prepare(kRate, 1 << 16);
    c.set(on, driveDb);
    return c;
}

std::vector<double> run(vaz::Console& c, std::vector<double> x, double fader = 1.0)
{
    auto right = x;
    std::vector<double> gains(x.size(), fader);
    c.process(x.data(), right.data(), gains.data(), static_cast<int>(x.size()));
    return x;
}

std::vector<double> sine(size_t n, double f, double amplitude)
{
    std::vector<double> x(n);
    for (size_t i = 0; i < n; ++i)
        x[i] = amplitude * std::sin(2 * kPi * f * static_cast<double>(i) / kRate);
    return x;
}

// Amplitude of the component at f over whole periods.
double amplitudeAt(const std::vector<double>& x, size_t from, size_t to, double f)
{
    double re = 0, im = 0;
    for (size_t i = from; i < to; ++i)
    {
        re += x[i] * std::cos(2 * kPi * f * static_cast<double>(i) / kRate);
        im += x[i] * std::sin(2 * kPi * f * static_cast<double>(i) / kRate);
    }
    return 2 * std::hypot(re, im) / static_cast<double>(to - from);
}

double rmsDb(const std::vector<double>& x, size_t from, size_t to)
{
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += x[i] * x[i];
    return 10 * std::log10(sum / static_cast<double>(to - from));
}

TEST(Console, OffIsExactlyTheInputTimesOutputGainAndOrderFade)
{
    vaz::StripSettings s;
    s.console = false;
    s.driveDb = 36;
    s.outputDb = -5;
    s.dynBeforeEq = true;   // the order fade dips while the strip rearranges
    StripHarness h(kRate, 512);
    const auto in = noise(4096, 11, 0.3);
    auto left = in, right = in;
    h.run(left, right, s);

    // Reference: the fader's one-pole from 0 dB to -5 dB times the 5 ms order dip.
    const double k = 1.0 - std::exp(-1.0 / (0.02 * kRate)), step = 1.0 / (0.005 * kRate);
    const double target = std::pow(10.0, -5 / 20.0);
    double gain = 1.0, fade = 1.0;
    bool committed = false;
    const auto lat = static_cast<size_t>(h.strip.latency());
    for (size_t i = 0; i + lat < in.size(); ++i)
    {
        gain = std::abs(target - gain) < 1e-9 ? target : gain + k * (target - gain);
        if (fade == 0.0 && i % 512 == 0)
            committed = true;
        fade = committed ? std::min(1.0, fade + step) : std::max(0.0, fade - step);
        ASSERT_EQ(left[i + lat], in[i] * (gain * fade)) << i;
    }
}

TEST(Console, ConstantInputGivesExactlyTheStaticCurve)
{
    for (const double drive : { 0.0, 12.0, 36.0 })
        for (const double x : { 0.01, -0.3, 0.9 })
        {
            vaz::AdaaMemory m;
            const double s = channelShape(drive);
            for (int i = 0; i < 5; ++i)   // first sample: no history; then the midpoint branch
                EXPECT_NEAR(m.process(x, s), std::tanh(s * x) / s, 1e-16) << drive << " dB, x " << x << ", sample " << i;

            auto c = consoleAt(drive);
            const auto out = run(c, std::vector<double>(8, x), 0.7);
            const double bus = 0.087;
            const double expected = staticCurve(0.7 * staticCurve(x, s), bus);
            for (double y : out)
                EXPECT_NEAR(y, expected, 1e-15) << drive << " dB, x " << x;
        }
}

TEST(Console, QuietSineKeepsItsLevelAtEveryDrive)
{
    // A -18 dBFS sine: the compensation holds its crest; the lower part of each
    // cycle gains a little, so the level stays within a fraction of a dB and
    // matches the static curve's own level change.
    const auto in = sine(4800, 1000, 0.125);
    for (double drive = 0; drive <= 36; drive += 6)
    {
        auto c = consoleAt(drive);
        const auto out = run(c, in);
        const double change = rmsDb(out, 480, 4800) - rmsDb(in, 480, 4800);
        std::vector<double> curve(in.size());
        for (size_t i = 0; i < in.size(); ++i)
            curve[i] = staticCurve(staticCurve(in[i], channelShape(drive)), 0.087);
        EXPECT_LT(std::abs(change), 0.3) << drive;
        EXPECT_NEAR(change, rmsDb(curve, 480, 4800) - rmsDb(in, 480, 4800), 0.01) << drive;
    }
}

TEST(Console, HeavyDriveAddsOddHarmonicsOnly)
{
    auto c = consoleAt(36);
    const auto out = run(c, sine(4800, 1000, 1.0));
    const double fundamental = amplitudeAt(out, 480, 4800, 1000);
    EXPECT_GT(amplitudeAt(out, 480, 4800, 3000) / fundamental, 0.1);   // above -20 dB
    EXPECT_GT(amplitudeAt(out, 480, 4800, 5000) / fundamental, 0.03);
    for (const double even : { 0.0, 2000.0, 4000.0, 6000.0, 8000.0 })
        EXPECT_LT(amplitudeAt(out, 480, 4800, even) / fundamental, 1e-10) << even;   // under -200 dB
}

TEST(Console, AntiderivativeAliasesLessThanPlainTanh)
{
    // 15010 Hz at full scale, DRIVE 36 dB: every harmonic lies above Nyquist, so
    // everything but the fundamental is aliasing. 4800 samples hold 1501 periods.
    const double f = 15010;
    const auto in = sine(4800 + 480, f, 1.0);
    auto c = consoleAt(36);
    const auto adaa = run(c, in);
    const double s = channelShape(36);
    std::vector<double> plain(in.size());
    for (size_t i = 0; i < in.size(); ++i)
        plain[i] = staticCurve(staticCurve(in[i], s), 0.087);

    auto aliasDb = [&](const std::vector<double>& y) {
        const double a = amplitudeAt(y, 480, 5280, f);
        double total = 0;
        for (size_t i = 480; i < 5280; ++i)
            total += y[i] * y[i];
        total /= 4800;
        return 10 * std::log10((total - a * a / 2) / (a * a / 2));
    };
    const double withAdaa = aliasDb(adaa), withoutAdaa = aliasDb(plain);
    std::cout << "[ aliasing ] plain tanh " << withoutAdaa << " dB, antiderivative " << withAdaa << " dB\n";
    EXPECT_LT(withAdaa, withoutAdaa - 6);
}

// What antiderivative anti-aliasing stands for: the mean of the saturator's
// residual r(u) = tanh(s·u)/s - u over the step from the previous input to
// this one. Evaluated in long double by its series about the step's midpoint
// m, r(m) + r''(m)·d²/24 + O(d⁴) for a step d, with
// r''(u) = -2s·tanh(s·u)·(1 - tanh²(s·u)); for steps up to 1e-5 the d⁴ term
// stays below 1e-19.
long double residualMean(long double from, long double to, long double s)
{
    const long double m = (from + to) / 2, d = to - from;
    const long double t = std::tanh(s * m);
    const long double second = -2 * s * t * (1 - t * t);
    return t / s - m + second * d * d / 24;
}

TEST(Console, SmallStepsFollowTheMeanOfTheCurve)
{
    // DRIVE 36 dB, slow ramps up and down where the channel curve bends most,
    // with steps of 2e-8 to 8e-7 and of 8e-6 to 1e-5. The output against the
    // channel and the bus stage evaluated as such means, each level-compensated.
    const long double s = channelShape(36), bus = vaz::Console::kBusShape;
    const long double channelComp = (s / 8) / std::tanh(s / 8), busComp = (bus / 8) / std::tanh(bus / 8);
    const double steps[] = { 2e-8, 5e-8, 1.3e-7, 4e-7, 8e-7, 8e-6, 8.7e-6, 9.3e-6, 9.9e-6 };
    std::vector<double> x;
    double v = 0.17;
    for (int i = 0; i < 12000; ++i)
        x.push_back(v += steps[i % 9] * ((i / 3000) % 2 == 0 ? 1 : -1));
    auto c = consoleAt(36);
    const auto out = run(c, x);

    long double previousY = 0;
    double worst = 0;
    for (size_t i = 1; i < x.size(); ++i)
    {
        const long double y = channelComp * (x[i] + residualMean(x[i - 1], x[i], s));
        if (i > 1)
        {
            const long double expected = busComp * (y + residualMean(previousY, y, bus));
            worst = std::max(worst, static_cast<double>(std::abs(out[i] - expected)));
        }
        previousY = y;
    }
    std::cout << "[ ADAA     ] largest deviation from the mean " << worst << "\n";
    EXPECT_LT(worst, 5e-12);
}

TEST(Console, SwitchingOnRampsOver5msFromClearedMemories)
{
    auto c = consoleAt(24, false);
    run(c, noise(100, 12, 0.8));   // off: the memories keep what they last saw
    c.set(true, 24);
    const double x = 0.6;
    const auto out = run(c, std::vector<double>(300, x));

    // Expected from the definitions: the channel stage sees a constant (the
    // static curve); the bus stage sees the ramping mix, so after its first
    // sample it takes the difference quotient of ln(cosh(s·z))/s² - z²/2.
    const double s = channelShape(24), bus = 0.087, busComp = (bus / 8) / std::tanh(bus / 8);
    auto antiderivative = [bus](double z) { return std::log(std::cosh(bus * z)) / (bus * bus) - z * z / 2; };
    double previousZ = 0.0;
    for (int i = 0; i < 300; ++i)
    {
        const double blend = std::min(1.0, (i + 1) / 240.0);
        const double z = x + blend * (staticCurve(x, s) - x);
        const bool moved = i > 0 && std::abs(z - previousZ) > 1e-6;
        const double saturated = moved ? z + (antiderivative(z) - antiderivative(previousZ)) / (z - previousZ)
                                       : std::tanh(bus * z) / bus;
        const double expected = z + blend * (busComp * saturated - z);
        previousZ = z;
        // A stale channel memory would be off by far more on the first sample.
        ASSERT_NEAR(out[static_cast<size_t>(i)], expected, i < 240 ? 1e-9 : 1e-15) << i;
    }
}

TEST(Console, DriveGlidesWithA20msConstant)
{
    auto c = consoleAt(0);
    c.set(true, 36);
    run(c, std::vector<double>(960, 0.1));   // 20 ms
    EXPECT_NEAR(c.driveDb(), 36 * (1 - std::exp(-1.0)), 1e-6);
    EXPECT_NEAR(c.channelShape(), channelShape(c.driveDb()), 1e-15);
    run(c, std::vector<double>(48000, 0.1));
    EXPECT_EQ(c.driveDb(), 36.0);
}

TEST(Console, SettledRunsExactlyAsItsMemoriesStepSampleBySample)
{
    // A settled console runs its stages a block at a time; every output must be
    // what the stages' memories give stepped one sample after another, with the
    // level compensation and the fader between them (within 4 ulp:
    // the compiler may work out the bus stage's fixed compensation more
    // exactly than the C library does at run time). Noise over both
    // branches of the antiderivative, held samples (steps under the quotient's
    // limit) and a jump, in blocks of uneven length, with and without a fader.
    for (const bool withFader : { false, true })
    {
        auto c = consoleAt(24);
        auto left = noise(6000, 3, 3.0), right = noise(6000, 4, 0.05);
        for (size_t i = 2000; i < 2100; ++i)
            left[i] = left[1999] + 1e-8 * static_cast<double>(i % 3);
        right[4000] = 40.0;
        std::vector<double> fader(left.size());
        for (size_t i = 0; i < fader.size(); ++i)
            fader[i] = withFader ? 0.5 + 0.4 * std::sin(static_cast<double>(i) / 300.0) : 1.0;

        vaz::AdaaMemory channelL, channelR, busL, busR;
        auto outL = left, outR = right;
        const int blocks[] = { 1, 64, 7, 512, 333, 2 };
        for (size_t at = 0, b = 0; at < left.size(); ++b)
        {
            const int n = std::min<int>(blocks[b % 6], static_cast<int>(left.size() - at));
            c.process(outL.data() + at, outR.data() + at, withFader ? fader.data() + at : nullptr, n);
            at += static_cast<size_t>(n);
        }
        const double s = c.channelShape(), bus = vaz::Console::kBusShape;
        ASSERT_NEAR(s, channelShape(24), 1e-15);
        const double channelComp = vaz::compensation(s), busComp = vaz::compensation(bus);
        for (size_t i = 0; i < left.size(); ++i)
        {
            const auto stage = [&](vaz::AdaaMemory& channel, vaz::AdaaMemory& toBus, double x) {
                const double y = x + 1.0 * (channelComp * channel.process(x, s) - x);
                const double z = y * fader[i];
                return z + 1.0 * (busComp * toBus.process(z, bus) - z);
            };
            ASSERT_DOUBLE_EQ(outL[i], stage(channelL, busL, left[i])) << "left, sample " << i << ", fader " << withFader;
            ASSERT_DOUBLE_EQ(outR[i], stage(channelR, busR, right[i])) << "right, sample " << i << ", fader " << withFader;
        }
    }
}

} // namespace
