#pragma once

#include "Loudness.h"
#include "Problem.h"

#include <functional>
#include <optional>
#include <string>

// Rendering to a loudness target (--target-lufs, --target-tp). The plug-in's
// Output is set so that the rendered file reaches the integrated loudness asked
// for, measured as the report measures it, and the file is rendered with that
// setting, so that SAFETY and the true-peak ceiling act on the final signal.
//
// The ceiling: SAFETY holds the plug-in's output at 0 dBTP, and the render
// lowers the plug-in's output by the ceiling's distance from 0 dBTP (1 dB for
// -1 dBTP), with Output raised by as much, so that SAFETY's ceiling becomes the
// target's. Where SAFETY has to limit, loudness falls short of a straight gain
// change, and may even fall as Output rises, so the setting is searched for:
// the loudest result that does not pass the goal. The delivered file is then
// measured; should its true peak still read over the ceiling (content SAFETY's
// detector cannot see, or SAFETY switched off), the gain after the plug-in comes
// down by the excess, so that the ceiling always holds by the report's meter.

namespace render {

struct LoudnessGoal
{
    double lufs = -23.0;
    double ceilingDbtp = -1.0;   // at most 0 dBTP, SAFETY's own ceiling
};

// The Input setting, for the advice when only more input gain could reach a goal.
struct InputGain
{
    double db = 0.0;
    double highestDb = 0.0;
};

// What the settings say of a goal out of Output's reach.
struct GainAdvice
{
    std::optional<InputGain> input;
    // LEVEL MATCH on from the start: it gives back what Output adds or takes
    // away, up to 12 dB, so that Output hardly moves the loudness (nor would Input).
    bool levelMatch = false;
};

struct LoudnessOutcome
{
    LoudnessGoal goal;
    double outputDb = 0.0;   // the Output setting used
    double trimDb = 0.0;     // how far the gain after the plug-in came down to meet the ceiling (<= 0)
    double lufs = Levels::silent, truePeakDb = Levels::silent;   // what the delivered file measures
    int passes = 0;
    bool reached = false;    // within half a loudness unit
    bool measured = true;    // false: too short or silent, rendered with the settings untouched
    std::string shortfall;   // why not, when not
    // The first pass, which guides the search: how the pass measured it ("input
    // alone", "in halves", "whole"; empty without one) and its loudness.
    std::string firstPass;
    double firstPassLufs = Levels::silent;
};

// One render with the plug-in's Output at outputDb and postGainDb after the
// plug-in; write: into the output, replacing what an earlier pass wrote.
// Returns the levels of the result: with its peaks when written or when peaks is
// asked, else its loudness alone (the peaks NaN). The first pass asked for (when
// the input is long enough to measure) only guides the search: the settings as
// they are, nothing after the plug-in, not written; a pass that knows the
// plug-in leaves the audio as it is may measure the input alone for it.
using LoudnessPass = std::function<Problem(double outputDb, double postGainDb, bool write, bool peaks, Levels& result)>;

// Finds the Output setting, from the one the settings give (startDb), within
// [lowestDb, highestDb]. canRewrite: a pass that writes may be followed by
// another (a file; standard output cannot take anything back). seconds: the
// input's duration.
Problem reachLoudness(const LoudnessGoal& goal, double startDb, double lowestDb, double highestDb,
                      const GainAdvice& advice, double seconds, bool canRewrite,
                      const LoudnessPass& pass, LoudnessOutcome& outcome);

} // namespace render
