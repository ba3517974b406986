#pragma once

#include <vector>

// The demo's input: a drum-and-bass loop synthesised here, the same on every run.
// Four bars at 120 BPM (8 s): kick, snare, hi-hats and a staccato bass line over a
// faint hiss, in stereo.

namespace render {

constexpr int kDemoSampleRate = 48000;
constexpr double kDemoSeconds = 8.0;

// Interleaved stereo samples, peaking at -3 dBFS.
std::vector<float> drumAndBassLoop(int sampleRate);

// The demo setting, as command-line assignments: EQ, gate, transient attack,
// compressor, console and LEVEL MATCH.
extern const char* const kDemoSettings[];
extern const int kNumDemoSettings;

} // namespace render
