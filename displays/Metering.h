#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

// What the editor's refresh timer takes from the analysis feed on a tick with
// new data, the peak hold both views' meters share, and the scale the peak
// meters share.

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
// falls by the decay factor unless its new peak is higher.
void follow(std::array<float, 2>& levels, const std::array<float, 2>& peaks);

// The highest input and output peaks since the last reset (linear). One hold
// serves the meters of both views, the compact view's and the Visor's: they
// show the same figures, whichever view was on screen when the peak came, and
// a click on the meters of either resets it for both.
struct PeakHold
{
    float input = 0.0f;
    float output = 0.0f;

    // Takes one tick's peaks: each hold keeps the higher of itself and them.
    void take(const MeterReading&);
    void reset() { input = output = 0.0f; }
};

// A view's access to the peak hold it shows: its own until it is given one to
// share with the other view.
class HoldLink
{
public:
    PeakHold& operator*() const { return *shown; }
    PeakHold* operator->() const { return shown; }
    void share(PeakHold& hold) { shown = &hold; }

private:
    PeakHold own;
    PeakHold* shown = &own;
};

// The input level the displays show, in dBFS after the input gain: the gain
// plus the larger input peak in dB, the peak taken as -100 dB when it is
// nothing or lower than that. The feed's peaks are taken before the gain.
float inputLevelDb(const std::array<float, 2>& inPeak, double inputGainDb);

// The readout of a peak hold: "-inf" for nothing, else dBFS with one decimal
// (no sign above 0), never below -100.
juce::String holdText(float hold);

// The marks of the peak meters' scale, in dBFS. A mark is labelled by its
// depth under full scale without a sign ("12" at -12 dBFS), as meter bridges
// print it.
inline constexpr float scaleMarksDb[] = { 0.0f, -6.0f, -12.0f, -18.0f, -24.0f, -36.0f, -48.0f };
inline constexpr float scaleFontHeight = 9.0f;

// The marks labelled on a bar bh px high: from the top down, each whose label
// clears the one above it (on a short bar -6 and -18 dBFS keep only their
// ticks).
std::vector<float> labelledMarks(float barHeight);

// The scale of a stereo pair of bars spanning pair (both bars, top to bottom):
// the labels beside the pair, on its right or its left, a tick at every mark
// on its other side, and the 0 dBFS line across the pair and no wider.
void drawScale(juce::Graphics&, juce::Rectangle<float> pair, bool onTheRight);

// How wide the scale beside a pair is, ticks and labels.
inline constexpr float scaleWidth = 14.0f;

} // namespace meters
