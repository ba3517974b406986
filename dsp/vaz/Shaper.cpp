#include "Shaper.h"

#include <algorithm>
#include <cmath>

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

double decayCoef(double seconds, double sampleRate) { return std::exp(-1.0 / (seconds * sampleRate)); }
int samplesOf(double seconds, double sampleRate) { return static_cast<int>(std::lround(seconds * sampleRate)); }

void configure(Shaper::Follower& f, double attackSeconds, double releaseSeconds, double holdSeconds, double sampleRate)
{
    f.attackCoef = decayCoef(attackSeconds, sampleRate);
    f.releaseCoef = decayCoef(releaseSeconds, sampleRate);
    f.holdLength = samplesOf(holdSeconds, sampleRate);
}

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
    double x[2] = { left, right };
    for (int stage = 0; stage < 4; ++stage)
    {
        const Coefs& c = stages[stage];
        for (int ch = 0; ch < 2; ++ch)
        {
            const double band = ((x[ch] - sb[stage][ch]) * c.g + sa[stage][ch]) * c.d;
            const double low = c.g * band + sb[stage][ch];
            sa[stage][ch] = 2.0 * band - sa[stage][ch];
            sb[stage][ch] = 2.0 * low - sb[stage][ch];
            x[ch] = stage < 2 ? x[ch] - c.k * band - low : low;
        }
    }
    left = x[0];
    right = x[1];
}

void Shaper::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;
    configure(envSlow, 0.010, 0.040, 0.010, sampleRate);
    configure(envLong, 0.00005, 0.250, 0.015, sampleRate);
    configure(envShort, 0.00005, 0.020, 0.015, sampleRate);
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
    configure(envFast, fastAttackMs > 0.01 ? fastAttackMs * 0.001 : 1e-5, 0.040, 0.010, sampleRate);
    shaperSmoothCoef = decayCoef(kSmoothMs[shape] * 0.001, sampleRate);
}

void Shaper::updateDetector() { detector.design(settings.detectHpHz, settings.detectLpHz, sampleRate); }

void Shaper::reset()
{
    detector.clear();
    for (auto* f : { &envFast, &envSlow, &envLong, &envShort })
    {
        f->value = 0;
        f->hold = 0;
    }
    shaperGainDb = 0;
}

void Shaper::process(double* left, double* right, int n)
{
    for (int i = 0; i < n; ++i)
    {
        double dL = left[i], dR = right[i];
        detector.process(dL, dR);
        const double u = std::max(std::abs(dL), std::abs(dR));
        envFast.update(u);
        envSlow.update(u);
        envLong.update(u);
        envShort.update(u);

        if (attackAmount == 0.0 && sustainAmount == 0.0 && shaperGainDb == 0.0)
            continue;   // idle

        // Attack: the fast envelope's excess over the slow one raised by 6 dB.
        // Sustain: how far the slowly released peak stays above the quickly released one.
        double target = 0;
        if (attackAmount != 0.0)
        {
            const double reference = envSlow.value < kFloor ? kSixDb * kFloor : kSixDb * envSlow.value;
            const double fast = std::max(envFast.value, kFloor);
            const double measure = fast > reference ? kDbPerNeper * std::log(fast / reference) : 0.0;
            target += std::clamp(attackAmount * measure, -kMaxPartDb, kMaxPartDb);
        }
        if (sustainAmount != 0.0)
        {
            const double slow = std::max(envLong.value, kFloor);
            const double quick = std::max(envShort.value, kFloor);
            const double measure = slow > quick ? kDbPerNeper * std::log(slow / quick) : 0.0;
            target += std::clamp(sustainAmount * measure, -kMaxPartDb, kMaxPartDb);
        }

        shaperGainDb = target + (shaperGainDb - target) * shaperSmoothCoef;
        double gain = 1.0;
        if (target == 0.0 && std::abs(shaperGainDb) < 1e-9)
            shaperGainDb = 0.0;
        else if (shaperGainDb != 0.0)
            gain = std::exp(shaperGainDb / kDbPerNeper);
        left[i] *= gain;
        right[i] *= gain;
    }
}

} // namespace vaz
