#pragma once

#include "AudioFile.h"
#include "Problem.h"
#include "Render.h"

#include <functional>
#include <optional>

// The first pass of a loudness target only guides the search (LoudnessTarget.h):
// the integrated loudness of the plug-in's output at the settings as they are.
// On a long input it is measured in two halves at once, each through an
// instance of the plug-in of its own, on a thread of its own. The second
// instance first hears the seconds before its half, so that its filters,
// envelopes and level match have settled when its half begins; what difference
// is left lies far under the search's tolerance, and the passes after it,
// each a whole render, correct it. The two halves' loudness blocks together
// are those of one meter over the whole output (IntegratedLoudness.h).

namespace render {

// Whether the guide can be measured in halves: a file of a minute or more,
// nothing automated, no key, a rate whose loudness blocks join.
bool guideSplits(const RenderRequest& request, const AudioFormat& in);

// The output's integrated loudness (LUFS) with Output at outputDb, in.frames
// being the frames the file holds; progress from 0 to 1 on the calling thread.
// Nothing in lufs where the file cannot be read from the second half's start
// (the guide is then to be measured whole).
Problem measureGuideInHalves(const RenderRequest& request, const AudioFormat& in, double outputDb,
                             const std::function<void(double)>& progress, std::optional<double>& lufs);

} // namespace render
