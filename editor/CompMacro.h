#pragma once

#include <juce_core/juce_core.h>

// The compact view's one-knob compressor: a position v from 0 to 1 lowers the
// threshold from 0 to -20 dB and raises the ratio from 1.5:1 to 4:1 together,
// with automatic makeup; 0 switches the compressor off.

namespace macro {

struct Targets
{
    float thresholdDb, ratio, makeup, on;   // plain values of comp_thresh, comp_ratio, comp_makeup, comp_on
};

// What position v writes; v is taken as 0 below 0 and as 1 above 1.
Targets targets(float v);

// Where the knob stands for the current settings: 0 while the compressor is
// off, else -threshold / 20 limited to 0..1.
double position(bool compOn, float thresholdDb);

// The knob's value text: 0.42 -> "42 %".
juce::String valueText(double v);

// The line under the knob: "OFF", or the ratio and threshold, e.g.
// "4.0:1  ·  -12 dB" ("∞" for a ratio of 99.5 or more).
juce::String readout(bool compOn, float ratio, float thresholdDb);

} // namespace macro
