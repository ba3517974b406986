#include "LoudnessTarget.h"

#include "Report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace render {
namespace {

constexpr int kMostPasses = 5;          // searching along the straight part
constexpr int kMostPeakPasses = 4;      // searching for the loudest result once SAFETY limits
constexpr double kLanded = 0.05;        // LU: close enough to stop correcting
constexpr double kReached = 0.5;        // LU: close enough to call the goal reached
constexpr double kSmallestStep = 0.005; // dB: a smaller correction changes nothing
constexpr double kLimitingDb = 0.5;     // true peak this near the ceiling: SAFETY is at work
// SAFETY's ceiling goes this far under the goal's, so that meters which read true
// peaks a little differently from its detector still find them under the goal.
constexpr double kCeilingMarginDb = 0.1;
// A trim to meet the ceiling goes this much further, for the rounding to the
// file's sample grid.
constexpr double kTrimMarginDb = 0.01;
// The shortest audio an integrated loudness can be measured on: one 400 ms block.
constexpr double kShortestSeconds = 0.4;

std::string signedDb(double db) { return (db > 0.0 ? "+" : "") + levelText(db, "dB", 1); }

// A setting as --set takes it: the number alone, to a tenth, rounded up.
std::string settingText(double db)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", std::ceil(db * 10.0 - 1e-9) / 10.0);
    return text;
}

struct Trial
{
    double outputDb, lufs, truePeakDb;
    Levels levels;
};

class Search
{
public:
    Search(const LoudnessGoal& g, double lo, double hi, bool rewrite, const LoudnessPass& p, LoudnessOutcome& o)
        : goal(g), lowestDb(lo), highestDb(hi), canRewrite(rewrite), pass(p), outcome(o) {}

    double clamp(double db) const { return std::clamp(db, lowestDb, highestDb); }

    // A pass after the ceiling's shift; remembered, and written when the output
    // can take it back. A pass that only guides the search measures its loudness
    // alone: its true peak is read, when it is needed, by peakOf().
    Problem run(double outputDb, bool write, Levels& levels)
    {
        if (auto problem = pass(outputDb, shiftDb, write, false, levels))
            return problem;
        ++outcome.passes;
        trials.push_back({ outputDb, levels.loudnessLufs, levels.truePeakDb, levels });
        if (write)
            written = outputDb;
        return {};
    }

    // The result that meets the goal best: the one nearest to it from below;
    // failing that, the quietest one over it.
    const Trial& best() const
    {
        const Trial* chosen = nullptr;
        for (const auto& t : trials)
        {
            if (! std::isfinite(t.lufs))
                continue;
            const bool under = t.lufs <= goal.lufs + kReached;
            const bool chosenUnder = chosen != nullptr && chosen->lufs <= goal.lufs + kReached;
            if (chosen == nullptr || (under && ! chosenUnder) || (under && t.lufs > chosen->lufs)
                || (! under && ! chosenUnder && t.lufs < chosen->lufs))
                chosen = &t;
        }
        return chosen != nullptr ? *chosen : trials.back();
    }

    // The true peak of a trial whose pass measured its loudness alone: the same
    // pass again, with its peaks (the figures the first would have given).
    Problem peakOf(Trial& t) const
    {
        if (! std::isnan(t.truePeakDb))
            return {};
        Levels again;
        if (auto problem = pass(t.outputDb, shiftDb, false, true, again))
            return problem;
        t.truePeakDb = t.levels.truePeakDb = again.truePeakDb;
        t.levels.samplePeakDb = again.samplePeakDb;
        return {};
    }

    bool limited(const Trial& t) const { return t.truePeakDb > goal.ceilingDbtp - kLimitingDb; }

    const LoudnessGoal& goal;
    const double lowestDb, highestDb;
    const bool canRewrite;
    const LoudnessPass& pass;
    LoudnessOutcome& outcome;
    const double shiftDb = goal.ceilingDbtp - kCeilingMarginDb;
    std::vector<Trial> trials;
    std::optional<double> written;
};

} // namespace

Problem reachLoudness(const LoudnessGoal& goal, double startDb, double lowestDb, double highestDb,
                      const GainAdvice& advice, double seconds, bool canRewrite,
                      const LoudnessPass& pass, LoudnessOutcome& outcome)
{
    outcome = {};
    outcome.goal = goal;
    Search search(goal, lowestDb, highestDb, canRewrite, pass, outcome);
    const auto wanted = levelText(goal.lufs, "LUFS", 1);

    // The first pass only guides the search: it hears the settings as they are,
    // with nothing after the plug-in, which the pass may measure in cheaper ways
    // than a render (LoudnessPass). Until SAFETY limits, its loudness is that of
    // Output raised by the ceiling's shift with the gain after the plug-in
    // lowered by as much; it is no candidate for the output, whose passes need
    // the shift.
    Levels levels;
    if (seconds >= kShortestSeconds)
    {
        if (auto problem = pass(startDb, 0.0, false, false, levels))
            return problem;
        ++outcome.passes;
    }

    if (seconds < kShortestSeconds || ! std::isfinite(levels.loudnessLufs))
    {
        // Nothing to measure: the file is rendered with the settings as they are.
        outcome.measured = false;
        outcome.outputDb = startDb;
        outcome.shortfall = seconds < kShortestSeconds
            ? "too short to measure its loudness (" + levelText(seconds, "s", 2) + "; it takes at least "
                  + levelText(kShortestSeconds, "s", 1) + "), so it was rendered with the settings as they are"
            : "the rendered input is silent, so no Output setting reaches " + wanted
                  + "; it was rendered with the settings as they are";
        ++outcome.passes;
        if (auto problem = pass(startDb, 0.0, true, true, levels))
            return problem;
        outcome.lufs = levels.loudnessLufs;
        outcome.truePeakDb = levels.truePeakDb;
        return {};
    }

    // Each dB of Output is a dB of loudness until SAFETY limits; from then on
    // less, at the rate the last two passes show.
    double previousOutput = startDb - search.shiftDb, previousLufs = levels.loudnessLufs;
    double output = search.clamp(previousOutput + goal.lufs - levels.loudnessLufs);
    for (int n = 2; n <= kMostPasses; ++n)
    {
        if (auto problem = search.run(output, canRewrite, levels))
            return problem;
        const double missing = goal.lufs - levels.loudnessLufs;
        const double moved = output - previousOutput;
        const double rate = std::abs(moved) > 1e-3 ? (levels.loudnessLufs - previousLufs) / moved : 1.0;
        const double next = std::isfinite(missing) ? search.clamp(output + missing / std::clamp(rate, 0.05, 1.0)) : output;
        previousOutput = output;
        previousLufs = levels.loudnessLufs;
        if (std::abs(missing) <= kLanded || std::abs(next - output) < kSmallestStep)
            break;
        output = next;
    }

    // Still short while SAFETY limits: more Output need not mean more loudness.
    // The loudest setting lies between the loudest result so far and the top of
    // the range; a golden-section search finds it.
    auto& loudestSoFar = *std::max_element(search.trials.begin(), search.trials.end(),
                                           [](const Trial& a, const Trial& b) { return a.lufs < b.lufs; });
    if (goal.lufs - loudestSoFar.lufs > kReached)
        if (auto problem = search.peakOf(loudestSoFar))
            return problem;
    if (goal.lufs - loudestSoFar.lufs > kReached && search.limited(loudestSoFar) && loudestSoFar.outputDb < highestDb)
    {
        constexpr double kGolden = 0.6180339887498949;
        double a = loudestSoFar.outputDb, b = highestDb;
        for (int n = 0; n < kMostPeakPasses && b - a > 0.25; ++n)
        {
            const double c = b - kGolden * (b - a);
            const double d = a + kGolden * (b - a);
            Levels atC, atD;
            if (auto problem = search.run(c, false, atC))
                return problem;
            if (auto problem = search.run(d, false, atD))
                return problem;
            if (atC.loudnessLufs >= atD.loudnessLufs)
                b = d;
            else
                a = c;
            if (std::max(atC.loudnessLufs, atD.loudnessLufs) >= goal.lufs - kLanded)
                break;
        }
    }

    // The setting chosen is rendered into the output, unless its pass already was.
    Trial chosen = search.best();
    levels = chosen.levels;
    if (! search.written || *search.written != chosen.outputDb)
        if (auto problem = search.run(chosen.outputDb, true, levels))
            return problem;
    chosen.truePeakDb = levels.truePeakDb;   // measured when written, whichever pass that was
    outcome.outputDb = chosen.outputDb;

    // The ceiling holds by the report's own meter: a true peak over it brings the
    // gain after the plug-in down by the excess, which lowers every sample alike.
    if (levels.truePeakDb > goal.ceilingDbtp)
    {
        outcome.trimDb = goal.ceilingDbtp - levels.truePeakDb - kTrimMarginDb;
        ++outcome.passes;
        if (auto problem = pass(chosen.outputDb, search.shiftDb + outcome.trimDb, true, true, levels))
            return problem;
    }
    outcome.lufs = levels.loudnessLufs;
    outcome.truePeakDb = levels.truePeakDb;

    const double missing = goal.lufs - levels.loudnessLufs;
    outcome.reached = std::abs(missing) <= kReached;
    if (outcome.reached)
        return {};

    const auto reaches = "the output reaches " + levelText(levels.loudnessLufs, "LUFS", 1);
    const auto ceiling = levelText(goal.ceilingDbtp, "dBTP", 1);
    if (advice.levelMatch && outcome.trimDb == 0.0)
    {
        outcome.shortfall = "LEVEL MATCH is on and gives back what Output adds or takes away (up to 12 dB), so "
                            "Output hardly moves the loudness and the search did not reach " + wanted + ": " + reaches
                            + " (--set level_match=0 lets Output set the loudness)";
        return {};
    }
    if (missing < 0)
    {
        outcome.shortfall = chosen.outputDb <= lowestDb
            ? "the Output range (down to " + signedDb(lowestDb) + ") cannot come down to " + wanted + ": " + reaches
            : "no Output setting comes down to " + wanted + ": " + reaches;
        return {};
    }
    if (outcome.trimDb < 0.0)
        outcome.shortfall = "its true peak read " + levelText(goal.ceilingDbtp - outcome.trimDb, "dBTP", 2)
                            + " with the loudest setting, so the output was lowered by "
                            + levelText(-outcome.trimDb, "dB", 2) + " to meet the ceiling of " + ceiling
                            + ": its loudness became " + levelText(levels.loudnessLufs, "LUFS", 1) + ", short of "
                            + wanted;
    else if (search.limited(chosen))
        outcome.shortfall = "the true-peak ceiling of " + ceiling + " makes " + wanted
                            + " unreachable: SAFETY limits the peaks, and no Output setting is louder; " + reaches;
    else
    {
        outcome.shortfall = "the Output range (up to " + signedDb(highestDb) + ") cannot reach " + wanted + ": "
                            + reaches;
        if (const auto& input = advice.input)
        {
            const double inputDb = input->db + missing;
            outcome.shortfall += inputDb <= input->highestDb
                ? "; only more input gain could: about --set input=" + settingText(inputDb)
                      + " (Input changes what the dynamics and the console hear)"
                : "; even Input at its top (" + signedDb(input->highestDb) + ") would not";
        }
    }
    return {};
}

} // namespace render
