#pragma once

#include "Metering.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// The compact view's meters: stereo input peak (IN), compressor gain
// reduction (GR) and stereo output peak (OUT), with peak-hold readouts for IN
// and OUT. Bars span -60 to +6 dBFS, each pair with its scale on the side
// facing GR; a click resets the readouts. The holds are the shared peak hold
// once the owner gives one (shareHold), so the Visor shows the same.

class StripMeters : public juce::Component, public juce::SettableTooltipClient
{
public:
    // One refresh tick with new feed data: levels fall by the decay factor
    // unless the new peaks are higher, a deeper reduction shows at once, holds
    // keep the highest peak. Repaints.
    void feed(const MeterReading& reading);

    // Shows and resets hold from now on, the one the Visor shares.
    void shareHold(meters::PeakHold& hold);

    void paint(juce::Graphics&) override;
    void mouseDown(const juce::MouseEvent&) override;

    const std::array<float, 2>& inputLevels() const { return inLevels; }
    const std::array<float, 2>& outputLevels() const { return outLevels; }
    float gainReductionDb() const { return grDb; }
    float inputHold() const { return hold->input; }
    float outputHold() const { return hold->output; }

private:
    std::array<float, 2> inLevels {};
    std::array<float, 2> outLevels {};
    float grDb = 0.0f;
    meters::HoldLink hold;
};
