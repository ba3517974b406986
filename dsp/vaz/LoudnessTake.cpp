/*
 * Measures a take's gated loudness. add() K-weights each sample through two sections per channel,
 * sums the squares of the channels into 100 ms steps and stores each step's mean square. result()
 * then gates overlapping four-step blocks, first against the absolute gate and then against the
 * relative one. start() must come before add(), since it designs the filters and clears all state.
 */
#include "LoudnessTake.h"

#include <algorithm>
#include <cmath>

namespace vaz {
namespace {

// One sample of one channel through a section in transposed direct form II.
inline double run(const fj::Section& c, double x, double& s1, double& s2) noexcept
{
    const double y = c.b0 * x + s1;
    // Transposed direct form II: s1 is updated first so that it reads the previous s2 before s2 is
    // overwritten.
    s1 = c.b1 * x - c.a1 * y + s2;
    s2 = c.b2 * x - c.a2 * y;
    return y;
}

} // namespace

double LoudnessTake::lufsOf(double meanSquare) noexcept { return -0.691 + 10.0 * std::log10(meanSquare); }

void LoudnessTake::start(double sampleRate)
{
    k = KWeighting::design(sampleRate);
    // All eight filter states (two sections by two delays by two channels) are cleared, so no
    // memory leaks in from an earlier take.
    std::fill(&state[0][0][0], &state[0][0][0] + 8, 0.0);
    // At 48000 Hz this gives 4800 samples per step; the floor of 1 keeps a tiny rate from giving
    // zero-length steps.
    stepLength = std::max(1, static_cast<int>(std::lround(kStepSeconds * sampleRate)));
    inStep = 0;
    stepSum = 0.0;
    step = 0;
    taken = 0;
    energies.fill(0.0);
}

void LoudnessTake::add(const double* left, const double* right, int n) noexcept
{
    const bool mono = left == right;
    const int channels = mono ? 1 : 2;
    const double* in[2] = { left, right };
    // Stops at kSteps, so samples past the take are not counted in taken.
    for (int i = 0; i < n && step < kSteps; ++i)
    {
        for (int ch = 0; ch < channels; ++ch)
        {
            const double shelved = run(k.shelf, in[ch][i], state[0][0][ch], state[0][1][ch]);
            const double weighted = run(k.highPass, shelved, state[1][0][ch], state[1][1][ch]);
            stepSum += weighted * weighted;
        }
        ++taken;
        if (++inStep == stepLength)
        {
            energies[static_cast<size_t>(step++)] = stepSum / stepLength;
            inStep = 0;
            stepSum = 0.0;
        }
    }
}

LoudnessTake::Result LoudnessTake::result() const noexcept
{
    // The 400 ms blocks' mean squares, gated: first absolutely, then relative to
    // the mean of the blocks that passed.
    const auto gatedMean = [this](double gateLufs, int& count) {
        double sum = 0.0;
        count = 0;
        // Every step starts a block: with step = 8, b runs from 0 to 4, which gives five blocks.
        for (int b = 0; b + kStepsPerBlock <= step; ++b)
        {
            double block = 0.0;
            for (int s = b; s < b + kStepsPerBlock; ++s)
                block += energies[static_cast<size_t>(s)];
            block /= kStepsPerBlock;
            // The block > 0 test keeps log10 from seeing zero.
            if (block > 0.0 && lufsOf(block) > gateLufs)
            {
                sum += block;
                ++count;
            }
        }
        return count > 0 ? sum / count : 0.0;
    };

    int blocks = 0;
    const double absoluteMean = gatedMean(kAbsoluteGateLufs, blocks);
    if (blocks == 0)
        return { Verdict::silent, 0.0 };

    // This counts single steps, not blocks, above the absolute gate.
    const int sounding = static_cast<int>(std::count_if(energies.begin(), energies.begin() + step, [](double e) {
        return e > 0.0 && lufsOf(e) > kAbsoluteGateLufs;
    }));
    if (sounding < kMinSoundingSteps)
        return { Verdict::tooShort, 0.0 };

    // For example, an absolute mean at -20 LUFS puts the relative gate at -30 LUFS.
    const double relativeMean = gatedMean(lufsOf(absoluteMean) + kRelativeGateLu, blocks);
    return { Verdict::loud, lufsOf(relativeMean) };
}

} // namespace vaz
