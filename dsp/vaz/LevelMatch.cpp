/*
 * Measures the K-weighted power of the raw input and of the processed signal, sample by sample.
 * Every kUpdatePeriod samples, updatePoint() turns their ratio into a smoothed dB compensation.
 * The gain then moves linearly from the previous point's value to the new one across the period.
 * The four signals run side by side as one vector through both sections, and their state carries
 * between blocks in state. While off and settled, a block only advances the counter.
 */
#include "LevelMatch.h"

#include "Decibels.h"
#include "WideVectors.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

namespace vaz {
namespace {

constexpr double kPi = 3.14159265358979323846;

constexpr double kShelfHz = 1681.974450955533;
constexpr double kShelfVh = 1.5848647011308556;   // 10^(3.999843853973347 / 20)
constexpr double kShelfVb = 1.2587209302325617;
constexpr double kShelfQ = 0.7071752369554196;
constexpr double kHighPassHz = 38.13547087602444;
constexpr double kHighPassQ = 0.5003270373238773;

constexpr double kPowerSeconds = 1.5;
constexpr double kDbSeconds = 0.4;
constexpr double kMinInPower = 1e-8;
constexpr double kMinOutPower = 1e-12;
constexpr double kSnapDb = 1e-4;

} // namespace

KWeighting KWeighting::design(double sampleRate)
{
    KWeighting w;
    {
        // k = tan(π·f/fs) is the prewarped bilinear-transform constant. Traced through these
        // coefficients, the shelf's gain is exactly 1 at DC and kShelfVh at Nyquist.
        const double k = std::tan(kPi * kShelfHz / sampleRate);
        const double a0 = 1.0 + k / kShelfQ + k * k;
        w.shelf.b0 = (kShelfVh + kShelfVb * k / kShelfQ + k * k) / a0;
        w.shelf.b1 = 2.0 * (k * k - kShelfVh) / a0;
        w.shelf.b2 = (kShelfVh - kShelfVb * k / kShelfQ + k * k) / a0;
        w.shelf.a1 = 2.0 * (k * k - 1.0) / a0;
        w.shelf.a2 = (1.0 - k / kShelfQ + k * k) / a0;
    }
    {
        const double k = std::tan(kPi * kHighPassHz / sampleRate);
        const double a0 = 1.0 + k / kHighPassQ + k * k;
        // This numerator is not divided by a0, so the section's passband gain is a0. Both measured
        // signals get the same scale, so it cancels in their ratio.
        w.highPass.b0 = 1.0;
        w.highPass.b1 = -2.0;
        w.highPass.b2 = 1.0;
        w.highPass.a1 = 2.0 * (k * k - 1.0) / a0;
        w.highPass.a2 = (1.0 - k / kHighPassQ + k * k) / a0;
    }
    return w;
}

void LevelMatch::prepare(double sampleRate, int newMaxBlock)
{
    maxBlock = newMaxBlock;
    k = KWeighting::design(sampleRate);
    // This is a one-pole per sample with a 1.5 s time constant. lmDbCoef steps once per update
    // point, hence the factor kUpdatePeriod: at 48 kHz it is exp(-32/19200) ≈ 0.99834.
    powerCoef = std::exp(-1.0 / (kPowerSeconds * sampleRate));
    lmDbCoef = std::exp(-static_cast<double>(kUpdatePeriod) / (kDbSeconds * sampleRate));
    reset();
}

void LevelMatch::reset()
{
    filtersLive = false;
    inPower = outPower = 0.0;
    lmDb = 0.0;
    gainFrom = gainTo = 1.0;
    counter = 0;
}

void LevelMatch::updatePoint()
{
    double target;
    if (enabled)
    {
        target = lmDb;   // too little signal to compare: hold
        if (inPower > kMinInPower && outPower > kMinOutPower)
            target = std::clamp(10.0 * std::log10(inPower / outPower), -kMaxDb, kMaxDb);
        lmDb = target + (lmDb - target) * lmDbCoef;
    }
    else
    {
        target = 0.0;
        // Switched off, the compensation decays toward 0 dB with the same time constant.
        lmDb *= lmDbCoef;
    }

    // The new glide starts where the last one ended, so the gain never steps.
    gainFrom = gainTo;
    // The snap makes the gain exactly 1, which the settled shortcut in compensate() needs.
    if (target == 0.0 && std::abs(lmDb) < kSnapDb)
    {
        lmDb = 0.0;
        gainTo = 1.0;
    }
    else
        gainTo = dbToGain(lmDb);
}

// (Cloned for wider vectors; the clones stay behind process(), since some
// compilers dispatch them only for calls within this file.)
VOVUZA_WIDE_VECTORS
void LevelMatch::compensate(double* xL, double* xR, const double* dL, const double* dR, int n)
{
    if (! enabled && lmDb == 0.0 && gainFrom == 1.0 && gainTo == 1.0)
    {
        // Off and settled: every update point would leave the gain at exactly 1.
        filtersLive = false;
        // The counter keeps advancing while skipped, so update points stay on the same sample
        // phase.
        counter = (counter + n) % kUpdatePeriod;
        return;
    }

    // The filters start from zero when first enabled and after restartFilters(). The 16 values are
    // the 2×2×4 states.
    if (enabled && ! filtersLive)
    {
        std::fill(&state[0][0][0], &state[0][0][0] + 16, 0.0);
        filtersLive = true;
    }
    // While off the filters are not run, so marking them not live makes them start clean when
    // switched back on.
    if (! enabled)
        filtersLive = false;

    // The four signals side by side through the two sections.
    typedef double Quad __attribute__((vector_size(32)));
    Quad s1[2], s2[2];
    std::memcpy(s1, state[0][0], sizeof(Quad));
    std::memcpy(s2, state[0][1], sizeof(Quad));
    std::memcpy(s1 + 1, state[1][0], sizeof(Quad));
    std::memcpy(s2 + 1, state[1][1], sizeof(Quad));
    const fj::Section* sections[2] = { &k.shelf, &k.highPass };
    for (int i = 0; i < n; ++i)
    {
        if (enabled)
        {
            // The output lanes read xL and xR before this sample's gain below, so the measurement
            // is of the uncompensated signal.
            Quad v = { dL[i], dR[i], xL[i], xR[i] };
            for (int s = 0; s < 2; ++s)
            {
                const fj::Section& c = *sections[s];
                const Quad y = c.b0 * v + s1[s];
                s1[s] = c.b1 * v - c.a1 * y + s2[s];
                s2[s] = c.b2 * v - c.a2 * y;
                v = y;
            }
            const double dryNow = v[0] * v[0] + v[1] * v[1];
            const double outNow = v[2] * v[2] + v[3] * v[3];
            inPower = dryNow + (inPower - dryNow) * powerCoef;
            outPower = outNow + (outPower - outNow) * powerCoef;
        }

        // An update point falls on the sample where the counter is 0, before that sample's gain is
        // computed.
        if (counter == 0)
            updatePoint();
        counter = (counter + 1) % kUpdatePeriod;
        const int c = counter == 0 ? kUpdatePeriod : counter;
        // c runs from 1 to 32, so the period's last sample lands exactly on gainTo. At c = 16 the
        // gain is halfway between the two.
        const double gain = gainFrom + (gainTo - gainFrom) * c / kUpdatePeriod;
        xL[i] *= gain;
        xR[i] *= gain;
    }
    // The vector states are stored back in the same [section][s1, s2] order they were loaded in.
    std::memcpy(state[0][0], s1, sizeof(Quad));
    std::memcpy(state[0][1], s2, sizeof(Quad));
    std::memcpy(state[1][0], s1 + 1, sizeof(Quad));
    std::memcpy(state[1][1], s2 + 1, sizeof(Quad));
}

void LevelMatch::process(double* xL, double* xR, const double* dL, const double* dR, int n)
{
    assert(n <= maxBlock);
    compensate(xL, xR, dL, dR, n);
}

} // namespace vaz
