#pragma once

#include "Metering.h"
#include "vaz/StripSettings.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The COMP tab: the compressor's static transfer curve for the current
// settings (input at the bottom, output on the left, -60 to 0 dBFS on both),
// the unity diagonal, the signal right now as a point lowered by the gain the
// compressor applies, and the threshold as text. The curve is the audio
// path's own gain computer and makeup. The plot is the largest centred square;
// the view draws no background of its own.

class CompView : public juce::Component
{
public:
    // One refresh tick with new feed data and a fresh snapshot: takes the
    // snapshot (the compressor's fields are the ones drawn), the input level after the input gain (not
    // clamped) and the compressor's gain, and repaints.
    void feed(const MeterReading& reading, const vaz::StripSettings& settings);

    void paint(juce::Graphics&) override;

    const vaz::StripSettings& settings() const { return snapshot; }
    float signalLevelDb() const { return signalDb; }
    float gainDb() const { return grDb; }

private:
    vaz::StripSettings snapshot;   // compressor off, ratio 4, until the first tick
    float signalDb = -100.0f;
    float grDb = 0.0f;
};
