#pragma once

#include "Metering.h"
#include "vaz/StripSettings.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// The GATE tab: the last 120 ticks with data (about 4 s) of the input level
// after the input gain as a grey area, the same level lowered by the gate's
// gain as a lilac line (what the gate lets through), and the threshold as a
// dashed lilac line with its value, whose caption stays readable above the
// traces. Levels span -60 dBFS (bottom) to 0 dBFS (top). The view draws no
// background of its own.

class GateView : public juce::Component
{
public:
    static constexpr int historySize = 120;

    // One refresh tick with new feed data and a fresh snapshot: stores the
    // input level (clamped at -60 dBFS) and the gate's gain (0 while the gate
    // is off) in the slot written next, takes the threshold and repaints.
    void feed(const MeterReading& reading, const vaz::StripSettings& settings);

    void paint(juce::Graphics&) override;

    // History slot k as stored (not in display order), and the slot written next,
    // which is also the oldest.
    float levelAt(int k) const { return levelDb[(size_t) k]; }
    float gateAt(int k) const { return gateDb[(size_t) k]; }
    int nextSlot() const { return writePos; }
    float threshold() const { return thresholdDb; }

    // "THRESHOLD -30 dBFS", with a minus sign.
    juce::String thresholdCaption() const;

private:
    std::array<float, historySize> levelDb {};
    std::array<float, historySize> gateDb {};
    int writePos = 0;
    float thresholdDb = -40.0f;
};
