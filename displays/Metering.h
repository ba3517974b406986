#pragma once

#include <juce_core/juce_core.h>

#include <array>

// What the editor's refresh timer takes from the analysis feed on a tick with
// new data, and the scale the peak meters share.

struct MeterReading
{
    std::array<float, 2> inPeak {};    // left, right; linear, 1 = 0 dBFS
    std::array<float, 2> outPeak {};
    float gateGainDb = 0.0f;           // 0 or negative
    float compGainDb = 0.0f;
};

namespace meters {

// Per tick with data, a shown level falls to this fraction unless the new
// peak is higher; a shown gain reduction recovers by the same factor.
inline constexpr float decay = 0.86f;

// How much of a bar spanning -60 dBFS (0) to +6 dBFS (1), linear in dB, a
// linear level lights. Levels at or below -100 dB light nothing.
float barFraction(float level);

// Where 0 dBFS lies on that bar, from its top: 6/66 of its height.
inline constexpr float zeroDbFromTop = 6.0f / 66.0f;

// One tick with new data for a stereo peak meter: each channel's shown level
// falls by the decay factor unless its new peak is higher; the hold keeps the
// highest peak since it was last reset.
void follow(std::array<float, 2>& levels, float& hold, const std::array<float, 2>& peaks);

// The input level the displays show, in dBFS after the input gain: the gain
// plus the larger input peak in dB, the peak taken as -100 dB when it is
// nothing or lower than that. The feed's peaks are taken before the gain.
float inputLevelDb(const std::array<float, 2>& inPeak, double inputGainDb);

// The readout of a peak hold: "-inf" for nothing, else dBFS with one decimal
// (no sign above 0), never below -100.
juce::String holdText(float hold);

} // namespace meters
