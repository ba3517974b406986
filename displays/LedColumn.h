#pragma once

#include "Metering.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// Gain reduction of the gate (row "G", lilac) and the compressor (row "C",
// brass) as two rows of five LEDs lighting at 3, 6, 10, 14 and 20 dB.

class LedColumn : public juce::Component, public juce::SettableTooltipClient
{
public:
    static constexpr std::array<float, 5> thresholdsDb { 3.0f, 6.0f, 10.0f, 14.0f, 20.0f };

    // One refresh tick with new feed data. Takes both gains and repaints only
    // when one of them moved by more than 0.2 dB, so a steady reduction costs
    // no painting; returns whether it did.
    bool feed(const MeterReading& reading);

    void paint(juce::Graphics&) override;

    float gateGain() const { return gateGainDb; }
    float compGain() const { return compGainDb; }

private:
    float gateGainDb = 0.0f;
    float compGainDb = 0.0f;
};
