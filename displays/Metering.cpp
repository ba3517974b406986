/*
 * Implements the metering helpers that the compact and Visor meters share. It maps levels onto the
 * -60 to +6 dBFS bar, lets shown levels fall, gathers peak holds, and formats the hold readouts.
 * Scale drawing puts a tick at every mark but labels only the marks whose text fits, as chosen by
 * labelledMarks.
 */
#include "Metering.h"

#include "DecimalText.h"
#include "Fonts.h"
#include "Palette.h"

#include <algorithm>
#include <cmath>

namespace meters {

float barFraction(float level)
{
    // The negated test also sends NaN, zero and negative levels to an empty bar.
    if (! (level > 0.0f))
        return 0.0f;
    const float db = 20.0f * std::log10(level);
    if (! (db > -100.0f) || db < -60.0f)
        return 0.0f;
    if (db > 6.0f)
        return 1.0f;
    // Worked example: a level of 0.5 is about -6.02 dB, which gives 53.98 / 66, or about 0.818 of
    // the bar.
    return (db + 60.0f) / 66.0f;
}

// Worked example: a shown level of 0.5 with a new peak of 0.2 becomes max(0.43, 0.2), which is
// 0.43.
void follow(std::array<float, 2>& levels, const std::array<float, 2>& peaks)
{
    for (size_t c = 0; c < 2; ++c)
        levels[c] = std::max(decay * levels[c], peaks[c]);
}

void PeakHold::take(const MeterReading& reading)
{
    input = std::max({ input, reading.inPeak[0], reading.inPeak[1] });
    output = std::max({ output, reading.outPeak[0], reading.outPeak[1] });
}

float inputLevelDb(const std::array<float, 2>& inPeak, double inputGainDb)
{
    const float peak = std::max(inPeak[0], inPeak[1]);
    // Silence counts as -100 dB. A peak of 0.1 (-20 dB) with +6 dB of input gain reads -14 dBFS.
    float peakDb = -100.0f;
    if (peak > 0.0f)
        peakDb = std::max(-100.0f, 20.0f * std::log10(peak));
    return (float) inputGainDb + peakDb;
}

juce::String holdText(float hold)
{
    if (! (hold > 0.0f))
        return "-inf";
    return vovuza::decimalText(std::max(-100.0f, 20.0f * std::log10(hold)), 1);
}

namespace {

// A mark's height on a bar bh px high, from its top.
float markY(float db, float barHeight) { return barHeight * (1.0f - (db + 60.0f) / 66.0f); }

} // namespace

std::vector<float> labelledMarks(float barHeight)
{
    std::vector<float> out;
    // The start value is far above any bar, so the top mark is always labelled.
    float lastY = -1.0e9f;
    for (const float db : scaleMarksDb)
    {
        const float y = markY(db, barHeight);
        // Worked example: when bh is 60, 0 dBFS lies at y 5.45 and -6 at 10.9, a 5.45 px gap under
        // the 10 px needed, so -6 is skipped; -12 lies at 16.36, 10.9 px below 0 dBFS, so it is
        // kept.
        if (y - lastY < scaleFontHeight + 1.0f)
            continue;
        out.push_back(db);
        lastY = y;
    }
    return out;
}

void drawScale(juce::Graphics& g, juce::Rectangle<float> pair, bool onTheRight)
{
    // The ticks go on the far side of the pair, so that none stands before a
    // label like a sign.
    const float top = pair.getY(), bh = pair.getHeight();
    // For a pair with labels on the right, the 2 px ticks end 1 px left of the pair; otherwise
    // they start 1 px right of it.
    const float tickX = onTheRight ? pair.getX() - 3.0f : pair.getRight() + 1.0f;

    g.setColour(ui::textDim);
    for (const float db : scaleMarksDb)
        g.fillRect(tickX, top + (float) (int) markY(db, bh), 2.0f, 1.0f);

    g.setColour(ui::textDim.withAlpha(0.5f));
    // A half-alpha line across the full pair width marks 0 dBFS.
    g.fillRect(pair.getX(), top + (float) (int) markY(0.0f, bh), pair.getWidth(), 1.0f);

    g.setColour(ui::scaleText);
    g.setFont(ui::regular(scaleFontHeight));
    const float labelW = scaleWidth - 3.0f;
    const float labelX = onTheRight ? pair.getRight() + 3.0f : pair.getX() - 3.0f - labelW;
    for (const float db : labelledMarks(bh))
        g.drawText(juce::String(juce::roundToInt(-db)),
                   juce::Rectangle<float>(labelX, top + markY(db, bh) - 0.5f * scaleFontHeight, labelW, scaleFontHeight),
                   onTheRight ? juce::Justification::centredLeft : juce::Justification::centredRight, false);
}

} // namespace meters
