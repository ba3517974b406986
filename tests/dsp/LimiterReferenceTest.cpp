// The safety limiter and its true-peak detector against a plain, sample-by-sample
// rendering of their formulas: a ring for every history, one value fed to the
// second stage at a time, every regime decided per sample. The optimised
// stage computes each run's oversampled stream ahead in vectors; both sum
// every product in the same order, so the two agree bit for bit.
#include "StripHarness.h"
#include "vaz/SafetyLimiter.h"
#include "vaz/TruePeakDetector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <deque>

namespace {

constexpr std::int32_t kLimit = 1 << 30;

void countUp(std::int32_t& c)
{
    if (c < kLimit)
        ++c;
}

double sinc(double t) { return std::sin(kPi * t) / (kPi * t); }

// One channel's true-peak detector, in single precision.
struct PlainTruePeak
{
    bool halfBand = true;
    int factor = 4;
    float h[64] {};
    float g[4][16] {};           // phase j, window index (oldest first)
    std::deque<float> history;   // inputs, oldest first
    std::deque<float> ring;      // second-stage window, oldest first
    float prev1 = 0, prev2 = 0;
    std::int32_t quiet = 0;

    explicit PlainTruePeak(double rate) : halfBand(rate <= 100000), factor(rate <= 100000 ? 4 : 2)
    {
        double sum = 0, w[64];
        for (int k = 0; k < 64; ++k)
        {
            const double t = k - 31.5;
            w[k] = (0.5 + 0.5 * std::cos(kPi * t / 32)) * sinc(t);
            sum += w[k];
        }
        for (int k = 0; k < 64; ++k)
            h[k] = static_cast<float>(w[k] / sum);
        for (int j = 1; j < factor; ++j)
        {
            double total = 0, v[16];
            for (int m = -8; m <= 7; ++m)
            {
                const double t = static_cast<double>(j) / factor + m;
                v[m + 8] = (0.5 + 0.5 * std::cos(kPi * t / 9)) * sinc(t);
                total += v[m + 8];
            }
            // The value m steps before the centre (window index 7) weighs v(m).
            for (int m = -8; m <= 7; ++m)
                g[j][7 - m] = static_cast<float>(v[m + 8] / total);
        }
        reset();
    }

    void reset()
    {
        history.assign(72, 0.0f);
        ring.assign(16, 0.0f);
        prev1 = prev2 = 0;
        quiet = 0;
    }

    static float vertex(float a, float b, float c, float peak)
    {
        if (std::fabs(b) >= std::fabs(a) && std::fabs(b) >= std::fabs(c) && a - 2 * b + c != 0)
            peak = std::max(peak, std::fabs(b - (c - a) * (c - a) / (8 * (a - 2 * b + c))));
        return peak;
    }

    // The half sample ending with history[last]: the 64 inputs before it
    // against the taps shifted by one (the oldest weighs 0), in 16 partial
    // sums, added pairwise; then the newest input's tap.
    float half(size_t last) const
    {
        float acc[16] = {};
        for (int k = 0; k < 64; ++k)
            acc[k % 16] += (k == 0 ? 0.0f : h[k - 1]) * history[last - 64 + static_cast<size_t>(k)];
        float sum = 0;
        for (int j = 0; j < 8; ++j)
            sum += acc[j] + acc[j + 8];
        return sum + h[63] * history[last];
    }

    float feed(float v, float peak, bool mayRest)
    {
        if (std::fabs(v) >= 0.75f)
            quiet = 0;
        else
            countUp(quiet);
        ring.pop_front();
        ring.push_back(v);
        if (mayRest && quiet > 15)
        {
            peak = std::max(peak, std::fabs(v));
            prev2 = prev1;
            prev1 = v;
            return peak;
        }
        for (int j = 0; j < factor; ++j)
        {
            float u = ring[7];
            if (j > 0)
            {
                u = 0;
                for (int k = 0; k < 16; ++k)
                    u += g[j][k] * ring[static_cast<size_t>(k)];
            }
            peak = vertex(prev2, prev1, u, peak);
            peak = std::max(peak, std::fabs(u));
            prev2 = prev1;
            prev1 = u;
        }
        return peak;
    }

    void push(double s)
    {
        history.pop_front();
        history.push_back(static_cast<float>(s));
    }

    float process(double s)
    {
        if (! halfBand)
            return feed(static_cast<float>(s), 0, true);
        const float y = (push(s), half(history.size() - 1));
        const float p = feed(history[history.size() - 33], 0, true);
        return feed(y, p, true);
    }

    // Idle: the input only. Without the first stage the ring and the last
    // two values follow it too.
    void record(double s)
    {
        if (halfBand)
            return push(s);
        ring.pop_front();
        ring.push_back(static_cast<float>(s));
        prev2 = prev1;
        prev1 = static_cast<float>(s);
    }

    // Rebuilds the second stage from the last eight inputs, every value interpolated.
    void refill()
    {
        ring.assign(16, 0.0f);
        prev1 = prev2 = 0;
        quiet = 0;
        for (size_t k = 8; k >= 1; --k)
        {
            const size_t last = history.size() - k;
            feed(history[last - 32], 0, false);
            feed(half(last), 0, false);
        }
    }
};

// The limiter of one sample after another.
struct PlainLimiter
{
    bool guard;
    int look, half, delay;
    double relCoef;
    int idleAfter, unityAfter;
    PlainTruePeak left, right;
    std::deque<std::pair<double, std::int64_t>> window;
    std::int64_t stamp = 0;
    double released = 1;
    std::vector<double> avg1, avg2;
    double sum1, sum2;
    int pos = 0;
    std::deque<double> audioL, audioR;
    std::int32_t quietRun = 0, unityRun = 0;
    bool filled = true, stale = false;

    PlainLimiter(double rate, bool on)
        : guard(on), look(2 * std::max(4, static_cast<int>(std::lround(0.00075 * rate)))), half(look / 2),
          delay(look + (rate <= 100000 ? 36 : 8)), relCoef(1 - std::exp(-1 / (0.1 * rate))),
          idleAfter(rate <= 100000 ? 96 : 32), unityAfter(3 * look + 2), left(rate), right(rate)
    {
        fill();
        audioL.assign(static_cast<size_t>(delay - 1), 0.0);
        audioR.assign(static_cast<size_t>(delay - 1), 0.0);
    }

    void fill()
    {
        window.clear();
        released = 1;
        avg1.assign(static_cast<size_t>(half), 1.0);
        avg2.assign(static_cast<size_t>(half), 1.0);
        sum1 = sum2 = half;
        pos = 0;
        filled = true;
    }

    double required(float p) const { return guard && p > 1.0 ? 1.0 / p : 1.0; }

    double smooth(double g)
    {
        while (! window.empty() && window.back().first >= g)
            window.pop_back();
        window.emplace_back(g, stamp);
        while (stamp - window.front().second >= look)
            window.pop_front();
        const double mn = window.front().first;
        ++stamp;
        if (mn >= released)
            released = std::abs(mn - released) < 1e-9 ? mn : released + relCoef * (mn - released);
        else
            released = mn;
        const auto at = static_cast<size_t>(pos);
        sum1 += released - avg1[at];
        avg1[at] = released;
        const double m1 = sum1 / half;
        sum2 += m1 - avg2[at];
        avg2[at] = m1;
        const double m2 = sum2 / half;
        if (++pos == half)
        {
            pos = 0;
            sum1 = sum2 = 0;
            for (int k = 0; k < half; ++k)
                sum1 += avg1[static_cast<size_t>(k)], sum2 += avg2[static_cast<size_t>(k)];
        }
        return std::min(m2, 1.0);
    }

    double gain(double xL, double xR)
    {
        if (std::abs(xL) > 0.398 || std::abs(xR) > 0.398)
            quietRun = 0;
        else
            countUp(quietRun);
        if ((! guard || quietRun > idleAfter) && unityRun >= unityAfter)
        {
            if (! filled)
                fill();
            left.record(xL);
            right.record(xR);
            stale = left.halfBand;
            return 1;
        }
        if (stale)
        {
            left.refill();
            right.refill();
            stale = false;
        }
        const double gL = required(left.process(xL)), gR = required(right.process(xR));
        double g = 1;
        if (std::min(gL, gR) >= 1 && unityRun >= unityAfter)
        {
            if (! filled)
                fill();
        }
        else
        {
            filled = false;
            g = smooth(std::min(gL, gR));
        }
        if (gL == 1 && gR == 1 && g == 1)
            countUp(unityRun);
        else
            unityRun = 0;
        return g;
    }

    void sample(double& l, double& r)
    {
        const double g = gain(l, r);
        audioL.push_back(l);
        audioR.push_back(r);
        l = audioL.front() * g;
        r = audioR.front() * g;
        audioL.pop_front();
        audioR.pop_front();
    }
};

// Material that moves the limiter through all its regimes: quiet beds (idle),
// dense noise above -8 dBFS (detecting at unity), hot passages and single
// spikes out of quiet (limiting, and detection resuming from idle). One
// passage stays at -8 dBFS with the signs of the first stage's taps, so the
// oversampled stream swings to full scale while the limiter idles: detection
// then resumes in the middle of loud stream values.
std::vector<double> material(double rate, unsigned seed, double rightScale)
{
    const PlainTruePeak taps(rate);
    std::vector<double> x;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(-1, 1);
    auto segment = [&](double seconds, auto&& value) {
        const auto n = static_cast<size_t>(seconds * rate);
        for (size_t i = 0; i < n; ++i)
            x.push_back(rightScale * value(i));
    };
    segment(0.2, [&](size_t) { return 0.1 * unit(rng); });
    segment(0.3, [&](size_t) { return 0.6 * unit(rng); });
    segment(0.2, [&](size_t i) { return 1.25 * std::sin(kPi / 2 * static_cast<double>(i) + kPi / 4); });
    segment(0.5, [&](size_t) { return 0.2 * unit(rng); });
    segment(0.3, [&](size_t i) { return i % 2000 == 700 ? 2.5 : 0.05 * unit(rng); });
    for (int k = 0; k < 6; ++k)
    {
        segment(0.01, [&](size_t i) { return 0.398 * (taps.h[i % 64] < 0 ? -1.0 : 1.0); });
        segment(0.002, [&](size_t i) { return i == 0 ? 0.5 + 0.1 * k : 0.0; });
        segment(0.01, [&](size_t) { return 0.05 * unit(rng); });
    }
    segment(0.1, [&](size_t) { return 0.0; });
    segment(0.3, [&](size_t) { return std::clamp(3 * unit(rng), -1.2, 1.2); });
    segment(0.6, [&](size_t) { return 0.3 * unit(rng); });
    return x;
}

struct LimiterCase
{
    double rate;
    bool guard;
    int block;
};

class LimiterReference : public ::testing::TestWithParam<LimiterCase> {};

TEST_P(LimiterReference, MatchesThePlainFormulasBitForBit)
{
    const auto c = GetParam();
    auto left = material(c.rate, 7, 1.0);
    auto right = material(c.rate, 8, -0.8);

    vaz::SafetyLimiter limiter;
    limiter.prepare(c.rate, c.block);
    limiter.set(c.guard);
    auto outL = left, outR = right;
    for (size_t start = 0; start < outL.size(); start += static_cast<size_t>(c.block))
    {
        const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(c.block), outL.size() - start));
        limiter.process(outL.data() + start, outR.data() + start, n);
    }

    PlainLimiter plain(c.rate, c.guard);
    size_t limited = 0;
    for (size_t i = 0; i < left.size(); ++i)
    {
        double l = left[i], r = right[i];
        plain.sample(l, r);
        ASSERT_EQ(outL[i], l) << "sample " << i;
        ASSERT_EQ(outR[i], r) << "sample " << i;
        if (i >= static_cast<size_t>(plain.delay - 1) && l != left[i + 1 - static_cast<size_t>(plain.delay)])
            ++limited;
    }
    // The material does reach the ceiling (with SAFETY on), so every regime ran.
    if (c.guard)
        EXPECT_GT(limited, static_cast<size_t>(0.1 * c.rate));
    else
        EXPECT_EQ(limited, 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, LimiterReference,
                         ::testing::Values(LimiterCase { 48000, true, 64 }, LimiterCase { 48000, true, 37 },
                                           LimiterCase { 44100, true, 700 }, LimiterCase { 96000, true, 512 },
                                           LimiterCase { 192000, true, 300 }, LimiterCase { 48000, false, 128 }));

TEST(TruePeakReference, DetectorMatchesThePlainFormulasBitForBit)
{
    // The detector's own per-sample entry against the plain one, on material
    // that leaves the quiet shortcut and comes back to it.
    for (const double rate : { 48000.0, 192000.0 })
    {
        yq::TruePeakDetector detector;
        detector.prepare(rate);
        PlainTruePeak plain(rate);
        for (int k = 0; k < 64; ++k)
            ASSERT_EQ(detector.firstStageCoefficients()[k], plain.h[k]) << k;
        for (int j = 1; j < plain.factor; ++j)
            for (int k = 0; k < 16; ++k)
                ASSERT_EQ(detector.phaseCoefficient(j, k), plain.g[j][k]) << j << ", " << k;

        const auto x = material(rate, 9, 1.0);
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_EQ(detector.process(x[i]), plain.process(x[i])) << rate << " Hz, sample " << i;
    }
}

TEST(TruePeakReference, SkippingAndRefillingMatchesThePlainFormulasBitForBit)
{
    // Runs of varied length, stretches of inputs only recorded (as while the
    // limiter idles), detection resuming with a refill.
    for (const double rate : { 48000.0, 192000.0 })
    {
        yq::TruePeakDetector detector;
        detector.prepare(rate);
        PlainTruePeak plain(rate);
        const auto x = material(rate, 10, 1.0);
        std::mt19937 rng(11);
        bool skipping = false, stale = false;
        int stretch = 0;
        size_t refills = 0, compared = 0;
        for (size_t start = 0; start < x.size();)
        {
            const int n = static_cast<int>(std::min<size_t>(1 + rng() % yq::TruePeakDetector::kMaxRun, x.size() - start));
            detector.begin(x.data() + start, n);
            for (int i = 0; i < n; ++i)
            {
                if (--stretch < 0)
                {
                    skipping = ! skipping;
                    stretch = static_cast<int>(rng() % 400);
                }
                const double s = x[start + static_cast<size_t>(i)];
                if (skipping)
                {
                    detector.skip(i);
                    plain.record(s);
                    stale = plain.halfBand;
                    continue;
                }
                if (stale)
                {
                    detector.refill(i);
                    plain.refill();
                    stale = false;
                    ++refills;
                }
                ASSERT_EQ(detector.detect(i), plain.process(s)) << rate << " Hz, sample " << start + static_cast<size_t>(i);
                ++compared;
            }
            detector.end();
            start += static_cast<size_t>(n);
        }
        EXPECT_GT(compared, x.size() / 3);
        if (rate <= 100000)
            EXPECT_GT(refills, 20u);
    }
}

} // namespace
