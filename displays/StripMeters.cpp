/*
 * Draws the compact view's meters from the readings pushed in by feed, which updates the decaying
 * levels, the peak hold and the gain reduction, then repaints. The paint method lays out three
 * bands from the top: the bars, a caption row, and the hold readouts at the bottom. The holds go
 * through a HoldLink, so a click resets whichever hold is shared, and the other view shows the
 * same reset.
 */
#include "StripMeters.h"

#include "Fonts.h"
#include "Palette.h"

#include <algorithm>

namespace {

// One channel's bar: green below -6 dBFS turning to red at 0 dBFS, lit from
// the bottom up to the level with a square top.
void drawPeakBar(juce::Graphics& g, float x, float barHeight, float level)
{
    const juce::Rectangle<float> bar(x, 0.0f, 6.0f, barHeight);
    g.setColour(ui::track);
    g.fillRoundedRectangle(bar, 1.5f);

    // Worked example: a level of 1.0 fills 60/66 of the bar, so the lit part starts 6/66 of bh
    // from the top.
    const float top = (1.0f - meters::barFraction(level)) * barHeight;
    // A level that lights nothing skips the gradient.
    if (top >= barHeight)
        return;

    juce::Graphics::ScopedSaveState saved(g);
    // Clipping the full rounded rectangle to the lit part keeps the bottom corners rounded and
    // leaves the top edge square.
    g.reduceClipRegion(juce::Rectangle<float>(x, top, 6.0f, barHeight - top).toNearestIntEdges());
    // Colours blend from warn at 0 dBFS (6/66 down) to eq2 at -6 dBFS (12/66 down). Past these
    // points the end colours hold.
    g.setGradientFill(juce::ColourGradient(ui::warn, 0.0f, barHeight * 6.0f / 66.0f,
                                           ui::eq2, 0.0f, barHeight * 12.0f / 66.0f, false));
    g.fillRoundedRectangle(bar, 1.5f);
}

} // namespace

void StripMeters::feed(const MeterReading& reading)
{
    meters::follow(inLevels, reading.inPeak);
    meters::follow(outLevels, reading.outPeak);
    hold->take(reading);
    // The gain is zero or negative, so min keeps the deeper reduction at once. Otherwise it
    // recovers by the decay: -10 dB becomes -8.6 dB.
    grDb = std::min(meters::decay * grDb, reading.compGainDb);
    repaint();
}

void StripMeters::shareHold(meters::PeakHold& shared)
{
    // The link points at the shared hold from now on; the link's own hold is no longer shown.
    hold.share(shared);
    repaint();
}

void StripMeters::mouseDown(const juce::MouseEvent&)
{
    hold->reset();
    repaint();
}

void StripMeters::paint(juce::Graphics& g)
{
    const auto W = (float) getWidth();
    const auto H = (float) getHeight();
    // The readout row takes up to 16 px and the caption row up to 14 px; the bars take the rest.
    // Worked example: when H is 200, bh is 170.
    const float rh = std::min(H, 16.0f);
    const float ry = H - rh;
    const float lh = std::min(H - rh, 14.0f);
    const float ly = ry - lh;
    const float bh = H - rh - lh;

    for (int c = 0; c < 2; ++c)
    {
        // Each pair is two 6 px bars 10 px apart, 16 px wide in all, centred at 20% and 80% of the
        // width.
        drawPeakBar(g, 0.2f * W - 8.0f + 10.0f * (float) c, bh, inLevels[(size_t) c]);
        drawPeakBar(g, 0.8f * W - 8.0f + 10.0f * (float) c, bh, outLevels[(size_t) c]);
    }

    // Gain reduction grows down from the top; 20 dB fills the bar.
    g.setColour(ui::track);
    g.fillRoundedRectangle(0.5f * W - 4.0f, 0.0f, 8.0f, bh, 1.5f);
    g.setColour(ui::dyn);
    // Worked example: a grDb of -5 fills a quarter of the bar from its top.
    g.fillRoundedRectangle(0.5f * W - 4.0f, 0.0f, 8.0f, std::max(0.0f, bh * std::clamp(-grDb / 20.0f, 0.0f, 1.0f)), 1.5f);

    // Each pair's scale faces the GR bar.
    meters::drawScale(g, { 0.2f * W - 8.0f, 0.0f, 16.0f, bh }, true);
    meters::drawScale(g, { 0.8f * W - 8.0f, 0.0f, 16.0f, bh }, false);

    g.setColour(ui::textDim);
    g.setFont(ui::bold(9.0f));
    g.drawText("IN", juce::Rectangle<float>(0.0f, ly, 0.4f * W, lh), juce::Justification::centred, false);
    g.drawText("GR", juce::Rectangle<float>(0.4f * W, ly, 0.2f * W, lh), juce::Justification::centred, false);
    g.drawText("OUT", juce::Rectangle<float>(0.6f * W, ly, 0.4f * W, lh), juce::Justification::centred, false);

    g.setFont(ui::regular(10.5f));
    const auto readout = [&](float held, float x) {
        // A hold above 1.0 linear is over 0 dBFS, so its readout turns to the warn colour.
        g.setColour(held > 1.0f ? ui::warn : ui::text);
        g.drawText(meters::holdText(held), juce::Rectangle<float>(x, ry, 0.4f * W, rh), juce::Justification::centred,
                   false);
    };
    readout(hold->input, 0.0f);
    readout(hold->output, 0.6f * W);
}
