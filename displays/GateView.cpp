/*
 * feed writes one slot of a ring buffer and advances writePos; paint reads the ring starting at
 * writePos, so the oldest tick is drawn at the left edge and the newest at the right.
 */
#include "GateView.h"

#include "Caption.h"
#include "Fonts.h"
#include "LevelScale.h"
#include "Palette.h"

#include <algorithm>

void GateView::feed(const MeterReading& reading, const vaz::StripSettings& settings)
{
    // Clamped here, so the area never dips below the plot.
    levelDb[(size_t) writePos] = std::max(meters::inputLevelDb(reading.inPeak, settings.inputDb), -60.0f);
    gateDb[(size_t) writePos] = settings.gate.on ? reading.gateGainDb : 0.0f;
    thresholdDb = (float) settings.gate.threshDb;
    // Wraps from 119 back to 0.
    writePos = (writePos + 1) % historySize;
    repaint();
}

juce::String GateView::thresholdCaption() const
{
    return ui::withMinusSigns("THRESHOLD " + juce::String(juce::roundToInt(thresholdDb)) + " dBFS");
}

void GateView::paint(juce::Graphics& g)
{
    const auto W = (float) getWidth();
    const auto H = (float) getHeight();
    const auto yOf = [H](float db) { return H - levelscale::fraction(db) * H; };

    g.setColour(ui::track);
    for (float db : levelscale::gridDb)
        g.fillRect(0.0f, (float) (int) yOf(db), W, 1.0f);

    // Oldest first, left to right.
    juce::Path area, gated;
    area.startNewSubPath(0.0f, H);
    for (int i = 0; i < historySize; ++i)
    {
        // With writePos 30, i = 0 reads slot 30 (the oldest), i = 89 reads slot 119 and i = 90
        // reads slot 0.
        const auto k = (size_t) ((i + writePos) % historySize);
        // The first sample sits at x 0 and the last at x W.
        const float x = (float) i * W / (float) (historySize - 1);
        area.lineTo(x, yOf(levelDb[k]));
        // Stored gate gain is 0 while the gate is off, so the line then follows the level.
        const juce::Point<float> through(x, yOf(levelDb[k] + gateDb[k]));
        if (i == 0)
            gated.startNewSubPath(through);
        else
            gated.lineTo(through);
    }
    area.lineTo(W, H);
    area.closeSubPath();
    g.setColour(ui::textDim.withAlpha(0.25f));
    g.fillPath(area);
    g.setColour(ui::gate);
    g.strokePath(gated, juce::PathStrokeType(1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    const float yt = yOf(thresholdDb);
    const float dashes[] = { 4.0f, 3.0f };
    // Dashes are 4 px on and 3 px off.
    g.drawDashedLine(juce::Line<float>(0.0f, yt, W, yt), dashes, 2, 1.0f);

    // The label sits just above the line and never leaves the view.
    const float top = std::min(std::max(yt - 13.0f, 0.0f), H - 12.0f);
    captions::draw(g, thresholdCaption(),
                   juce::Rectangle<float>(4.0f, top, std::max(0.0f, W - 8.0f), 12.0f), juce::Justification::centredRight,
                   ui::gate);
}
