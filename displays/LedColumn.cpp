/*
 * feed takes the gate and compressor gains and repaints only when either moves by more than 0.2
 * dB. paint turns each gain into a reduction and lights one row of LEDs per processor, then writes
 * the threshold values under the columns.
 */
#include "LedColumn.h"

#include "Fonts.h"
#include "Palette.h"

#include <cmath>

bool LedColumn::feed(const MeterReading& reading)
{
    // Changes within 0.2 dB return false with no repaint, keeping small jitter from redrawing.
    if (std::abs(reading.gateGainDb - gateGainDb) <= 0.2f && std::abs(reading.compGainDb - compGainDb) <= 0.2f)
        return false;
    gateGainDb = reading.gateGainDb;
    compGainDb = reading.compGainDb;
    repaint();
    return true;
}

void LedColumn::paint(juce::Graphics& g)
{
    const float aw = std::max(0.0f, (float) getWidth() - 8.0f);
    const float ah = std::max(0.0f, (float) getHeight() - 6.0f);
    // Each LED column takes a fifth of the width left after the 12 px caption strip.
    const float pitch = (aw - 12.0f) / 5.0f;
    const float rowSpacing = (ah - 10.0f) / 2.0f;

    g.setFont(ui::regular(8.0f));
    // Gains are negated into reductions, so a gain of -6 dB gives a reduction of 6.
    const struct { const char* caption; float reductionDb; juce::Colour lit; } rows[] = {
        { "G", -gateGainDb, ui::gate },
        { "C", -compGainDb, ui::dyn },
    };
    for (int r = 0; r < 2; ++r)
    {
        const auto& row = rows[r];
        const float y = 3.0f + ((float) r + 0.5f) * rowSpacing;
        g.setColour(ui::textDim);
        g.drawText(row.caption, juce::Rectangle<float>(4.0f, y - 6.0f, 12.0f, 12.0f), juce::Justification::centredLeft,
                   false);
        for (size_t i = 0; i < thresholdsDb.size(); ++i)
        {
            // An LED lights when the reduction reaches its threshold, so 6 dB lights every LED
            // whose threshold is at most 6.
            g.setColour(row.reductionDb >= thresholdsDb[i] ? row.lit : ui::track);
            const float x = 16.0f + ((float) i + 0.5f) * pitch;
            g.fillEllipse(x - 4.0f, y - 4.0f, 8.0f, 8.0f);
        }
    }

    g.setColour(ui::scaleText);
    g.setFont(ui::regular(9.0f));
    // The threshold values are printed in a row under the LED columns.
    for (size_t i = 0; i < thresholdsDb.size(); ++i)
        g.drawText(juce::String(juce::roundToInt(thresholdsDb[i])),
                   juce::Rectangle<float>(16.0f + (float) i * pitch, ah - 7.0f, pitch, 10.0f),
                   juce::Justification::centred, false);
}
