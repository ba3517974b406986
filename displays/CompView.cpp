/*
 * feed keeps the latest settings, input level and compressor gain; paint draws everything from
 * those three values. Nothing is drawn from live parameters, so the plot changes only on a feed
 * tick.
 */
#include "CompView.h"

#include "Caption.h"
#include "LevelScale.h"
#include "Palette.h"
#include "yq/GainComputer.h"

#include <algorithm>

void CompView::feed(const MeterReading& reading, const vaz::StripSettings& settings)
{
    // The snapshot is copied in full, so paint never reads settings that change mid-draw.
    snapshot = settings;
    signalDb = meters::inputLevelDb(reading.inPeak, settings.inputDb);
    grDb = reading.compGainDb;
    repaint();
}

void CompView::paint(juce::Graphics& g)
{
    const auto W = (float) getWidth();
    const auto H = (float) getHeight();
    // Both axes share one side length S, so a dB step is the same size horizontally and
    // vertically.
    const float S = std::min(W, H);
    const float ox = (W - S) / 2.0f;
    const float oy = (H - S) / 2.0f;
    const auto xOf = [&](float db) { return ox + levelscale::fraction(db) * S; };
    const auto yOf = [&](float db) { return oy + S - levelscale::fraction(db) * S; };

    g.setColour(ui::track);
    for (float db : levelscale::gridDb)
    {
        // Grid lines are snapped to whole pixels to stay one pixel sharp.
        g.fillRect(ox, (float) (int) yOf(db), S, 1.0f);
        g.fillRect((float) (int) xOf(db), oy, 1.0f, S);
    }
    g.drawLine(ox, oy + S, ox + S, oy, 1.0f);

    const auto& c = snapshot;
    juce::Path curve;
    // Sampled at each whole dB, 61 points; when the compressor is off the output equals the input
    // and the curve lies on the diagonal.
    for (int x = -60; x <= 0; ++x)
    {
        const double out = c.comp.on ? yq::staticOutputDb(x, c.comp.threshDb, c.comp.ratio, c.comp.makeup) : (double) x;
        const juce::Point<float> p(xOf((float) x), yOf((float) out));
        if (x == -60)
            curve.startNewSubPath(p);
        else
            curve.lineTo(p);
    }
    g.setColour(c.comp.on ? ui::dyn : ui::textDim);
    g.strokePath(curve, juce::PathStrokeType(1.8f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    // At -60 dBFS or below, the signal would sit on the plot's bottom-left corner, so no point is
    // drawn.
    if (c.comp.on && signalDb > -60.0f)
    {
        // For example, an input of -20 with grDb -6 is plotted at x -20, y -26, below the
        // diagonal.
        const juce::Point<float> p(xOf(signalDb), yOf(signalDb + grDb));
        g.setColour(ui::dyn.withAlpha(0.3f));
        g.fillEllipse(p.x - 7.0f, p.y - 7.0f, 14.0f, 14.0f);
        g.setColour(ui::text);
        g.fillEllipse(p.x - 3.0f, p.y - 3.0f, 6.0f, 6.0f);
    }

    // The threshold is rounded to a whole dB for the caption.
    captions::draw(g,
                   c.comp.on ? "THRESHOLD " + juce::String(juce::roundToInt(c.comp.threshDb)) + " dBFS"
                             : juce::String("OFF"),
                   juce::Rectangle<float>(ox + 4.0f, oy + 4.0f, std::max(0.0f, S - 8.0f), 12.0f),
                   juce::Justification::centredLeft, ui::textDim);
}
