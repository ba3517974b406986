#include "Shaper.h"

#include "WideVectors.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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

constexpr int kChunk = 64;   // samples detected ahead of the gain computation

double decayCoef(double seconds, double sampleRate) { return std::exp(-1.0 / (seconds * sampleRate)); }
int samplesOf(double seconds, double sampleRate) { return static_cast<int>(std::lround(seconds * sampleRate)); }

// Two or four doubles side by side. Each lane computes exactly what the scalar
// expression computes (no fused operations), so the results do not depend on
// how wide the processor's vectors are.
typedef double Pair __attribute__((vector_size(16)));
// Where the processor has them, three-operand instructions save the copies
// two-operand ones need (VOVUZA_WIDE_VECTORS); the arithmetic is the same.
typedef double Quad __attribute__((vector_size(32)));

// One trapezoidal state-variable stage on both channels; returns the band and
// low-pass outputs and moves the states.
inline void svfStage(Pair x, Pair g, Pair d, Pair& sa, Pair& sb, Pair& band, Pair& low)
{
    band = ((x - sb) * g + sa) * d;
    low = g * band + sb;
    sa = 2.0 * band - sa;
    sb = 2.0 * low - sb;
}

Pair load(const double* p)
{
    Pair v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void store(double* p, Pair v) { std::memcpy(p, &v, sizeof v); }

} // namespace

ShaperDetector::Coefs ShaperDetector::coefsFor(double hz, double sampleRate)
{
    const double f = std::max(5.0, std::min(hz, 0.49 * sampleRate));
    Coefs c;
    c.g = std::tan(kPi * f / sampleRate);
    c.k = kSqrt2;
    c.d = 1.0 / (1.0 + c.g * (c.g + c.k));
    return c;
}

void ShaperDetector::design(double highPassHz, double lowPassHz, double sampleRate)
{
    stages[0] = stages[1] = coefsFor(highPassHz, sampleRate);
    stages[2] = stages[3] = coefsFor(lowPassHz, sampleRate);
}

void ShaperDetector::clear()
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
        const Coefs& c = stages[stage];
        const Pair g = { c.g, c.g }, d = { c.d, c.d }, k = { c.k, c.k };
        Pair a = load(sa[stage]), b = load(sb[stage]), band, low;
        svfStage(x, g, d, a, b, band, low);
        store(sa[stage], a);
        store(sb[stage], b);
        x = stage < 2 ? x - k * band - low : low;
    }
    left = x[0];
    right = x[1];
}

template <typename Each>
inline void ShaperDetector::levels(const double* left, const double* right, int n, Each&& each)
{
    // Stages 0 and 1 share their coefficients, and so do 2 and 3.
    const Pair gHigh = { stages[0].g, stages[0].g }, dHigh = { stages[0].d, stages[0].d };
    const Pair k = { stages[0].k, stages[0].k };
    const Pair gLow = { stages[2].g, stages[2].g }, dLow = { stages[2].d, stages[2].d };
    Pair a0 = load(sa[0]), a1 = load(sa[1]), a2 = load(sa[2]), a3 = load(sa[3]);
    Pair b0 = load(sb[0]), b1 = load(sb[1]), b2 = load(sb[2]), b3 = load(sb[3]);
    for (int i = 0; i < n; ++i)
    {
        Pair x = { left[i], right[i] }, band, low;
        svfStage(x, gHigh, dHigh, a0, b0, band, low);
        x = x - k * band - low;
        svfStage(x, gHigh, dHigh, a1, b1, band, low);
        x = x - k * band - low;
        svfStage(x, gLow, dLow, a2, b2, band, low);
        svfStage(low, gLow, dLow, a3, b3, band, low);
        each(i, std::max(std::abs(low[0]), std::abs(low[1])));
    }
    store(sa[0], a0), store(sa[1], a1), store(sa[2], a2), store(sa[3], a3);
    store(sb[0], b0), store(sb[1], b1), store(sb[2], b2), store(sb[3], b3);
}

void Shaper::Followers::configure(int which, double attackSeconds, double releaseSeconds, double holdSeconds,
                                  double sampleRate)
{
    attackCoef[which] = decayCoef(attackSeconds, sampleRate);
    releaseCoef[which] = decayCoef(releaseSeconds, sampleRate);
    holdLength[which] = samplesOf(holdSeconds, sampleRate);
}

void Shaper::Followers::clear()
{
    for (int f = 0; f < 4; ++f)
        value[f] = hold[f] = 0.0;
}

// The detector and the followers in one pass: the followers' recursion runs
// alongside the filters' instead of after them.
VOVUZA_WIDE_VECTORS
void Shaper::track(const double* left, const double* right, int n, double* trace)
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

void Shaper::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;
    envelopes.configure(Followers::kSlow, 0.010, 0.040, 0.010, sampleRate);
    envelopes.configure(Followers::kLong, 0.00005, 0.250, 0.015, sampleRate);
    envelopes.configure(Followers::kShort, 0.00005, 0.020, 0.015, sampleRate);
    updateShape();
    updateDetector();
}

void Shaper::set(const TransientSettings& t)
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

void Shaper::updateShape()
{
    const int shape = std::clamp(settings.shape, 0, 2);
    const double fastAttackMs = kFastAttackMs[shape];
    envelopes.configure(Followers::kFast, fastAttackMs > 0.01 ? fastAttackMs * 0.001 : 1e-5, 0.040, 0.010, sampleRate);
    shaperSmoothCoef = decayCoef(kSmoothMs[shape] * 0.001, sampleRate);
}

void Shaper::updateDetector() { detector.design(settings.detectHpHz, settings.detectLpHz, sampleRate); }

void Shaper::reset()
{
    detector.clear();
    envelopes.clear();
    shaperGainDb = 0;
}

void Shaper::process(double* left, double* right, int n)
{
    // The detector and the envelopes depend only on the input: each chunk is
    // detected first, then its gains are computed from the recorded envelopes.
    double trace[4 * kChunk];
    for (int start = 0; start < n; start += kChunk)
    {
        const int m = std::min(kChunk, n - start);
        double* l = left + start;
        double* r = right + start;
        // Both amounts 0 and the gain at rest: idle for the whole chunk.
        const bool idle = attackAmount == 0.0 && sustainAmount == 0.0 && shaperGainDb == 0.0;
        track(l, r, m, idle ? nullptr : trace);
        if (idle)
            continue;

        for (int i = 0; i < m; ++i)
        {
            if (attackAmount == 0.0 && sustainAmount == 0.0 && shaperGainDb == 0.0)
                break;   // back at rest: idle for the rest of the chunk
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
            double gain = 1.0;
            if (target == 0.0 && std::abs(shaperGainDb) < 1e-9)
                shaperGainDb = 0.0;
            else if (shaperGainDb != 0.0)
                gain = std::exp(shaperGainDb / kDbPerNeper);
            l[i] *= gain;
            r[i] *= gain;
        }
    }
}

} // namespace vaz
