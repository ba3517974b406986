#include "DynamicsSignals.h"
#include "StripHarness.h"
#include "vaz/CompressorStage.h"
#include "yq/Compressor.h"
#include "yq/GainComputer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace dyntest;

constexpr double kRate = 48000;

// The static curve as its formulas state it, for the expectations: a 20 dB
// knee around threshold t, ratio r above it. curveSlope is its derivative.
double curveDb(double x, double t, double r)
{
    const double u = x - t;
    if (u <= -10)
        return 0;
    if (u < 10)
        return (u + 10) * (u + 10) * (1 / r - 1) / 40;
    return u * (1 / r - 1);
}

double curveSlope(double x, double t, double r)
{
    const double u = x - t;
    if (u <= -10)
        return 0;
    if (u < 10)
        return (u + 10) * (1 / r - 1) / 20;
    return 1 / r - 1;
}

vaz::StripSettings compressing(double threshDb, double ratio, bool feedForward)
{
    vaz::StripSettings s;
    s.comp.on = true;
    s.comp.threshDb = threshDb;
    s.comp.ratio = ratio;
    s.comp.feedForward = feedForward;
    return s;
}

// The strip's compressor stage on its own, fully switched in.
struct StageRig
{
    vaz::CompressorStage stage;

    explicit StageRig(const vaz::StripSettings& s)
    {
        stage.prepare(kRate, 64);
        stage.set(s.comp);
        stage.reset();
    }

    // Runs in blocks of 64; the returned gains are the meter values per block.
    std::vector<double> run(std::vector<double>& left, std::vector<double>& right,
                            const std::vector<double>* sidechain = nullptr)
    {
        std::vector<double> meter;
        for (size_t start = 0; start < left.size(); start += 64)
        {
            const int n = static_cast<int>(std::min<size_t>(64, left.size() - start));
            const double* sc = sidechain ? sidechain->data() + start : nullptr;
            meter.push_back(stage.process(left.data() + start, right.data() + start, sc, sc, n));
        }
        return meter;
    }

    // Gain of a steady sine of peak amplitude `peak` after settling, in dB.
    double settledSineGainDb(double peak, double seconds = 3)
    {
        const int n = static_cast<int>(seconds * kRate);
        const auto in = sine(n, 1000, kRate, peak);
        auto left = in, right = in;
        run(left, right);
        return gainAtDb(in, left, n - 4800, n, 1000, kRate);
    }
};

struct CurveCase
{
    double inputDb, threshDb, ratio, gainDb;
};

class GainComputer : public ::testing::TestWithParam<CurveCase> {};

TEST_P(GainComputer, WorkedFigures)
{
    const auto c = GetParam();
    EXPECT_NEAR(yq::staticGainDb(c.inputDb, c.threshDb, c.ratio), c.gainDb, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Table, GainComputer,
                         ::testing::Values(CurveCase { -10, -20, 4, -7.5 },      // above the knee
                                           CurveCase { -20, -20, 4, -1.875 },    // middle of the knee
                                           CurveCase { -30, -20, 4, 0 },         // knee start
                                           CurveCase { -8, 0, 4, -0.075 },       // inside the knee
                                           CurveCase { 0, -20, 1, 0 },           // 1:1
                                           CurveCase { 0, -40, 100, -39.6 }));   // 100:1

TEST(GainComputer, AutomaticMakeup)
{
    EXPECT_NEAR(yq::autoMakeupDb(-20, 4), 5.4, 1e-12);
    EXPECT_NEAR(yq::autoMakeupDb(0, 4), 0.045, 1e-12);
    EXPECT_EQ(yq::autoMakeupDb(0, 1), 0.0);
    // The display's curve: ratio 4, threshold -20, no makeup: -15 dBFS out at 0 dBFS in.
    EXPECT_NEAR(yq::staticOutputDb(0, -20, 4, false), -15, 1e-12);
    EXPECT_NEAR(yq::staticOutputDb(-60, -20, 4, true), -54.6, 1e-12);
}

TEST(GainComputer, RatiosAbove100BehaveAs100)
{
    EXPECT_EQ(yq::effectiveRatio(1000), 100.0);
    EXPECT_EQ(yq::effectiveRatio(4), 4.0);
    const auto in = sine(48000, 1000, kRate, 0.5);
    auto run = [&](double ratio) {
        StageRig rig(compressing(-30, ratio, false));
        auto left = in, right = in;
        rig.run(left, right);
        return left;
    };
    EXPECT_EQ(run(1000), run(100));
    EXPECT_NE(run(50), run(100));
}

TEST(Compressor, RatioOneChangesNothingAtAnyLevel)
{
    for (const bool ff : { false, true })
        for (const double peak : { 0.001, 0.1, 1.0 })
        {
            StageRig rig(compressing(-50, 1, ff));
            EXPECT_NEAR(rig.settledSineGainDb(peak, 0.5), 0, 1e-9) << peak;
        }
}

// A sine of peak p reads p on the RMS detector; the gain settles on the curve.
TEST(Compressor, FeedForwardAndFeedbackSettleOnTheStaticCurve)
{
    for (const bool ff : { true, false })
        for (const double levelDb : { -10.0, -20.0, -26.0, -40.0 })
        {
            StageRig rig(compressing(-20, 4, ff));
            EXPECT_NEAR(rig.settledSineGainDb(dbToGain(levelDb)), curveDb(levelDb, -20, 4), 0.02)
                << (ff ? "feed-forward " : "feedback ") << levelDb;
        }
}

TEST(Compressor, MakeupRaisesTheOutputByItsFigure)
{
    auto s = compressing(-20, 4, false);
    s.comp.makeup = true;
    StageRig rig(s);
    EXPECT_NEAR(rig.settledSineGainDb(dbToGain(-40)), 5.4, 1e-6);   // below the knee: makeup only
}

// Level steps straight into the envelope: the gain approaches its target as
// 1 - e^(-t/tau), crossing 63.2 % after tau.
struct TimeCase
{
    bool slow, autoRelease;
    double releaseMs;
    double fromDb, toDb;       // detector levels before and after the step
    double tauMs;
    double rate = kRate;
};

class EnvelopeTimes : public ::testing::TestWithParam<TimeCase> {};

TEST_P(EnvelopeTimes, StepResponseTimeConstant)
{
    const auto c = GetParam();
    yq::Compressor comp;
    yq::Compressor::Settings settings;
    settings.threshDb = -40;
    settings.ratio = 100;
    settings.attackMs = c.slow ? yq::Compressor::kSlowAttackMs : yq::Compressor::kAttackMs;
    settings.releaseMs = c.autoRelease ? yq::Compressor::kAutoReleaseMs : c.releaseMs;
    settings.autoSlowReleaseMs = c.autoRelease ? yq::Compressor::kAutoSlowReleaseMs : 0;
    comp.prepare(c.rate);
    comp.set(settings);

    yq::Compressor::Channel ch;
    for (int i = 0; i < 20 * 48000; ++i)
        comp.envelope(ch, dbToGain(c.fromDb), false);
    const double start = ch.appliedGainDb, end = curveDb(c.toDb, -40, 100);
    ASSERT_NEAR(start, curveDb(c.fromDb, -40, 100), 1e-6);
    int n = 0;
    while (std::abs(ch.appliedGainDb - start) < (1 - std::exp(-1.0)) * std::abs(end - start))
    {
        comp.envelope(ch, dbToGain(c.toDb), false);
        ++n;
    }
    EXPECT_NEAR(n / c.rate * 1000, c.tauMs, 1500 / c.rate) << n;   // within a sample and a half
}

INSTANTIATE_TEST_SUITE_P(Table, EnvelopeTimes,
                         ::testing::Values(TimeCase { false, false, 100, -60, -10, 85 },     // attack
                                           TimeCase { true, false, 100, -60, -10, 255 },     // SLOW attack
                                           TimeCase { false, false, 100, -10, -60, 100 },    // release
                                           TimeCase { false, false, 2500, -10, -60, 2500 },
                                           TimeCase { false, false, 100, -60, -10, 85, 96000 },
                                           TimeCase { true, false, 1000, -10, -60, 1000, 44100 }));

TEST(EnvelopeTimes, AutoReleaseAveragesAFastAndASlowEnvelope)
{
    yq::Compressor comp;
    yq::Compressor::Settings settings;
    settings.threshDb = -40;
    settings.ratio = 100;
    settings.releaseMs = yq::Compressor::kAutoReleaseMs;
    settings.autoSlowReleaseMs = yq::Compressor::kAutoSlowReleaseMs;
    comp.set(settings);
    yq::Compressor::Channel ch;
    for (int i = 0; i < 30 * 48000; ++i)
        comp.envelope(ch, dbToGain(-10), false);
    const double start = ch.appliedGainDb;
    // Release: (e^(-t/150 ms) + e^(-t/1500 ms)) / 2 of the reduction remains.
    for (int k = 1; k <= 48000; ++k)
    {
        comp.envelope(ch, dbToGain(-80), false);
        if (k % 4800 == 0)
        {
            const double t = k / kRate;
            EXPECT_NEAR(ch.appliedGainDb, start * 0.5 * (std::exp(-t / 0.15) + std::exp(-t / 1.5)), 1e-3 * -start) << t;
        }
    }
}

// In feedback the target moves with the gain: with M = 1 + G', the solved input
// level moves by 1/M per dB of gain, so the distance to the target shrinks
// 1/M times faster, while the envelope's step is scaled by sqrt(M). Above the
// knee M = 1/ratio: the attack runs sqrt(ratio) times faster than in
// feed-forward, 42.5 ms at ratio 4.
TEST(Compressor, FeedbackLoopRunsTheAttackSqrtRatioTimesFaster)
{
    for (const bool ff : { true, false })
    {
        StageRig rig(compressing(-50, 4, ff));
        const double quiet = dbToGain(-40), loud = dbToGain(-10);
        const size_t step = 3 * 48000;
        auto left = concat(dc(step, quiet), dc(48000, loud)), right = left;
        const auto in = left;
        rig.run(left, right);
        // DC reads sqrt(2) times its level on the RMS detector; both levels are above the knee.
        const double from = curveDb(gainToDb(quiet * std::sqrt(2.0)), -50, 4);
        const double to = curveDb(gainToDb(loud * std::sqrt(2.0)), -50, 4);
        ASSERT_NEAR(gainToDb(left[step - 1] / in[step - 1]), from, 1e-3);
        size_t k = step;
        while (gainToDb(left[k] / in[k]) > from + (1 - std::exp(-1.0)) * (to - from))
            ++k;
        const double tauMs = (k - step) / kRate * 1000;
        EXPECT_NEAR(tauMs, ff ? 85 : 42.5, ff ? 4 : 3.5) << (ff ? "feed-forward" : "feedback");
    }
}

TEST(Compressor, SwitchingAutoMidSignalDoesNotJump)
{
    auto s = compressing(-40, 10, true);
    StageRig rig(s);
    const double level = dbToGain(-10);
    auto left = dc(96000, level), right = left;
    rig.run(left, right);
    auto largestStepDb = [&](const std::vector<double>& out) {
        double step = 0;
        for (size_t i = 1; i < out.size(); ++i)
            step = std::max(step, std::abs(gainToDb(out[i] / out[i - 1])));
        return step;
    };
    // Without the hand-over, switching on would jump halfway to a fresh slow envelope.
    s.comp.autoRelease = true;
    rig.stage.set(s.comp);
    auto a = dc(24000, level), aR = a;
    rig.run(a, aR);
    EXPECT_LT(largestStepDb(a), 0.01);   // the envelope's own steps are below 0.002 dB

    // A quieter passage parts the fast and slow envelopes; switching off hands over too.
    auto b = dc(24000, level * 0.1), bR = b;
    rig.run(b, bR);
    const auto& ch = rig.stage.channel(0);
    ASSERT_GT(std::abs(ch.gainDb - ch.slowGainDb), 3);
    const double before = b.back();
    s.comp.autoRelease = false;
    rig.stage.set(s.comp);
    auto c = dc(4800, level * 0.1), cR = c;
    rig.run(c, cR);
    EXPECT_LT(std::abs(gainToDb(c.front() / before)), 0.01);
    EXPECT_LT(largestStepDb(c), 0.01);
}

TEST(Compressor, SidechainHighPassIsOffAt20HzAndEngagesAbove)
{
    // DC reads sqrt(2) times its level on the RMS detector, unless the filter removes it.
    const double level = dbToGain(-20);
    const double compressed = curveDb(gainToDb(level * std::sqrt(2.0)), -40, 4);
    for (const double hz : { 0.0, 20.0, 20.5, 21.0, 250.0 })
    {
        auto s = compressing(-40, 4, true);
        s.comp.hpscHz = hz;
        StageRig rig(s);
        auto left = dc(3 * 48000, level), right = left;
        rig.run(left, right);
        EXPECT_NEAR(gainToDb(left.back() / level), hz > 20.5 ? 0.0 : compressed, 1e-3) << hz;
    }
}

// A one-pole high-pass reads a sine at its corner 3 dB low.
TEST(Compressor, SidechainHighPassCornerIsAt3dB)
{
    const double peak = dbToGain(-10);
    auto s = compressing(-30, 4, true);
    s.comp.hpscHz = 100;
    StageRig rig(s);
    const int n = 3 * 48000;
    for (const double f : { 100.0, 2000.0 })
    {
        const auto in = sine(n, f, kRate, peak);
        auto left = in, right = in;
        rig.run(left, right);
        const double expected = curveDb(f == 100 ? -10 - 3.0103 : -10, -30, 4);
        EXPECT_NEAR(gainAtDb(in, left, n - 9600, n, f, kRate), expected, 0.05) << f;
    }
}

TEST(Compressor, LinkSharesTheLouderChannelsLevel)
{
    const double loud = dbToGain(-10), quiet = dbToGain(-40);
    struct Case
    {
        double link;
        double rightLevel;   // what the right detector hears
    };
    for (const Case c : { Case { 0, quiet }, Case { 0.5, 0.5 * (loud + quiet) }, Case { 1, loud } })
    {
        auto s = compressing(-20, 4, true);
        s.comp.link = c.link;
        StageRig rig(s);
        const int n = 3 * 48000;
        const auto inL = sine(n, 1000, kRate, loud), inR = sine(n, 1000, kRate, quiet);
        auto left = inL, right = inR;
        rig.run(left, right);
        EXPECT_NEAR(gainAtDb(inL, left, n - 4800, n, 1000, kRate), curveDb(-10, -20, 4), 0.02) << c.link;
        EXPECT_NEAR(gainAtDb(inR, right, n - 4800, n, 1000, kRate), curveDb(gainToDb(c.rightLevel), -20, 4), 0.02)
            << c.link;
        if (c.link == 1)
            EXPECT_EQ(rig.stage.channel(0).appliedGainDb, rig.stage.channel(1).appliedGainDb);
    }
}

TEST(Compressor, MixBlendsDryAndCompressedWhileTheMeterShowsTheReduction)
{
    for (const double mix : { 0.0, 0.5 })
    {
        auto s = compressing(-20, 4, false);
        s.comp.mix = mix;
        StageRig rig(s);
        const int n = 3 * 48000;
        const auto in = sine(n, 1000, kRate, dbToGain(-10));
        auto left = in, right = in;
        const auto meter = rig.run(left, right);
        EXPECT_NEAR(meter.back(), -7.5, 0.02);
        if (mix == 0)
            EXPECT_EQ(left, in);
        else
            EXPECT_NEAR(gainAtDb(in, left, n - 4800, n, 1000, kRate), gainToDb(0.5 + 0.5 * dbToGain(-7.5)), 0.01);
    }
}

TEST(Compressor, SwitchedOnMakeupArrivesWithThe5msBlend)
{
    // Below the knee only the makeup acts; it is in place at once and the blend carries it in.
    auto on = compressing(-20, 4, false);
    on.comp.makeup = true;
    auto off = on;
    off.comp.on = false;
    StripHarness h(kRate, 480, off);
    const double level = dbToGain(-50);
    std::vector<double> left(9600, level), right = left;
    for (size_t start = 0; start < left.size(); start += 480)
    {
        h.strip.set(start < 4800 ? off : on);
        h.strip.process(left.data() + start, right.data() + start, 480);
    }
    const size_t at = 4800 + static_cast<size_t>(h.strip.latency());
    const double makeup = dbToGain(5.4);
    for (size_t k = 0; k < 300; ++k)
        ASSERT_NEAR(left[at + k] / level, 1 + std::min(1.0, (k + 1) / 240.0) * (makeup - 1), 1e-9) << k;
}

// The strip's arrangements decide what the compressor hears.
TEST(StripCompressor, EqBeforeOrAfterTheCompressor)
{
    const double peak = dbToGain(-20);
    auto s = compressing(-30, 4, true);
    s.eq.lfBell = true;
    s.eq.lfHz = 100;
    s.eq.lfGainDb = 12;   // +12 dB at 100 Hz exactly
    const int n = 3 * 48000;
    const auto in = sine(n, 100, kRate, peak);
    for (const bool dynFirst : { false, true })
    {
        s.dynBeforeEq = dynFirst;
        StripHarness h(kRate, 512, s);
        auto left = in, right = in;
        h.run(left, right, s);
        const double expected = dynFirst ? curveDb(-20, -30, 4) + 12 : 12 + curveDb(-8, -30, 4);
        EXPECT_NEAR(gainAtDb(in, left, n - 10600, n - 1000, 100, kRate, h.strip.latency()), expected, 0.05) << dynFirst;
    }
}

TEST(StripCompressor, EqInTheSidechainCompressesSibilanceWithoutChangingTheTone)
{
    auto s = compressing(-40, 4, false);
    s.scInt = true;
    s.eq.hmfHz = 6000;
    s.eq.hmfGainDb = 12;
    s.eq.hmfQ = 3;
    const int n = 48000;
    const double low = 100, high = 6000, level = dbToGain(-10);

    // A 100 Hz passage, then an equally loud 6 kHz one: the second is heard 12 dB
    // louder by the detector, so it is compressed by a further 12 · (1 - 1/4) dB.
    const auto in = concat(sine(n, low, kRate, level), sine(n, high, kRate, level, n));
    StripHarness h(kRate, 512, s);
    auto left = in, right = in;
    h.run(left, right, s);
    const int lat = h.strip.latency();
    const double lowGain = gainAtDb(in, left, n - 4800, n, low, kRate, lat);
    const double highGain = gainAtDb(in, left, 2 * n - 5800, 2 * n - 1000, high, kRate, lat);
    EXPECT_NEAR(lowGain, curveDb(-10, -40, 4), 0.1);
    EXPECT_NEAR(highGain - lowGain, -12 * 0.75, 0.2);

    // Both at once: one gain for the whole signal, so their balance is the input's.
    std::vector<double> both(static_cast<size_t>(n));
    const auto a = sine(n, low, kRate, level / 2), b = sine(n, high, kRate, level / 2);
    for (int i = 0; i < n; ++i)
        both[static_cast<size_t>(i)] = a[static_cast<size_t>(i)] + b[static_cast<size_t>(i)];
    StripHarness h2(kRate, 512, s);
    auto l2 = both, r2 = both;
    h2.run(l2, r2, s);
    const double tilt = gainAtDb(both, l2, n - 10600, n - 1000, high, kRate, lat) -
                        gainAtDb(both, l2, n - 10600, n - 1000, low, kRate, lat);
    EXPECT_NEAR(tilt, 0, 0.01);
    EXPECT_LT(gainAtDb(both, l2, n - 10600, n - 1000, low, kRate, lat), -5);   // and it does compress
}

TEST(StripCompressor, MeterPublishesTheDeepestGainOfBothChannels)
{
    auto s = compressing(-20, 4, true);
    s.comp.link = 0;
    StripHarness h(kRate, 512, s);
    const int n = 3 * 48000;
    auto left = sine(n, 1000, kRate, dbToGain(-30)), right = sine(n, 1000, kRate, dbToGain(-10));
    h.run(left, right, s);
    h.strip.feed.compGainDb.exchange(0);
    std::vector<double> more(512), moreR(512);
    for (int i = 0; i < 512; ++i)
    {
        more[static_cast<size_t>(i)] = dbToGain(-30) * std::sin(2 * kPi * 1000 * (n + i) / kRate);
        moreR[static_cast<size_t>(i)] = dbToGain(-10) * std::sin(2 * kPi * 1000 * (n + i) / kRate);
    }
    h.run(more, moreR, s);
    EXPECT_NEAR(h.strip.feed.compGainDb.load(), -7.5, 0.02);
}

} // namespace

namespace {

// Newton's method on t + G(t) = y as written, with the curve evaluated at
// every step: at most four steps, stopping once the residual is below 1e-6 dB.
double plainSolution(double y, double guess, double threshDb, double ratio)
{
    double t = guess;
    for (int step = 0; step < 4; ++step)
    {
        const double residual = t + curveDb(t, threshDb, ratio) - y;
        if (std::abs(residual) < 1e-6)
            break;
        t -= residual / std::max(0.001, 1 + curveSlope(t, threshDb, ratio));
    }
    return t;
}

} // namespace

// The feedback solution, which takes several steps from one division in the
// knee, lands where the step-by-step iteration does (to rounding), from guesses
// below, inside and above the knee, near and far, with steps that cross into
// another region, and at ratios up to 100:1 where the slope nears its floor.
TEST(Compressor, FeedbackSolutionMatchesStepByStepNewton)
{
    int inKneeStarts = 0;
    for (const double ratio : { 1.5, 4.0, 20.0, 100.0 })
    {
        yq::Compressor comp;
        yq::Compressor::Settings settings;
        settings.threshDb = -20;
        settings.ratio = ratio;
        comp.set(settings);
        for (double y = -45; y <= 5; y += 0.37)
            for (const double offset : { 0.0, 0.05, 0.4, 1.5, 4.0, 9.0, 17.0, 30.0 })
            {
                const double guess = y + offset;
                inKneeStarts += std::abs(guess + 20) < 10;
                const double expected = plainSolution(y, guess, -20, ratio);
                const auto s = comp.solveInput(y, guess);
                EXPECT_NEAR(s.inputDb, expected, 1e-12 * std::max(1.0, std::abs(expected)))
                    << "ratio " << ratio << ", output " << y << ", guess " << guess;
                EXPECT_NEAR(s.point.gainDb, curveDb(s.inputDb, -20, ratio), 1e-12);
            }
    }
    EXPECT_GT(inKneeStarts, 200);
}

// The feedback step from the detector's power, worked out in closed form off
// the knee and in the knee, against the definitions: the input level t whose
// output t + G(t) is the power's level (found by bisection), the curve's gain
// there as the envelopes' target, and one envelope step toward it with the
// attack or release coefficient scaled by the square root of the loop's slope
// 1 + G'(t), its share capped at half that slope. Below, in and above the
// knee, attacking and releasing, at ratios up to 100:1 and with a short and a
// long release. With auto release the step is envelopeAt()'s, to the bit.
TEST(Compressor, FeedbackStepFromPowerFollowsTheDefinitions)
{
    struct Case
    {
        double ratio, releaseMs;
        bool autoRelease;
    };
    const Case cases[] = { { 1.5, 100, false }, { 4, 100, false }, { 4, 5, false },
                           { 20, 1000, false }, { 100, 50, false }, { 4, 100, true } };
    const auto coefficient = [](double ms) { return 1.0 - std::exp(-1.0 / (0.001 * ms * kRate)); };
    int inKnee = 0;
    for (const auto& c : cases)
    {
        yq::Compressor comp;
        yq::Compressor::Settings settings;
        settings.threshDb = -20;
        settings.ratio = c.ratio;
        settings.releaseMs = c.releaseMs;
        settings.autoSlowReleaseMs = c.autoRelease ? yq::Compressor::kAutoSlowReleaseMs : 0.0;
        comp.set(settings);
        for (double levelDb = -50; levelDb <= 10; levelDb += 0.83)
            for (const double fromDb : { 0.0, -0.5, -3.0, -12.0, -40.0 })
            {
                yq::Compressor::Channel ch;
                ch.gainDb = ch.slowGainDb = ch.appliedGainDb = fromDb;
                ch.appliedNepers = fromDb * yq::Compressor::kNepersPerDb;
                yq::Compressor::Channel viaLevel = ch;
                const double power = std::pow(10.0, levelDb / 10.0);
                const double nepers = comp.feedbackNepersOfPower(ch, power);
                const auto where = testing::Message() << "ratio " << c.ratio << ", release " << c.releaseMs
                                                      << (c.autoRelease ? " auto" : "") << ", level " << levelDb
                                                      << ", from " << fromDb;
                EXPECT_EQ(nepers, ch.appliedNepers) << where;
                if (c.autoRelease)
                {
                    comp.envelopeAt(viaLevel, yq::Compressor::levelDbOfSquare(power), true);
                    EXPECT_EQ(ch.appliedNepers, viaLevel.appliedNepers) << where;
                    EXPECT_EQ(ch.gainDb, viaLevel.gainDb) << where;
                    EXPECT_EQ(ch.slowGainDb, viaLevel.slowGainDb) << where;
                    continue;
                }
                double low = levelDb, high = levelDb + 1e5;   // G <= 0: t >= the output; t + G(t) rises with t
                for (int i = 0; i < 200; ++i)
                {
                    const double mid = 0.5 * (low + high);
                    (mid + curveDb(mid, -20, c.ratio) < levelDb ? low : high) = mid;
                }
                const double t = 0.5 * (low + high);
                const double target = curveDb(t, -20, c.ratio);
                const double loopSlope = 1 + curveSlope(t, -20, c.ratio);
                inKnee += std::abs(t + 20) < 10;
                const double k = coefficient(target < fromDb ? yq::Compressor::kAttackMs : c.releaseMs);
                const double share = std::min(0.5 * loopSlope, k * std::sqrt(loopSlope));
                const double expected = fromDb + (target - fromDb) * share;
                EXPECT_NEAR(ch.gainDb, expected, 1e-9) << where;
                EXPECT_EQ(ch.appliedGainDb, ch.gainDb) << where;
                EXPECT_NEAR(ch.appliedNepers, expected * yq::Compressor::kNepersPerDb, 1e-10) << where;
            }
    }
    EXPECT_GT(inKnee, 100);
}

// With the compressor in feedback, a fully-on gate shares the compressor's
// pass a shaper chunk ahead in long blocks, and runs first in short ones: the
// output is the same to the bit either way, and the gate does act.
TEST(StripCompressor, GateSharingTheFeedbackPassChangesNothing)
{
    vaz::StripSettings s = compressing(-30, 6, false);
    s.comp.link = 0.5;
    s.gate.on = true;
    s.gate.threshDb = -26;
    s.gate.rangeDb = 30;
    s.transient.attack = 0.6;
    s.transient.sustain = -0.4;

    // Bursts with silent gaps, so that the gate opens and closes.
    auto left = noise(48000, 31, 0.8), right = noise(48000, 32, 0.5);
    for (size_t i = 0; i < left.size(); ++i)
    {
        const double envelope = (i / 2400) % 3 == 2 ? 0.01 : std::exp(-static_cast<double>(i % 2400) / 600.0);
        left[i] *= envelope;
        right[i] *= envelope;
    }

    const auto run = [&](int block, bool gateOn) {
        vaz::StripSettings settings = s;
        settings.gate.on = gateOn;
        StripHarness h(48000, block, settings);
        auto l = left, r = right;
        h.run(l, r, settings);
        return std::make_pair(l, r);
    };
    const auto shared = run(512, true), first = run(32, true), ungated = run(512, false);
    ASSERT_EQ(shared.first.size(), first.first.size());
    size_t differing = 0, gated = 0;
    for (size_t i = 0; i < shared.first.size(); ++i)
    {
        differing += shared.first[i] != first.first[i] || shared.second[i] != first.second[i];
        gated += std::abs(shared.first[i] - ungated.first[i]) > 1e-6;
    }
    EXPECT_EQ(differing, 0u);
    EXPECT_GT(gated, 4800u);
}
