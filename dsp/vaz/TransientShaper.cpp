#include "TransientShaper.h"

#include "Ramps.h"
#include "WideVectors.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace vaz {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kSqrt2 = 1.4142135623730951;
constexpr double kDbPerNeper = 8.685889638065035;   // 20 / ln 10

// Per hit shape (SHARP, NATURAL, ROUND): gain smoothing and fast-envelope attack, ms.
constexpr double kSmoothMs[3] = { 0.1, 0.3, 1.5 };
constexpr double kFastAttackMs[3] = { 0.02, 0.05, 0.7 };

constexpr double kFloor = 1e-5;
constexpr double kSixDb = 1.9952623149688795;   // the slow envelope's allowance
constexpr double kMaxPartDb = 24;               // each of attack and sustain

int samplesOf(double seconds, double sampleRate) { return static_cast<int>(std::lround(seconds * sampleRate)); }

// Two or four doubles side by side. Each lane computes exactly what the scalar
// expression computes (no fused operations), so the results do not depend on
// how wide the processor's vectors are.
typedef double Pair __attribute__((vector_size(16)));
// Where the processor has them, three-operand instructions save the copies
// two-operand ones need (VOVUZA_WIDE_VECTORS); the arithmetic is the same.
typedef double Quad __attribute__((vector_size(32)));

Pair load(const double* p)
{
    Pair v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void store(double* p, Pair v) { std::memcpy(p, &v, sizeof v); }

// A stage's constants in vector lanes: a Pair holds one stage (two channels),
// a Quad two stages, the first in the lower two lanes.
template <typename V>
struct StageLanes
{
    V d, gk, gd, ggd, twoGd, twoDm1, twoGgd;

    explicit StageLanes(const ShaperDetector::Coefs& s) : StageLanes(s, s) {}
    StageLanes(const ShaperDetector::Coefs& first, const ShaperDetector::Coefs& second)
    {
        constexpr int half = static_cast<int>(sizeof(V) / sizeof(double)) / 2;
        for (int j = 0; j < 2 * half; ++j)
        {
            const auto& s = j < half ? first : second;
            d[j] = s.d, gk[j] = s.gk, gd[j] = s.gd, ggd[j] = s.ggd;
            twoGd[j] = s.twoGd, twoDm1[j] = s.twoDm1, twoGgd[j] = s.twoGgd;
        }
    }
};

// One state-variable stage on every lane: moves the states and leaves the
// high-pass or the low-pass output in out.
template <bool HighPass, typename V>
inline void svfStage(const V& x, V& sa, V& sb, const StageLanes<V>& c, V& out)
{
    const V v = x - sb;
    out = HighPass ? c.d * (v - c.gk * sa) : (sb + c.gd * sa) + c.ggd * v;
    const V nextA = c.twoGd * v + c.twoDm1 * sa;
    sb = (sb + c.twoGd * sa) + c.twoGgd * v;
    sa = nextA;
}

} // namespace

ShaperDetector::Coefs ShaperDetector::coefsFor(double hz, double sampleRate)
{
    const double f = std::max(5.0, std::min(hz, 0.49 * sampleRate));
    const double g = std::tan(kPi * f / sampleRate);
    const double d = 1.0 / (1.0 + g * (g + kSqrt2));
    Coefs c;
    c.d = d;
    c.gk = g + kSqrt2;
    c.gd = g * d;
    c.ggd = g * c.gd;
    c.twoGd = 2.0 * c.gd;
    c.twoDm1 = 2.0 * d - 1.0;
    c.twoGgd = 2.0 * c.ggd;
    return c;
}

void ShaperDetector::design(double highPassHz, double lowPassHz, double sampleRate)
{
    stages[0] = stages[1] = coefsFor(highPassHz, sampleRate);
    stages[2] = stages[3] = coefsFor(lowPassHz, sampleRate);
}

void ShaperDetector::reset()
{
    for (int stage = 0; stage < 4; ++stage)
        for (int c = 0; c < 2; ++c)
            sa[stage][c] = sb[stage][c] = 0.0;
}

void ShaperDetector::process(double& left, double& right)
{
    Pair x = { left, right };
    for (int stage = 0; stage < 4; ++stage)
    {
        const StageLanes<Pair> c(stages[stage]);
        Pair a = load(sa[stage]), b = load(sb[stage]);
        if (stage < 2)
            svfStage<true>(Pair(x), a, b, c, x);
        else
            svfStage<false>(Pair(x), a, b, c, x);
        store(sa[stage], a);
        store(sb[stage], b);
    }
    left = x[0];
    right = x[1];
}

template <typename Each>
__attribute__((always_inline)) inline void ShaperDetector::levels(const double* left, const double* right, int n,
                                                                  Each&& each)
{
    if (n <= 0)
        return;
    // Lanes {stage 0 left, right, stage 1 left, right} and {stage 2 ..., stage 3 ...}.
    const StageLanes<Quad> high(stages[0], stages[1]), low(stages[2], stages[3]);
    Quad aHigh = { sa[0][0], sa[0][1], sa[1][0], sa[1][1] }, bHigh = { sb[0][0], sb[0][1], sb[1][0], sb[1][1] };
    Quad aLow = { sa[2][0], sa[2][1], sa[3][0], sa[3][1] }, bLow = { sb[2][0], sb[2][1], sb[3][0], sb[3][1] };
    // Each stage's output of the previous step, the next stage's input in this one.
    Quad outHigh = {}, outLow = {};
    typedef long long Lanes __attribute__((vector_size(32)));
    const Quad stageHigh = { 0, 0, 1, 1 }, stageLow = { 2, 2, 3, 3 };

    // Step t feeds sample t to stage 0, and stage k filters sample t - k.
    // Stages with no sample in a step (at the start and the end of the run)
    // keep their states.
    auto step = [&](int t, auto everyStage) __attribute__((always_inline)) {
        const Quad fresh = { t < n ? left[t] : 0.0, t < n ? right[t] : 0.0, 0.0, 0.0 };
        const Quad xHigh = __builtin_shufflevector(fresh, outHigh, 0, 1, 4, 5);
        const Quad xLow = __builtin_shufflevector(outHigh, outLow, 2, 3, 4, 5);
        if (decltype(everyStage)::value)
        {
            svfStage<true>(xHigh, aHigh, bHigh, high, outHigh);
            svfStage<false>(xLow, aLow, bLow, low, outLow);
        }
        else
        {
            const Quad tHigh = static_cast<double>(t) - stageHigh, tLow = static_cast<double>(t) - stageLow;
            const Lanes onHigh = (tHigh >= 0.0) & (tHigh < static_cast<double>(n));
            const Lanes onLow = (tLow >= 0.0) & (tLow < static_cast<double>(n));
            Quad a = aHigh, b = bHigh;
            svfStage<true>(xHigh, a, b, high, outHigh);
            aHigh = onHigh ? a : aHigh;
            bHigh = onHigh ? b : bHigh;
            a = aLow, b = bLow;
            svfStage<false>(xLow, a, b, low, outLow);
            aLow = onLow ? a : aLow;
            bLow = onLow ? b : bLow;
        }
        if (t >= 3)
            each(t - 3, std::max(std::abs(outLow[2]), std::abs(outLow[3])));
    };
    int t = 0;
    for (; t < 3; ++t)
        step(t, std::false_type {});
    for (; t < n; ++t)
        step(t, std::true_type {});
    for (; t < n + 3; ++t)
        step(t, std::false_type {});

    for (int c = 0; c < 2; ++c)
        for (int half = 0; half < 2; ++half)
        {
            sa[half][c] = aHigh[2 * half + c];
            sb[half][c] = bHigh[2 * half + c];
            sa[2 + half][c] = aLow[2 * half + c];
            sb[2 + half][c] = bLow[2 * half + c];
        }
}

void TransientShaper::Followers::configure(int which, double attackSeconds, double releaseSeconds, double holdSeconds,
                                  double sampleRate)
{
    attackCoef[which] = decayCoef(attackSeconds, sampleRate);
    releaseCoef[which] = decayCoef(releaseSeconds, sampleRate);
    holdLength[which] = samplesOf(holdSeconds, sampleRate);
}

void TransientShaper::Followers::reset()
{
    for (int f = 0; f < 4; ++f)
        value[f] = hold[f] = 0.0;
}

// The detector and the followers in one pass: the followers' recursion runs
// alongside the filters' instead of after them.
VOVUZA_WIDE_VECTORS
void TransientShaper::track(const double* left, const double* right, int n, double* trace)
{
    Followers& f = envelopes;
    Quad v, attack, release, hold, length;
    std::memcpy(&v, f.value, sizeof v);
    std::memcpy(&attack, f.attackCoef, sizeof attack);
    std::memcpy(&release, f.releaseCoef, sizeof release);
    std::memcpy(&hold, f.hold, sizeof hold);
    std::memcpy(&length, f.holdLength, sizeof length);
    const Quad one = { 1, 1, 1, 1 };
    detector.levels(left, right, n, [&](int i, double level) {
        const Quad u = { level, level, level, level };
        const auto rising = u > v;                                 // a new peak: attack, hold again
        const auto reached = u >= Followers::kStillReached * v;    // within 1 dB: hold again
        const auto falling = hold < one;                           // hold over: release
        const Quad attacked = u + (v - u) * attack;
        const Quad released = u + (v - u) * release;
        v = rising ? attacked : reached ? v : falling ? released : v;
        hold = (rising | reached) ? length : falling ? hold : hold - one;
        if (trace != nullptr)
            std::memcpy(trace + 4 * i, &v, sizeof v);
    });
    std::memcpy(f.value, &v, sizeof v);
    std::memcpy(f.hold, &hold, sizeof hold);
}

void TransientShaper::prepare(double newSampleRate, int newMaxBlock)
{
    sampleRate = newSampleRate;
    maxBlock = newMaxBlock;
    envelopes.configure(Followers::kSlow, 0.010, 0.040, 0.010, sampleRate);
    envelopes.configure(Followers::kLong, 0.00005, 0.250, 0.015, sampleRate);
    envelopes.configure(Followers::kShort, 0.00005, 0.020, 0.015, sampleRate);
    updateShape();
    updateDetector();
    reset();
}

void TransientShaper::set(const TransientSettings& t)
{
    const bool shapeChanged = t.shape != settings.shape;
    const bool bandChanged = t.detectHpHz != settings.detectHpHz || t.detectLpHz != settings.detectLpHz;
    settings = t;
    attackAmount = t.attack;
    sustainAmount = t.sustain;
    if (shapeChanged)
        updateShape();
    if (bandChanged)
        updateDetector();
}

void TransientShaper::updateShape()
{
    const int shape = std::clamp(settings.shape, 0, 2);
    const double fastAttackMs = kFastAttackMs[shape];
    envelopes.configure(Followers::kFast, fastAttackMs > 0.01 ? fastAttackMs * 0.001 : 1e-5, 0.040, 0.010, sampleRate);
    shaperSmoothCoef = decayCoef(kSmoothMs[shape] * 0.001, sampleRate);
}

void TransientShaper::updateDetector() { detector.design(settings.detectHpHz, settings.detectLpHz, sampleRate); }

void TransientShaper::reset()
{
    detector.reset();
    envelopes.reset();
    shaperGainDb = 0;
}

bool TransientShaper::resting() const { return attackAmount == 0.0 && sustainAmount == 0.0 && shaperGainDb == 0.0; }

bool TransientShaper::detectChunk(const double* left, const double* right, int n)
{
    const bool shaping = ! resting();
    track(left, right, n, shaping ? trace : nullptr);
    return shaping;
}

double TransientShaper::nextGain(int i)
{
    const double* env = trace + 4 * i;

    // Attack: the fast envelope's excess over the slow one raised by 6 dB.
    // Sustain: how far the slowly released peak stays above the quickly released one.
    double target = 0;
    if (attackAmount != 0.0)
    {
        const double slowEnv = env[Followers::kSlow];
        const double reference = slowEnv < kFloor ? kSixDb * kFloor : kSixDb * slowEnv;
        const double fast = std::max(env[Followers::kFast], kFloor);
        const double measure = fast > reference ? kDbPerNeper * std::log(fast / reference) : 0.0;
        target += std::clamp(attackAmount * measure, -kMaxPartDb, kMaxPartDb);
    }
    if (sustainAmount != 0.0)
    {
        const double slow = std::max(env[Followers::kLong], kFloor);
        const double quick = std::max(env[Followers::kShort], kFloor);
        const double measure = slow > quick ? kDbPerNeper * std::log(slow / quick) : 0.0;
        target += std::clamp(sustainAmount * measure, -kMaxPartDb, kMaxPartDb);
    }

    shaperGainDb = target + (shaperGainDb - target) * shaperSmoothCoef;
    if (target == 0.0 && std::abs(shaperGainDb) < 1e-9)
    {
        shaperGainDb = 0.0;
        return 1.0;
    }
    return shaperGainDb != 0.0 ? std::exp(shaperGainDb / kDbPerNeper) : 1.0;
}

} // namespace vaz
