#pragma once

#include <juce_core/juce_core.h>

// How the plug-in writes a number with a fixed count of decimals wherever it
// shows one: parameter texts, meter readouts, the EQ node readout, scales.

namespace vovuza {

// value with exactly `decimals` decimals (1 or more), as juce::String(double,
// int) writes it, except that a value that rounds to zero never shows a minus
// sign: -0.04 with one decimal is "0.0", not "-0.0"; -0.05 is "-0.1".
juce::String decimalText(double value, int decimals);

} // namespace vovuza
