#pragma once

#include "vaz/ParameterTable.h"

// The arithmetic of a parameter's range, as the plug-in's parameters hold it,
// in plain C++: the normalised form of a plain value and back, the values a
// parameter can take, and the legal value a stored number stands for. The
// plug-in's parameters are built on the same functions (ParameterLayout.cpp),
// and the renderer reaches the same values through them, so a preset sets the
// same normalised values in either.

namespace vovuza::range {

// A logarithmic range from start to end (start < end).
float logFrom0to1(float start, float end, float proportion);
float logTo0to1(float start, float end, float plain);
float logSnap(float start, float end, float plain);

// A range whose bottom five per cent is OFF (plain 0), then a to b logarithmically.
float offFrom0to1(float a, float b, float proportion);
float offTo0to1(float a, float b, float plain);
float offSnap(float a, float b, float plain);

// The plain value's normalised form, as the parameter of row `facts` converts it
// (snapped to a legal value first).
float to0to1(const vaz::param::Facts& facts, float plain);

// The plain value a normalised one stands for, snapped to a legal value.
float from0to1(const vaz::param::Facts& facts, float proportion);

// The nearest value the parameter can take: within the range, on a step of a
// switch or choice, OFF or the lowest frequency below it.
float snap(const vaz::param::Facts& facts, float plain);

// The legal plain value a stored number stands for: NaN gives the default,
// anything else (infinities included) is clamped to the range and snapped to a
// value the parameter can take, and settled on one that the parameter, once it
// takes it, holds and reports exactly (the float conversions of a logarithmic
// range move some values by a few units in the last place).
float legalPlain(const vaz::param::Facts& facts, double stored);

// The lowest and highest plain values of the range.
float lowest(const vaz::param::Facts& facts);
float highest(const vaz::param::Facts& facts);

} // namespace vovuza::range
