#pragma once

#include "Loudness.h"
#include "Problem.h"

#include <functional>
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
// change, so the setting is corrected from the measurement until it lands.

namespace render {

struct LoudnessGoal
{
    double lufs = -23.0;
    double ceilingDbtp = -1.0;   // at most 0 dBTP, SAFETY's own ceiling
};

struct LoudnessOutcome
{
    LoudnessGoal goal;
    double outputDb = 0.0;   // the Output setting used
    int passes = 0;
    bool reached = false;    // within half a loudness unit
    std::string shortfall;   // why not, when not
};

// One render with the plug-in's Output at outputDb; write: into the output,
// replacing what an earlier pass wrote. Returns the levels of the result.
using LoudnessPass = std::function<Problem(double outputDb, bool write, Levels& result)>;

// Finds the Output setting, from the one the settings give (startDb), within
// [lowestDb, highestDb]. canRewrite: a pass that writes may be followed by
// another (a file; standard output cannot take anything back).
Problem reachLoudness(const LoudnessGoal& goal, double startDb, double lowestDb, double highestDb, bool canRewrite,
                      const LoudnessPass& pass, LoudnessOutcome& outcome);

// The gain after the plug-in that moves SAFETY's 0 dBTP ceiling to the goal's.
double ceilingGain(const LoudnessGoal& goal);

} // namespace render
