#include "LoudnessTarget.h"

#include "Report.h"

#include <algorithm>
#include <cmath>

namespace render {
namespace {

constexpr int kMostPasses = 5;
constexpr double kLanded = 0.05;        // LU: close enough to stop correcting
constexpr double kReached = 0.5;        // LU: close enough to call the goal reached
constexpr double kSmallestStep = 0.005; // dB: a smaller correction changes nothing
constexpr double kLimitingDb = 0.5;     // true peak this near the ceiling: SAFETY is at work
// SAFETY's ceiling goes this far under the goal's, so that meters which read true
// peaks a little differently from its detector still find them under the goal.
constexpr double kCeilingMarginDb = 0.1;

std::string signedDb(double db) { return (db > 0.0 ? "+" : "") + levelText(db, "dB", 1); }

} // namespace

double ceilingGain(const LoudnessGoal& goal) { return std::pow(10.0, (goal.ceilingDbtp - kCeilingMarginDb) / 20.0); }

Problem reachLoudness(const LoudnessGoal& goal, double startDb, double lowestDb, double highestDb, bool canRewrite,
                      const LoudnessPass& pass, LoudnessOutcome& outcome)
{
    outcome = {};
    outcome.goal = goal;
    auto clamp = [&](double db) { return std::clamp(db, lowestDb, highestDb); };

    // The first pass hears the settings as they are (the ceiling's shift undone).
    double output = clamp(startDb - goal.ceilingDbtp);
    Levels levels;
    if (auto problem = pass(output, false, levels))
        return problem;
    outcome.passes = 1;

    if (! std::isfinite(levels.loudnessLufs))
    {
        outcome.outputDb = output;
        outcome.shortfall = "the rendered input is silent, so no Output setting reaches "
                            + levelText(goal.lufs, "LUFS", 1);
        ++outcome.passes;
        return pass(output, true, levels);
    }

    // Each dB of Output is a dB of loudness until SAFETY limits; from then on
    // less, at the rate the last two passes show.
    double previousOutput = output, previousLufs = levels.loudnessLufs;
    output = clamp(output + goal.lufs - levels.loudnessLufs);
    for (int n = 2;; ++n)
    {
        const bool last = n == kMostPasses;
        const bool written = canRewrite || last;
        if (auto problem = pass(output, written, levels))
            return problem;
        outcome.passes = n;

        const double missing = goal.lufs - levels.loudnessLufs;
        const double moved = output - previousOutput;
        const double rate = std::abs(moved) > 1e-3 ? (levels.loudnessLufs - previousLufs) / moved : 1.0;
        const double next = std::isfinite(missing) ? clamp(output + missing / std::clamp(rate, 0.05, 1.0)) : output;
        previousOutput = output;
        previousLufs = levels.loudnessLufs;
        if (last || std::abs(missing) <= kLanded || std::abs(next - output) < kSmallestStep)
        {
            if (! written)
            {
                ++outcome.passes;
                if (auto problem = pass(output, true, levels))
                    return problem;
            }
            break;
        }
        output = next;
    }

    outcome.outputDb = output;
    const double missing = goal.lufs - levels.loudnessLufs;
    outcome.reached = std::abs(missing) <= kReached;
    if (! outcome.reached)
    {
        const auto reaches = "the output reaches " + levelText(levels.loudnessLufs, "LUFS", 1);
        const auto wanted = levelText(goal.lufs, "LUFS", 1);
        // Peaks at the ceiling: SAFETY is limiting, and more Output only limits harder.
        const bool limited = levels.truePeakDb > goal.ceilingDbtp - kLimitingDb;
        if (missing > 0 && limited)
            outcome.shortfall = "the true-peak ceiling of " + levelText(goal.ceilingDbtp, "dBTP", 1) + " makes "
                                + wanted + " unreachable: " + reaches;
        else if (missing > 0 && output >= highestDb)
            outcome.shortfall = "the Output range (up to " + signedDb(highestDb) + ") cannot reach " + wanted + ": "
                                + reaches;
        else if (missing < 0 && output <= lowestDb)
            outcome.shortfall = "the Output range (down to " + signedDb(lowestDb) + ") cannot come down to " + wanted
                                + ": " + reaches;
        else
            outcome.shortfall = "the true-peak ceiling of " + levelText(goal.ceilingDbtp, "dBTP", 1) + " makes "
                                + wanted + " unreachable: " + reaches;
    }
    return {};
}

} // namespace render
