/*
 * Reproduces, without the framework, how the parameters normalise, snap and hold plain values for
 * each mapping in the parameter table. to0to1 snaps, then converts; from0to1 converts, then snaps.
 * legalPlain turns a stored number into what a parameter would settle on: it clamps, snaps, and
 * repeats the round trip until the value stops moving. The log and off helpers are also the
 * callbacks of ParameterLayout's ranges.
 */
#include "ParameterRange.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace vovuza::range {
namespace {

using vaz::param::Facts;
using vaz::param::Mapping;

constexpr float kOffZone = 0.05f;          // bottom of an off-range knob that reads OFF
// The log part spans the remaining 0.95 of the knob.
constexpr float kOnSpan = 1.0f - kOffZone;
// For a 20 Hz lower end, a plain below 10 Hz snaps to OFF and one from 10 to 20 Hz snaps to 20.
constexpr float kOffSnapFraction = 0.5f;   // below half the lowest frequency snaps to OFF

// The framework's limits and rounding, reproduced so that every value comes out
// as the plug-in's parameters compute it (a NaN passes the limits unchanged).
float limit(float low, float high, float v) { return v < low ? low : (high < v ? high : v); }
float limit0to1(float v) { return limit(0.0f, 1.0f, v); }

// Rounds half to even, as the framework's roundToInt does.
int roundToInt(float value)
{
    // Adding the constant makes the double's own round-to-nearest put the integer in the low 32
    // bits of its bits, which are read back as a signed int.
    const double shifted = static_cast<double>(value) + 6755399441055744.0;
    std::int64_t bits = 0;
    std::memcpy(&bits, &shifted, sizeof bits);
    return static_cast<int>(static_cast<std::int32_t>(bits & 0xffffffff));
}

float start(const Facts& facts)
{
    // An off-range starts at OFF's 0 and ends at the higher of its two frequencies, since b may be
    // below a.
    return facts.mapping == Mapping::offThenLog ? 0.0f : facts.lo;
}

float end(const Facts& facts)
{
    return facts.mapping == Mapping::offThenLog ? std::max(facts.lo, facts.hi) : facts.hi;
}

// The range's own conversions, without the snapping the parameter adds.
float rangeTo0to1(const Facts& facts, float v)
{
    switch (facts.mapping)
    {
        case Mapping::logarithmic: return limit0to1(logTo0to1(facts.lo, facts.hi, v));
        case Mapping::offThenLog: return limit0to1(offTo0to1(facts.lo, facts.hi, v));
        // A choice maps 0..hi linearly from 0; its lo is not used.
        case Mapping::choice: return limit0to1(limit(0.0f, 1.0f, v / facts.hi));
        case Mapping::linear:
        case Mapping::toggle: break;
    }
    // Linear and toggle rows scale by their span.
    return limit0to1((v - facts.lo) / (facts.hi - facts.lo));
}

float rangeFrom0to1(const Facts& facts, float proportion)
{
    proportion = limit0to1(proportion);
    switch (facts.mapping)
    {
        case Mapping::logarithmic: return logFrom0to1(facts.lo, facts.hi, proportion);
        case Mapping::offThenLog: return offFrom0to1(facts.lo, facts.hi, proportion);
        case Mapping::choice: return limit(0.0f, facts.hi, proportion * facts.hi);
        case Mapping::linear:
        case Mapping::toggle: break;
    }
    return facts.lo + (facts.hi - facts.lo) * proportion;
}

// What a stored value settles on: the value the parameter then holds and
// reports exactly (within two or three rounds; see legalPlain).
float settled(const Facts& facts, float x)
{
    // Each round applies the full round trip twice and stops once that gives back x. After eight
    // rounds the last value stands.
    const auto roundTrip = [&facts](float v) { return from0to1(facts, to0to1(facts, v)); };
    for (int round = 0; round < 8; ++round)
    {
        const float back = roundTrip(roundTrip(x));
        if (back == x)
            break;
        x = back;
    }
    return x;
}

} // namespace

// For example, from 20 to 20000, v = 0.5 gives 20 times 1000 to the power 0.5, about 632.
float logFrom0to1(float start, float end, float v) { return start * std::pow(end / start, v); }
float logTo0to1(float start, float end, float x) { return std::log(x / start) / std::log(end / start); }
float logSnap(float start, float end, float x) { return x < start ? start : std::min(x, end); }

float offFrom0to1(float a, float b, float v)
{
    // With a = 20 and b = 20000, v = 0.05 gives 20 and v = 1 gives 20000. Any v below 0.05 gives
    // OFF's 0.
    return v < kOffZone ? 0.0f : a * std::pow(b / a, (v - kOffZone) / kOnSpan);
}

float offTo0to1(float a, float b, float x)
{
    // A plain of 0 or below maps to 0, inside the OFF zone.
    return x <= 0.0f ? 0.0f : kOnSpan * std::log(x / a) / std::log(b / a) + kOffZone;
}

float offSnap(float a, float b, float x)
{
    const float low = std::min(a, b);
    const float high = std::max(a, b);
    if (x < kOffSnapFraction * low)
        return 0.0f;
    if (x < low)
        return low;
    return std::min(x, high);
}

float lowest(const Facts& facts) { return start(facts); }
float highest(const Facts& facts) { return end(facts); }

float snap(const Facts& facts, float v)
{
    switch (facts.mapping)
    {
        case Mapping::logarithmic: return logSnap(facts.lo, facts.hi, v);
        case Mapping::offThenLog: return offSnap(facts.lo, facts.hi, v);
        // A choice is limited to 0..hi and rounded half to even, so 1.5 gives 2 and 2.5 gives 2.
        case Mapping::choice: return static_cast<float>(roundToInt(limit(0.0f, facts.hi, v)));
        // A toggle rounds to the nearest whole value, then goes through the linear clamp.
        case Mapping::toggle: v = std::floor(v + 0.5f); break;
        case Mapping::linear: break;
    }
    const float low = facts.lo, high = facts.hi;
    // A row whose hi does not exceed lo always yields lo.
    return (v <= low || high <= low) ? low : (v >= high ? high : v);
}

float to0to1(const Facts& facts, float plain) { return rangeTo0to1(facts, snap(facts, plain)); }

float from0to1(const Facts& facts, float proportion)
{
    return snap(facts, rangeFrom0to1(facts, limit(0.0f, 1.0f, proportion)));
}

float legalPlain(const Facts& facts, double stored)
{
    // A NaN stored value gives the default as the parameter would hold it.
    if (std::isnan(stored))
        return settled(facts, from0to1(facts, to0to1(facts, facts.defaultValue)));
    // The clamp is done in double before the cast, so a stored value beyond float's range cannot
    // overflow.
    const double clamped = std::clamp(stored, static_cast<double>(start(facts)), static_cast<double>(end(facts)));
    return settled(facts, snap(facts, static_cast<float>(clamped)));
}

} // namespace vovuza::range
